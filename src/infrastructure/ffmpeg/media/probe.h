#pragma once
// ffprobe questions about a media file: when its first audio stream starts, whether it has audio
// at all, and how long it lasts.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/context.h"
#include "base/error.h"

namespace brisklet::ffmpeg {

class Probe {
 public:
  explicit Probe(std::filesystem::path cfgPath) : cfgPath_(std::move(cfgPath)) {}

  // Start of the first audio stream in milliseconds (rounded, halves away from zero; negative kept).
  // 0 without error when ffprobe fails or prints nothing or "N/A"; an unparsable value is an error.
  Result<int64_t> AudioStreamStartMs(const ContextPtr& ctx, const std::string& path) const;
  // ProbeDurationMs with the configured ffprobe.
  int64_t DurationMs(const ContextPtr& ctx, const std::string& path) const;

 private:
  std::filesystem::path cfgPath_;
};

// The parsing half of AudioStreamStartMs, for ffprobe's trimmed output.
Result<int64_t> ParseAudioStartMs(const std::string& output);

// True when ffprobe succeeds and lists any audio stream.
bool ProbeHasAudioStream(const ContextPtr& ctx, const std::string& path, const std::string& ffprobe);

// Container duration in milliseconds (truncated); 0 when the probe fails, does not parse or is not above 0.
int64_t ProbeDurationMs(const ContextPtr& ctx, const std::string& path, const std::string& ffprobe);

}  // namespace brisklet::ffmpeg
