#pragma once
// The ffmpeg command the tests and benchmarks use to make a small clip from a generated picture
// and a generated sound (lavfi sources), encoded H.264 + AAC.
#include <string>
#include <utility>
#include <vector>

namespace brisklet::testmedia {

// `extra` comes after the standard encoding options, so it can also override one of them
// (a later -preset wins).
inline std::vector<std::string> LavfiClipArgs(const std::string& video, const std::string& audio,
                                              const std::string& out, std::vector<std::string> extra = {}) {
  std::vector<std::string> argv{"ffmpeg",  "-hide_banner", "-loglevel", "error",    "-y",      "-f",   "lavfi",
                                "-i",      video,          "-f",        "lavfi",    "-i",      audio,  "-c:v",
                                "libx264", "-preset",      "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"};
  for (auto& a : extra) argv.push_back(std::move(a));
  argv.push_back(out);
  return argv;
}

}  // namespace brisklet::testmedia
