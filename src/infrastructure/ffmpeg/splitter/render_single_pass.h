#pragma once
// One encode per clip. The kept spans of the source are read with input seeking and joined
// inside the filter graph (no separate removal extract), and framing, watermark, overlays, audio
// mix, entry/exit effects and the caption chain all happen in the same run, so a clip costs one
// H.264 encode and never a second generation of compression.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/ffmpeg/invocation/render_invocation.h"
#include "infrastructure/ffmpeg/invocation/render_records.h"
#include "infrastructure/ffmpeg/invocation/render_removals.h"

namespace brisklet::ffmpeg {

// A run and the action that removes its filter script, if one was written; call Cleanup after
// the run, whatever its outcome.
struct PreparedRun {
  Invocation Inv;
  std::function<void()> Cleanup;
};

// The finished clip in one run. `plan` is planned for the kept length, starting at the first kept
// span (or the range start without removals); `keep` holds the kept spans when the range has
// removals that apply (empty otherwise). Deferred effects and then `captions` (a drawtext chain,
// may be empty) are drawn over the composed picture; deferred audio effects follow the mix.
// A non-empty `thumbnail` path makes the same run write the clip's thumbnail there too (its
// frame about one second in, captions included), so no second decode of the clip is needed for it.
Result<PreparedRun> BuildSinglePassInvocation(std::string_view source, const RangePlan& plan,
                                              const std::vector<KeepSegment>& keep, std::string_view captions,
                                              std::string_view output, std::string_view thumbnail = {},
                                              std::string_view audioFinish = {});

// The first of two runs, for captions that only a transcription of the rendered clip can give:
// kept spans joined as above, deferred effects left for the caption pass.
Result<PreparedRun> BuildClipPassInvocation(std::string_view source, const RangePlan& plan,
                                            const std::vector<KeepSegment>& keep, std::string_view output,
                                            std::string_view audioFinish = {});

// `audioFinish` above (may be empty) is an audio filter chain that follows the mix, after the
// conversion to the standard 48 kHz stereo that every clip's sound gets.

// An audio-only run over the same inputs and the same mix as the clip's run (single-pass when
// `singlePass`, else the first of two runs), with the standard conversion and the loudness meter
// at its end and no output file: its diagnostic text ends with the meter's summary. Nothing is
// decoded of the picture.
Result<PreparedRun> BuildMixLoudnessInvocation(std::string_view source, const RangePlan& plan,
                                               const std::vector<KeepSegment>& keep, bool singlePass);

}  // namespace brisklet::ffmpeg
