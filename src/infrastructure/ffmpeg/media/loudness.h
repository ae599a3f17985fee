#pragma once
// How the loudness of a recording's sound moves: ffmpeg's EBU R128 meter gives the momentary
// loudness (400 ms windows) every 100 ms; the spread of those values over a clip tells a lively
// voice from a flat one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace brisklet::ffmpeg {

struct LoudnessSample {
  int64_t atMs = 0;  // end of the window, on the file's timeline
  double lufs = 0;   // momentary loudness
  bool operator==(const LoudnessSample&) const = default;
};

// Windows quieter than this are silence and are left out of the spread.
inline constexpr double kLoudnessGateLufs = -70;

// The meter's samples for [startMs, endMs) of the file's first audio stream (one ffmpeg run).
Result<std::vector<LoudnessSample>> MomentaryLoudness(const ContextPtr& ctx, const std::string& ffmpegBin,
                                                      const std::string& path, int64_t startMs, int64_t endMs);

// A whole programme's loudness as the meter sums it up at the end of a run.
struct LoudnessReading {
  double integratedLufs = 0;  // -70 for silence (the meter's floor)
  double truePeakDb = 0;      // dBTP; -inf for digital silence
  bool operator==(const LoudnessReading&) const = default;
};

// The meter with true-peak metering, printing only its closing summary.
inline constexpr std::string_view kLoudnessSummaryFilter = "ebur128=peak=true:framelog=verbose";

// The integrated loudness and true peak of the meter's last summary in a run's diagnostic text
// ("Integrated loudness: I: -19.6 LUFS ... True peak: Peak: -3.2 dBFS"); nothing when the text
// holds no complete summary.
std::optional<LoudnessReading> ParseLoudnessSummary(std::string_view text);

// The integrated loudness and true peak of a file's first audio stream (one audio-only run).
Result<LoudnessReading> MeasureFileLoudness(const ContextPtr& ctx, const std::string& ffmpegBin,
                                            const std::string& path);

// One meter line ("... t: 1.39998  TARGET:-23 LUFS  M: -41.8 S: ...") as (seconds, LUFS).
std::optional<std::pair<double, double>> ParseMeterLine(std::string_view line);

// Population standard deviation (dB) of the samples in [fromMs, toMs) above the gate; nothing
// when fewer than two are.
std::optional<double> LoudnessSpreadDb(const std::vector<LoudnessSample>& samples, int64_t fromMs, int64_t toMs);

}  // namespace brisklet::ffmpeg
