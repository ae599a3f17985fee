#pragma once
// Where ffmpeg and ffprobe come from: the configured path, trimmed, read from the machine file at
// every call; the bare program name (found on the search path) when it is empty.
#include <filesystem>
#include <string>
#include <string_view>

namespace brisklet::ffmpeg {

// The configured program, trimmed, or fallback when it is blank.
std::string ProgramOrDefault(std::string_view configured, std::string_view fallback);
// ffmpeg_path / ffprobe_path of the machine file; a file that cannot be read counts as empty.
std::string FFmpegProgram(const std::filesystem::path& cfgPath);
std::string FFprobeProgram(const std::filesystem::path& cfgPath);

}  // namespace brisklet::ffmpeg
