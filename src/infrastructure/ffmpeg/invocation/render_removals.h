#pragma once
// Spans removed inside a cut: normalising them, moving focus keyframes onto the shortened
// timeline, the spans of the source to keep, and the run that cuts those out and joins them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/ffmpeg/invocation/render_invocation.h"
#include "infrastructure/ffmpeg/invocation/render_records.h"

namespace brisklet::ffmpeg {

// A removal in absolute source milliseconds.
struct AbsRemoval {
  int64_t start = 0;
  int64_t end = 0;
};

// A span of the source to keep, in seconds.
struct KeepSegment {
  double startSec = 0;
  double endSec = 0;
  bool operator==(const KeepSegment&) const = default;
};

// Removals clipped to [0, clipMs), sorted, touching or overlapping ones merged.
std::vector<RemovalInterval> normalizeRemovalIntervals(int64_t clipMs, const std::vector<RemovalInterval>& removals);

// Keyframes moved onto the timeline left after the removals; those inside a removal are dropped,
// equal times collapse to the later one.
std::vector<FocusKeyframe> remapFocusKeyframesForRemovals(int64_t clipMs, const std::vector<RemovalInterval>& removals,
                                                          const std::vector<FocusKeyframe>& keyframes);

// Source spans of [rangeStartMs, rangeEndMs) that survive the relative removals; empty when no
// removal applies (or when they cover the whole range).
std::vector<KeepSegment> computeKeepSegments(int64_t rangeStartMs, int64_t rangeEndMs,
                                             const std::vector<RemovalInterval>& removals);

// The run that writes the kept spans of source into one clip at output; empty without segments.
Invocation BuildRemovalExtractInvocation(std::string_view source, std::string_view output,
                                         const std::vector<KeepSegment>& segments);

// trim/atrim chains per segment joined by concat into "[vout]" and "[aout]".
std::string buildRemovalConcatFilter(const std::vector<KeepSegment>& segments);

// The same join for an input opened at originSec: span times are taken relative to it, the
// per-span labels carry `tag` (so they cannot meet other labels of a larger graph), and the
// joined streams get the given output labels.
std::string keptSpansConcatGraph(const std::vector<KeepSegment>& segments, double originSec, std::string_view tag,
                                 std::string_view videoOut, std::string_view audioOut);

}  // namespace brisklet::ffmpeg
