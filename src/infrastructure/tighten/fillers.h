#pragma once
// Filler words per language, kept as a table, and the word normalisation used to match them.
#include <string>
#include <string_view>

namespace brisklet::tighten {

// How a word of the transcript matches a filler entry.
enum class FillerMatch {
  None,
  Always,  // a filler wherever it stands ("um")
  Alone,   // a filler only between two pauses (Portuguese "tipo": also an ordinary word)
};

// The silence on both sides that makes a word stand "alone".
inline constexpr int64_t kAloneGapMs = 150;

// Looks the word up in the list of the language ("en", "pt"; a region such as "pt-BR" is ignored).
FillerMatch FindFiller(std::string_view language, std::string_view word);

// Lower case (ASCII and Latin-1 letters), punctuation trimmed from both ends: "Um," -> "um",
// "É..." -> "é", "(uh-huh)" -> "uh-huh".
std::string NormalizeWord(std::string_view word);

}  // namespace brisklet::tighten
