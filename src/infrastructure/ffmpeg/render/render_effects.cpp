/*
 * Builds the ffmpeg filter strings for a clip's entry and exit effects and works out the job's
 * base output options. effectTiming derives the effect and flash lengths from the clip length.
 * PostCompositeVideoFilter and PostCompositeAudioFilter both call it, so video and audio fades
 * start and end at the same times. EffectiveCutOptions merges a stored record with the
 * configuration: a non-blank record value wins, the configuration fills the gaps, and the
 * watermark corner falls back to "top_right".
 */
#include "infrastructure/ffmpeg/render/render_effects.h"

#include <algorithm>

#include <fmt/format.h>

#include "domain/entity/cut_effects.h"
#include "infrastructure/ffmpeg/invocation/render_invocation.h"
#include "infrastructure/ffmpeg/render/render_audio.h"
#include "infrastructure/ffmpeg/render/render_framing.h"
#include "text/text.h"

namespace brisklet::ffmpeg {

namespace {

// Brightness the eq filter adds while a flash is on; the entry flash and the exit flash both use
// it.
constexpr double kFlashBrightness = 0.18;

// The trimmed name when it is one of the set, else "none".
std::string EffectOrNone(std::string_view value, bool (*known)(std::string_view)) {
  // The name is trimmed before the set check, so " fade " is accepted as "fade". The function
  // pointer chooses the entry set or the exit set.
  const std::string v = text::TrimmedUnicode(value);
  return known(v) ? v : std::string(entity::kCutEffectNone);
}

}  // namespace

EffectTiming effectTiming(double durSec) {
  // A non-positive duration becomes 0.1 s, so no effect ever gets zero length.
  const double d = durSec > 0 ? durSec : 0.1;
  // A clip of 4 s or more gets a 2 s effect. A shorter clip gets half its length, but at least
  // 0.05 s: 3 s gives 1.5 s, and 0.06 s gives 0.05 s.
  const double e = d >= 4 ? 2.0 : std::max(0.5 * d, 0.05);
  // The flash is the effect length capped at 0.35 s: a 3 s clip gives 0.35, and a 0.5 s clip gives
  // 0.25.
  return EffectTiming{d, e, std::min(0.35, e)};
}

std::string PostCompositeVideoFilter(double durSec, const CutOutputOptions& opts) {
  const EffectTiming t = effectTiming(durSec);
  // Start of the exit effect, so that it ends exactly at the clip's end; a 10 s clip has g = 8. It
  // is held at zero.
  const double g = std::max(t.Clip - t.Effect, 0.0);
  std::vector<std::string> parts;
  // EffectStart holds one name, so at most one entry effect matches. The order of the pushes sets
  // the order of the filters in the chain.
  if (opts.EffectStart == entity::kCutEffectFlash) {
    parts.push_back(fmt::format("eq=brightness={:g}:enable='between(t,0,{})'", kFlashBrightness, Sec6(t.Flash)));
  }
  if (opts.EffectStart == entity::kCutEffectFade) {
    parts.push_back(fmt::format("fade=t=in:st=0:d={}", Sec6(t.Effect)));
  }
  // The vignette is enabled from g to the end, which covers the last Effect seconds.
  if (opts.EffectEnd == entity::kCutEffectVignetteEnd) {
    parts.push_back(fmt::format("vignette=PI/2.1:enable='gte(t,{})'", Sec6(g)));
  }
  if (opts.EffectEnd == entity::kCutEffectFlash) {
    // The exit flash covers the last Flash seconds; its start is held at 0 for very short clips.
    parts.push_back(fmt::format("eq=brightness={:g}:enable='between(t,{},{})'", kFlashBrightness,
                                Sec6(std::max(0.0, t.Clip - t.Flash)), Sec6(t.Clip)));
  }
  if (opts.EffectEnd == entity::kCutEffectFade) {
    parts.push_back(fmt::format("fade=t=out:st={}:d={}", Sec6(g), Sec6(t.Effect)));
  }
  return JoinVF(parts);
}

// Only fades have an audio counterpart; a flash or vignette adds nothing here.
std::string PostCompositeAudioFilter(double durSec, const CutOutputOptions& opts) {
  const EffectTiming t = effectTiming(durSec);
  const double g = std::max(t.Clip - t.Effect, 0.0);
  std::vector<std::string> parts;
  if (opts.EffectStart == entity::kCutEffectFade) {
    parts.push_back(fmt::format("afade=t=in:st=0:d={}", Sec6(t.Effect)));
  }
  if (opts.EffectEnd == entity::kCutEffectFade) {
    parts.push_back(fmt::format("afade=t=out:st={}:d={}", Sec6(g), Sec6(t.Effect)));
  }
  return JoinVF(parts);
}

CutOutputOptions EffectiveCutOptions(const entity::TranscriptionHistoryRecord* record, const config::Config& cfg) {
  CutOutputOptions o;
  const std::string cfgWatermark = text::TrimmedUnicode(cfg.WatermarkImagePath);
  const std::string cfgPosition = text::TrimmedUnicode(cfg.WatermarkPosition);
  // Defaults apply whenever there is no record: no effects and half volume.
  o.EffectStart = entity::kCutEffectNone;
  o.EffectEnd = entity::kCutEffectNone;
  o.BgAudioVolume = 0.5;
  // With no record, only the configured watermark is used, and no background audio is set.
  if (record == nullptr) {
    o.WatermarkPath = cfgWatermark;
    o.WatermarkPosition = cfgPosition.empty() ? "top_right" : cfgPosition;
    return o;
  }
  const std::string recWatermark = text::TrimmedUnicode(record->WatermarkImagePath);
  const std::string recPosition = text::TrimmedUnicode(record->WatermarkPosition);
  // A non-blank record value overrides the configuration, field by field.
  o.WatermarkPath = recWatermark.empty() ? cfgWatermark : recWatermark;
  o.WatermarkPosition = recPosition.empty() ? cfgPosition : recPosition;
  if (o.WatermarkPosition.empty()) o.WatermarkPosition = "top_right";
  // Unknown or blank effect names become "none".
  o.EffectStart = EffectOrNone(record->CutEffectStart, entity::IsCutEntryEffect);
  o.EffectEnd = EffectOrNone(record->CutEffectEnd, entity::IsCutExitEffect);
  o.BgAudioPath = text::TrimmedUnicode(record->BackgroundAudioPath);
  const double v = record->BackgroundAudioVolume;
  // A non-positive volume falls back to 0.5 and anything above 1 is capped: 0 gives 0.5, 0.3 stays
  // 0.3, 1.7 gives 1.0.
  o.BgAudioVolume = v <= 0 ? 0.5 : std::min(v, 1.0);
  // The single background path and volume are passed to NormalizeLegacyAudioTracks with no
  // existing tracks to fill AudioTracks.
  o.AudioTracks = NormalizeLegacyAudioTracks({}, o.BgAudioPath, 0, o.BgAudioVolume);
  return o;
}

}  // namespace brisklet::ffmpeg
