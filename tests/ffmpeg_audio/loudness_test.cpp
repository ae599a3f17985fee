// The loudness meter read through ffmpeg: its lines, the spread over a clip, and a real run on a
// tone that is quiet for half its length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/process.h"
#include "infrastructure/ffmpeg/media/loudness.h"

using namespace brisklet;
namespace fs = std::filesystem;

namespace {

// From the meter line, t gives 1.39998 s and M gives -41.8 LUFS. A summary line, or a line without
// the meter's t: field, gives nothing even if it holds "M:".
TEST(Loudness, MeterLines) {
  auto got = ffmpeg::ParseMeterLine(
      "[Parsed_ebur128_0 @ 0x5558] t: 1.39998    TARGET:-23 LUFS    M: -41.8 S:-120.7     I: -41.9 LUFS       LRA:   "
      "0.0 LU");
  ASSERT_TRUE(got.has_value());
  EXPECT_DOUBLE_EQ(got->first, 1.39998);
  EXPECT_DOUBLE_EQ(got->second, -41.8);
  EXPECT_FALSE(ffmpeg::ParseMeterLine("[Parsed_ebur128_0 @ 0x5558] Summary:").has_value());
  EXPECT_FALSE(ffmpeg::ParseMeterLine("size=N/A time=00:00:03.00 M: -3").has_value());
}

// The start of the window is inclusive and the end exclusive, and -120.7 is left out as silence.
// In 0–600 that leaves -30, -20, -30, -20: mean -25, each 5 away, so a spread of 5.0. In 300–900
// it leaves -20, -30, -20: mean -23.33, squared deviations 11.1 + 44.4 + 11.1 over 3, square root
// ≈ 4.714.
TEST(Loudness, SpreadLeavesSilenceAndOtherTimesOut) {
  const std::vector<ffmpeg::LoudnessSample> s = {{100, -120.7}, {200, -30}, {300, -20},
                                                 {400, -30},    {500, -20}, {900, 0}};
  EXPECT_DOUBLE_EQ(*ffmpeg::LoudnessSpreadDb(s, 0, 600), 5.0);
  EXPECT_FALSE(ffmpeg::LoudnessSpreadDb(s, 0, 250).has_value()) << "one sample is no spread";
  EXPECT_NEAR(*ffmpeg::LoudnessSpreadDb(s, 300, 900), 4.714, 0.001);  // -20, -30, -20
}

// The tone runs at volume 0.05 for 3 s and then 1.0. 20·log10(0.05) ≈ -26 dB, so half the window
// is about 26 dB quieter than the other half.
TEST(Loudness, MeasuredOnARealRecording) {
  const fs::path wav = fs::temp_directory_path() / ("loudness-" + std::to_string(::getpid()) + ".wav");
  ProcessOptions make;
  make.argv = {"ffmpeg",
               "-hide_banner",
               "-loglevel",
               "error",
               "-y",
               "-f",
               "lavfi",
               "-i",
               "sine=frequency=300:duration=6",
               "-af",
               "volume='if(lt(t,3),0.05,1)':eval=frame",
               wav.string()};
  ASSERT_TRUE(RunProcess(Context::Background(), make).status);
  // The measured window is 1000–6000 ms, and reported times must stay on the file's own timeline.
  auto samples = ffmpeg::MomentaryLoudness(Context::Background(), "ffmpeg", wav.string(), 1000, 6000);
  ASSERT_TRUE(samples.has_value()) << samples.error().Text();
  ASSERT_GT(samples->size(), 40u);
  EXPECT_GE(samples->front().atMs, 1000) << "times are on the file's timeline";
  EXPECT_LE(samples->back().atMs, 6100);
  // About 26 dB apart for half the time each: a spread near 13 dB; a steady second has almost none.
  EXPECT_GT(*ffmpeg::LoudnessSpreadDb(*samples, 1000, 6000), 8.0);
  EXPECT_LT(*ffmpeg::LoudnessSpreadDb(*samples, 4500, 6000), 1.0);
  // A missing input file gives no samples.
  EXPECT_FALSE(ffmpeg::MomentaryLoudness(Context::Background(), "ffmpeg", "/nonexistent.wav", 0, 1000).has_value());
  fs::remove(wav);
}

}  // namespace
