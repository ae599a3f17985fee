// Framing of the output shapes with the real ffmpeg: a source narrower than the frame is shown
// whole over a darkened, blurred copy of itself; the vertical frame keeps its old chain.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/process.h"
#include "domain/entity/output_format.h"
#include "infrastructure/ffmpeg/render/render_framing.h"

namespace brisklet::ffmpeg {
namespace {

// The average colour of a w x h box at (x, y) of the first frame the chain makes of the source.
std::array<int, 3> boxColour(const std::string& source, const std::string& chain, int x, int y, int w, int h) {
  ProcessOptions opts;
  opts.argv = {"ffmpeg",    "-hide_banner",
               "-loglevel", "error",
               "-f",        "lavfi",
               "-i",        source,
               "-vf",       fmt::format("{},crop={}:{}:{}:{},scale=1:1:flags=area", chain, w, h, x, y),
               "-frames:v", "1",
               "-f",        "rawvideo",
               "-pix_fmt",  "rgb24",
               "-"};
  ProcessResult r = RunProcess(Context::Background(), opts);
  EXPECT_TRUE(r.status.has_value()) << r.stderr_text;
  if (r.stdout_text.size() < 3) return {-1, -1, -1};
  return {static_cast<unsigned char>(r.stdout_text[0]), static_cast<unsigned char>(r.stdout_text[1]),
          static_cast<unsigned char>(r.stdout_text[2])};
}

TEST(OutputFraming, NarrowSourceIsShownWholeOverItsBlurredCopy) {
  if (!LookPath("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  // A vertical phone picture: orange with a blue band across its top tenth.
  const std::string source = "color=c=0xE08020:s=540x960:r=10:d=1,drawbox=x=0:y=0:w=iw:h=96:color=blue:t=fill";
  const entity::FrameSize landscape{1920, 1080};
  ASSERT_TRUE(SourceNarrowerThan({540, 960}, landscape));
  EXPECT_FALSE(SourceNarrowerThan({1920, 1080}, landscape));
  EXPECT_FALSE(SourceNarrowerThan({0, 0}, landscape));  // unknown: framed as a wide source
  for (bool zoom : {false, true}) {
    SCOPED_TRACE(zoom ? "zoom" : "plain");
    const std::string chain = MainVideoChain(zoom, BuildCropXExpression({}, landscape), false, landscape, {540, 960});
    // Whole: the picture is 1080 high and 607 wide in the middle, its blue top band included.
    const auto centre = boxColour(source, chain, 900, 500, 120, 80);
    EXPECT_GT(centre[0], 190);
    EXPECT_LT(centre[2], 80);
    if (!zoom) {
      const auto top = boxColour(source, chain, 900, 10, 120, 60);
      EXPECT_GT(top[2], 150) << "the top of the source is not cut off";
    }
    // Beside it: the same colours, darker, never black bars.
    const auto side = boxColour(source, chain, 40, 500, 120, 80);
    EXPECT_GT(side[0], 60);
    EXPECT_LT(side[0], centre[0] - 25);
  }
}

TEST(OutputFraming, VerticalFrameKeepsItsChain) {
  const std::string x = BuildCropXExpression({{0, 0.3, "snap"}});
  EXPECT_EQ(BuildCropXExpression({{0, 0.3, "snap"}}, entity::kDefaultFrame), x);
  EXPECT_EQ(MainVideoChain(true, x, true, entity::kDefaultFrame, {540, 960}), MainVideoChain(true, x, true));
  EXPECT_EQ(BuildCropXExpression({}, {1080, 1080}), "(in_w-1080)/2");
}

}  // namespace
}  // namespace brisklet::ffmpeg
