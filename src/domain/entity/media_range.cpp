/*
 * Validates millisecond times and ranges from the interface and names the offending field in each
 * error. CheckRange builds on CheckMillis, and FitRangeToMedia adds the media's length on top of
 * CheckRange, trimming the end. MillisFromNumber rounds JSON numbers, and CheckClipMillis only
 * bounds clip-relative times.
 */
#include "domain/entity/media_range.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace brisklet::entity {

namespace {

// "startMs" of a positional range, "ranges[0].startMs" of a member.
std::string member(std::string_view field, std::string_view name) {
  // An empty field gives the bare name, for example "endMs".
  return field.empty() ? std::string(name) : fmt::format("{}.{}", field, name);
}

// Seconds with one decimal, as people read a media length.
std::string seconds(int64_t ms) { return fmt::format("{:.1f} s", static_cast<double>(ms) / 1000.0); }

}  // namespace

Status CheckMillis(std::string_view field, int64_t ms) {
  if (ms < 0) return Fail(fmt::format("{}: {} ms is negative", field, ms));
  if (ms > kMaxMediaMs)
    return Fail(fmt::format("{}: {} ms is beyond the longest allowed ({} ms)", field, ms, kMaxMediaMs));
  return {};
}

Status CheckClipMillis(std::string_view field, double ms) {
  if (!std::isfinite(ms)) return Fail(fmt::format("{}: not a finite number of milliseconds", field));
  // The check uses the absolute value, so negative clip times within the bound are accepted.
  if (std::abs(ms) > static_cast<double>(kMaxMediaMs))
    return Fail(fmt::format("{}: {} ms is beyond the longest allowed ({} ms)", field, ms, kMaxMediaMs));
  return {};
}

Result<int64_t> MillisFromNumber(std::string_view field, double ms) {
  if (!std::isfinite(ms)) return Fail(fmt::format("{}: not a finite number of milliseconds", field));
  // Compared before rounding: llround of a value beyond int64 is undefined.
  if (ms < -0.5) return Fail(fmt::format("{}: {} ms is negative", field, ms));
  // The check is on the unrounded value, so kMaxMediaMs + 0.4 is refused even though it would
  // round to the limit.
  if (ms > static_cast<double>(kMaxMediaMs))
    return Fail(fmt::format("{}: {} ms is beyond the longest allowed ({} ms)", field, ms, kMaxMediaMs));
  const int64_t rounded = std::llround(ms);
  return rounded < 0 ? 0 : rounded;
}

Status CheckRange(std::string_view field, int64_t startMs, int64_t endMs) {
  if (auto st = CheckMillis(member(field, "startMs"), startMs); !st) return st;
  if (auto st = CheckMillis(member(field, "endMs"), endMs); !st) return st;
  if (endMs <= startMs)
    return Fail(fmt::format("{}: {} ms is not after the start ({} ms)", member(field, "endMs"), endMs, startMs));
  return {};
}

Result<MsRange> FitRangeToMedia(std::string_view field, int64_t startMs, int64_t endMs, int64_t durationMs) {
  if (auto st = CheckRange(field, startMs, endMs); !st) return std::unexpected(st.error());
  // A length of 0 or less means the length is unknown.
  if (durationMs <= 0) return Fail(fmt::format("{}: the media's length could not be read", member(field, "endMs")));
  if (startMs >= durationMs)
    return Fail(fmt::format("{}: {} ms is at or after the media's end ({})", member(field, "startMs"), startMs,
                            seconds(durationMs)));
  // start < duration here, so the trimmed range is never empty. For example, start 1000, end 90000
  // and duration 60000 give {1000, 60000}.
  return MsRange{startMs, std::min(endMs, durationMs)};
}

}  // namespace brisklet::entity
