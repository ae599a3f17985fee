#pragma once
// An instant with the zone offset it was written with, so a stored timestamp is written back
// exactly as read. The default value is the zero instant (0001-01-01T00:00:00Z).
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace brisklet::entity {

struct Timestamp {
  static constexpr int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01T00:00:00Z

  int64_t unixSeconds = kZeroUnixSeconds;
  int32_t nanos = 0;          // 0..999 999 999
  int32_t offsetSeconds = 0;  // east of UTC; 0 prints as "Z"

  static Timestamp NowUTC();
  static Timestamp FromUnix(int64_t seconds, int32_t nanos = 0) { return Timestamp{seconds, nanos, 0}; }
  bool IsZero() const { return unixSeconds == kZeroUnixSeconds && nanos == 0; }

  // RFC 3339 with up to nine fractional digits, trailing zeros dropped, in the stored offset.
  std::string RFC3339Nano() const;
  // RFC 3339 in UTC without fraction, e.g. 2024-05-01T09:30:00Z (the form views show).
  std::string RFC3339UTC() const;
  // Accepts RFC 3339 with or without a fraction (up to nine digits) and with "Z" or an offset.
  static Result<Timestamp> Parse(std::string_view text);

  // Ordered and compared by instant only.
  std::strong_ordering operator<=>(const Timestamp& o) const {
    if (auto c = unixSeconds <=> o.unixSeconds; c != 0) return c;
    return nanos <=> o.nanos;
  }
  bool operator==(const Timestamp& o) const { return unixSeconds == o.unixSeconds && nanos == o.nanos; }
};

}  // namespace brisklet::entity
