#pragma once
// Hard camera cuts between consecutive samples, from how much the coarse picture and the grey
// histogram change: a cut changes most of the frame at once, a pan or a moving speaker does not.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "infrastructure/reframe/samples.h"

namespace brisklet::reframe {

// 0 (same picture) .. 1 (everything changed): the larger of the block difference and the
// histogram's total variation.
double CutScore(const FrameSample& before, const FrameSample& after);

// True when the change from one sample to the next is a hard cut.
bool IsCut(const FrameSample& before, const FrameSample& after);

// Indices of the samples that open a shot: always 0 for a non-empty list, then every sample whose
// cut score against the one before passes the threshold.
std::vector<size_t> ShotStarts(std::span<const FrameSample> samples);

// One decoded frame of the stretch around a cut: its source time and how much it changed from
// the frame decoded before it (0..1; the first frame of a stretch has nothing to compare with).
struct FrameChange {
  int64_t atMs = 0;
  double score = 0;
};

// The frame a hard cut opens on, among every frame between the two samples around it: the frame
// that changed most from the one before it, when that change is large enough to be the cut
// itself. Nothing when no frame stands out (a dissolve or fast pan spreads the change out); the
// caller then keeps the cut between the samples. The first frame never counts.
std::optional<int64_t> CutFrameMs(std::span<const FrameChange> frames);

}  // namespace brisklet::reframe
