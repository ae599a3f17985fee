#pragma once
// Entry and exit effects of a clip (fade, flash, closing vignette) and the job-wide output
// options every range starts from.
#include <string>

#include "config/config.h"
#include "domain/entity/transcription_history.h"
#include "infrastructure/ffmpeg/invocation/render_records.h"

namespace brisklet::ffmpeg {

// Effect length E and flash length F (seconds) for a clip of durSec seconds.
struct EffectTiming {
  double Clip;  // the clip length, 0.1 when not positive
  double Effect;
  double Flash;
};
EffectTiming effectTiming(double durSec);

// Video filter for the options' EffectStart/EffectEnd over a clip of durSec; empty for none.
std::string PostCompositeVideoFilter(double durSec, const CutOutputOptions& opts);
// Audio filter (fades only) for the options' EffectStart/EffectEnd; empty for none.
std::string PostCompositeAudioFilter(double durSec, const CutOutputOptions& opts);

// Base options for a job from the stored transcription (null when there is none) and the configuration.
CutOutputOptions EffectiveCutOptions(const entity::TranscriptionHistoryRecord* record, const config::Config& cfg);

}  // namespace brisklet::ffmpeg
