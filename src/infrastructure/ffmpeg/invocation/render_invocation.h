#pragma once
// One media-tool run described as a record (inputs, filters, maps, encode settings) and turned
// into ffmpeg's argument list in one fixed order, so every render run is built the same way.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "infrastructure/ffmpeg/invocation/encode_progress.h"

namespace brisklet::ffmpeg {

// Seconds as ffmpeg arguments and filter expressions carry them: "%.6f".
std::string Sec6(double seconds);

// A file path as ffmpeg must receive it to read it as a local file: a relative path that would
// be taken for an option ("-x.mp4") or a protocol ("a:b.mp4") gets a "./" prefix.
std::string ToolFilePath(std::string_view path);

// One tool input.
struct InputSpec {
  std::string Path;
  double SeekSec = 0;       // "-ss" before the input when > 0
  bool StreamLoop = false;  // "-stream_loop -1"
  bool Loop = false;        // "-loop 1" (still image)
  double InputDur = 0;      // "-t" before the input when > 0
  std::string Format;       // "-f"; a forced format means Path is not a plain file
  bool operator==(const InputSpec&) const = default;
};

// A plain file input, optionally seeked.
InputSpec FileInput(std::string path, double seekSec = 0);

// Encode settings; an empty text leaves its option out.
struct EncodeProfile {
  std::string VideoCodec;
  std::string AudioCodec;
  std::string Preset;
  std::string CRF;
  std::string PixFmt;
  std::string MovFlags;
  std::vector<std::string> ExtraArgs;  // placed right after the video codec
  bool operator==(const EncodeProfile&) const = default;
};

// libx264 / aac / veryfast / crf 23 / yuv420p / +faststart.
EncodeProfile DefaultEncodeProfile();
// The macOS hardware profile (h264_videotoolbox with bit-rate limits).
EncodeProfile HardwareEncodeProfile();

// The encode part of an argument list, in ffmpeg's expected order.
std::vector<std::string> encodeArgs(const EncodeProfile& profile);

struct Invocation {
  std::vector<std::string> GlobalArgs;
  std::vector<InputSpec> Inputs;
  double Duration = 0;  // output "-t" when > 0
  std::string FilterComplex;
  std::string VideoFilter;
  std::vector<std::string> FilterArgs;  // replace FilterComplex and VideoFilter when non-empty
  std::vector<std::string> Maps;
  std::string AudioFilter;
  EncodeProfile Profile;
  std::vector<std::string> OutputArgs;
  std::string Output;
  // A still-image output written by the same run, with its own options and path (e.g. "-map",
  // "[still]", "-frames:v", "1", "shot.jpg"). It goes before the main output, so Output stays the
  // last argument; the output length then follows it to apply to the main output only.
  std::vector<std::string> StillOutput;

  // The full argument list (without the program name).
  std::vector<std::string> Args() const;
  // True when nothing was set (the "no run" result of some builders).
  bool Empty() const;
  bool operator==(const Invocation&) const = default;
};

// Filter arguments for a video filter of any length, plus the action that removes what was
// written for them. Run Cleanup whatever the outcome of the run.
struct FilterArgsResult {
  std::vector<std::string> Args;
  std::function<void()> Cleanup;
};

// Filters longer than this many bytes go through a script file instead of the command line.
inline constexpr size_t kMaxInlineFilterBytes = 6000;

// "-vf <text>" for short filters, "-filter_script:v <temp file>" for long ones, none for empty.
Result<FilterArgsResult> materializeFilterArgs(std::string_view videoFilter);
// The same for a filter graph: "-filter_complex <text>" or "-filter_complex_script <temp file>".
Result<FilterArgsResult> materializeFilterComplexArgs(std::string_view graph);

// Outcome of one program run: everything it wrote (stdout and stderr together) and its status.
struct CommandOutput {
  std::string Output;
  Status Result;  // Ok when the run succeeded; else why it failed (exit status, signal, start error)
};

// Runs a program with an argument list; the seam through which render runs reach the system.
class CommandExecutor {
 public:
  virtual ~CommandExecutor() = default;
  // Runs program with args, killed when ctx ends; combined output plus failure.
  virtual CommandOutput Run(const ContextPtr& ctx, const std::string& program,
                            const std::vector<std::string>& args) = 0;
  // An ffmpeg run that also reports its progress: "-progress pipe:1 -nostats" go in front of
  // args and every progress line reaches onProgress as it arrives (on a reader thread); Output
  // then holds the diagnostic stream. By default the run has no progress to give.
  virtual CommandOutput RunReportingProgress(const ContextPtr& ctx, const std::string& program,
                                             const std::vector<std::string>& args, const ProgressLineFn& onProgress) {
    return Run(ctx, program, args);
  }
};

// The real executor: a child process, never a shell.
class OSCommandExecutor : public CommandExecutor {
 public:
  CommandOutput Run(const ContextPtr& ctx, const std::string& program, const std::vector<std::string>& args) override;
  CommandOutput RunReportingProgress(const ContextPtr& ctx, const std::string& program,
                                     const std::vector<std::string>& args, const ProgressLineFn& onProgress) override;
};

}  // namespace brisklet::ffmpeg
