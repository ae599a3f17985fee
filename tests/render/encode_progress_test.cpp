// Reading ffmpeg's progress lines into the share of a clip written, and the time-left estimate.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "infrastructure/ffmpeg/invocation/encode_progress.h"

namespace brisklet::ffmpeg {
namespace {

TEST(EncodeProgress, LinesMoveTheFractionForwardOnly) {
  struct Step {
    std::string line;
    std::optional<double> want;
  };
  // A 4 s output, as ffmpeg writes its blocks (out_time_ms is in microseconds too).
  EncodeProgressParser p(4000);
  for (const Step& s : std::vector<Step>{
           {"frame=0", std::nullopt},
           {"out_time_us=N/A", std::nullopt},
           {"out_time=-577014:32:22.775808", std::nullopt},  // before the first frame
           {"out_time_us=-9223372036854775807", std::nullopt},
           {"out_time_us=0", 0.0},
           {"out_time_us=1000000", 0.25},
           {"out_time_ms=1000000", std::nullopt},  // the same time again
           {"out_time=00:00:01.000000", std::nullopt},
           {"progress=continue", std::nullopt},
           {"out_time=00:00:02.000000\r", 0.5},
           {"out_time_us=1500000", std::nullopt},  // never back
           {"out_time_us=12x", std::nullopt},
           {"out_time=00:00:xx", std::nullopt},
           {"out_time_us=9000000", 1.0},  // past the end (a longer audio tail) counts as done
           {"progress=end", std::nullopt},
       }) {
    EXPECT_EQ(p.Line(s.line), s.want) << s.line;
  }
}

TEST(EncodeProgress, AnUnknownLengthOnlyReportsTheEnd) {
  EncodeProgressParser p(0);
  EXPECT_EQ(p.Line("out_time_us=1000000"), std::nullopt);
  EXPECT_EQ(p.Line("progress=end"), 1.0);
  EXPECT_EQ(p.Line("progress=end"), std::nullopt);
}

TEST(EncodeProgress, TimeLeftComesFromTheTimeSpentAndTheShareDone) {
  struct Case {
    int64_t elapsedMs;
    double fraction;
    std::optional<int64_t> want;
  };
  for (const Case& c : std::vector<Case>{
           {10'000, 0.25, 30'000},
           {10'000, 0.5, 10'000},
           {3'000, 0.75, 1'000},
           {8'000, 1.0, 0},
           {8'000, 0.01, std::nullopt},  // too early to tell
           {300, 0.5, std::nullopt},
           {8'000, -1, std::nullopt},
       }) {
    EXPECT_EQ(EstimateTimeLeftMs(c.elapsedMs, c.fraction), c.want) << c.elapsedMs << " " << c.fraction;
  }
}

}  // namespace
}  // namespace brisklet::ffmpeg
