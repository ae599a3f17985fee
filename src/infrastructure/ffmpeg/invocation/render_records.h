#pragma once
// Plain records that carry one range of a render job from the job layer to the pass builders.
// Times on records are integer milliseconds; positions and sizes are fractions of the output
// frame (1080 x 1920 unless the render's format says otherwise).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "domain/entity/output_format.h"
#include "infrastructure/ffmpeg/captions/subtitle_style.h"

namespace brisklet::ffmpeg {

// The default output frame and its zoomed intermediate frame (1.1 times the output).
inline constexpr int kOutW = entity::kDefaultFrame.Width;
inline constexpr int kOutH = entity::kDefaultFrame.Height;
inline constexpr int kZoomW = kOutW * 11 / 10;
inline constexpr int kZoomH = kOutH * 11 / 10;

// One extra audio track on the clip's timeline.
struct AudioTrack {
  std::string Path;
  double Volume = 0;         // 0..1 gain
  int64_t FileOffsetMs = 0;  // where in the file to start
  int64_t TimelineStartMs = 0;
  int64_t DurationMs = 0;  // <= 0: until the clip ends
  bool operator==(const AudioTrack&) const = default;
};

// A still image drawn over the clip.
struct ImageOverlay {
  std::string FilePath;
  double X = 0, Y = 0, Width = 0, Height = 0;
  int64_t StartMs = 0;
  int64_t DurationMs = 0;
  std::string EffectIn, EffectOut;
  int ZIndex = 0;
  double Opacity = 0;
  bool operator==(const ImageOverlay&) const = default;
};

// A video clip drawn over the clip, possibly with sound.
struct VideoOverlay {
  std::string ID;
  std::string FilePath;
  int64_t TimelineStartMs = 0;
  int64_t DurationMs = 0;
  int64_t SourceOffsetMs = 0;
  double X = 0, Y = 0, Width = 0, Height = 0;
  double Opacity = 0;
  int ZIndex = 0;
  double Volume = 0;
  bool MuteMain = false;  // carried from the editor; rendering does not act on it
  std::string EffectIn, EffectOut;
  int64_t EffectDurMs = 0;
  bool HasAudio = false;  // set by the renderer after probing the file
  bool operator==(const VideoOverlay&) const = default;
};

// A span [StartMs, EndMs) removed from the clip, relative to the range start.
struct RemovalInterval {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  bool operator==(const RemovalInterval&) const = default;
};

// A horizontal focus point: X is the fraction of the crop's free horizontal travel.
struct FocusKeyframe {
  int64_t AtMs = 0;
  double X = 0;
  std::string Transition;  // "ease" glides to the next keyframe, "snap" holds then jumps
  bool operator==(const FocusKeyframe&) const = default;
};

// From AtMs on (until the next entry) the picture is laid out as Layout: "follow" (the crop at
// the focus keyframes), "split" (two crops stacked: the upper at X, the lower at X2, fractions of
// the horizontal room like a keyframe's X) or "fit" (the whole frame over a blurred copy).
struct LayoutEntry {
  int64_t AtMs = 0;
  std::string Layout;
  double X = 0.5;
  double X2 = 0.5;
  bool operator==(const LayoutEntry&) const = default;
};

// Watermark, effects, audio and overlays of one clip.
struct CutOutputOptions {
  std::string WatermarkPath;
  std::string WatermarkPosition;  // top_left, top_right, bottom_left, bottom_right
  std::string EffectStart;        // "none" or one of entity::kCutEntryEffects
  std::string EffectEnd;          // "none" or one of entity::kCutExitEffects
  std::string BgAudioPath;
  double BgAudioVolume = 0;
  int64_t BgAudioOffsetMs = 0;
  std::vector<AudioTrack> AudioTracks;
  bool MirrorHorizontal = false;
  std::vector<ImageOverlay> ImageOverlays;
  std::vector<VideoOverlay> VideoOverlays;
  bool operator==(const CutOutputOptions&) const = default;
};

// Cues and style made by transcribing the rendered clip itself.
struct TranscribedSubtitles {
  std::vector<SubtitleCue> Cues;
  SubtitleStyle Style;
};
// (context, rendered clip path, clip duration ms) -> cues and style.
using TranscribeFn =
    std::function<Result<TranscribedSubtitles>(const ContextPtr&, const std::filesystem::path&, int64_t)>;

// One range of the source to render as a clip.
struct TimeRange {
  int64_t StartMs = 0;
  int64_t EndMs = 0;  // exclusive
  bool BurnSubtitles = false;
  std::vector<SubtitleCue> Cues;                  // clip time
  std::shared_ptr<const SubtitleStyle> Style;     // null: the fallback burn style
  ::brisklet::ffmpeg::TranscribeFn TranscribeFn;  // present: subtitles come from transcribing the clip
  CutOutputOptions CutOut;
  std::vector<RemovalInterval> RemovalIntervals;
  std::vector<FocusKeyframe> FocusKeyframes;
  // Range time; empty: follow throughout.
  std::vector<LayoutEntry> Layouts;
  std::string Title;                         // the cut's title, which names its clip file (empty: the id alone)
  std::optional<double> LoudnessTargetLufs;  // set: the clip's mix is evened to this loudness
};

// The usable optional inputs of one range.
struct RangeInputs {
  std::string WatermarkPath;
  std::string WatermarkPosition;
  std::string BgAudioPath;
  double BgAudioVolume = 0;
  int64_t BgAudioOffsetMs = 0;
  std::vector<AudioTrack> AudioTracks;
  std::vector<ImageOverlay> ImageOverlays;
  std::vector<VideoOverlay> VideoOverlays;
  std::string EffectStart;
  std::string EffectEnd;
  bool MirrorHorizontal = false;
  bool operator==(const RangeInputs&) const = default;
};

// What the first encoding pass of one range does.
struct RangePlan {
  bool HasWatermark = false;
  bool UseTrackMix = false;       // mix with audio tracks and video-overlay sound
  bool UseLegacyBgAudio = false;  // mix with the single older background track
  bool HasImageOverlays = false;
  bool HasVideoOverlays = false;
  bool BurnsSubtitles = false;
  bool HasPostEffects = false;
  bool DeferPostToPass2 = false;  // effects go to the subtitle pass
  double DurSec = 0;
  double StartSec = 0;
  double BgAudioVolume = 0;
  int64_t BgAudioOffsetMs = 0;
  bool ZoomIn = false;
  bool Mirror = false;
  std::string CropX;
  std::string VideoPost;
  std::string AudioPost;
  std::string Pass1AudioPost;
  std::string MainAudioChain;
  std::string WatermarkPath;
  std::string WatermarkPosition;
  std::string BgAudioPath;
  std::vector<AudioTrack> AudioTracks;
  std::vector<ImageOverlay> ImageOverlays;
  std::vector<VideoOverlay> VideoOverlays;
  std::vector<FocusKeyframe> FocusKeyframes;
  std::vector<LayoutEntry> Layouts;  // clip time (after removals); empty: follow throughout
  entity::FrameSize Frame{};         // the output frame of the render's format
  int SourceWidth = 0;               // the source picture's size; 0 when not probed
  int SourceHeight = 0;
  bool operator==(const RangePlan&) const = default;
};

}  // namespace brisklet::ffmpeg
