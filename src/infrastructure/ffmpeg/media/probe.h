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

// Length in milliseconds of a local media file that a range is about to be checked against.
// Refused before ffprobe runs: a relative or missing path and anything that is not a regular file
// once links are followed (a folder, or a named pipe that would hold the probe forever). A length
// ffprobe cannot read (not media, or no duration) is an error too. The probe gets at most 30 s.
Result<int64_t> MediaLengthMs(const ContextPtr& ctx, const std::string& path, const std::string& ffprobe);

}  // namespace brisklet::ffmpeg
