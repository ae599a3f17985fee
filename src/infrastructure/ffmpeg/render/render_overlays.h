#pragma once
// Still images and video clips laid over a cut, each in its own rectangle (fractions of the
// output frame) for its own span, with opacity, stacking order and entry/exit animation.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "infrastructure/ffmpeg/invocation/render_records.h"
#include "infrastructure/ffmpeg/render/render_audio.h"

namespace brisklet::ffmpeg {

// An image overlay as the interface sends it.
struct ImageOverlayInput {
  std::string ID;
  std::string FilePath;
  double X = 0, Y = 0, Width = 0, Height = 0;
  int64_t StartMs = 0;
  int64_t DurationMs = 0;
  std::string EffectIn, EffectOut;
  int ZIndex = 0;
  double Opacity = 0;
};
// A video overlay as the interface sends it.
struct VideoOverlayInput {
  std::string ID;
  std::string FilePath;
  int64_t TimelineStartMs = 0;
  int64_t DurationMs = 0;
  int64_t SourceOffsetMs = 0;
  double X = 0, Y = 0, Width = 0, Height = 0;
  double Opacity = 0;
  int ZIndex = 0;
  double Volume = 0;
  bool MuteMain = false;
  std::string EffectIn, EffectOut;
  int64_t EffectDurMs = 0;
};
// Read the interface's lower camel case members; missing members stay empty, numbers may be fractional.
void from_json(const nlohmann::json& j, ImageOverlayInput& in);
void from_json(const nlohmann::json& j, VideoOverlayInput& in);

// An image fitted to one clip.
struct ImageOverlayItem {
  int InputIdx = 0;
  double XFrac = 0, YFrac = 0, WidthFrac = 0, HeightFrac = 0;
  double StartSec = 0, EndSec = 0;
  std::string EffectIn, EffectOut;
  int Index = 0;  // z-order
  double OpacityFrac = 1;
  bool operator==(const ImageOverlayItem&) const = default;
};

// A video fitted to one clip.
struct VideoOverlayItem {
  int InputIdx = 0;
  double XFrac = 0, YFrac = 0, WFrac = 0, HFrac = 0;
  double StartSec = 0, EndSec = 0;
  double EffectDurSec = 0;
  double OpacityFrac = 1;
  double Volume = 0;
  int Index = 0;
  std::string EffectIn, EffectOut;
  bool HasAudio = false;
  bool operator==(const VideoOverlayItem&) const = default;
};

// Chains to add to a graph and the label of the picture they produce.
struct OverlayChains {
  std::vector<std::string> Chains;
  std::string Label;
};
// A graph text and the label of its current picture.
struct GraphAndLabel {
  std::string Graph;
  std::string Label;
};

// Entries with a path and a positive duration, path trimmed.
std::vector<ImageOverlay> convertImageOverlays(const std::vector<ImageOverlayInput>& inputs);
// Entries with a path, a positive duration and a non-empty rectangle, values clamped.
std::vector<VideoOverlay> convertVideoOverlays(const std::vector<VideoOverlayInput>& inputs);

// Overlays whose file exists and is not a folder, with a positive duration.
std::vector<ImageOverlay> FilterValidImageOverlays(const std::vector<ImageOverlay>& overlays);
std::vector<VideoOverlay> FilterValidVideoOverlays(const std::vector<VideoOverlay>& overlays);

// Overlay i on input firstInput + i, cut to the clip length; those outside the clip are skipped.
std::vector<ImageOverlayItem> BuildImageOverlayItemsForSplitter(const std::vector<ImageOverlay>& overlays,
                                                                int firstInput, double durSec);
std::vector<VideoOverlayItem> BuildVideoOverlayItems(const std::vector<VideoOverlay>& overlays, int firstInput,
                                                     double durSec);

// Mix inputs for the sound of the video overlays that have an audio stream.
std::vector<AudioTrackFilter> BuildVideoOverlayAudioFilters(const std::vector<VideoOverlayItem>& items);

// Draws the items over the picture `label`, lowest z-index first.
// Positions and sizes are fractions of `frame`.
OverlayChains BuildImageOverlayChain(const std::vector<ImageOverlayItem>& items, std::string_view label,
                                     entity::FrameSize frame = entity::kDefaultFrame);
OverlayChains BuildVideoOverlayChain(const std::vector<VideoOverlayItem>& items, std::string_view label,
                                     entity::FrameSize frame = entity::kDefaultFrame);

// "<src>fade=t=in...:alpha=1,fade=t=out...:alpha=1<dst>" for the alpha-fade entry/exit names.
std::string buildAlphaFade(std::string_view src, std::string_view dst, std::string_view effectIn,
                           std::string_view effectOut, double start, double end, double length);

// x (y) expression that slides the overlay in/out from the sides (top/bottom) or holds it.
std::string buildOverlayXExpr(int x, int w, std::string_view effectIn, std::string_view effectOut, double start,
                              double end, double length, int frameW = kOutW);
std::string buildOverlayYExpr(int y, int h, std::string_view effectIn, std::string_view effectOut, double start,
                              double end, double length, int frameH = kOutH);

// The graph with the image overlays drawn over `label`.
GraphAndLabel appendImageOverlayChain(std::string_view graph, std::string_view label,
                                      const std::vector<ImageOverlay>& overlays, int firstInput, double durSec,
                                      entity::FrameSize frame = entity::kDefaultFrame);
// The graph with the plan's video overlays drawn over `label`.
GraphAndLabel appendVideoOverlayChain(std::string_view graph, std::string_view label, const RangePlan& plan);

// Input number of the plan's first video overlay (after watermark, audio and images).
int firstVideoOverlayInput(const RangePlan& plan);

}  // namespace brisklet::ffmpeg
