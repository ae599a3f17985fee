/*
 * Builds a Timeline from a transcript. Words are sorted by start and grouped into sentences as
 * consecutive index ranges, with a reverse map from word to sentence and a clamped video end.
 * Sentence edges come from punctuation when any word ends a sentence; otherwise they come from the
 * phrase each word starts in.
 */
#include "infrastructure/cutbounds/timeline.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "text/spoken_words.h"
#include "text/text.h"

namespace brisklet::cutbounds {

namespace {

// Each phrase is one sentence: words belong to the last phrase starting at or before them.
std::vector<Sentence> SentencesFromPhrases(const std::vector<entity::Word>& words,
                                           std::span<const entity::Phrase> phrases) {
  std::vector<int64_t> starts;
  for (const auto& p : phrases) starts.push_back(p.StartMs);
  std::sort(starts.begin(), starts.end());
  std::vector<Sentence> out;
  size_t current = SIZE_MAX;
  for (size_t i = 0; i < words.size(); ++i) {
    auto it = std::upper_bound(starts.begin(), starts.end(), words[i].StartMs);
    // Words starting before every phrase count as phrase 0. With phrase starts 0 and 5000, a word
    // at 4900 is in phrase 0, while one at 5000 is in phrase 1, because upper_bound passes equal
    // starts.
    size_t phrase = it == starts.begin() ? 0 : static_cast<size_t>(it - starts.begin()) - 1;
    // A new sentence opens whenever a word's phrase differs from the previous word's, so phrases
    // never share a sentence.
    if (out.empty() || phrase != current) {
      out.push_back({i, i});
      current = phrase;
    } else {
      out.back().last = i;
    }
  }
  return out;
}

}  // namespace

Timeline BuildTimeline(std::span<const entity::Word> words, std::span<const entity::Phrase> phrases,
                       int64_t durationMs) {
  Timeline t;
  if (!words.empty()) {
    t.words.assign(words.begin(), words.end());
  } else {
    for (const auto& p : phrases) t.words.push_back({p.Text, p.StartMs, p.EndMs});
  }
  std::stable_sort(t.words.begin(), t.words.end(),
                   [](const entity::Word& a, const entity::Word& b) { return a.StartMs < b.StartMs; });

  const bool punctuated =
      std::any_of(t.words.begin(), t.words.end(), [](const auto& w) { return text::EndsSentence(w.Text); });
  if (punctuated) {
    for (size_t i = 0; i < t.words.size(); ++i) {
      // While sentences is empty, i is 0, so words[i - 1] is never read. After that, a new
      // sentence starts right after each sentence-ending word.
      if (t.sentences.empty() || text::EndsSentence(t.words[i - 1].Text)) {
        t.sentences.push_back({i, i});
      } else {
        t.sentences.back().last = i;
      }
    }
  } else {
    t.sentences = SentencesFromPhrases(t.words, phrases);
  }
  t.sentenceOf.resize(t.words.size());
  for (size_t s = 0; s < t.sentences.size(); ++s) {
    // Every word index is covered, because the ranges built above are consecutive and start at 0.
    for (size_t i = t.sentences[s].first; i <= t.sentences[s].last; ++i) t.sentenceOf[i] = s;
  }
  int64_t lastEnd = 0;
  for (const auto& w : t.words) lastEnd = std::max(lastEnd, w.EndMs);
  // The end is raised to the last word's end, so padding never cuts before a word; it stays 0 when
  // the duration is unknown, and then PaddedEnd applies no limit.
  t.videoEndMs = durationMs > 0 ? std::max(durationMs, lastEnd) : 0;
  return t;
}

}  // namespace brisklet::cutbounds
