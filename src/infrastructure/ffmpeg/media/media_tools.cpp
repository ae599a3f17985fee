#include "infrastructure/ffmpeg/media/media_tools.h"

#include "config/config.h"

namespace brisklet::ffmpeg {

namespace {
std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  auto b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

}  // namespace

std::string ProgramOrDefault(std::string_view configured, std::string_view fallback) {
  auto t = trimSpace(configured);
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
