/*
 * Turns an Invocation record into ffmpeg's argument list in one order: global args, each input's
 * options and "-i", the output length, one filter form, the still output, maps, audio filter,
 * encode options, output args and the output path. Filters longer than kMaxInlineFilterBytes are
 * written to temporary script files. The caller owns each file through the returned Cleanup
 * action. OSCommandExecutor starts the program as a child process through RunProcess. It either
 * returns stdout and stderr combined, or streams ffmpeg's "-progress" lines to a callback and
 * returns stderr.
 */
#include "infrastructure/ffmpeg/invocation/render_invocation.h"

#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/process.h"

namespace brisklet::ffmpeg {

namespace fs = std::filesystem;

// For example, 1.5 becomes "1.500000".
std::string Sec6(double seconds) { return fmt::format("{:.6f}", seconds); }

std::string ToolFilePath(std::string_view path) {
  // Empty and absolute paths are passed through unchanged.
  if (path.empty() || path.front() == '/') return std::string(path);
  // ffmpeg reads "name:rest" as a protocol when the name is made of scheme characters; a
  // leading "./" stops both that and option parsing of a leading '-'.
  const size_t colon = path.find(':');
  const size_t slash = path.find('/');
  // Only a colon that comes before any slash counts: "a:b.mp4" becomes "./a:b.mp4", while
  // "dir/a:b.mp4" stays as it is.
  const bool looksLikeProtocol = colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash);
  // For example, "-x.mp4" becomes "./-x.mp4".
  if (path.front() == '-' || looksLikeProtocol) return "./" + std::string(path);
  return std::string(path);
}

InputSpec FileInput(std::string path, double seekSec) {
  InputSpec in;
  in.Path = std::move(path);
  in.SeekSec = seekSec;
  return in;
}

// veryfast at CRF 23: on talking-head and busy 9:16 test clips it took about half the CPU time of
// fast, with the same SSIM against the source crop and no larger files (bench/encoder_settings.sh).
EncodeProfile DefaultEncodeProfile() {
  // Positional fields: VideoCodec, AudioCodec, Preset, CRF, PixFmt, MovFlags, ExtraArgs.
  return EncodeProfile{"libx264", "aac", "veryfast", "23", "yuv420p", "+faststart", {}};
}

EncodeProfile HardwareEncodeProfile() {
  return EncodeProfile{
      "h264_videotoolbox", "aac", "", "", "yuv420p", "+faststart", {"-b:v", "6M", "-maxrate", "9M", "-bufsize", "12M"}};
}

std::vector<std::string> encodeArgs(const EncodeProfile& p) {
  std::vector<std::string> out;
  // Empty values add neither the flag nor the value, so unset profile fields leave nothing behind.
  auto pair = [&out](const char* flag, const std::string& value) {
    if (value.empty()) return;
    out.emplace_back(flag);
    out.push_back(value);
  };
  pair("-c:v", p.VideoCodec);
  // ExtraArgs are always inserted right after "-c:v", even when VideoCodec is empty; the default
  // profile gives "-c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -movflags
  // +faststart".
  out.insert(out.end(), p.ExtraArgs.begin(), p.ExtraArgs.end());
  pair("-preset", p.Preset);
  pair("-crf", p.CRF);
  pair("-pix_fmt", p.PixFmt);
  pair("-c:a", p.AudioCodec);
  pair("-movflags", p.MovFlags);
  return out;
}

std::vector<std::string> Invocation::Args() const {
  std::vector<std::string> a(GlobalArgs.begin(), GlobalArgs.end());
  auto push = [&a](std::initializer_list<std::string> items) { a.insert(a.end(), items); };
  for (const InputSpec& in : Inputs) {
    // Options placed before an "-i" apply to that input only, so each input's options go just
    // ahead of it.
    if (in.SeekSec > 0) push({"-ss", Sec6(in.SeekSec)});
    if (in.StreamLoop) push({"-stream_loop", "-1"});
    if (in.Loop) push({"-loop", "1"});
    if (in.InputDur > 0) push({"-t", Sec6(in.InputDur)});
    if (!in.Format.empty()) push({"-f", in.Format});
    // With a forced format the path is passed as given, without the "./" rewrite.
    push({"-i", in.Format.empty() ? ToolFilePath(in.Path) : in.Path});
  }
  // When a still output is present, this "-t" moves after it (see below) so that it limits only
  // the main output.
  if (Duration > 0 && StillOutput.empty()) push({"-t", Sec6(Duration)});
  // Only one filter form is emitted, in priority order: FilterArgs, then FilterComplex, then
  // VideoFilter.
  if (!FilterArgs.empty()) {
    a.insert(a.end(), FilterArgs.begin(), FilterArgs.end());
  } else if (!FilterComplex.empty()) {
    push({"-filter_complex", FilterComplex});
  } else if (!VideoFilter.empty()) {
    push({"-vf", VideoFilter});
  }
  if (!StillOutput.empty()) {
    a.insert(a.end(), StillOutput.begin(), StillOutput.end());
    if (Duration > 0) push({"-t", Sec6(Duration)});
  }
  for (const std::string& m : Maps) push({"-map", m});
  if (!AudioFilter.empty()) push({"-af", AudioFilter});
  const std::vector<std::string> enc = encodeArgs(Profile);
  a.insert(a.end(), enc.begin(), enc.end());
  a.insert(a.end(), OutputArgs.begin(), OutputArgs.end());
  // An empty Output adds no path argument.
  if (!Output.empty()) a.push_back(ToolFilePath(Output));
  return a;
}

// Compares against a default-built record, so any field that differs from its default, even a
// single empty InputSpec, makes this false.
bool Invocation::Empty() const { return *this == Invocation{}; }

namespace {

// Writes a filter that is too long for the command line into a temporary script file and
// returns "<scriptOption> <file>" with the action that removes the file.
Result<FilterArgsResult> writeFilterScript(std::string_view filter, const char* scriptOption) {
  // The system's temporary folder: $TMPDIR as given, else /tmp.
  const char* tmpdir = std::getenv("TMPDIR");
  // An empty TMPDIR is treated like an unset one.
  const fs::path dir = tmpdir != nullptr && *tmpdir != '\0' ? fs::path(tmpdir) : fs::path("/tmp");
  std::string pattern = (dir / "brisklet-vf-XXXXXX.txt").string();
  // mkstemps keeps the last 4 characters (".txt"), fills in the six X's and creates the file
  // exclusively.
  const int fd = mkstemps(pattern.data(), 4);
  if (fd < 0) {
    return Fail(Error(PathErrorText("open", pattern, errno)).Wrapped("create filter script"));
  }
  const fs::path path = pattern;
  // The path is captured by value, so the cleanup action stays valid after this function returns.
  auto remove = [path] {
    std::error_code ignored;
    fs::remove(path, ignored);
  };
  size_t written = 0;
  // write may store fewer bytes than asked, so the loop continues from the last written offset and
  // retries after EINTR.
  while (written < filter.size()) {
    const ssize_t n = ::write(fd, filter.data() + written, filter.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved before close and remove can overwrite it.
      const int err = errno;
      ::close(fd);
      remove();
      return Fail(Error(PathErrorText("write", path, err)).Wrapped("write filter script"));
    }
    written += static_cast<size_t>(n);
  }
  // A failed close also fails the call and removes the file.
  if (::close(fd) != 0) {
    const int err = errno;
    remove();
    return Fail(Error(PathErrorText("close", path, err)).Wrapped("close filter script"));
  }
  // The file stays on disk until the caller runs Cleanup.
  return FilterArgsResult{{scriptOption, path.string()}, remove};
}

}  // namespace

Result<FilterArgsResult> materializeFilterArgs(std::string_view videoFilter) {
  // An empty filter gives no arguments and a no-op Cleanup, so callers can run Cleanup
  // unconditionally.
  if (videoFilter.empty()) return FilterArgsResult{{}, [] {}};
  // A filter of exactly 6000 bytes still goes inline.
  if (videoFilter.size() <= kMaxInlineFilterBytes) {
    return FilterArgsResult{{"-vf", std::string(videoFilter)}, [] {}};
  }
  return writeFilterScript(videoFilter, "-filter_script:v");
}

Result<FilterArgsResult> materializeFilterComplexArgs(std::string_view graph) {
  if (graph.empty()) return FilterArgsResult{{}, [] {}};
  if (graph.size() <= kMaxInlineFilterBytes) {
    return FilterArgsResult{{"-filter_complex", std::string(graph)}, [] {}};
  }
  return writeFilterScript(graph, "-filter_complex_script");
}

CommandOutput OSCommandExecutor::Run(const ContextPtr& ctx, const std::string& program,
                                     const std::vector<std::string>& args) {
  ProcessOptions opts;
  opts.argv.reserve(args.size() + 1);
  opts.argv.push_back(program);
  opts.argv.insert(opts.argv.end(), args.begin(), args.end());
  // stderr is merged into stdout_text, which becomes Output.
  opts.combine_output = true;
  ProcessResult r = RunProcess(ctx, opts);
  return CommandOutput{std::move(r.stdout_text), std::move(r.status)};
}

CommandOutput OSCommandExecutor::RunReportingProgress(const ContextPtr& ctx, const std::string& program,
                                                      const std::vector<std::string>& args,
                                                      const ProgressLineFn& onProgress) {
  ProcessOptions opts;
  // The progress flags come before the caller's arguments.
  opts.argv = {program, "-progress", "pipe:1", "-nostats"};
  opts.argv.insert(opts.argv.end(), args.begin(), args.end());
  // The progress pipe is stdout (the clip goes to a file); the diagnostics stay on stderr.
  opts.capture_stdout = false;
  // onProgress is captured by reference, which holds because RunProcess finishes before this
  // function returns.
  opts.on_stdout_line = [&onProgress](std::string_view line) {
    if (onProgress) onProgress(line);
  };
  ProcessResult r = RunProcess(ctx, opts);
  // Output holds stderr here, because stdout carried the progress lines.
  return CommandOutput{std::move(r.stderr_text), std::move(r.status)};
}

}  // namespace brisklet::ffmpeg
