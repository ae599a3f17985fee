/*
 * Checks FitRangeToMedia, which trims a start and end in ms to the media's length or refuses them
 * with an error naming the field, and MillisFromNumber, which turns a double into whole ms; both
 * are table-driven and compare exact error texts.
 */
#include "domain/entity/media_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace brisklet::entity {
namespace {

constexpr int64_t kMinute = 60'000;

TEST(FitRangeToMedia, TrimsToTheMediaOrNamesTheFieldItRefuses) {
  struct Case {
    std::string name;
    std::string field;
    int64_t start, end, duration;
    MsRange want;       // when error is empty
    std::string error;  // exact text
  };
  const std::vector<Case> cases = {
      {"inside stays", "", 1000, 5000, kMinute, {1000, 5000}, ""},
      {"the whole media", "", 0, kMinute, kMinute, {0, kMinute}, ""},
      {"past the end is trimmed", "", 0, 2 * kMinute, kMinute, {0, kMinute}, ""},
      {"the longest allowed end is trimmed", "", 30'000, kMaxMediaMs, kMinute, {30'000, kMinute}, ""},
      {"negative start", "", -1, 5000, kMinute, {}, "startMs: -1 ms is negative"},
      {"reversed", "ranges[1]", 5000, 4000, kMinute, {}, "ranges[1].endMs: 4000 ms is not after the start (5000 ms)"},
      {"empty", "", 5000, 5000, kMinute, {}, "endMs: 5000 ms is not after the start (5000 ms)"},
      {"huge end",
       "",
       0,
       1'000'000'000'000,
       kMinute,
       {},
       "endMs: 1000000000000 ms is beyond the longest allowed (604800000 ms)"},
      {"huge start",
       "r",
       kMaxMediaMs + 1,
       kMaxMediaMs + 2,
       kMinute,
       {},
       "r.startMs: 604800001 ms is beyond the longest allowed (604800000 ms)"},
      {"starts at the end",
       "",
       kMinute,
       kMinute + 1,
       kMinute,
       {},
       "startMs: 60000 ms is at or after the media's end (60.0 s)"},
      {"unknown length", "", 0, 1000, 0, {}, "endMs: the media's length could not be read"},
  };
  // An empty field gives bare names such as startMs, while ranges[1] or r is put in front with a
  // dot; a start equal to the length, 60000 of 60000, is refused with the length printed in
  // seconds, and a length of 0 reads as unknown.
  for (const Case& c : cases) {
    auto got = FitRangeToMedia(c.field, c.start, c.end, c.duration);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().Text();
      EXPECT_EQ(*got, c.want) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().Text(), c.error) << c.name;
    }
  }
}

TEST(MillisFromNumber, RoundsFiniteTimesAndRefusesTheRest) {
  // 1234.5 becomes 1235 and -0.2 rounds to 0, which passes; -1.0, NaN, infinity and ±1e300 are
  // refused with texts starting with the field name.
  EXPECT_EQ(MillisFromNumber("startMs", 1234.5).value(), 1235);
  EXPECT_EQ(MillisFromNumber("startMs", -0.2).value(), 0);
  EXPECT_EQ(MillisFromNumber("startMs", static_cast<double>(kMaxMediaMs)).value(), kMaxMediaMs);
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1.0, 1e300, -1e300}) {
    auto got = MillisFromNumber("endMs", bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_TRUE(got.error().Text().starts_with("endMs: ")) << got.error().Text();
  }
}

}  // namespace
}  // namespace brisklet::entity
