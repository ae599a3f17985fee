#pragma once
// From the samples of a range to the proposal the editor receives: shots split at hard cuts,
// one subject followed per shot, the path turned into focus keyframes. Pure: no decoding here.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "infrastructure/reframe/keyframes.h"
#include "infrastructure/reframe/layouts.h"
#include "infrastructure/reframe/samples.h"

namespace brisklet::reframe {

struct Shot {
  int64_t startMs = 0;  // from the start of the range
  int64_t endMs = 0;
  bool operator==(const Shot&) const = default;
};

struct Proposal {
  std::vector<Keyframe> keyframes;
  std::vector<Shot> shots;
  int facesFound = 0;  // the most distinct faces seen in one shot (0: no face at all)
  // The layout from the start of each shot, runs of the same layout joined; times from the
  // start of the range.
  std::vector<LayoutChoice> layouts;
};

// samples: in time order, inside [startMs, endMs). cropWidth: the window's share of the frame
// width. cutsMs: the source time of the frame each cut opens on, in order, one per shot after
// the first (see CutFrameMs); where it is missing, or not near the samples around the cut,
// the cut lies half a step before the first sample of its shot.
Proposal ProposeFromSamples(std::span<const FrameSample> samples, int64_t startMs, int64_t endMs, double cropWidth,
                            std::span<const SpeechSpan> speech, std::span<const std::optional<int64_t>> cutsMs = {});

}  // namespace brisklet::reframe
