#pragma once
// Time ranges the interface names in a media file, checked before any work is planned on them.
// One rule for every method that takes a range: analyses, removals proposals and renders.
#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace brisklet::entity {

// The longest time any range may name (seven days): far beyond a recording, far below the point
// where millisecond arithmetic on it could overflow or a plan over it could fill memory.
inline constexpr int64_t kMaxMediaMs = int64_t{7} * 24 * 3600 * 1000;

struct MsRange {
  int64_t startMs = 0;
  int64_t endMs = 0;
  bool operator==(const MsRange&) const = default;
};

// The media-independent half of FitRangeToMedia, cheap enough to run before the media is probed:
// start and end within [0, kMaxMediaMs], end after start.
Status CheckRange(std::string_view field, int64_t startMs, int64_t endMs);

// [startMs, endMs) of a media lasting durationMs, in source milliseconds. field names the range's
// holder ("" for positional arguments, "ranges[2]" for a member), so errors read
// "ranges[2].endMs: …" or "startMs: …". Refused: a negative start, an end not after the start, a time above
// kMaxMediaMs, a start at or after the media's end, or a media whose length is unknown (0 or less).
// An end past the media's end is trimmed to it.
Result<MsRange> FitRangeToMedia(std::string_view field, int64_t startMs, int64_t endMs, int64_t durationMs);

// A time in milliseconds given as a JSON number: finite, and within [0, kMaxMediaMs] once rounded
// (halves away from zero). field names it in the error.
Result<int64_t> MillisFromNumber(std::string_view field, double ms);

// A time or length that cannot be negative (range ends, margins): 0 to kMaxMediaMs.
Status CheckMillis(std::string_view field, int64_t ms);

// A time inside a clip (removals, keyframes, cues, overlays, tracks): the render clips these to the
// clip, so only a non-finite value or one beyond ±kMaxMediaMs is refused.
Status CheckClipMillis(std::string_view field, double ms);

}  // namespace brisklet::entity
