// What every clip's encode carries for the feeds: the profile's extra arguments and the frame
// rate they pin.
#include <gtest/gtest.h>

#include "infrastructure/ffmpeg/invocation/render_encoders.h"

namespace brisklet::ffmpeg {
namespace {

// Returns only ExtraArgs, the arguments UploadReadyProfile adds, so the tests compare that list
// whole.
std::vector<std::string> Tail(const EncodeProfile& p) { return p.ExtraArgs; }

TEST(UploadProfile, SoftwareEncodeGetsHighProfileTagsConstantRateAndStandardAudio) {
  // A rate of 29.97 is written with three decimals as 29.970.
  const EncodeProfile p = UploadReadyProfile(DefaultEncodeProfile(), 29.97);
  const std::vector<std::string> want = {"-profile:v",  "high",       "-color_primaries",
                                         "bt709",       "-color_trc", "bt709",
                                         "-colorspace", "bt709",      "-fps_mode",
                                         "cfr",         "-r",         "29.970",
                                         "-profile:a",  "aac_low",    "-b:a",
                                         "192k",        "-ar",        "48000",
                                         "-ac",         "2"};
  // Order matters: the list is option and value pairs compared as one sequence.
  EXPECT_EQ(Tail(p), want);
  // The rest of the profile is untouched, and the arguments come before the output.
  EXPECT_EQ(p.VideoCodec, "libx264");
  EXPECT_EQ(p.MovFlags, "+faststart");
}

TEST(UploadProfile, CopiedStreamsAndOtherEncodersKeepWhatTheyCannotTake) {
  EncodeProfile copyAudio = DefaultEncodeProfile();
  copyAudio.AudioCodec = "copy";
  // No source rate is passed here, so the result must lack -r as well as -ar.
  const auto args = UploadReadyProfile(copyAudio).ExtraArgs;
  EXPECT_EQ(std::find(args.begin(), args.end(), "-ar"), args.end()) << "copied audio keeps its own rate";
  EXPECT_EQ(std::find(args.begin(), args.end(), "-r"), args.end()) << "no rate without a known source rate";

  // The hardware profile at 30 fps still gets the bt709 colour tags.
  const auto hw = UploadReadyProfile(HardwareEncodeProfile(), 30).ExtraArgs;
  EXPECT_EQ(std::find(hw.begin(), hw.end(), "high"), hw.end()) << "x264's profile option is for x264 only";
  EXPECT_NE(std::find(hw.begin(), hw.end(), "bt709"), hw.end());
}

TEST(UploadProfile, FrameRates) {
  struct Case {
    const char* text;
    double parsed;
    double written;
  };
  // 120 fps comes back as 60 when written; zero denominators, negative values, empty text and N/A
  // parse to 0, and 0 is written as 0.
  const Case cases[] = {
      {"30000/1001", 30000.0 / 1001, 30000.0 / 1001},
      {"25", 25, 25},
      {"25/1", 25, 25},
      {"120/1", 120, 60},
      {"0/0", 0, 0},
      {"N/A", 0, 0},
      {"", 0, 0},
      {"30/0", 0, 0},
      {"-25", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, enough for 30000.0 / 1001 computed
    // two ways.
    EXPECT_DOUBLE_EQ(ParseFrameRate(c.text), c.parsed);
    EXPECT_DOUBLE_EQ(UploadFrameRate(ParseFrameRate(c.text)), c.written);
  }
}

}  // namespace
}  // namespace brisklet::ffmpeg
