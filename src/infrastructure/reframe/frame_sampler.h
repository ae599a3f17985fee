#pragma once
// Grey frames of a source on the sample grid, decoded by ffmpeg (a child process tied to the
// context) scaled to a small width and read raw from its output.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "base/context.h"
#include "base/error.h"
#include "infrastructure/reframe/shots.h"

namespace brisklet::reframe {

inline constexpr int kSampleWidth = 640;

struct VideoSize {
  int width = 0;
  int height = 0;
};

// The first video stream's display size (ffprobe; a 90/270 degree rotation swaps the sides).
Result<VideoSize> ProbeVideoSize(const ContextPtr& ctx, const std::string& ffprobe, const std::string& path);

// The decoded sample size for a source: kSampleWidth wide (or narrower sources as they are),
// even height, same aspect.
VideoSize SampleSize(VideoSize source);

// Calls onFrame(k, gray) for the count frames at fromMs + k * stepMs, in order, each kSampleWidth
// wide; gray is only valid during the call. Fewer frames arrive when the source ends first.
Status DecodeSamples(const ContextPtr& ctx, const std::string& ffmpeg, const std::string& path, VideoSize size,
                     int64_t fromMs, int64_t stepMs, int count,
                     const std::function<void(int, const cv::Mat&)>& onFrame);

// Every frame of [fromMs, toMs) with its change from the frame before (ffmpeg's scene score on
// a small copy of the picture), in order. Times are source times rounded down to the
// millisecond, so a keyframe placed at a frame's time applies from that frame on.
Result<std::vector<FrameChange>> DecodeFrameChanges(const ContextPtr& ctx, const std::string& ffmpeg,
                                                    const std::string& path, int64_t fromMs, int64_t toMs);

// ffmpeg's own input name for a local file, so that a name like "concat:..." or "-x" stays a file.
std::string FileInput(const std::string& path);

}  // namespace brisklet::reframe
