/*
 * Reads the output of ffmpeg's ebur128 meter. MeasureFileLoudness runs the summary filter over the
 * first audio stream, and ParseLoudnessSummary takes integrated loudness and true peak from the
 * last "Summary:" block. MomentaryLoudness runs the meter over a range and turns each meter line
 * into a sample on the file's timeline. LoudnessSpreadDb reduces those samples to a standard
 * deviation. NumberAfter is the text helper all parsers share.
 */
#include "infrastructure/ffmpeg/media/loudness.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "base/process.h"

namespace brisklet::ffmpeg {

namespace {

// The number after `key` (spaces allowed before it).
std::optional<double> NumberAfter(std::string_view line, std::string_view key) {
  // Uses the first occurrence of key. from_chars stops at the first character that is not part of
  // the number, so " -19.6 LUFS" gives -19.6, and "-inf" gives minus infinity.
  size_t at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + key.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
  if (ec != std::errc() || end == rest.data()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<LoudnessReading> ParseLoudnessSummary(std::string_view text) {
  // rfind picks the last summary when a run prints several.
  const size_t summary = text.rfind("Summary:");
  if (summary == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(summary);
  const size_t integrated = rest.find("Integrated loudness:");
  const size_t peak = rest.find("True peak:");
  if (integrated == std::string_view::npos || peak == std::string_view::npos) return std::nullopt;
  // Each key is searched only from its own heading onward, so a "Peak:" earlier in the text is not
  // taken as the true peak.
  auto i = NumberAfter(rest.substr(integrated), " I:");
  auto tp = NumberAfter(rest.substr(peak), "Peak:");
  if (!i || !tp) return std::nullopt;
  return LoudnessReading{*i, *tp};
}

Result<LoudnessReading> MeasureFileLoudness(const ContextPtr& ctx, const std::string& ffmpegBin,
                                            const std::string& path) {
  ProcessOptions opts;
  opts.argv = {ffmpegBin, "-hide_banner", "-nostats", "-i",    path,  "-vn",
               "-sn",     "-dn",          "-map",     "0:a:0", "-af", std::string(kLoudnessSummaryFilter),
               "-f",      "null",         "-"};
  // The meter writes its summary to stderr; merging puts it in stdout_text for the parser.
  opts.combine_output = true;
  ProcessResult r = RunProcess(ctx, opts);
  if (!r.status) return FailWrap("measure loudness", r.status.error());
  auto reading = ParseLoudnessSummary(r.stdout_text);
  if (!reading) return Failf("measure loudness: no meter summary for {}", path);
  return *reading;
}

std::optional<std::pair<double, double>> ParseMeterLine(std::string_view line) {
  // Only lines from the ebur128 filter are read; the leading space in " t:" and " M:" makes each
  // label match only at the start of a token.
  if (line.find("Parsed_ebur128") == std::string_view::npos) return std::nullopt;
  auto t = NumberAfter(line, " t:");
  auto m = NumberAfter(line, " M:");
  if (!t || !m) return std::nullopt;
  return std::pair{*t, *m};
}

Result<std::vector<LoudnessSample>> MomentaryLoudness(const ContextPtr& ctx, const std::string& ffmpegBin,
                                                      const std::string& path, int64_t startMs, int64_t endMs) {
  // An empty or reversed range runs nothing.
  if (endMs <= startMs) return std::vector<LoudnessSample>{};
  std::vector<LoudnessSample> samples;
  ProcessOptions opts;
  // -ss before -i makes the meter's t count from startMs, which is why startMs is added back to
  // each sample.
  opts.argv = {ffmpegBin,
               "-hide_banner",
               "-nostats",
               "-ss",
               fmt::format("{:.6f}", static_cast<double>(startMs) / 1000.0),
               "-t",
               fmt::format("{:.6f}", static_cast<double>(endMs - startMs) / 1000.0),
               "-i",
               path,
               "-vn",
               "-sn",
               "-af",
               "ebur128=framelog=info",
               "-f",
               "null",
               "-"};
  opts.capture_stderr = false;
  opts.on_stderr_line = [&samples, startMs](std::string_view line) {
    // E.g. startMs 5000 and t 1.39998 give 5000 + llround(1399.98) = 6400.
    if (auto s = ParseMeterLine(line)) samples.push_back({startMs + std::llround(s->first * 1000), s->second});
  };
  ProcessResult r = RunProcess(ctx, opts);
  if (!r.status) return FailWrap("measure loudness", r.status.error());
  return samples;
}

// Range is half-open, and windows at exactly the gate are left out. E.g. -20 and -22 give mean -21
// and sumSq/n = 442. The spread is then sqrt(442 - 441) = 1 dB; max with 0 keeps rounding from
// producing a negative.
std::optional<double> LoudnessSpreadDb(const std::vector<LoudnessSample>& samples, int64_t fromMs, int64_t toMs) {
  double sum = 0, sumSq = 0;
  int n = 0;
  for (const auto& s : samples) {
    if (s.atMs < fromMs || s.atMs >= toMs || s.lufs <= kLoudnessGateLufs) continue;
    sum += s.lufs;
    sumSq += s.lufs * s.lufs;
    ++n;
  }
  if (n < 2) return std::nullopt;
  const double mean = sum / n;
  return std::sqrt(std::max(0.0, sumSq / n - mean * mean));
}

}  // namespace brisklet::ffmpeg
