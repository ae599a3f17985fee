#pragma once
// Framing of the vertical picture: scale to cover 1080 x 1920, crop at the focus position
// (held, jumped or eased between keyframes), optional mirror and image watermark.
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

// Scale to cover the frame and crop at cropX; with zoom, a further fixed 10 % enlargement.
std::string mainVideoNoSetpts(bool zoom, std::string_view cropX);

// Scale-and-crop, "hflip" when mirrored, then "setpts=PTS-STARTPTS".
std::string MainVideoChain(bool zoom, std::string_view cropX, bool mirror);

// The picture chain of a planned range: the follow crop (MainVideoChain) when the range has no
// layouts, else the layouts over time at the output size.
std::string PictureChain(const RangePlan& plan);

// Overlay position "x:y" of the watermark for a corner name (unknown means bottom right).
std::string watermarkOverlayExpr(std::string_view position);

// Graph from input 0 (picture) and input 1 (watermark image) to the label "[v1]".
std::string FilterComplexWithWatermark(std::string_view position, bool zoom, std::string_view cropX, bool mirror);
// The same over a picture chain of the caller's (see PictureChain).
std::string FilterComplexWithWatermark(std::string_view position, std::string_view picture);

// The non-blank parts joined with ",".
std::string JoinVF(const std::vector<std::string>& parts);

}  // namespace brisklet::ffmpeg
