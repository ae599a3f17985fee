#pragma once
// Moving a cut's bounds onto word and sentence edges, and the padded bounds a clip gets.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "infrastructure/cutbounds/timeline.h"

namespace brisklet::cutbounds {

struct Rules {
  int64_t minMs = 20000;           // shortest suggestion kept
  int64_t maxMs = 90000;           // longest suggestion kept
  int64_t sentenceReachMs = 3000;  // how far a bound moves to reach a sentence edge
  int64_t leadInMs = 150;          // silence kept before the first word
  int64_t tailMs = 250;            // silence kept after the last word
  // Extending a short suggestion never bridges a pause longer than this (the segmenters treat
  // such a pause as a certain boundary), so no clip gains a long stretch of silence.
  int64_t maxBridgedPauseMs = 3000;
};

// The words a cut covers, [first, last] inclusive.
struct WordSpan {
  size_t first = 0;
  size_t last = 0;
  bool operator==(const WordSpan&) const = default;
};

// The words of [startMs, endMs): the start moves to the first word starting at or after it (back
// to its sentence's start when that lies within sentenceReachMs of startMs), the end to the last
// word ending at or before it (on to its sentence's end when within sentenceReachMs of endMs).
// Nothing when no whole word lies inside.
std::optional<WordSpan> SnapToWords(const Timeline& t, int64_t startMs, int64_t endMs, const Rules& rules);

// The clip bounds of a word span: leadInMs before the first word and tailMs after the last, kept
// inside the neighbouring silence (never into another word) and inside the video.
int64_t PaddedStart(const Timeline& t, size_t first, const Rules& rules);
int64_t PaddedEnd(const Timeline& t, size_t last, const Rules& rules);
inline int64_t PaddedLength(const Timeline& t, WordSpan s, const Rules& rules) {
  return PaddedEnd(t, s.last, rules) - PaddedStart(t, s.first, rules);
}

}  // namespace brisklet::cutbounds
