/*
 * Converts Timestamp values to and from RFC 3339 text by hand. Seconds are split into whole days
 * and second of day with floor division, so instants before 1970 land on the right calendar day,
 * and the day count goes through std::chrono's civil calendar. Formatting works on local seconds
 * (unix seconds plus the stored offset), and parsing undoes that while keeping the offset, so the
 * text can be written back as it was read.
 */
#include "domain/entity/timestamp.h"

#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

namespace brisklet::entity {

namespace {

using namespace std::chrono;

// C++ division truncates toward zero, so one is subtracted when there is a remainder and the signs
// differ: floorDiv(-1, 86400) is -1, not 0, which puts one second before the epoch at
// 1969-12-31T23:59:59.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string dateTime(int64_t localSeconds) {
  int64_t days = floorDiv(localSeconds, 86400);
  // Because days is floored, secOfDay always lies in 0..86399, even for negative input.
  int64_t secOfDay = localSeconds - days * 86400;
  year_month_day ymd{sys_days{std::chrono::days{days}}};
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), secOfDay / 3600,
                     (secOfDay / 60) % 60, secOfDay % 60);
}

// Reads exactly n decimal digits at pos. It returns false when the text is too short or any
// character is not a digit, and writes out only on success; no sign is accepted.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

Timestamp Timestamp::NowUTC() {
  auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  // Floor division keeps nanos in 0..999999999 even for a clock reading before the epoch.
  int64_t sec = floorDiv(ns, 1'000'000'000);
  return Timestamp{sec, static_cast<int32_t>(ns - sec * 1'000'000'000), 0};
}

std::string Timestamp::RFC3339Nano() const {
  std::string out = dateTime(unixSeconds + offsetSeconds);
  if (nanos != 0) {
    // For example, 500000000 nanoseconds prints as nine digits and is trimmed to ".5".
    std::string frac = fmt::format("{:09d}", nanos);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  if (offsetSeconds == 0) {
    out += "Z";
  } else {
    // The offset is printed in whole minutes, and any leftover seconds are dropped: -19800 gives
    // off 330, which prints as "-05:30".
    int off = std::abs(offsetSeconds) / 60;
    out += fmt::format("{}{:02d}:{:02d}", offsetSeconds < 0 ? '-' : '+', off / 60, off % 60);
  }
  return out;
}

std::string Timestamp::RFC3339UTC() const { return dateTime(unixSeconds) + "Z"; }

Result<Timestamp> Timestamp::Parse(std::string_view s) {
  auto bad = [&] { return Failf("parsing time \"{}\": not an RFC 3339 timestamp", s); };
  int y, mo, d, h, mi, se;
  // The size check comes before the fixed index reads s[4], s[7] and so on; digits checks its own
  // bounds.
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se)) {
    return bad();
  }
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ok() rejects dates such as February 30, and second 60 is refused.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 59) return bad();
  size_t pos = 19;
  int32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    size_t n = pos - start;
    if (n == 0 || n > 9) return bad();
    int v = 0;
    // This cannot fail, because the n characters were just checked. Scaling pads to nanoseconds:
    // ".5" reads 5 and becomes 500000000.
    digits(s, start, n, v);
    for (size_t i = n; i < 9; ++i) v *= 10;
    nanos = v;
  }
  int32_t offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    // The digits check ensures pos + 3 <= size, and the >= check ensures s[pos + 3] exists before
    // it is read.
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om) ||
        oh > 23 || om > 59) {
      return bad();
    }
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return bad();
  }
  if (pos != s.size()) return bad();
  // Local seconds minus the offset give UTC: "2024-05-01T09:30:00+02:00" stores the instant of
  // 07:30Z with offsetSeconds 7200.
  int64_t local = static_cast<int64_t>(sys_days{ymd}.time_since_epoch().count()) * 86400 + h * 3600 + mi * 60 + se;
  return Timestamp{local - offset, nanos, offset};
}

}  // namespace brisklet::entity
