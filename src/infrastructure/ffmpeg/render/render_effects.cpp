#include "infrastructure/ffmpeg/render/render_effects.h"

#include <algorithm>

#include <fmt/format.h>

#include "infrastructure/ffmpeg/render/render_audio.h"
#include "infrastructure/ffmpeg/render/render_framing.h"
#include "infrastructure/ffmpeg/render/render_invocation.h"
#include "base/text.h"

namespace brisklet::ffmpeg {

namespace {

constexpr double kFlashBrightness = 0.18;

std::string OneOf(std::string_view value, std::initializer_list<std::string_view> allowed) {
  const std::string v = text::TrimmedUnicode(value);
  for (std::string_view a : allowed) {
    if (v == a) return v;
  }
  return "none";
}

}  // namespace

EffectTiming effectTiming(double durSec) {
  const double d = durSec > 0 ? durSec : 0.1;
  const double e = d >= 4 ? 2.0 : std::max(0.5 * d, 0.05);
  return EffectTiming{d, e, std::min(0.35, e)};
}

std::string PostCompositeVideoFilter(double durSec, const CutOutputOptions& opts) {
  const EffectTiming t = effectTiming(durSec);
  const double g = std::max(t.Clip - t.Effect, 0.0);
  std::vector<std::string> parts;
  if (opts.EffectStart == "flash") {
    parts.push_back(fmt::format("eq=brightness={:g}:enable='between(t,0,{})'", kFlashBrightness, Sec6(t.Flash)));
  }
  if (opts.EffectStart == "fade") parts.push_back(fmt::format("fade=t=in:st=0:d={}", Sec6(t.Effect)));
  if (opts.EffectEnd == "vignette_end") parts.push_back(fmt::format("vignette=PI/2.1:enable='gte(t,{})'", Sec6(g)));
  if (opts.EffectEnd == "flash") {
    parts.push_back(fmt::format("eq=brightness={:g}:enable='between(t,{},{})'", kFlashBrightness,
                                Sec6(std::max(0.0, t.Clip - t.Flash)), Sec6(t.Clip)));
  }
  if (opts.EffectEnd == "fade") parts.push_back(fmt::format("fade=t=out:st={}:d={}", Sec6(g), Sec6(t.Effect)));
  return JoinVF(parts);
}

std::string PostCompositeAudioFilter(double durSec, const CutOutputOptions& opts) {
  const EffectTiming t = effectTiming(durSec);
  const double g = std::max(t.Clip - t.Effect, 0.0);
  std::vector<std::string> parts;
  if (opts.EffectStart == "fade") parts.push_back(fmt::format("afade=t=in:st=0:d={}", Sec6(t.Effect)));
  if (opts.EffectEnd == "fade") parts.push_back(fmt::format("afade=t=out:st={}:d={}", Sec6(g), Sec6(t.Effect)));
  return JoinVF(parts);
}

CutOutputOptions EffectiveCutOptions(const entity::TranscriptionHistoryRecord* record, const config::Config& cfg) {
  CutOutputOptions o;
  const std::string cfgWatermark = text::TrimmedUnicode(cfg.WatermarkImagePath);
  const std::string cfgPosition = text::TrimmedUnicode(cfg.WatermarkPosition);
  o.EffectStart = "none";
  o.EffectEnd = "none";
  o.BgAudioVolume = 0.5;
  if (record == nullptr) {
    o.WatermarkPath = cfgWatermark;
    o.WatermarkPosition = cfgPosition.empty() ? "top_right" : cfgPosition;
    return o;
  }
  const std::string recWatermark = text::TrimmedUnicode(record->WatermarkImagePath);
  const std::string recPosition = text::TrimmedUnicode(record->WatermarkPosition);
  o.WatermarkPath = recWatermark.empty() ? cfgWatermark : recWatermark;
  o.WatermarkPosition = recPosition.empty() ? cfgPosition : recPosition;
  if (o.WatermarkPosition.empty()) o.WatermarkPosition = "top_right";
  o.EffectStart = OneOf(record->CutEffectStart, {"fade", "none", "flash", "zoom_in"});
  o.EffectEnd = OneOf(record->CutEffectEnd, {"fade", "none", "flash", "vignette_end"});
  o.BgAudioPath = text::TrimmedUnicode(record->BackgroundAudioPath);
  const double v = record->BackgroundAudioVolume;
  o.BgAudioVolume = v <= 0 ? 0.5 : std::min(v, 1.0);
  o.AudioTracks = NormalizeLegacyAudioTracks({}, o.BgAudioPath, 0, o.BgAudioVolume);
  return o;
}

}  // namespace brisklet::ffmpeg
