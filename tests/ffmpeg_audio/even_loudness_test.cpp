// Even loudness: reading the meter's summary, choosing the gain and its filter, and the setting's
// words.
#include <gtest/gtest.h>

#include <cmath>

#include "infrastructure/ffmpeg/media/even_loudness.h"
#include "infrastructure/ffmpeg/media/loudness.h"

using namespace brisklet;
using ffmpeg::LoudnessReading;

namespace {

// The meter's summary block. Of its figures, the reading keeps only I (-19.6 LUFS) and the true
// Peak (-3.2 dBFS).
constexpr const char* kSummary = R"([Parsed_ebur128_0 @ 0x55d0] Summary:

  Integrated loudness:
    I:         -19.6 LUFS
    Threshold: -29.8 LUFS

  Loudness range:
    LRA:         2.3 LU
    Threshold: -39.7 LUFS
    LRA low:   -20.6 LUFS
    LRA high:  -18.3 LUFS

  True peak:
    Peak:       -3.2 dBFS
)";

TEST(EvenLoudness, SummaryIsRead) {
  EXPECT_EQ(ffmpeg::ParseLoudnessSummary(kSummary), (LoudnessReading{-19.6, -3.2}));
  // A run's text holds other lines first; the last summary counts.
  const std::string twice = std::string(
                                "[in] Summary:\n  Integrated loudness:\n    I: -40.0 LUFS\n  True peak:\n"
                                "    Peak: -30.0 dBFS\nframe=1\n") +
                            kSummary;
  // An earlier summary with -40 and -30 comes first, and only the last summary is read.
  EXPECT_EQ(ffmpeg::ParseLoudnessSummary(twice), (LoudnessReading{-19.6, -3.2}));
  // Digital silence: the floor and no peak at all.
  auto silent = ffmpeg::ParseLoudnessSummary(
      "Summary:\n\n  Integrated loudness:\n    I: -70.0 LUFS\n\n  True peak:\n    Peak: -inf dBFS\n");
  ASSERT_TRUE(silent.has_value());
  EXPECT_EQ(silent->integratedLufs, -70.0);
  // "-inf" must parse as negative infinity, not fail.
  EXPECT_TRUE(std::isinf(silent->truePeakDb) && silent->truePeakDb < 0);
  // Without true-peak metering, or cut short, there is no reading.
  EXPECT_FALSE(ffmpeg::ParseLoudnessSummary("Summary:\n  Integrated loudness:\n    I: -19.6 LUFS\n").has_value());
  EXPECT_FALSE(ffmpeg::ParseLoudnessSummary("Error opening input file\n").has_value());
  // A NaN loudness or an unreadable peak gives no reading.
  EXPECT_FALSE(ffmpeg::ParseLoudnessSummary("Summary:\n Integrated loudness:\n I: nan\n True peak:\n Peak: x\n"));
}

TEST(EvenLoudness, GainAndFilterFollowTheMix) {
  struct Case {
    const char* name;
    LoudnessReading mix;
    double target;
    std::optional<double> gain;
    std::string filter;
  };
  // The limiter runs at 192 kHz and the audio is then resampled to 48 kHz.
  const std::string limiter = ",aresample=192000,alimiter=limit=0.7943:level=0:latency=1,aresample=48000";
  const Case cases[] = {
      {"quiet voice lifted, peaks stay low", {-30, -20}, -14, 16, "volume=16.00dB"},
      {"hot mix lowered, no limiter needed", {-8, -0.1}, -14, -6, "volume=-6.00dB"},
      {"-16 target", {-20, -12}, -16, 4, "volume=4.00dB"},
      {"lift that pushes peaks over the ceiling gets the limiter", {-24, -6}, -14, 10, "volume=10.00dB" + limiter},
      {"peaks just at the limiter ceiling pass", {-20, -8}, -14, 6, "volume=6.00dB"},
      {"lift capped at +20 dB", {-45, -30}, -14, 20, "volume=20.00dB"},
      {"near silence left alone", {-55, -40}, -14, std::nullopt, ""},
      {"meter floor (silence) left alone", {-70, -INFINITY}, -14, std::nullopt, ""},
      {"on target already", {-14, -3}, -14, 0, "volume=0.00dB"},
      {"no peak reading: gain alone", {-30, -INFINITY}, -14, 16, "volume=16.00dB"},
      {"not a number", {NAN, -3}, -14, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ffmpeg::EvenLoudnessGainDb(c.mix, c.target), c.gain);
    EXPECT_EQ(ffmpeg::EvenLoudnessFilter(c.mix, c.target), c.filter);
  }
}

// The setting accepts -14 and -16 with surrounding spaces, and "OFF" or empty turns the feature
// off. Any other value, including a unit suffix, is refused with an error that quotes it.
TEST(EvenLoudness, SettingWords) {
  EXPECT_EQ(*ffmpeg::ParseLoudnessSetting("-14"), std::optional<double>(-14));
  EXPECT_EQ(*ffmpeg::ParseLoudnessSetting(" -16 "), std::optional<double>(-16));
  EXPECT_EQ(*ffmpeg::ParseLoudnessSetting("OFF"), std::nullopt);
  EXPECT_EQ(*ffmpeg::ParseLoudnessSetting(""), std::nullopt);
  for (const char* bad : {"-23", "14", "loud", "-14 LUFS"}) {
    auto got = ffmpeg::ParseLoudnessSetting(bad);
    ASSERT_FALSE(got.has_value()) << bad;
    EXPECT_NE(got.error().Text().find(bad), std::string::npos) << got.error().Text();
  }
}

}  // namespace
