/*
 * Measures quiet stretches in one source range with ffmpeg's silencedetect and turns its log into
 * Spans in source milliseconds. DetectQuiet builds argv from SilenceDetectArgs, runs ffmpeg and
 * passes its standard error to ParseSilenceDetect. The parser pairs each silence_start with the
 * next silence_end, shifts the filter's range-relative times by rangeStartMs and clamps them to
 * the range.
 */
#include "infrastructure/tighten/silence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "base/process.h"

namespace brisklet::tighten {

namespace {

// Formats milliseconds as seconds with three decimals: 1234 gives "1.234", 5 gives "0.005".
std::string seconds(int64_t ms) { return fmt::format("{}.{:03}", ms / 1000, ms % 1000); }

// The number after "key:" in line, in milliseconds; nullopt when absent or not a number.
std::optional<int64_t> valueMs(std::string_view line, std::string_view key) {
  const size_t at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string rest(line.substr(at + key.size()));
  char* end = nullptr;
  const double v = std::strtod(rest.c_str(), &end);
  if (end == rest.c_str() || !std::isfinite(v)) return std::nullopt;
  // The value is rounded to the nearest millisecond: 1.2504 s gives 1250.
  return static_cast<int64_t>(std::llround(v * 1000));
}

}  // namespace

std::vector<Span> ParseSilenceDetect(std::string_view output, int64_t rangeStartMs, int64_t rangeEndMs) {
  std::vector<Span> out;
  std::optional<int64_t> open;
  auto close = [&](int64_t endMs) {
    // Clamping cuts times before the range start or past its end. Example: range start 10000,
    // silence_start 1.25, silence_end 2 gives [11250, 12000].
    const int64_t from = std::clamp(*open + rangeStartMs, rangeStartMs, rangeEndMs);
    const int64_t to = std::clamp(endMs + rangeStartMs, rangeStartMs, rangeEndMs);
    if (to > from) out.push_back({from, to});
    open.reset();
  };
  size_t pos = 0;
  while (pos < output.size()) {
    size_t nl = output.find('\n', pos);
    if (nl == std::string_view::npos) nl = output.size();
    const std::string_view line = output.substr(pos, nl - pos);
    pos = nl + 1;
    // Only lines from the filter are read, so other log text cannot supply times.
    if (line.find("silencedetect") == std::string_view::npos) continue;
    if (auto start = valueMs(line, "silence_start:")) {
      open = *start;
    } else if (auto end = valueMs(line, "silence_end:"); end && open) {
      close(*end);
    }
  }
  // Example: range 10000..20000 with an unclosed start at 8.5 gives [18500, 20000].
  if (open) close(rangeEndMs - rangeStartMs);
  return out;
}

std::vector<std::string> SilenceDetectArgs(const std::string& source, int64_t rangeStartMs, int64_t rangeEndMs) {
  return {"-hide_banner",
          "-nostdin",
          "-nostats",
          "-ss",
          seconds(rangeStartMs),
          "-t",
          seconds(rangeEndMs - rangeStartMs),
          "-i",
          source,
          "-map",
          "0:a:0",
          "-af",
          fmt::format("silencedetect=noise={}dB:d={}", kQuietNoiseDb, seconds(kQuietMinMs)),
          "-f",
          "null",
          "-"};
}

Result<std::vector<Span>> DetectQuiet(const ContextPtr& ctx, const std::string& ffmpegBin, const std::string& source,
                                      int64_t rangeStartMs, int64_t rangeEndMs) {
  // An empty or reversed range is rejected before ffmpeg is started.
  if (rangeEndMs <= rangeStartMs) return Fail("measure silence: empty range");
  ProcessOptions opts;
  opts.argv = {ffmpegBin};
  for (auto& a : SilenceDetectArgs(source, rangeStartMs, rangeEndMs)) opts.argv.push_back(std::move(a));
  // Standard output is not captured; only the filter's standard error is parsed.
  opts.capture_stdout = false;
  auto res = RunProcess(ctx, opts);
  if (!res.status) {
    // Only the last 600 characters of standard error go into the message, to keep the error short.
    std::string tail =
        res.stderr_text.size() > 600 ? res.stderr_text.substr(res.stderr_text.size() - 600) : res.stderr_text;
    return Fail(res.status.error().WithText(fmt::format("measure silence: {}: {}", res.status.error().Text(), tail)));
  }
  return ParseSilenceDetect(res.stderr_text, rangeStartMs, rangeEndMs);
}

}  // namespace brisklet::tighten
