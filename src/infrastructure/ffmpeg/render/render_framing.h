#pragma once
// Framing of the picture: scale to cover the output frame (1080 x 1920 by default), crop at the
// focus position (held, jumped or eased between keyframes), optional mirror and image watermark.
// A source narrower than the frame is shown whole over a blurred copy of itself.
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/ffmpeg/invocation/render_records.h"

namespace brisklet::ffmpeg {

// Watermark width in pixels and its distance from the chosen corner.
inline constexpr int kWatermarkWidth = 432;
inline constexpr int kWatermarkMargin = 16;

// The crop's x expression over clip time t from the focus keyframes, commas escaped.
std::string BuildCropXExpression(const std::vector<FocusKeyframe>& keyframes);
// The same for another frame: the crop is centred on the subject the keyframes put in the centre
// of the vertical window, held inside the picture (a picture no wider than the frame is whole).
std::string BuildCropXExpression(const std::vector<FocusKeyframe>& keyframes, entity::FrameSize frame);

// The source picture's size; 0 when unknown (the picture is then taken to cover the frame).
struct FramingSource {
  int Width = 0;
  int Height = 0;
};

// True when the source is known and narrower (relative to its height) than the frame.
bool SourceNarrowerThan(const FramingSource& source, entity::FrameSize frame);

// The whole picture scaled to fit outW x outH, centred over a blurred, enlarged and darkened copy
// of itself that fills the frame. A chain with internal labels, for a single-input graph.
std::string BlurredFillChain(int outW, int outH);

// Framing for a frame and source: cover-and-crop at cropX, or the blurred fill for a narrower
// source; with zoom, a further fixed 10 % enlargement. The default frame always gives
// mainVideoNoSetpts, so vertical clips stay as they were.
std::string FrameVideoChain(bool zoom, std::string_view cropX, entity::FrameSize frame, const FramingSource& source);

// Scale to cover the frame and crop at cropX; with zoom, a further fixed 10 % enlargement.
std::string mainVideoNoSetpts(bool zoom, std::string_view cropX);

// Scale-and-crop, "hflip" when mirrored, then "setpts=PTS-STARTPTS".
std::string MainVideoChain(bool zoom, std::string_view cropX, bool mirror);
std::string MainVideoChain(bool zoom, std::string_view cropX, bool mirror, entity::FrameSize frame,
                           const FramingSource& source);

// The picture chain of a planned range: the follow crop (MainVideoChain) when the range has no
// layouts, else the layouts over time at the output size.
std::string PictureChain(const RangePlan& plan);

// Overlay position "x:y" of the watermark for a corner name (unknown means bottom right).
std::string watermarkOverlayExpr(std::string_view position);

// Graph from input 0 (picture) and input 1 (watermark image) to the label "[v1]".
std::string FilterComplexWithWatermark(std::string_view position, bool zoom, std::string_view cropX, bool mirror,
                                       entity::FrameSize frame = entity::kDefaultFrame,
                                       const FramingSource& source = {});
// The same over a picture chain of the caller's (see PictureChain).
std::string FilterComplexWithWatermark(std::string_view position, std::string_view picture);

// The non-blank parts joined with ",".
std::string JoinVF(const std::vector<std::string>& parts);

}  // namespace brisklet::ffmpeg
