/*
 * Resolves the ffmpeg and ffprobe program names by reading the config file on every call. The bare
 * name is used when the configured path is blank or the file cannot be loaded.
 */
#include "infrastructure/ffmpeg/media/media_tools.h"

#include "config/config.h"
#include "text/text.h"

namespace brisklet::ffmpeg {

namespace {}  // namespace

std::string ProgramOrDefault(std::string_view configured, std::string_view fallback) {
  auto t = text::TrimSpace(configured);
  // Whitespace-only counts as blank: " /opt/ff " gives "/opt/ff".
  return std::string(t.empty() ? fallback : t);
}

std::string FFmpegProgram(const std::filesystem::path& cfgPath) {
  auto cfg = config::LoadFromFile(cfgPath);
  return ProgramOrDefault(cfg ? cfg->FFmpegPath : "", "ffmpeg");
}

std::string FFprobeProgram(const std::filesystem::path& cfgPath) {
  auto cfg = config::LoadFromFile(cfgPath);
  return ProgramOrDefault(cfg ? cfg->FFprobePath : "", "ffprobe");
}

}  // namespace brisklet::ffmpeg
