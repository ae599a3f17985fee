// Captions on every output shape: each caption mode and position, burned by the real ffmpeg over a
// plain frame of the shape's size, stays wholly inside the frame, and the planned word boxes the
// preview draws from do too.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/process.h"
#include "domain/entity/output_format.h"
#include "infrastructure/ffmpeg/captions/drawtext.h"
#include "infrastructure/ffmpeg/wordcaptions/word_filter.h"

namespace brisklet::wordcaptions {
namespace {

using ffmpeg::SubtitleCue;
using ffmpeg::SubtitleStyle;

// The frame at time t of the filter over a plain blue background, as rgb24.
std::string burnedFrame(const std::string& filter, entity::FrameSize f, double t) {
  const std::string source = fmt::format("color=c=0x336699:s={}x{}:r=20:d={:.2f}", f.Width, f.Height, t + 0.2);
  ProcessOptions opts;
  opts.argv = {"ffmpeg",    "-hide_banner",
               "-loglevel", "error",
               "-f",        "lavfi",
               "-i",        source,
               "-vf",       fmt::format("{},trim=start={:.3f}", filter, t),
               "-frames:v", "1",
               "-f",        "rawvideo",
               "-pix_fmt",  "rgb24",
               "-"};
  ProcessResult r = RunProcess(Context::Background(), opts);
  EXPECT_TRUE(r.status.has_value()) << r.stderr_text;
  if (const char* keep = std::getenv("BRISKLET_SUBTITLE_FRAMES_DIR")) {
    const std::string name =
        fmt::format("{}/shape_{}x{}_{}.png", keep, f.Width, f.Height, std::hash<std::string>{}(filter));
    opts.argv = {"ffmpeg",
                 "-hide_banner",
                 "-loglevel",
                 "error",
                 "-y",
                 "-f",
                 "lavfi",
                 "-i",
                 source,
                 "-vf",
                 fmt::format("{},trim=start={:.3f}", filter, t),
                 "-frames:v",
                 "1",
                 name};
    (void)RunProcess(Context::Background(), opts);  // only kept for a look
  }
  return r.stdout_text;
}

// The bounding box of every pixel that is not the background: {minX, minY, maxX, maxY}, or
// {-1, ...} when nothing was drawn.
std::array<int, 4> inkBox(const std::string& rgb, entity::FrameSize f) {
  std::array<int, 4> box{-1, -1, -1, -1};
  if (rgb.size() != static_cast<size_t>(f.Width) * f.Height * 3) return box;
  for (int y = 0; y < f.Height; ++y) {
    for (int x = 0; x < f.Width; ++x) {
      const size_t i = (static_cast<size_t>(y) * f.Width + x) * 3;
      const int d = std::abs(static_cast<unsigned char>(rgb[i]) - 0x33) +
                    std::abs(static_cast<unsigned char>(rgb[i + 1]) - 0x66) +
                    std::abs(static_cast<unsigned char>(rgb[i + 2]) - 0x99);
      if (d < 60) continue;
      if (box[0] < 0) box = {x, y, x, y};
      box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    }
  }
  return box;
}

SubtitleStyle styleFor(const std::string& mode, const std::string& place) {
  SubtitleStyle s = ffmpeg::baseSubtitleStyle;
  s.FontFamily = "DejaVu Sans";
  s.FontBold = true;
  s.FontSize = 80;
  s.FontColor = "white";
  s.BorderWidth = 4;
  s.CaptionMode = mode;
  s.BottomMargin = 420;  // set on the tall frame: well clear of the bottom there
  s.TopMargin = 300;
  if (place == "top") s.VerticalPosition = "top";
  if (place == "custom low") {
    s.PositionMode = "custom";
    s.CustomX = 0.9;
    s.CustomY = 0.88;
  }
  return s;
}

// Two lines of a long cue, so that the block is tall and wide.
// Lines as the cue builder makes them (at most 20 characters).
const std::vector<SubtitleCue> kCue = {{0,
                                        3000,
                                        "captions that stay\ninside every frame",
                                        0,
                                        0,
                                        {{0, 400, "captions"},
                                         {400, 800, "that"},
                                         {800, 1200, "stay"},
                                         {1200, 1600, "inside"},
                                         {1600, 2000, "every"},
                                         {2000, 3000, "frame"}}}};

TEST(FormatCaptions, TextNeverLeavesTheFrameInAnyShape) {
  if (!LookPath("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  for (const entity::OutputFormat& format : entity::kOutputFormats) {
    const entity::FrameSize f = format.Frame;
    for (const std::string mode : {"classic", "highlight", "pop"}) {
      for (const std::string place : {"bottom", "top", "custom low"}) {
        SCOPED_TRACE(fmt::format("{} {} {}", format.Name, mode, place));
        const SubtitleStyle style = styleFor(mode, place);
        const std::string filter = BuildCaptionFilter(kCue, style, f);
        ASSERT_FALSE(filter.empty());
        const auto box = inkBox(burnedFrame(filter, f, 1.0), f);
        ASSERT_GE(box[0], 0) << "nothing drawn";
        EXPECT_GT(box[0], 0);
        EXPECT_GT(box[1], 0);
        EXPECT_LT(box[2], f.Width - 1);
        EXPECT_LT(box[3], f.Height - 1);
        if (place == "bottom") {
          EXPECT_GT(box[1], f.Height / 2) << "bottom captions stay in the lower half";
        }
        if (place == "top") {
          EXPECT_LT(box[3], f.Height / 2) << "top captions stay in the upper half";
        }
      }
    }
  }
}

TEST(FormatCaptions, PlannedWordsFitEachFrame) {
  const SubtitleStyle style = ffmpeg::sanitizeStyle(styleFor("highlight", "bottom"));
  auto metrics = GlyphMetrics::Shared(StyleFontFile(style));
  ASSERT_TRUE(metrics.has_value()) << metrics.error().Text();
  for (const entity::OutputFormat& format : entity::kOutputFormats) {
    SCOPED_TRACE(std::string(format.Name));
    const entity::FrameSize f = format.Frame;
    const SubtitleStyle framed = ffmpeg::StyleForFrame(style, f);
    for (const CaptionScreen& s : PlanScreens(kCue, framed, **metrics, f)) {
      for (const PlacedWord& w : s.Words) {
        EXPECT_GE(w.X, kSidePadding);
        EXPECT_LE(w.X + w.Width, f.Width - kSidePadding);
        EXPECT_GE(w.Baseline - s.Extent.Ascent, 0);
        EXPECT_LE(w.Baseline + s.Extent.Descent, f.Height);
      }
    }
  }
  // The bottom margin keeps its share of the frame's height.
  EXPECT_EQ(ffmpeg::StyleForFrame(style, {1080, 1080}).BottomMargin, 236);  // 420 * 1080 / 1920
  EXPECT_EQ(ffmpeg::StyleForFrame(style, entity::kDefaultFrame), style);
}

}  // namespace
}  // namespace brisklet::wordcaptions
