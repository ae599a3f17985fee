#pragma once
// Progress within one encode: ffmpeg's "-progress" lines (key=value, one block every half second)
// give the time written so far, which against the clip's output duration (its range minus the
// removed spans) is the fraction done.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace brisklet::ffmpeg {

// Receives each line ffmpeg writes on its progress pipe.
using ProgressLineFn = std::function<void(std::string_view)>;

class EncodeProgressParser {
 public:
  // outputMs <= 0 means the length is unknown: only the final "progress=end" reports (1).
  explicit EncodeProgressParser(int64_t outputMs) : outputMs_(outputMs) {}

  // The fraction done (0 to 1) when this line moved it forward; nothing for other keys, for
  // "N/A" and negative times (written before the first frame), and for a time that does not
  // advance. Reads out_time_us, out_time_ms (microseconds too, in ffmpeg's own naming) and
  // out_time ("HH:MM:SS.micro"); a trailing '\r' is ignored.
  std::optional<double> Line(std::string_view line);

 private:
  std::optional<double> advanceTo(double fraction);

  int64_t outputMs_;
  double last_ = 0;
  bool any_ = false;
};

// Time left from the time spent so far and the fraction done, in milliseconds: elapsed times
// the part still to do over the part done. Unknown (nothing) before 2% or half a second, when
// a guess would be noise.
std::optional<int64_t> EstimateTimeLeftMs(int64_t elapsedMs, double fraction);

}  // namespace brisklet::ffmpeg
