#pragma once
// Turns any media file into the 16 kHz mono 16-bit PCM WAV that speech recognition needs.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/mutex.h"

namespace brisklet::ffmpeg {

// Integer percentage 0..100.
using ProgressFunc = std::function<void(int)>;

class AudioConverter {
 public:
  explicit AudioConverter(std::filesystem::path cfgPath) : cfgPath_(std::move(cfgPath)) {}

  // With a progress callback ffmpeg reports machine-readable progress, which becomes rising
  // percentages ending in 100; without one the plain conversion runs.
  Status ConvertToWAV(const ContextPtr& ctx, const std::string& input, const std::string& output,
                      const ProgressFunc& progress) const;

 private:
  std::filesystem::path cfgPath_;
};

// Argument lists after the program name.
std::vector<std::string> SimpleWAVArgs(const std::string& input, const std::string& output);
std::vector<std::string> ProgressWAVArgs(const std::string& input, const std::string& output);

// Turns ffmpeg's two output streams into percentages. Feed diagnostic lines and progress lines as
// they arrive (from any thread); percentages go to the callback, each different from the last,
// and lines that arrive before the total duration is known are read once it is.
class WAVProgressParser {
 public:
  explicit WAVProgressParser(ProgressFunc progress) : progress_(std::move(progress)) {}
  void DiagnosticLine(std::string_view line);
  void ProgressLine(std::string_view line);
  // The diagnostic stream ended: without a "Duration:" line the total is 0 from now on, so waiting
  // lines are read (only "progress=end" can still report).
  void DiagnosticsEnded();
  // Total duration in seconds, once a "Duration:" line was seen.
  std::optional<double> TotalSeconds() const;

 private:
  void interpret(std::string_view line) REQUIRES(mu_);  // with mu_ held and the total known
  void report(int pct) REQUIRES(mu_);

  mutable Mutex mu_;
  ProgressFunc progress_;
  std::optional<double> total_ GUARDED_BY(mu_);
  std::vector<std::string> pending_ GUARDED_BY(mu_);
  std::optional<int> last_ GUARDED_BY(mu_);
};

}  // namespace brisklet::ffmpeg
