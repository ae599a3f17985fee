/*
 * Turns one range's cut options into validated inputs, then into the pass-1 plan. PlanRange takes
 * the result of ValidateRangeInputs and derives from it flags, filter fragments and copies of the
 * inputs. The plan also decides whether post effects run in pass 1 or wait for a subtitle pass,
 * and which audio path is taken.
 */
#include "infrastructure/ffmpeg/render/render_ranges.h"

#include <algorithm>
#include <filesystem>

#include "domain/entity/cut_effects.h"
#include "infrastructure/ffmpeg/render/render_effects.h"
#include "infrastructure/ffmpeg/render/render_framing.h"
#include "infrastructure/ffmpeg/render/render_layouts.h"
#include "infrastructure/ffmpeg/render/render_overlays.h"
#include "text/text.h"

namespace brisklet::ffmpeg {

namespace {

// The trimmed path when it names an existing file that is not a folder, else empty.
std::string UsableFile(std::string_view path) {
  // The path is trimmed before the check, so a path of only spaces counts as absent.
  std::string p = text::TrimmedUnicode(path);
  if (p.empty()) return {};
  // The error_code overload keeps a missing or unreadable path from throwing, and any error gives
  // an empty result.
  std::error_code ec;
  const auto st = std::filesystem::status(p, ec);
  if (ec || !std::filesystem::exists(st) || std::filesystem::is_directory(st)) return {};
  return p;
}

}  // namespace

RangeInputs ValidateRangeInputs(const CutOutputOptions& opts) {
  RangeInputs in;
  const std::string& pos = opts.WatermarkPosition;
  // Any position outside the four corners, empty included, falls back to top_right.
  in.WatermarkPosition =
      pos == "top_left" || pos == "top_right" || pos == "bottom_left" || pos == "bottom_right" ? pos : "top_right";
  in.WatermarkPath = UsableFile(opts.WatermarkPath);
  for (const AudioTrack& t : opts.AudioTracks) {
    // A track is kept unchanged, untrimmed path included, only when its file is usable.
    if (!UsableFile(t.Path).empty()) in.AudioTracks.push_back(t);
  }
  in.BgAudioPath = UsableFile(opts.BgAudioPath);
  in.BgAudioVolume = std::clamp(opts.BgAudioVolume, 0.0, 1.0);
  in.BgAudioOffsetMs = opts.BgAudioOffsetMs;
  in.EffectStart = opts.EffectStart;
  in.EffectEnd = opts.EffectEnd;
  in.MirrorHorizontal = opts.MirrorHorizontal;
  in.ImageOverlays = FilterValidImageOverlays(opts.ImageOverlays);
  in.VideoOverlays = FilterValidVideoOverlays(opts.VideoOverlays);
  return in;
}

RangePlan PlanRange(const TimeRange& range, const RangeInputs& in, int64_t clipMs, int64_t sourceStartMs,
                    const std::vector<FocusKeyframe>& focusKeyframes) {
  RangePlan p;
  // A negative clipMs clamps to zero seconds; 2500 ms gives 2.5.
  p.DurSec = std::max(static_cast<double>(clipMs) / 1000.0, 0.0);
  p.StartSec = static_cast<double>(sourceStartMs) / 1000.0;
  // The single background track is used this way only when no audio track and no video overlay is
  // present; if either exists, UseTrackMix is set instead.
  p.UseLegacyBgAudio = in.AudioTracks.empty() && !in.BgAudioPath.empty() && in.VideoOverlays.empty();
  p.UseTrackMix = !in.AudioTracks.empty() || !in.VideoOverlays.empty();
  p.HasWatermark = !in.WatermarkPath.empty();
  p.HasImageOverlays = !in.ImageOverlays.empty();
  p.HasVideoOverlays = !in.VideoOverlays.empty();
  p.ZoomIn = in.EffectStart == entity::kCutEffectZoomIn;
  p.Mirror = in.MirrorHorizontal;

  CutOutputOptions effects;
  effects.EffectStart = in.EffectStart;
  effects.EffectEnd = in.EffectEnd;
  p.VideoPost = PostCompositeVideoFilter(p.DurSec, effects);
  p.AudioPost = PostCompositeAudioFilter(p.DurSec, effects);
  p.HasPostEffects = !p.VideoPost.empty() || !p.AudioPost.empty();

  p.BurnsSubtitles = range.BurnSubtitles && (static_cast<bool>(range.TranscribeFn) || !range.Cues.empty());
  // Post effects wait for the subtitle pass only when both exist, and pass 1 then carries no audio
  // post filter.
  p.DeferPostToPass2 = p.BurnsSubtitles && p.HasPostEffects;
  p.Pass1AudioPost = p.DeferPostToPass2 ? "" : p.AudioPost;
  // The main audio always restarts its timestamps at zero; the post filter is appended only when
  // pass 1 applies it.
  p.MainAudioChain = p.DeferPostToPass2 || p.AudioPost.empty() ? "asetpts=PTS-STARTPTS"
                                                               : JoinVF({"asetpts=PTS-STARTPTS", p.AudioPost});
  p.CropX = BuildCropXExpression(focusKeyframes);

  p.BgAudioVolume = in.BgAudioVolume;
  p.BgAudioOffsetMs = in.BgAudioOffsetMs;
  p.WatermarkPath = in.WatermarkPath;
  p.WatermarkPosition = in.WatermarkPosition;
  p.BgAudioPath = in.BgAudioPath;
  p.AudioTracks = in.AudioTracks;
  p.ImageOverlays = in.ImageOverlays;
  p.VideoOverlays = in.VideoOverlays;
  p.FocusKeyframes = focusKeyframes;
  // Layouts use the range's original length rather than clipMs, together with its removal
  // intervals.
  p.Layouts = ClipLayouts(range.EndMs - range.StartMs, range.RemovalIntervals, range.Layouts);
  return p;
}

}  // namespace brisklet::ffmpeg
