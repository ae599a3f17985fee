#pragma once
// Even loudness for upload: a clip's mix is measured once, then lifted or lowered by one fixed
// gain to the target, with an oversampled limiter holding the true peak under the ceiling where
// the gain would push it over. No dynamic normaliser: the mix keeps its own dynamics.
// Pure rules only; the runs that measure live with the renderer.
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "infrastructure/ffmpeg/media/loudness.h"

namespace brisklet::ffmpeg {

// What feeds normalise playback to.
inline constexpr double kDefaultLoudnessTargetLufs = -14;
// The highest true peak a clip may reach.
inline constexpr double kTruePeakCeilingDb = -1;
// Where the limiter holds the peaks before the AAC encode, which adds some overshoot of its own.
inline constexpr double kLimiterCeilingDb = -2;
// The most a quiet mix is lifted, so room tone and hiss are not raised to speech level.
inline constexpr double kMaxLoudnessLiftDb = 20;
// A mix quieter than this is near silence and is left alone.
inline constexpr double kQuietestEvenedLufs = -50;

// The sound every clip carries: 48 kHz stereo (a mono mix goes to both channels).
inline constexpr std::string_view kStandardAudioFormat =
    "aresample=48000,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo";

// The gain (dB) that brings `mix` to targetLufs, at most +kMaxLoudnessLiftDb; nothing for a
// mix of near silence or a reading that is not a number.
std::optional<double> EvenLoudnessGainDb(const LoudnessReading& mix, double targetLufs);

// The filter chain that applies that gain to the measured mix (48 kHz): the gain alone when the
// peaks stay under the limiter ceiling, else the gain then a 4x oversampled look-ahead limiter;
// empty when the mix is left alone.
std::string EvenLoudnessFilter(const LoudnessReading& mix, double targetLufs);

// The setting's words: "-14" and "-16" are targets in LUFS, "off" (or empty) leaves the mix as it
// is. Anything else is refused.
Result<std::optional<double>> ParseLoudnessSetting(std::string_view value);

}  // namespace brisklet::ffmpeg
