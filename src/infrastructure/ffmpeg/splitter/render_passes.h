#pragma once
// The encoding runs of one range: pass 1 (framing, watermark, overlays, audio mix, effects),
// pass 2 (burning subtitles) with its plain fallback, and the effects-only pass.
#include <functional>
#include <string_view>
#include <vector>

#include "infrastructure/ffmpeg/invocation/render_invocation.h"
#include "infrastructure/ffmpeg/invocation/render_records.h"

namespace brisklet::ffmpeg {

// The inputs of pass 1 in their fixed numbering: clip, watermark, audio, images, videos.
std::vector<InputSpec> buildPass1Inputs(std::string_view inputPath, const RangePlan& plan);

// Pass 1 of a range read from inputPath (seeked to the plan's start) into output.
Invocation BuildPass1Invocation(std::string_view inputPath, const RangePlan& plan, std::string_view output);

// Fills the filter graph, maps and audio filter of pass 1 with a watermark on input 1.
void buildPass1WithWatermark(Invocation& inv, const RangePlan& plan);
// Fills the filter graph (or simple filters), maps and audio filter of pass 1 without a watermark.
void buildPass1WithoutWatermark(Invocation& inv, const RangePlan& plan);

// A pass-2 run and the action that removes its filter script; run Cleanup after the burn.
struct Pass2Build {
  Invocation Inv;
  std::function<void()> Cleanup;
};

// Burns videoFilter (subtitles, with deferred effects in front) into the pass-1 clip; the
// audio is re-encoded only when audioFilter is set.
Result<Pass2Build> BuildPass2Invocation(std::string_view input, std::string_view output, std::string_view videoFilter,
                                        std::string_view audioFilter);

// Re-encodes the pass-1 clip without subtitles, copying its audio.
Invocation BuildBurnFallbackInvocation(std::string_view input, std::string_view output);

// Applies only the deferred effects to the pass-1 clip.
Invocation BuildPostOnlyInvocation(std::string_view input, std::string_view output, std::string_view videoFilter,
                                   std::string_view audioFilter);

}  // namespace brisklet::ffmpeg
