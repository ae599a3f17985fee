/*
 * Asks ffprobe for a file's first audio start time, whether it has audio, and its container
 * duration, parsing the single CSV value ffprobe prints. runProbe puts the given arguments after
 * the program, and parseFloat and toMs turn the text into milliseconds. Probe methods resolve
 * ffprobe from the config on each call. MediaLengthMs checks the path on disk before probing and
 * gives the probe at most 30 seconds.
 */
#include "infrastructure/ffmpeg/media/probe.h"

#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

#include "base/process.h"
#include "infrastructure/ffmpeg/media/media_tools.h"
#include "text/quote.h"
#include "text/text.h"

namespace brisklet::ffmpeg {

namespace {

// Decimal number as strconv.ParseFloat reads it (no hex, no blanks).
Result<double> parseFloat(const std::string& s) {
  double v = 0;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, v);
  // The whole string must be a number: "", " 1" and "1x" are syntax errors. An out-of-range value
  // such as "1e999" is consumed fully, so it reaches the range check below.
  if (s.empty() || ec == std::errc::invalid_argument || ptr != last) {
    return Fail(fmt::format("strconv.ParseFloat: parsing {}: invalid syntax", GoQuote(s)));
  }
  if (ec == std::errc::result_out_of_range) {
    return Fail(fmt::format("strconv.ParseFloat: parsing {}: value out of range", GoQuote(s)));
  }
  return v;
}

// Seconds to whole milliseconds without overflowing (NaN reads as 0).
int64_t toMs(double ms) {
  // Only NaN compares unequal to itself.
  if (!(ms == ms)) return 0;
  // Clamping comes before the cast, since casting a double beyond int64 range is undefined; in
  // range, the cast truncates toward zero.
  if (ms >= 9.2e18) return INT64_MAX;
  if (ms <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(ms);
}

ProcessResult runProbe(const ContextPtr& ctx, const std::string& ffprobe, std::vector<std::string> tail) {
  ProcessOptions opts;
  opts.argv = {ffprobe};
  opts.argv.insert(opts.argv.end(), tail.begin(), tail.end());
  // stderr is not captured; callers read only stdout_text.
  opts.capture_stderr = false;
  return RunProcess(ctx, opts);
}

}  // namespace

Result<int64_t> ParseAudioStartMs(const std::string& output) {
  std::string out = text::Trimmed(output);
  // No start time reported gives 0, not an error.
  if (out.empty() || out == "N/A") return 0;
  auto secs = parseFloat(out);
  if (!secs)
    return Fail(
        secs.error().WithText(fmt::format("probe audio start_time: parse {}: {}", GoQuote(out), secs.error().Text())));
  // E.g. 0.0216 s gives 21.6, which rounds to 22 ms.
  return toMs(std::round(*secs * 1000.0));
}

Result<int64_t> Probe::AudioStreamStartMs(const ContextPtr& ctx, const std::string& path) const {
  auto res =
      runProbe(ctx, FFprobeProgram(cfgPath_),
               {"-v", "quiet", "-select_streams", "a:0", "-show_entries", "stream=start_time", "-of", "csv=p=0", path});
  // Any failed run reads as a start of 0, with no error.
  if (!res.status) return 0;
  return ParseAudioStartMs(res.stdout_text);
}

int64_t Probe::DurationMs(const ContextPtr& ctx, const std::string& path) const {
  return ProbeDurationMs(ctx, path, FFprobeProgram(cfgPath_));
}

bool ProbeHasAudioStream(const ContextPtr& ctx, const std::string& path, const std::string& ffprobe) {
  auto res = runProbe(ctx, ffprobe,
                      {"-v", "quiet", "-select_streams", "a", "-show_entries", "stream=index", "-of", "csv=p=0", path});
  // "-select_streams a" lists every audio stream's index, so any non-blank output means at least
  // one.
  return res.status && !text::TrimSpace(res.stdout_text).empty();
}

int64_t ProbeDurationMs(const ContextPtr& ctx, const std::string& path, const std::string& ffprobe) {
  auto res = runProbe(ctx, ffprobe, {"-v", "quiet", "-show_entries", "format=duration", "-of", "csv=p=0", path});
  if (!res.status) return 0;
  auto secs = parseFloat(text::Trimmed(res.stdout_text));
  // !(x > 0) rejects zero, negatives and NaN.
  if (!secs || !(*secs > 0)) return 0;
  // Truncated, not rounded: 12.3456 s gives 12345 ms.
  return toMs(*secs * 1000.0);
}

}  // namespace brisklet::ffmpeg

namespace brisklet::ffmpeg {

Result<int64_t> MediaLengthMs(const ContextPtr& ctx, const std::string& path, const std::string& ffprobe) {
  namespace fs = std::filesystem;
  // Empty, embedded-NUL and relative paths are refused before the file system is touched.
  if (path.empty() || path.find('\0') != std::string::npos || !fs::path(path).is_absolute())
    return Fail(fmt::format("media {}: not an absolute path", GoQuote(path)));
  std::error_code ec;
  // status follows links, so a link to a regular file passes the checks below.
  const fs::file_status st = fs::status(path, ec);
  // Any error from status, a permission error included, is reported as no such file.
  if (ec || !fs::exists(st)) return Fail(fmt::format("media {}: no such file", GoQuote(path)));
  if (fs::is_directory(st)) return Fail(fmt::format("media {}: is a folder, not a media file", GoQuote(path)));
  if (!fs::is_regular_file(st)) return Fail(fmt::format("media {}: not a regular file", GoQuote(path)));
  auto [probeCtx, cancel] = Context::WithTimeout(ctx, std::chrono::seconds(30));
  const int64_t ms = ProbeDurationMs(probeCtx, path, ffprobe);
  // Captured before cancel(), so a deadline or a parent cancellation during the probe becomes the
  // reported cause.
  const std::optional<Error> ended = probeCtx->Err();
  cancel();
  if (ms <= 0) {
    if (ended) return Fail(ended->WithText(fmt::format("media {}: length: {}", GoQuote(path), ended->Text())));
    return Fail(fmt::format("media {}: its length could not be read (not a media file?)", GoQuote(path)));
  }
  return ms;
}

}  // namespace brisklet::ffmpeg
