#include "infrastructure/cutbounds/snap.h"

#include <algorithm>

namespace brisklet::cutbounds {

std::optional<WordSpan> SnapToWords(const Timeline& t, int64_t startMs, int64_t endMs, const Rules& rules) {
  const auto& w = t.words;
  auto firstIt = std::lower_bound(w.begin(), w.end(), startMs,
                                  [](const entity::Word& word, int64_t ms) { return word.StartMs < ms; });
  if (firstIt == w.end()) return std::nullopt;
  size_t first = static_cast<size_t>(firstIt - w.begin());
  // The start moves first: going back to the sentence start brings in words the end may keep.
  const Sentence& opening = t.sentences[t.sentenceOf[first]];
  if (startMs - w[opening.first].StartMs <= rules.sentenceReachMs) first = opening.first;
  // Word ends are not sorted when timings overlap: take the last word, by start, that ends in time.
  std::optional<size_t> last;
  for (size_t i = first; i < w.size() && w[i].StartMs < endMs; ++i) {
    if (w[i].EndMs <= endMs) last = i;
  }
  if (!last) return std::nullopt;

  const Sentence& closing = t.sentences[t.sentenceOf[*last]];
  if (w[closing.last].EndMs - endMs <= rules.sentenceReachMs) last = closing.last;
  return WordSpan{first, *last};
}

int64_t PaddedStart(const Timeline& t, size_t first, const Rules& rules) {
  const int64_t wordStart = t.words[first].StartMs;
  int64_t floor = 0;
  if (first > 0) floor = std::min(wordStart, t.words[first - 1].EndMs);
  return std::max({wordStart - rules.leadInMs, floor, int64_t{0}});
}

int64_t PaddedEnd(const Timeline& t, size_t last, const Rules& rules) {
  const int64_t wordEnd = t.words[last].EndMs;
  int64_t end = wordEnd + rules.tailMs;
  if (last + 1 < t.words.size()) end = std::min(end, std::max(wordEnd, t.words[last + 1].StartMs));
  if (t.videoEndMs > 0) end = std::min(end, t.videoEndMs);
  return end;  // never before wordEnd: the video ends after every word
}

}  // namespace brisklet::cutbounds
