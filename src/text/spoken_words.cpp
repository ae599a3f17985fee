#include "text/spoken_words.h"

#include <array>
#include <cstdint>
#include <vector>

#include "text/text.h"
#include "text/utf8.h"

namespace brisklet::text {

namespace {

struct FillerEntry {
  std::string_view language;
  std::string_view word;  // normalised; a held sound ("ummm", "éé") matches its short form
  FillerMatch match;
};

// Kept small on purpose: a wrong entry removes real words. "um" is English only (in Portuguese it
// is the article "a"); Portuguese "é" is also the verb "is", so like "tipo" it counts only alone.
constexpr std::array kFillers{
    FillerEntry{"en", "um", FillerMatch::Always},  FillerEntry{"en", "uh", FillerMatch::Always},
    FillerEntry{"en", "er", FillerMatch::Always},  FillerEntry{"en", "erm", FillerMatch::Always},
    FillerEntry{"en", "hm", FillerMatch::Always},  FillerEntry{"en", "uh-huh", FillerMatch::Always},
    FillerEntry{"pt", "é", FillerMatch::Alone},    FillerEntry{"pt", "hã", FillerMatch::Always},
    FillerEntry{"pt", "ãh", FillerMatch::Always},  FillerEntry{"pt", "hum", FillerMatch::Always},
    FillerEntry{"pt", "tipo", FillerMatch::Alone},
};

// Letters and digits of the scripts the lists cover; everything else at the ends is trimmed.
bool isWordChar(uint32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  if (cp >= 0xC0 && cp <= 0x24F) return cp != 0xD7 && cp != 0xF7;
  return cp >= 0x370 && !(cp >= 0x2000 && cp <= 0x2BFF) && !(cp >= 0x3000 && cp <= 0x303F);
}

uint32_t lower(uint32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
  return cp;
}

std::vector<uint32_t> codePoints(std::string_view s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    size_t len = 1;
    out.push_back(utf8::Decode(s, i, len));
    i += len;
  }
  return out;
}

// "ummm" -> "um", "éé" -> "é": a held sound is written with repeated letters.
std::string collapseRuns(std::string_view word) {
  std::string out;
  uint32_t prev = 0;
  for (uint32_t cp : codePoints(word)) {
    if (cp != prev) utf8::Append(out, cp);
    prev = cp;
  }
  return out;
}

// Closing quotes and brackets that may follow a full stop.
constexpr std::string_view kClosers[] = {"\"", "'", ")", "]", "\xE2\x80\x9D", "\xE2\x80\x99", "\xC2\xBB"};

std::string_view stripClosers(std::string_view s) {
  for (bool again = true; again;) {
    again = false;
    for (std::string_view c : kClosers) {
      if (s.ends_with(c)) {
        s.remove_suffix(c.size());
        again = true;
      }
    }
  }
  return s;
}

std::string_view primaryLanguage(std::string_view language) {
  auto cut = language.find_first_of("-_");
  return language.substr(0, cut);
}

}  // namespace

std::string NormalizeWord(std::string_view word) {
  std::vector<uint32_t> cps = codePoints(TrimUnicodeSpace(word));
  size_t begin = 0, end = cps.size();
  while (begin < end && !isWordChar(cps[begin])) ++begin;
  while (end > begin && !isWordChar(cps[end - 1])) --end;
  std::string out;
  for (size_t i = begin; i < end; ++i) utf8::Append(out, lower(cps[i]));
  return out;
}

bool EndsSentence(std::string_view word) {
  std::string_view s = stripClosers(TrimSpace(word));
  return s.ends_with('.') || s.ends_with('!') || s.ends_with('?') || s.ends_with("\xE2\x80\xA6");
}

FillerMatch FindFiller(std::string_view language, std::string_view word) {
  const std::string lang = ToLowerAscii(primaryLanguage(TrimSpace(language)));
  const std::string key = collapseRuns(NormalizeWord(word));
  if (key.empty()) return FillerMatch::None;
  for (const FillerEntry& e : kFillers) {
    if (e.language == lang && collapseRuns(e.word) == key) return e.match;
  }
  return FillerMatch::None;
}

bool IsFiller(FillerMatch match, int64_t gapBeforeMs, int64_t gapAfterMs) {
  if (match == FillerMatch::Always) return true;
  return match == FillerMatch::Alone && gapBeforeMs >= kAloneGapMs && gapAfterMs >= kAloneGapMs;
}

}  // namespace brisklet::text
