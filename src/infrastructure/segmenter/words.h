#pragma once
// Text helpers for the segmenters: content words, sentence endings, trimming and titles.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace brisklet::segmenter {

// Lower-cased pieces between characters that are neither letters nor decimal digits, longer than
// two bytes and not stop words.
std::unordered_set<std::string> contentWords(std::string_view text);
// Calls fn for each content word of text (no set is built).
template <typename Fn>
void ForEachContentWord(std::string_view text, Fn&& fn);

// 1 when the text ends a sentence (text::EndsSentence), else 0.
double punctScore(std::string_view text);

// The first maxChars code points followed by "…" when the text is longer.
std::string TruncateTitle(std::string_view s, size_t maxChars);

bool IsStopWord(std::string_view lowerWord);

namespace detail {
// Splits text into lower-cased letter/digit pieces; calls fn(piece) for each.
void ForEachPiece(std::string_view text, std::string& scratch, void (*fn)(void*, const std::string&), void* user);
}  // namespace detail

template <typename Fn>
void ForEachContentWord(std::string_view text, Fn&& fn) {
  std::string scratch;
  auto thunk = [](void* user, const std::string& piece) {
    if (piece.size() > 2 && !IsStopWord(piece)) (*static_cast<Fn*>(user))(piece);
  };
  detail::ForEachPiece(text, scratch, thunk, &fn);
}

}  // namespace brisklet::segmenter
