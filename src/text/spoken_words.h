#pragma once
// Rules about words as a transcript writes them, shared by every room that reads transcripts:
// how a word is normalised for comparison, whether it ends a sentence, and whether it is a filler.
#include <cstdint>
#include <string>
#include <string_view>

namespace brisklet::text {

// Lower case (ASCII and Latin-1 letters), punctuation trimmed from both ends: "Um," -> "um",
// "É..." -> "é", "(uh-huh)" -> "uh-huh".
std::string NormalizeWord(std::string_view word);

// True when the word, trailing spaces and closing quotes or brackets removed, ends in ".", "!",
// "?" or "…".
bool EndsSentence(std::string_view word);

// How a word of the transcript matches a filler entry.
enum class FillerMatch {
  None,
  Always,  // a filler wherever it stands ("um")
  Alone,   // a filler only between two pauses (Portuguese "tipo": also an ordinary word)
};

// The silence on both sides that makes a word stand "alone".
inline constexpr int64_t kAloneGapMs = 150;

// Looks the word up in the list of the language ("en", "pt"; a region such as "pt-BR" is ignored;
// an unknown or empty language has no fillers).
FillerMatch FindFiller(std::string_view language, std::string_view word);

// The word counts as a filler given its match and the silence around it.
bool IsFiller(FillerMatch match, int64_t gapBeforeMs, int64_t gapAfterMs);

}  // namespace brisklet::text
