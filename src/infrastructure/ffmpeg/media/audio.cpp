/*
 * Builds the ffmpeg arguments that turn an input into 16 kHz mono 16-bit PCM WAV, and runs the
 * conversion. Without a callback, ConvertToWAV runs the plain arguments with stderr merged into
 * stdout. With a callback, stderr lines go to WAVProgressParser::DiagnosticLine, which learns the
 * total duration, and stdout key=value lines go to ProgressLine. Progress lines that arrive before
 * the total is known wait in pending_. They are replayed when a Duration line appears, or when
 * DiagnosticsEnded sets the total to 0 after the run. All parser state sits behind mu_ because the
 * two streams are fed separately.
 */
#include "infrastructure/ffmpeg/media/audio.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/process.h"
#include "infrastructure/ffmpeg/media/media_tools.h"

namespace brisklet::ffmpeg {

namespace {

// Strips every trailing carriage return, so "out_time_us=5\r\r" is read as "out_time_us=5".
std::string_view chompCR(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Output options shared by both argument lists: no video, 16000 Hz, one channel, 16-bit
// little-endian PCM, metadata dropped, WAV container, overwrite; callers append the output path
// after these so it stays last.
const std::vector<std::string> kWAVOutput = {"-vn",       "-ar",           "16000", "-ac", "1",   "-c:a",
                                             "pcm_s16le", "-map_metadata", "-1",    "-f",  "wav", "-y"};

// A start that never happened: no exit status and no signal.
bool startFailed(const ProcessResult& r) { return !r.status && r.exit_code == -1 && r.signal == 0; }

}  // namespace

// Error-level logging only; ConvertToWAV copies this run's combined output into its failure
// message.
std::vector<std::string> SimpleWAVArgs(const std::string& input, const std::string& output) {
  std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-i", input};
  a.insert(a.end(), kWAVOutput.begin(), kWAVOutput.end());
  a.push_back(output);
  return a;
}

std::vector<std::string> ProgressWAVArgs(const std::string& input, const std::string& output) {
  // Info level is needed for the "Duration:" line that DiagnosticLine parses; -nostats drops the
  // status line, and -progress pipe:1 sends key=value lines to stdout for ProgressLine.
  std::vector<std::string> a = {"-hide_banner", "-loglevel", "info", "-nostats", "-progress", "pipe:1", "-i", input};
  a.insert(a.end(), kWAVOutput.begin(), kWAVOutput.end());
  a.push_back(output);
  return a;
}

void WAVProgressParser::DiagnosticLine(std::string_view line) {
  static const RE2 kDuration(R"(Duration:\s+(\d+):(\d+):([\d.]+))");
  MutexLock lock(mu_);
  // Only the first Duration line counts; later ones are ignored.
  if (total_) return;
  std::string h, m, s;
  if (!RE2::PartialMatch(line, kDuration, &h, &m, &s)) return;
  double secs = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), secs);
  if (ec != std::errc() || p != s.data() + s.size()) secs = 0;  // "1.2.3" and the like read as 0 seconds
  // Hours and minutes are all digits by the pattern; e.g. "Duration: 00:01:30.50" gives 0*3600 +
  // 1*60 + 30.5 = 90.5 seconds.
  total_ = std::stod(h) * 3600 + std::stod(m) * 60 + secs;
  // Queued lines are replayed in arrival order while mu_ is still held, so no newer progress line
  // can be read before them.
  for (const auto& l : pending_) interpret(l);
  pending_.clear();
}

void WAVProgressParser::ProgressLine(std::string_view raw) {
  std::string_view line = chompCR(raw);
  MutexLock lock(mu_);
  // Without a callback nothing is queued or reported.
  if (!progress_) return;
  if (!total_) {
    // Only the lines that can give a percentage are kept for later.
    if (line.starts_with("progress=") || line.starts_with("out_time_ms=") || line.starts_with("out_time_us=")) {
      // Stored as an owned string, because the view passed in only lives for this call.
      pending_.emplace_back(line);
    }
    return;
  }
  interpret(line);
}

void WAVProgressParser::DiagnosticsEnded() {
  MutexLock lock(mu_);
  // Once a total was found the queue was already emptied and nothing more is queued, so returning
  // here loses nothing.
  if (total_) return;
  total_ = 0;
  for (const auto& l : pending_) interpret(l);
  pending_.clear();
}

std::optional<double> WAVProgressParser::TotalSeconds() const {
  MutexLock lock(mu_);
  return total_;
}

void WAVProgressParser::interpret(std::string_view line) {
  if (line.starts_with("progress=")) {
    // Only "progress=end" reports, forcing 100 unless 100 was the last value sent.
    if (line.substr(9) == "end" && last_ != 100) report(100);
    return;
  }
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return;
  auto key = line.substr(0, eq);
  if (key != "out_time_ms" && key != "out_time_us") return;
  // A zero total, which DiagnosticsEnded sets when no Duration line appeared, stops every
  // time-based percentage.
  if (!total_ || *total_ <= 0) return;
  auto value = line.substr(eq + 1);
  int64_t us = 0;
  const char* first = value.data();
  const char* last = value.data() + value.size();
  // from_chars rejects a leading '+', so it is skipped here; the rest must be all digits.
  if (first != last && *first == '+') ++first;
  auto [p, ec] = std::from_chars(first, last, us);
  if (ec != std::errc() || p != last || value.empty()) return;
  // Both keys' values are divided as microseconds; e.g. total 90.5 s and 45250000 give
  // 45250000*100/90500000 = 50. Truncation keeps 99.9 at 99 until the end.
  double pct = std::trunc(static_cast<double>(us) * 100.0 / (*total_ * 1'000'000.0));
  // Clamped to 0..100, so a negative time gives 0 and overshoot past the total gives 100.
  int v = pct < 0 ? 0 : pct > 100 ? 100 : static_cast<int>(pct);
  // last_ starts empty, so the first value, even 0, is reported; after that only changes are.
  if (last_ != v) report(v);
}

void WAVProgressParser::report(int pct) {
  last_ = pct;
  if (progress_) progress_(pct);
}

Status AudioConverter::ConvertToWAV(const ContextPtr& ctx, const std::string& input, const std::string& output,
                                    const ProgressFunc& progress) const {
  std::string bin = FFmpegProgram(cfgPath_);
  ProcessOptions opts;
  if (!progress) {
    opts.argv = {bin};
    auto args = SimpleWAVArgs(input, output);
    opts.argv.insert(opts.argv.end(), args.begin(), args.end());
    // Merged output lands in stdout_text, which the failure message carries.
    opts.combine_output = true;
    auto res = RunProcess(ctx, opts);
    if (!res.status) {
      const Error& cause = res.status.error();
      return Fail(
          cause.WithText(fmt::format("ffmpeg conversion failed: {}\noutput: {}", cause.Text(), res.stdout_text)));
    }
    return Ok();
  }

  WAVProgressParser parser(progress);
  std::string diagnostics;  // written by the diagnostic reader only, read after it finished
  opts.argv = {bin};
  auto args = ProgressWAVArgs(input, output);
  opts.argv.insert(opts.argv.end(), args.begin(), args.end());
  // Nothing is buffered by the runner; each line goes to the callbacks below, and stderr is
  // collected in diagnostics for the error text.
  opts.capture_stdout = false;
  opts.capture_stderr = false;
  opts.on_stderr_line = [&](std::string_view raw) {
    std::string_view line = raw;
    // One trailing carriage return is dropped before storing and parsing.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    diagnostics.append(line);
    diagnostics += '\n';
    parser.DiagnosticLine(line);
  };
  // Passed on raw; ProgressLine strips carriage returns itself.
  opts.on_stdout_line = [&](std::string_view line) { parser.ProgressLine(line); };
  auto res = RunProcess(ctx, opts);
  // Runs after the process is done, so queued lines are read even without a Duration line.
  parser.DiagnosticsEnded();
  // Checked separately so a program that never started is reported as a start failure, not as a
  // conversion with empty stderr.
  if (startFailed(res)) {
    return Fail(res.status.error().WithText(fmt::format("ffmpeg start: {}", res.status.error().Text())));
  }
  if (!res.status) {
    const Error& cause = res.status.error();
    return Fail(cause.WithText(fmt::format("ffmpeg conversion failed: {}\nstderr: {}", cause.Text(), diagnostics)));
  }
  // Sent on every success, even if the parser already sent 100.
  progress(100);
  return Ok();
}

}  // namespace brisklet::ffmpeg
