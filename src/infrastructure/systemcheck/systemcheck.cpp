/*
 * Checks the external media tools, the speech model file and the GStreamer video plugin, and asks
 * ffprobe for a media file's duration. Each check fills one ToolCheck step by step. resolvedPath
 * is set once the program or file is located, version once its output or header looks right, and
 * err at the first step that fails. Errors are tagged kBinaryNotInstalled when nothing usable was
 * found and kInvalidVersionOutput when the output or header is wrong; ErrorKindOf turns those tags
 * into short names. ffmpeg and ffprobe share one helper that can search PATH, whisper-cli is run
 * only from its configured path, and CheckVideoDecoder walks GStreamerPluginDirs in order.
 */
#include "infrastructure/systemcheck/systemcheck.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/process.h"
#include "infrastructure/speechmodel/ggml_header.h"
#include "text/quote.h"
#include "text/text.h"

namespace brisklet::systemcheck {

namespace {

// Resolves the program, runs it with "-version" and accepts it when the first output line starts
// with a tool name followed by "version". The whole trimmed line becomes the version, not only the
// captured number.
ToolCheck checkTool(const ContextPtr& ctx, const std::string& configuredPath, const char* defaultName) {
  static const RE2 kVersionLine(R"((?i)^(ffmpeg|ffprobe)\s+version\s+([^\s]+))");
  ToolCheck out;
  std::string program = text::Trimmed(configuredPath);
  if (program.empty()) program = defaultName;

  std::string resolved;
  // Only a name with no slash or backslash is searched on PATH. Anything with a separator, such as
  // "./ffmpeg", is used as given.
  if (program.find_first_of("/\\") == std::string::npos) {
    auto found = LookPath(program);
    if (!found) {
      out.err = Error::Of(kBinaryNotInstalled).Wrapped(program);
      return out;
    }
    resolved = found->string();
  } else {
    // A configured path that points nowhere is a missing tool, not a crash of one.
    std::error_code ec;
    // The error_code overload does not throw; when the check itself errors it returns false, so
    // the tool counts as missing.
    if (!std::filesystem::exists(program, ec)) {
      out.err = Error::Of(kBinaryNotInstalled).Wrapped(program);
      return out;
    }
    resolved = program;
  }
  // This is set before the run, so a tool that fails to start still reports which file was tried.
  out.resolvedPath = resolved;

  ProcessOptions opts;
  opts.argv = {resolved, "-version"};
  opts.combine_output = true;
  ProcessResult res = RunProcess(ctx, opts);
  // The process error keeps its kind; only its text is rewritten to name the program, the quoted
  // path, the cause and whatever output was captured.
  if (!res.status) {
    out.err =
        res.status.error().WithText(fmt::format("{} at {} failed to run: {} (output: {})", program, GoQuote(resolved),
                                                res.status.error().Text(), text::Trimmed(res.stdout_text)));
    return out;
  }
  const std::string& text = res.stdout_text;
  // find returns npos when there is no newline, and substr(0, npos) then takes the whole output.
  // Empty output gives an empty line, which fails the match below.
  const std::string line = text::Trimmed(std::string_view(text).substr(0, text.find('\n')));
  if (!RE2::PartialMatch(line, kVersionLine)) {
    out.err = Error::Of(kInvalidVersionOutput)
                  .WithText(fmt::format("{} at {}: {} (got {})", program, GoQuote(resolved), kInvalidVersionOutput.text,
                                        GoQuote(line)));
    return out;
  }
  out.version = line;
  return out;
}

}  // namespace

ToolCheck CheckFFmpeg(const ContextPtr& ctx, const std::string& configuredPath) {
  return checkTool(ctx, configuredPath, "ffmpeg");
}

ToolCheck CheckFFprobe(const ContextPtr& ctx, const std::string& configuredPath) {
  return checkTool(ctx, configuredPath, "ffprobe");
}

ToolCheck CheckWhisperCLI(const ContextPtr& ctx, const std::string& configuredPath) {
  // Matches "usage:" or "whisper" anywhere in the line, in any case, so both a usage line and a
  // banner naming the program pass.
  static const RE2 kHelpLine(R"((?i)(usage:|whisper))");
  ToolCheck out;
  const std::string program = text::Trimmed(configuredPath);
  // There is no PATH fallback, so a blank setting fails at once under the fixed name
  // "whisper-cli".
  if (program.empty()) {
    out.err = Error::Of(kBinaryNotInstalled).Wrapped("whisper-cli");
    return out;
  }
  std::error_code ec;
  // A directory exists but cannot be run, so it is rejected as not installed, as is a path whose
  // check errors.
  if (!std::filesystem::exists(program, ec) || std::filesystem::is_directory(program, ec)) {
    out.err = Error::Of(kBinaryNotInstalled).Wrapped(program);
    return out;
  }
  out.resolvedPath = program;

  ProcessOptions opts;
  opts.argv = {program, "-h"};
  opts.combine_output = true;
  ProcessResult res = RunProcess(ctx, opts);
  if (!res.status) {
    out.err = res.status.error().WithText(fmt::format("{} at {} failed to run: {} (output: {})", "whisper-cli",
                                                      GoQuote(program), res.status.error().Text(),
                                                      text::Trimmed(res.stdout_text)));
    return out;
  }
  // The first non-blank line: "usage: whisper-cli [options] file0.wav file1.wav ..." or a
  // version banner, depending on the build.
  std::string line;
  // Skips blank lines until one is non-empty after trimming: for "\n\nusage: whisper-cli ..." it
  // is the third line. If every line is blank, line stays empty and the match fails.
  std::string_view rest = res.stdout_text;
  while (line.empty() && !rest.empty()) {
    auto nl = rest.find('\n');
    line = text::Trimmed(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  }
  if (!RE2::PartialMatch(line, kHelpLine)) {
    out.err = Error::Of(kInvalidVersionOutput)
                  .WithText(fmt::format("{} at {}: {} (got {})", "whisper-cli", GoQuote(program),
                                        kInvalidVersionOutput.text, GoQuote(line)));
    return out;
  }
  out.version = line;
  return out;
}

// No process is run. A blank path or a path that is not a regular file is reported as not
// installed, and a file whose header cannot be read as invalid output.
ToolCheck CheckWhisperModel(const std::string& configuredPath) {
  ToolCheck out;
  const std::string path = text::Trimmed(configuredPath);
  if (path.empty()) {
    out.err = Error::Of(kBinaryNotInstalled, "speech model: no model file configured");
    return out;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    out.err = Error::Of(kBinaryNotInstalled, fmt::format("speech model: {} not found", GoQuote(path)));
    return out;
  }
  out.resolvedPath = path;
  auto header = speechmodel::ReadGgmlHeader(path);
  if (!header) {
    out.err = Error::Of(kInvalidVersionOutput, fmt::format("speech model: {}", header.error().Text()));
    return out;
  }
  // If the size cannot be read, the description shows 0.00 MB instead of failing. Sizes are
  // decimal megabytes: 147,950,000 bytes gives "147.95 MB".
  const auto size = std::filesystem::file_size(path, ec);
  out.version = fmt::format("ggml model, {:.2f} MB, {} audio layers", ec ? 0.0 : static_cast<double>(size) / 1e6,
                            header->nAudioLayer);
  return out;
}

namespace {

// Appends the colon-separated folders of an environment variable; false when it is unset.
bool appendPathList(const char* name, std::vector<std::filesystem::path>& out) {
  const char* value = std::getenv(name);
  if (!value) return false;
  std::string_view rest = value;
  // Empty entries, as in "a::b" or a trailing colon, are skipped. A variable that is set but empty
  // still returns true while adding nothing.
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const auto part = rest.substr(0, colon);
    if (!part.empty()) out.emplace_back(part);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return true;
}

}  // namespace

std::vector<std::filesystem::path> GStreamerPluginDirs() {
  namespace fs = std::filesystem;
  std::vector<fs::path> dirs;
  appendPathList("GST_PLUGIN_PATH_1_0", dirs);
  appendPathList("GST_PLUGIN_PATH", dirs);
  // The || short-circuits, so GST_PLUGIN_SYSTEM_PATH is read only when the _1_0 variable is unset.
  // When either is set, even to an empty value, the per-user and built-in folders are left out.
  if (appendPathList("GST_PLUGIN_SYSTEM_PATH_1_0", dirs) || appendPathList("GST_PLUGIN_SYSTEM_PATH", dirs)) {
    return dirs;
  }
  // The per-user folder needs a non-empty HOME. A non-empty XDG_DATA_HOME replaces
  // "~/.local/share" as its base.
  if (const char* home = std::getenv("HOME"); home && *home) {
    const char* data = std::getenv("XDG_DATA_HOME");
    const fs::path base = data && *data ? fs::path(data) : fs::path(home) / ".local/share";
    dirs.push_back(base / "gstreamer-1.0/plugins");
  }
  // Debian-family systems keep plugins under the multiarch folder (/usr/lib/x86_64-linux-gnu);
  // others use lib64 or lib.
  for (const char* prefix : {"/usr/lib", "/usr/local/lib"}) {
    std::error_code ec;
    // With the error_code overloads, a missing prefix or a read error ends that scan without
    // throwing. Each entry whose name contains "-linux-" gets "gstreamer-1.0" appended whether or
    // not that folder exists.
    for (fs::directory_iterator it(prefix, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.find("-linux-") != std::string::npos) dirs.push_back(it->path() / "gstreamer-1.0");
    }
  }
  // These folders are added unconditionally; whether the plugin file exists is tested by the
  // caller.
  for (const char* dir : {"/usr/lib64/gstreamer-1.0", "/usr/lib/gstreamer-1.0", "/usr/local/lib/gstreamer-1.0"}) {
    dirs.emplace_back(dir);
  }
  return dirs;
}

ToolCheck CheckVideoDecoder() {
  ToolCheck out;
  // The first folder in search order that holds a regular plugin file wins. A test that errors
  // counts as absent.
  for (const auto& dir : GStreamerPluginDirs()) {
    const auto file = dir / "libgstlibav.so";
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) {
      out.resolvedPath = file.string();
      out.version = "GStreamer libav plugin (H.264, AAC and other decoders)";
      return out;
    }
  }
  out.err = Error::Of(kBinaryNotInstalled,
                      "video decoder: the GStreamer libav plugin (libgstlibav.so) was not found, so the window "
                      "cannot play H.264 video; install the package gstreamer1.0-libav (Debian, Ubuntu) or "
                      "gst-libav (Fedora, Arch) and restart Brisklet");
  return out;
}

std::string ErrorKindOf(const Error& err) {
  // Any error carrying neither kind maps to "run_failed".
  if (Is(err, kBinaryNotInstalled)) return "not_installed";
  if (Is(err, kInvalidVersionOutput)) return "invalid_output";
  return "run_failed";
}

// ffprobe prints only the format duration, as a bare value such as "12.345000"; only standard
// output is parsed.
Result<double> ProbeDurationSeconds(const ContextPtr& ctx, const std::string& ffprobePath,
                                    const std::string& mediaPath) {
  const std::string path = text::Trimmed(mediaPath);
  if (path.empty()) return Fail("probe audio duration: empty path");
  std::string program = text::Trimmed(ffprobePath);
  if (program.empty()) program = "ffprobe";

  ProcessOptions opts;
  // A relative name starting with '-' would be read as an option: "./-x.wav" is the same file.
  const std::string input = path.front() == '-' ? "./" + path : path;
  opts.argv = {program, "-v", "quiet", "-show_entries", "format=duration", "-of", "csv=p=0", input};
  ProcessResult res = RunProcess(ctx, opts);
  if (!res.status) {
    return Fail(res.status.error().WithText(
        fmt::format("probe audio duration {}: {}", GoQuote(path), res.status.error().Text())));
  }
  const std::string text = text::Trimmed(res.stdout_text);
  // from_chars, unlike strtod, ignores the process locale (the window sets one from the user's).
  double seconds = 0;
  // The whole trimmed text must be consumed: "12.5" parses, while "12.5s", "N/A" or empty text
  // fail. Infinite values and values of zero or below are also rejected.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  const bool parsed = !text.empty() && ec == std::errc() && end == text.data() + text.size();
  if (!parsed || !std::isfinite(seconds) || !(seconds > 0)) {
    return Failf("probe audio duration: unparseable output {}", GoQuote(text));
  }
  return seconds;
}

}  // namespace brisklet::systemcheck
