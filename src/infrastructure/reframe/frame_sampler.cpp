#include "infrastructure/reframe/frame_sampler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "base/process.h"
#include "text/text.h"

namespace brisklet::reframe {

namespace {

// A number at the start of a field of ffmpeg's output ("0.0166667", "0.876332").
std::optional<double> parseNumber(std::string_view field) {
  const std::string trimmed = text::Trimmed(field);
  double v = 0;
  const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), v);
  if (ec != std::errc() || end == trimmed.data()) return std::nullopt;
  return v;
}

}  // namespace

std::string FileInput(const std::string& path) { return "file:" + path; }

Result<VideoSize> ProbeVideoSize(const ContextPtr& ctx, const std::string& ffprobe, const std::string& path) {
  ProcessOptions o;
  o.argv = {ffprobe,
            "-v",
            "error",
            "-select_streams",
            "v:0",
            "-show_entries",
            "stream=width,height:stream_side_data=rotation",
            "-of",
            "default=noprint_wrappers=1",
            FileInput(path)};
  ProcessResult r = RunProcess(ctx, o);
  if (!r.status) return FailWrap(fmt::format("probe video size: {}", text::Trimmed(r.stderr_text)), r.status.error());
  VideoSize size;
  int rotation = 0;
  std::istringstream lines(r.stdout_text);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    int value = 0;
    try {
      value = std::stoi(line.substr(eq + 1));
    } catch (const std::exception&) {
      continue;
    }
    if (key == "width") size.width = value;
    if (key == "height") size.height = value;
    if (key == "rotation") rotation = value;
  }
  if (size.width <= 0 || size.height <= 0) return Fail("probe video size: the file has no video stream");
  if (std::abs(rotation) % 180 == 90) std::swap(size.width, size.height);
  return size;
}

VideoSize SampleSize(VideoSize source) {
  const int width = std::min(kSampleWidth, source.width - source.width % 2);
  const int height = std::max(2, int(std::lround(double(source.height) * width / source.width / 2)) * 2);
  return {width, height};
}

namespace {

// ffmpeg's arguments up to the output options: quiet, two threads, the video stream of `path`
// alone, read from fromMs (input seeking); `inputOptions` go right before the input.
std::vector<std::string> videoFrom(const std::string& ffmpeg, const std::string& path, int64_t fromMs,
                                   std::initializer_list<std::string> inputOptions) {
  std::vector<std::string> argv = {ffmpeg, "-nostdin", "-v", "error", "-threads", "2"};
  argv.insert(argv.end(), inputOptions);
  argv.insert(argv.end(), {"-ss", fmt::format("{:.3f}", fromMs / 1000.0), "-i", FileInput(path), "-an", "-sn", "-dn"});
  return argv;
}

}  // namespace

Status DecodeSamples(const ContextPtr& ctx, const std::string& ffmpeg, const std::string& path, VideoSize size,
                     int64_t fromMs, int64_t stepMs, int count,
                     const std::function<void(int, const cv::Mat&)>& onFrame) {
  if (count <= 0) return Ok();
  const VideoSize out = SampleSize(size);
  const size_t frameBytes = size_t(out.width) * size_t(out.height);
  ProcessOptions o;
  // Frames no other frame refers to are not decoded: a sample then lands on the nearest decoded
  // frame (a few frames away at most), for about half the decoding work of a typical H.264 source.
  o.argv = videoFrom(ffmpeg, path, fromMs, {"-skip_frame", "noref"});
  o.argv.insert(o.argv.end(),
                {"-frames:v", std::to_string(count), "-vf",
                 fmt::format("fps={}/{},scale={}:{}:flags=bilinear,format=gray", 1000, stepMs, out.width, out.height),
                 "-f", "rawvideo", "pipe:1"});
  o.capture_stdout = false;
  std::vector<uint8_t> frame;
  frame.reserve(frameBytes);
  int index = 0;
  o.on_stdout_chunk = [&](std::string_view chunk) {
    while (!chunk.empty()) {
      const size_t take = std::min(chunk.size(), frameBytes - frame.size());
      frame.insert(frame.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
      chunk.remove_prefix(take);
      if (frame.size() == frameBytes) {
        if (index < count) onFrame(index, cv::Mat(out.height, out.width, CV_8UC1, frame.data()));
        ++index;
        frame.clear();
      }
    }
  };
  ProcessResult r = RunProcess(ctx, o);
  if (!r.status) return FailWrap(fmt::format("decode samples: {}", text::Trimmed(r.stderr_text)), r.status.error());
  return Ok();
}

Result<std::vector<FrameChange>> DecodeFrameChanges(const ContextPtr& ctx, const std::string& ffmpeg,
                                                    const std::string& path, int64_t fromMs, int64_t toMs) {
  std::vector<FrameChange> frames;
  fromMs = std::max<int64_t>(0, fromMs);
  if (toMs <= fromMs) return frames;
  ProcessOptions o;
  // Every frame is decoded here (no skipping), but only over this short stretch and scaled small
  // before the score; the metadata filter prints each frame's time and score on stdout.
  o.argv = videoFrom(ffmpeg, path, fromMs, {"-t", fmt::format("{:.3f}", (toMs - fromMs) / 1000.0)});
  o.argv.insert(
      o.argv.end(),
      {"-vf", "scale=160:-2:flags=bilinear,select='gte(scene,0)',metadata=mode=print:key=lavfi.scene_score:file=-",
       "-f", "null", "-"});
  o.capture_stdout = false;
  std::optional<double> frameSec;  // pts_time of the frame whose score comes next
  o.on_stdout_line = [&](std::string_view line) {
    if (line.starts_with("frame:")) {
      frameSec.reset();
      const size_t at = line.find("pts_time:");
      if (at == std::string_view::npos) return;
      if (auto v = parseNumber(line.substr(at + 9))) frameSec = *v;
      return;
    }
    constexpr std::string_view kKey = "lavfi.scene_score=";
    if (!frameSec || !line.starts_with(kKey)) return;
    if (auto v = parseNumber(line.substr(kKey.size()))) {
      frames.push_back({static_cast<int64_t>(std::floor(fromMs + *frameSec * 1000.0)), *v});
    }
    frameSec.reset();
  };
  ProcessResult r = RunProcess(ctx, o);
  if (!r.status) {
    return FailWrap(fmt::format("find the cut's frame: {}", text::Trimmed(r.stderr_text)), r.status.error());
  }
  return frames;
}

}  // namespace brisklet::reframe
