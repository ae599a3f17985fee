/*
 * Turns ffmpeg's progress lines into a done fraction that only moves forward, and estimates the
 * time left from it. Line reads the output time from one of three keys, divides it by the expected
 * output length, and passes it through advanceTo, which drops any value that does not advance.
 */
#include "infrastructure/ffmpeg/invocation/encode_progress.h"

#include <charconv>
#include <cmath>
#include <string>

namespace brisklet::ffmpeg {

namespace {

// The whole view must parse, with an optional leading '-'; an empty view or one with trailing text
// such as "N/A" gives nothing.
std::optional<int64_t> parseInt(std::string_view s) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// "HH:MM:SS.ffffff" in microseconds.
std::optional<int64_t> parseClock(std::string_view s) {
  if (s.starts_with('-')) return std::nullopt;
  const size_t c1 = s.find(':');
  const size_t c2 = c1 == std::string_view::npos ? c1 : s.find(':', c1 + 1);
  if (c2 == std::string_view::npos) return std::nullopt;
  auto h = parseInt(s.substr(0, c1));
  auto m = parseInt(s.substr(c1 + 1, c2 - c1 - 1));
  std::string_view sec = s.substr(c2 + 1);
  double secs = 0;
  auto [p, ec] = std::from_chars(sec.data(), sec.data() + sec.size(), secs);
  if (!h || !m || ec != std::errc() || p != sec.data() + sec.size() || sec.empty()) return std::nullopt;
  // "00:01:02.500000" gives (0 + 60) * 1,000,000 + 2,500,000 = 62,500,000 microseconds.
  return (*h * 3600 + *m * 60) * 1'000'000 + std::llround(secs * 1e6);
}

}  // namespace

std::optional<double> EncodeProgressParser::Line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view key = line.substr(0, eq);
  const std::string_view value = line.substr(eq + 1);
  if (key == "progress") return value == "end" ? advanceTo(1.0) : std::nullopt;
  std::optional<int64_t> us;
  if (key == "out_time_us" || key == "out_time_ms") {
    us = parseInt(value);
  } else if (key == "out_time") {
    us = parseClock(value);
  } else {
    return std::nullopt;
  }
  if (!us || *us < 0 || outputMs_ <= 0) return std::nullopt;
  // With outputMs 10000, out_time_us=2500000 gives 2,500,000 / 10,000,000 = 0.25; a time past the
  // end is capped at 1.
  return advanceTo(std::min(1.0, static_cast<double>(*us) / (static_cast<double>(outputMs_) * 1000.0)));
}

std::optional<double> EncodeProgressParser::advanceTo(double fraction) {
  // The first value is reported even when it is 0; after that only a strict increase is, so
  // "progress=end" after reaching 1 reports nothing.
  if (any_ && fraction <= last_) return std::nullopt;
  any_ = true;
  last_ = fraction;
  return fraction;
}

std::optional<int64_t> EstimateTimeLeftMs(int64_t elapsedMs, double fraction) {
  // The negated test also rejects NaN. With 30000 ms spent at 0.25 done: 30000 * 0.75 / 0.25 =
  // 90000 ms left.
  if (!(fraction >= 0.02) || elapsedMs < 500) return std::nullopt;
  if (fraction >= 1.0) return 0;
  return std::llround(static_cast<double>(elapsedMs) * (1.0 - fraction) / fraction);
}

}  // namespace brisklet::ffmpeg
