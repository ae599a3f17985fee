#pragma once
// Hard camera cuts between consecutive samples, from how much the coarse picture and the grey
// histogram change: a cut changes most of the frame at once, a pan or a moving speaker does not.
#include <cstddef>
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

}  // namespace brisklet::reframe
