#pragma once
// Shared helpers for the preview tests: a private temporary folder (also used as TMPDIR so
// leftover temporary frames can be counted), generated media and stand-in ffmpeg scripts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/process.h"

namespace brisklet::testing_media {

namespace fs = std::filesystem;

inline fs::path MakeTempDir(const std::string& tag) {
  std::string tmpl = (fs::temp_directory_path() / (tag + "_XXXXXX")).string();
  char* made = ::mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  return fs::path(made);
}

inline ProcessResult Run(std::vector<std::string> argv) {
  ProcessOptions opts;
  opts.argv = std::move(argv);
  opts.combine_output = true;
  return RunProcess(Context::Background(), opts);
}

// A testsrc video of the given size and number of frames at 25 fps.
inline void MakeVideo(const fs::path& out, const std::string& size, int frames) {
  auto r = Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "testsrc=size=" + size + ":rate=25", "-frames:v", std::to_string(frames), "-pix_fmt", "yuv420p",
                out.string()});
  ASSERT_TRUE(r.status) << r.stdout_text;
}

// Width and height of an image or video, read by ffprobe.
inline std::pair<int, int> ProbeSize(const fs::path& file) {
  auto r = Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                "csv=p=0", file.string()});
  int w = 0, h = 0;
  if (!r.status || std::sscanf(r.stdout_text.c_str(), "%d,%d", &w, &h) != 2) return {0, 0};
  return {w, h};
}

inline void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

inline std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline bool IsJPEG(const std::string& bytes) {
  return bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8;
}

// An executable shell script standing in for ffmpeg.
inline fs::path WriteScript(const fs::path& dir, const std::string& name, const std::string& body) {
  fs::path p = dir / name;
  WriteText(p, "#!/bin/sh\n" + body);
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

// Files in dir whose name starts with prefix.
inline int CountWithPrefix(const fs::path& dir, const std::string& prefix) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with(prefix)) ++n;
  }
  return n;
}

}  // namespace brisklet::testing_media

namespace brisklet::testing_media {

// One private folder per test run, set as TMPDIR so temporary frame files land there.
inline const fs::path& PrivateTmp() {
  static const fs::path dir = [] {
    fs::path d = MakeTempDir("brisklet_preview_test");
    ::setenv("TMPDIR", d.c_str(), 1);
    return d;
  }();
  return dir;
}

}  // namespace brisklet::testing_media
