// Burns cues into generated 1080x1920 video with the real ffmpeg.
//   BRISKLET_SUBTITLE_FRAMES_DIR=<dir> keeps PNG frames of every burn for a look by eye.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/process.h"
#include "infrastructure/ffmpeg/captions/drawtext.h"
#include "infrastructure/ffmpeg/captions/fonts.h"

namespace brisklet::ffmpeg {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 1080;
constexpr int kH = 1920;
constexpr int kStripH = 400;  // enough for one line above the bottom margin

class SubtitleBurn : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LookPath("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
    dir_ = fs::temp_directory_path() / ("subtitle_burn_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Runs ffmpeg quietly; fails the test with its output on error. Returns stdout.
  std::string ffmpeg(std::vector<std::string> args) {
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions opts;
    opts.argv = argv;
    ProcessResult r = RunProcess(Context::Background(), opts);
    EXPECT_TRUE(r.status.has_value()) << (r.status ? "" : r.status.error().Text()) << "\n" << r.stderr_text;
    return r.stdout_text;
  }

  // One RGB frame of the filter applied to a plain full-width background strip.
  std::string renderOnBackground(const std::string& filter) {
    return ffmpeg({"-f", "lavfi", "-i", fmt::format("color=c=0x336699:s={}x{}:r=10:d=1", kW, kStripH), "-vf", filter,
                   "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  }

  // Gray frame of a video at time t.
  std::string grayFrameAt(const fs::path& video, double t) {
    return ffmpeg({"-ss", fmt::format("{:.3f}", t), "-i", video.string(), "-frames:v", "1", "-f", "rawvideo",
                   "-pix_fmt", "gray", "-"});
  }

  fs::path dir_;
};

SubtitleStyle burnStyle() {
  SubtitleStyle s = baseSubtitleStyle;
  s.FontFamily = "DejaVu Sans";
  s.FontBold = true;
  s.FontSize = 64;
  return s;
}

// The filter built for a single static cue, and the same filter whose text comes from a file
// read without any expansion: the reference for "shown literally".
TEST_F(SubtitleBurn, CueTextIsShownLiterallyAndCannotAddOptions) {
  const std::vector<std::string> texts = {
      "Time: 10:30, 50% off",           "It's Zoë's \\ backslash", "Ação, café: 100%! àéîõü",
      "x':fontsize=300:text='HACKED",   "a,drawbox=c=red:t=fill",  "'];[in]null[out]; '",
      "%{pts} %{localtime} %%",         "\\'\\:\\,\\% \\n",        "ends in backslash \\",
      "fontcolor=red' :fontcolor='red",
  };
  const SubtitleStyle style = burnStyle();
  const std::string blank = renderOnBackground("null");
  ASSERT_EQ(blank.size(), static_cast<size_t>(kW * kStripH * 3));
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    std::string filter = BuildDrawtextFilter({SubtitleCue{0, 5000, texts[i], 0, 0}}, style);
    const std::string textOption = "drawtext=text='" + escapeDrawtextText(texts[i]) + "':";
    ASSERT_EQ(filter.rfind(textOption, 0), 0u) << filter;
    fs::path textFile = dir_ / ("text" + std::to_string(i) + ".txt");
    std::ofstream(textFile, std::ios::binary) << texts[i];
    std::string reference =
        "drawtext=textfile='" + textFile.string() + "':expansion=none:" + filter.substr(textOption.size());

    std::string burned = renderOnBackground(filter);
    std::string expected = renderOnBackground(reference);
    ASSERT_EQ(burned.size(), blank.size());
    EXPECT_TRUE(burned == expected) << "burned text differs from the literal text";
    EXPECT_FALSE(burned == blank) << "nothing was drawn";
    if (const char* keepDir = std::getenv("BRISKLET_SUBTITLE_FRAMES_DIR")) {
      fs::create_directories(keepDir);
      ffmpeg({"-f", "lavfi", "-i", fmt::format("color=c=0x336699:s={}x{}:r=10:d=1", kW, kStripH), "-vf", filter,
              "-frames:v", "1", (fs::path(keepDir) / fmt::format("literal_{}.png", i)).string()});
    }
  }
}

// A font file whose path holds a quote, a colon and a backslash still opens: same pixels as the
// same font at a plain path.
TEST_F(SubtitleBurn, FontFilePathIsEscaped) {
  const std::string plain = resolveFontFileForDrawtext("DejaVu Sans:Bold", "");
  if (plain.empty()) GTEST_SKIP() << "no font found by fc-match";
  const fs::path odd = dir_ / "O'Brien: fonts\\x" / "it's.ttf";
  fs::create_directories(odd.parent_path());
  fs::copy_file(plain, odd);

  SubtitleStyle style = burnStyle();
  const std::vector<SubtitleCue> cues = {{0, 5000, "Fonts", 0, 0}};
  style.FontFile = plain;
  const std::string reference = renderOnBackground(BuildDrawtextFilter(cues, style));
  style.FontFile = odd.string();
  const std::string filter = BuildDrawtextFilter(cues, style);
  ASSERT_NE(filter.find("fontfile='"), std::string::npos) << filter;
  EXPECT_TRUE(renderOnBackground(filter) == reference);
}

// Mean absolute difference of two gray frames over rows [y0, y1).
double bandDifference(const std::string& a, const std::string& b, int y0, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < kW; ++x) {
      size_t i = static_cast<size_t>(y) * kW + x;
      sum += std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]));
    }
  }
  return sum / ((y1 - y0) * static_cast<double>(kW));
}

TEST_F(SubtitleBurn, EveryAnimationBurnsIntoAClip) {
  const fs::path clip = dir_ / "clip.mp4";
  ffmpeg({"-f", "lavfi", "-i", fmt::format("testsrc=size={}x{}:rate=25:duration=6", kW, kH), "-c:v", "libx264",
          "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip.string()});
  ASSERT_TRUE(fs::exists(clip));

  const std::vector<SubtitleCue> cues = {
      {300, 1900, "Time: 10:30, 50% off", 0, 0},
      {2000, 3900, "It's a \\ backslash", 0, 0},
      {4200, 5800, "Ação, café\nà noite", 0, 0},
  };
  const double midCue[] = {1.2, 3.0, 5.0};
  const char* keepDir = std::getenv("BRISKLET_SUBTITLE_FRAMES_DIR");

  for (const char* effect : {"none", "fade", "zoom_in", "slide_up"}) {
    SCOPED_TRACE(effect);
    SubtitleStyle style = burnStyle();
    style.AnimationEffect = effect;
    const std::string filter = BuildDrawtextFilter(cues, style);
    ASSERT_FALSE(filter.empty());
    const fs::path out = dir_ / (std::string("burn_") + effect + ".mp4");
    ffmpeg({"-i", clip.string(), "-vf", filter, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
            out.string()});
    ASSERT_TRUE(fs::exists(out));

    for (double t : midCue) {
      std::string src = grayFrameAt(clip, t);
      std::string burned = grayFrameAt(out, t);
      ASSERT_EQ(src.size(), static_cast<size_t>(kW * kH));
      ASSERT_EQ(burned.size(), src.size());
      // Text sits in the band above the bottom margin; the top of the frame is untouched.
      EXPECT_GT(bandDifference(src, burned, kH - 120 - 200, kH - 120), 4.0) << "t=" << t;
      EXPECT_LT(bandDifference(src, burned, 0, 600), 1.0) << "t=" << t;
    }
    if (keepDir) {
      fs::create_directories(keepDir);
      for (double t : {0.35, 1.2, 1.95, 2.1, 3.0, 4.25, 5.0, 5.75}) {
        ffmpeg({"-ss", fmt::format("{:.3f}", t), "-i", out.string(), "-frames:v", "1",
                (fs::path(keepDir) / fmt::format("{}_{:.2f}.png", effect, t)).string()});
      }
    }
  }
}

}  // namespace
}  // namespace brisklet::ffmpeg
