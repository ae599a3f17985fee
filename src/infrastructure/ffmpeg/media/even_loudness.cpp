#include "infrastructure/ffmpeg/media/even_loudness.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "text/text.h"

namespace brisklet::ffmpeg {

std::optional<double> EvenLoudnessGainDb(const LoudnessReading& mix, double targetLufs) {
  if (!std::isfinite(mix.integratedLufs) || !std::isfinite(targetLufs)) return std::nullopt;
  if (mix.integratedLufs < kQuietestEvenedLufs) return std::nullopt;
  return std::min(targetLufs - mix.integratedLufs, kMaxLoudnessLiftDb);
}

std::string EvenLoudnessFilter(const LoudnessReading& mix, double targetLufs) {
  const std::optional<double> gain = EvenLoudnessGainDb(mix, targetLufs);
  if (!gain) return "";
  std::string chain = fmt::format("volume={:.2f}dB", *gain);
  // Digital silence has no peak (-inf): nothing to hold down.
  const double peakAfter = std::isfinite(mix.truePeakDb) ? mix.truePeakDb + *gain : -INFINITY;
  if (peakAfter <= kLimiterCeilingDb) return chain;
  // Sample peaks at four times the rate come close to the true peaks; latency=1 keeps the sound
  // in step with the picture, level=0 stops the limiter from making up gain of its own.
  return chain + fmt::format(",aresample=192000,alimiter=limit={:.4f}:level=0:latency=1,aresample=48000",
                             std::pow(10.0, kLimiterCeilingDb / 20.0));
}

Result<std::optional<double>> ParseLoudnessSetting(std::string_view value) {
  const std::string v = text::ToLowerAscii(text::TrimSpace(value));
  if (v.empty() || v == "off") return std::optional<double>{};
  if (v == "-14") return std::optional<double>{-14.0};
  if (v == "-16") return std::optional<double>{-16.0};
  return Failf("loudness: want -14, -16 or off, got {}", "\"" + std::string(value) + "\"");
}

}  // namespace brisklet::ffmpeg
