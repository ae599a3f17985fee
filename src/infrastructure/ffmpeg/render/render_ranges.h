#pragma once
// Settles, before any tool runs, what the first encoding pass of one range does: which optional
// inputs are usable and which filter fragments it uses.
#include <cstdint>
#include <vector>

#include "infrastructure/ffmpeg/invocation/render_records.h"

namespace brisklet::ffmpeg {

// The range's optional inputs with unusable ones dropped or clamped; never fails.
RangeInputs ValidateRangeInputs(const CutOutputOptions& opts);

// The pass-1 plan of a range of clipMs milliseconds read from sourceStartMs in its input.
RangePlan PlanRange(const TimeRange& range, const RangeInputs& in, int64_t clipMs, int64_t sourceStartMs,
                    const std::vector<FocusKeyframe>& focusKeyframes);

}  // namespace brisklet::ffmpeg
