#include "app/core/time_left.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using brisklet::app::TimeLeft;
using brisklet::app::TimeLeftEstimator;

namespace {

// A clip rendered in two runs (the second burns captions and is eight times slower), with a
// transcription between them that moves nothing, shared by three platforms: what a
// three-platform render of a captioned clip reports. The job ends at 290 s.
double TwoRunShare(int64_t ms) {
  if (ms <= 30000) return 0.5 * static_cast<double>(ms - 1000) / 29000.0;                    // first run: half in 29 s
  if (ms <= 50000) return 0.5;                                                               // transcription
  return 0.5 + 0.5 * static_cast<double>(std::min<int64_t>(ms, 290000) - 50000) / 240000.0;  // captioned run
}
constexpr int64_t kJobEndMs = 290000;

// Reports as ffmpeg's progress pipe gives them, every 500 ms from 1 s up to `untilMs`.
TimeLeftEstimator FedUntil(int64_t untilMs, double (*share)(int64_t)) {
  TimeLeftEstimator e;
  for (int64_t t = 1000; t <= untilMs; t += 500) e.Report(t, share(t));
  return e;
}

TEST(TimeLeftEstimator, FollowsAMultiRunJobAndSaysFinishingWhenItsTimeRunsOut) {
  struct Check {
    const char* when;
    int64_t reportedUntilMs;
    int64_t atMs;
    std::optional<int64_t> leftMs;  // nothing: "finishing"
    int64_t toleranceMs;
  };
  const std::vector<Check> checks = {
      {"end of the first run, at its pace", 30000, 30000, 30000, 500},
      {"counts down while nothing moves", 40000, 40000, 20000, 500},
      {"runs out during the silent transcription", 50000, 61000, std::nullopt, 0},
      {"the slow run's pace wins over the fast start", 80000, 80000, kJobEndMs - 80000, 3000},
      {"middle of the slow run", 170000, 170000, kJobEndMs - 170000, 3000},
      {"near the end", 280000, 280000, kJobEndMs - 280000, 1000},
      {"every share done, the job not yet ended", 290000, 295000, std::nullopt, 0},
  };
  for (const Check& c : checks) {
    const TimeLeft got = FedUntil(c.reportedUntilMs, TwoRunShare).At(c.atMs);
    if (!c.leftMs) {
      EXPECT_TRUE(got.finishing) << c.when;
      continue;
    }
    ASSERT_TRUE(got.leftMs) << c.when;
    EXPECT_FALSE(got.finishing) << c.when;
    EXPECT_NEAR(static_cast<double>(*got.leftMs), static_cast<double>(*c.leftMs), static_cast<double>(c.toleranceMs))
        << c.when;
  }
}

TEST(TimeLeftEstimator, ACrawlNearTheEndIsNotAOneSecondPromise) {
  // 99 % in 100 s, then the last 1 % crawls at 0.01 % a second.
  auto crawl = [](int64_t ms) {
    return ms <= 100000 ? 0.99 * static_cast<double>(ms) / 100000.0
                        : 0.99 + 0.0001 * static_cast<double>(ms - 100000) / 1000.0;
  };
  const TimeLeft got = FedUntil(160000, crawl).At(160000);
  ASSERT_TRUE(got.leftMs);
  EXPECT_NEAR(static_cast<double>(*got.leftMs), 40000, 2000);
}

TEST(TimeLeftEstimator, UnknownEarlyFinishingWhenDoneAndIgnoresBadReports) {
  TimeLeftEstimator e;
  EXPECT_FALSE(e.At(0).leftMs);
  e.Report(300, 0.1);
  EXPECT_FALSE(e.At(300).leftMs) << "too early to tell";
  EXPECT_FALSE(e.At(300).finishing);
  e.Report(1000, 0.01);
  EXPECT_FALSE(e.At(1000).leftMs) << "a falling share is ignored; 300 ms is still too early";
  e.Report(2000, std::nan(""));
  e.Report(2000, 0.2);
  ASSERT_TRUE(e.At(2000).leftMs);
  EXPECT_EQ(*e.At(2000).leftMs, 8000);
  e.Report(9000, 1.5);  // clamped: all done
  EXPECT_TRUE(e.At(9000).finishing);
}

}  // namespace
