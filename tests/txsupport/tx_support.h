#pragma once
// Helpers shared by the transcription tests: scratch folders, generated WAV and video files, and
// the whisper-cli stand-in with its script.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/process.h"

namespace txtest {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-tx-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void writeFile(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
inline void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}

// A PCM WAV of silence; an optional "LIST" chunk before "fmt ".
inline void writeWav(const fs::path& p, int64_t ms, uint32_t rate = 16000, uint16_t channels = 1, uint16_t bits = 16,
                     bool listFirst = false) {
  uint32_t dataSize = static_cast<uint32_t>(static_cast<uint64_t>(ms) * rate * channels * bits / 8 / 1000);
  std::string body = "WAVE";
  if (listFirst) {
    body += "LIST";
    put32(body, 10);
    body += std::string(10, 'x');
  }
  body += "fmt ";
  put32(body, 16);
  put16(body, 1);
  put16(body, channels);
  put32(body, rate);
  put32(body, rate * channels * bits / 8);
  put16(body, static_cast<uint16_t>(channels * bits / 8));
  put16(body, bits);
  body += "data";
  put32(body, dataSize);
  body += std::string(dataSize, '\0');
  std::string out = "RIFF";
  put32(out, static_cast<uint32_t>(body.size()));
  writeFile(p, out + body);
}

// A 16 kHz mono 16-bit recording that sounds like speech to the stand-in's "listen" mode: every
// 2 s three tone bursts ("words") of 0.3 s, 0.15 s apart, then a 0.8 s pause. The pitch changes
// every 2 s (300 to 700 Hz) so consecutive phrases read differently.
inline void writeSpokenWav(const fs::path& p, int64_t ms) {
  const uint32_t samples = static_cast<uint32_t>(ms * 16);
  std::string out = "RIFF";
  put32(out, 36 + samples * 2);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, 16000);
  put32(out, 32000);
  put16(out, 2);
  put16(out, 16);
  out += "data";
  put32(out, samples * 2);
  out.reserve(out.size() + samples * 2);
  for (uint32_t i = 0; i < samples; ++i) {
    const uint32_t inPeriod = i % 32000;  // samples into the 2 s period
    const bool loud =
        inPeriod < 4800 || (inPeriod >= 7200 && inPeriod < 12000) || (inPeriod >= 14400 && inPeriod < 19200);
    const double hz = 300 + 100 * ((i / 32000) % 5);
    const double v = loud ? 12000 * std::sin(2 * M_PI * hz * i / 16000.0) : 0;
    put16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  writeFile(p, out);
}

inline std::string fakeWhisper() { return std::string(BRISKLET_BINARY_DIR) + "/tests/fakes/fake_whisper_cli"; }

// Runs a program to completion; true on exit 0.
inline bool run(const std::vector<std::string>& argv) {
  brisklet::ProcessOptions o;
  o.argv = argv;
  o.combine_output = true;
  return static_cast<bool>(brisklet::RunProcess(brisklet::Context::Background(), o).status);
}

// A test video (testsrc picture) of the given length whose audio is a sine tone, or the speech
// file given; audioOffset ("1.2") delays the audio stream's start time.
inline bool makeVideo(const fs::path& out, int seconds, const std::string& audioOffset = "",
                      const fs::path& speechWav = {}) {
  std::vector<std::string> a = {
      "ffmpeg", "-hide_banner", "-loglevel",
      "error",  "-y",           "-f",
      "lavfi",  "-i",           "testsrc=size=320x240:rate=10:duration=" + std::to_string(seconds)};
  if (!audioOffset.empty()) a.insert(a.end(), {"-itsoffset", audioOffset});
  if (speechWav.empty()) {
    a.insert(a.end(),
             {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds)});
  } else {
    a.insert(a.end(), {"-i", speechWav.string(), "-af", "apad", "-t", std::to_string(seconds)});
  }
  a.insert(a.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", out.string()});
  return run(a);
}

// Speech from espeak-ng into a WAV file.
inline bool makeSpeech(const fs::path& out, const std::string& text) {
  return run({"espeak-ng", "-s", "140", "-w", out.string(), text});
}

// ffprobe's start time of the first audio stream, in ms (rounded).
inline int64_t probeAudioStartMs(const fs::path& media) {
  brisklet::ProcessOptions o;
  o.argv = {"ffprobe",           "-v",  "quiet",   "-select_streams", "a:0", "-show_entries",
            "stream=start_time", "-of", "csv=p=0", media.string()};
  auto r = brisklet::RunProcess(brisklet::Context::Background(), o);
  return static_cast<int64_t>(std::llround(std::stod(r.stdout_text) * 1000));
}

}  // namespace txtest
