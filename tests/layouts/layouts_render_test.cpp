// Layout entries in clip time, their checks, and clips rendered with the real ffmpeg: a fit
// segment shows every corner of the source in its middle band over a darker blurred copy, a split
// segment shows one crop above the divider and the other below it, and layouts that change over
// time stay one run of one encode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/process.h"
#include "infrastructure/ffmpeg/invocation/render_invocation.h"
#include "infrastructure/ffmpeg/render/render_framing.h"
#include "infrastructure/ffmpeg/render/render_layouts.h"
#include "infrastructure/ffmpeg/render/render_ranges.h"
#include "infrastructure/ffmpeg/splitter/render_single_pass.h"

namespace brisklet::ffmpeg {
namespace {

namespace fs = std::filesystem;

// Builds a LayoutEntry from its time in ms, its layout name and two crop positions, in that field
// order; the positions default to the centre, 0.5, which is all a fit or follow entry needs.
LayoutEntry L(int64_t at, const char* name, double x = 0.5, double x2 = 0.5) { return {at, name, x, x2}; }

TEST(ClipLayouts, EntriesInClipTime) {
  struct Case {
    const char* name;
    int64_t rangeMs;
    std::vector<RemovalInterval> removals;
    std::vector<LayoutEntry> in, want;
  };
  // Worked case for removals: with [1000,2000) and [3000,4000) removed, the split at 2500 loses
  // the first 1000 ms and lands at 1500, while the follow at 3500 sits inside the second span,
  // moves to its start 3000 and, after the same 1000 ms shift, lands at 2000. In the next case
  // 3000 less 1000 leaves 2000 kept, and the follow at 2500 moves to 2000, the kept end, so it is
  // dropped.
  const std::vector<Case> cases = {
      {"none", 5000, {}, {}, {}},
      {"follow throughout plans as before", 5000, {}, {L(0, "follow"), L(2000, "follow")}, {}},
      {"a late first entry follows until it", 5000, {}, {L(1000, "fit")}, {L(0, "follow"), L(1000, "fit")}},
      {"sorted, the last of equal times wins",
       5000,
       {},
       {L(3000, "follow"), L(0, "split", 0.1, 0.9), L(0, "fit")},
       {L(0, "fit"), L(3000, "follow")}},
      {"runs of one picture join; splits with other crops do not",
       5000,
       {},
       {L(0, "fit"), L(1000, "fit"), L(2000, "split", 0, 1), L(3000, "split", 0, 1), L(4000, "split", 1, 0)},
       {L(0, "fit"), L(2000, "split", 0, 1), L(4000, "split", 1, 0)}},
      {"removed spans shift later entries; one inside a span moves to its start",
       6000,
       {{1000, 2000}, {3000, 4000}},
       {L(0, "fit"), L(2500, "split"), L(3500, "follow")},
       {L(0, "fit"), L(1500, "split"), L(2000, "follow")}},
      {"entries at or past the kept end are dropped",
       3000,
       {{2000, 3000}},
       {L(0, "fit"), L(2500, "follow")},
       {L(0, "fit")}},
      {"unknown names are ignored", 3000, {}, {L(0, "zoom")}, {}},
  };
  // An empty result means a follow-only plan; a first entry after 0 gets a follow at 0 put ahead
  // of it, and an unknown name such as zoom leaves nothing.
  for (const auto& c : cases) EXPECT_EQ(ClipLayouts(c.rangeMs, c.removals, c.in), c.want) << c.name;
}

// The last argument is the cut's length in ms: an entry exactly at it is accepted and one a
// millisecond past it is refused, and each error text starts with the given prefix, here l, then
// the field at fault.
TEST(CheckLayoutEntry, RefusesWhatCannotBeDrawn) {
  EXPECT_TRUE(CheckLayoutEntry("l", L(0, "split", 0, 1), 1000));
  EXPECT_TRUE(CheckLayoutEntry("l", L(1000, "fit"), 1000));
  const std::vector<std::pair<LayoutEntry, std::string>> bad = {
      {L(0, "Fit"), "l.layout: unknown layout \"Fit\""},
      {L(-1, "fit"), "l.atMs: -1 is before the start of the cut"},
      {L(1001, "fit"), "l.atMs: 1001 is past the end of the cut (1000)"},
      {L(0, "split", 1.5, 0), "l.x: 1.5 is outside 0..1"},
      {L(0, "split", 0, -0.1), "l.x2: -0.1 is outside 0..1"},
      {L(0, "split", 0, std::nan("")), "l.x2: nan is outside 0..1"},
  };
  // ASSERT_FALSE comes first so error() is read only from a failed status; NaN fails the same 0..1
  // check and is printed as nan.
  for (const auto& [e, want] : bad) {
    auto st = CheckLayoutEntry("l", e, 1000);
    ASSERT_FALSE(st) << want;
    EXPECT_EQ(st.error().Text(), want);
  }
}

TEST(PictureChain, FollowOnlyIsTheCropChainUnchanged) {
  RangePlan plan;
  plan.CropX = "X";
  plan.Mirror = true;
  EXPECT_EQ(PictureChain(plan), MainVideoChain(false, "X", true));
  // The output size reaches every part of the graph: nothing of another size slips in.
  const std::string fit = FitPicture(720, 1280, "_t");
  EXPECT_NE(fit.find("scale=720:1280:force_original_aspect_ratio=decrease"), std::string::npos) << fit;
  EXPECT_EQ(fit.find("1080"), std::string::npos) << fit;
  // Each half of a 720 x 1280 split is 720 x 640, and its crop x is the position times the spare
  // width in_w-720: position 0 takes the left edge, 1 the right edge.
  const std::string split = SplitPicture(720, 1280, 0, 1, "_t");
  EXPECT_NE(split.find("crop=720:640:0.000000*(in_w-720)"), std::string::npos) << split;
  EXPECT_NE(split.find("crop=720:640:1.000000*(in_w-720)"), std::string::npos) << split;
}

// --- clips rendered with the real ffmpeg ---

ProcessResult runTool(std::vector<std::string> argv) {
  ProcessOptions o;
  o.argv = std::move(argv);
  o.combine_output = true;
  return RunProcess(Context::Background(), o);
}

constexpr int kOutWpx = 1080, kOutHpx = 1920;

class LayoutRender : public ::testing::Test {
 protected:
  // Runs once for all LayoutRender tests: both 4 s, 640 x 360, 10 fps sources with a 440 Hz tone
  // go into one mkdtemp directory that every test renders into.
  static void SetUpTestSuite() {
    std::string tmpl = (fs::temp_directory_path() / "layouts_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // Bands: a light left third, a mid-grey middle and a dark right third, so where each crop
    // looks is told by its brightness.
    make("bands.mp4",
         "color=c=0x808080:s=640x360:r=10:d=4,drawbox=x=0:y=0:w=213:h=360:color=0xdcdcdc:t=fill,"
         "drawbox=x=427:y=0:w=213:h=360:color=0x1e1e1e:t=fill");
    // A slide: mid-grey with white squares in its four corners and dark bars of "text".
    make("slide.mp4",
         "color=c=0x808080:s=640x360:r=10:d=4,drawbox=x=0:y=0:w=40:h=40:color=white:t=fill,"
         "drawbox=x=600:y=0:w=40:h=40:color=white:t=fill,drawbox=x=0:y=320:w=40:h=40:color=white:t=fill,"
         "drawbox=x=600:y=320:w=40:h=40:color=white:t=fill,drawbox=x=120:y=80:w=400:h=40:color=black:t=fill,"
         "drawbox=x=120:y=160:w=300:h=30:color=black:t=fill");
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static void make(const std::string& name, const std::string& source) {
    auto r = runTool({"ffmpeg",
                      "-hide_banner",
                      "-loglevel",
                      "error",
                      "-y",
                      "-f",
                      "lavfi",
                      "-i",
                      source,
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=440:duration=4",
                      "-shortest",
                      "-c:v",
                      "libx264",
                      "-preset",
                      "ultrafast",
                      "-pix_fmt",
                      "yuv420p",
                      "-c:a",
                      "aac",
                      (dir_ / name).string()});
    ASSERT_TRUE(r.status) << r.stdout_text;
  }

  // Renders [0, ms) of the source with the layouts in one run; the gray frames at the times.
  static fs::path render(const std::string& source, const std::string& name, int64_t ms,
                         std::vector<LayoutEntry> layouts, std::vector<RemovalInterval> removals = {}) {
    TimeRange range;
    range.StartMs = 0;
    range.EndMs = ms;
    range.RemovalIntervals = removals;
    range.Layouts = std::move(layouts);
    // Keep segments are built only when something is removed; with no removals the single pass
    // gets an empty list.
    const auto keep = removals.empty() ? std::vector<KeepSegment>{} : computeKeepSegments(0, ms, removals);
    int64_t kept = ms;
    // Kept length is the range less each removed span, for example 4000 - (1500 - 1000) = 3500 ms,
    // the duration the mixed-layout test expects.
    for (const auto& r : removals) kept -= r.EndMs - r.StartMs;
    const RangePlan plan = PlanRange(range, ValidateRangeInputs({}), kept, 0, {});
    const fs::path out = dir_ / name;
    auto run = BuildSinglePassInvocation((dir_ / source).string(), plan, keep, "", out.string());
    EXPECT_TRUE(run) << run.error().Text();
    if (!run) return out;
    Invocation inv = run->Inv;
    // The ultrafast preset overrides the plan's encode profile to keep the render quick.
    inv.Profile.Preset = "ultrafast";
    OSCommandExecutor exec;
    CommandOutput done = exec.Run(Context::Background(), "ffmpeg", inv.Args());
    run->Cleanup();
    EXPECT_TRUE(done.Result) << done.Output;
    return out;
  }

  struct Frame {
    std::string px;
    // The cast to unsigned char keeps values above 127 from turning negative where char is signed.
    int at(int x, int y) const { return static_cast<unsigned char>(px[static_cast<size_t>(y) * kOutWpx + x]); }
    double mean(int y0, int y1) const {
      double s = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = 0; x < kOutWpx; ++x) s += at(x, y);
      return s / (double(y1 - y0) * kOutWpx);
    }
    // Largest step between neighbours along a row: sharp edges give large steps.
    int roughness(int y) const {
      int m = 0;
      for (int x = 1; x < kOutWpx; ++x) m = std::max(m, std::abs(at(x, y) - at(x - 1, y)));
      return m;
    }
  };

  static Frame frame(const fs::path& clip, double sec) {
    // -ss before -i seeks the input, and one frame is written to stdout as raw 8-bit gray, so its
    // size must be exactly one output frame.
    auto r = runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-ss", Sec6(sec), "-i", clip.string(),
                      "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    EXPECT_TRUE(r.status) << r.stdout_text;
    EXPECT_EQ(r.stdout_text.size(), size_t(kOutWpx) * kOutHpx);
    // A wrong-sized frame has already failed the check above; a black frame of the right size
    // keeps at() inside the buffer.
    if (r.stdout_text.size() != size_t(kOutWpx) * kOutHpx) r.stdout_text.assign(size_t(kOutWpx) * kOutHpx, '\0');
    return {r.stdout_text};
  }

  static double duration(const fs::path& clip) {
    auto r = runTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", clip.string()});
    return std::atof(r.stdout_text.c_str());
  }

  static inline fs::path dir_;
};

TEST_F(LayoutRender, FitShowsTheWholeFrameOverABlurredCopy) {
  const fs::path clip = render("slide.mp4", "fit.mp4", 2000, {L(0, "fit")});
  const Frame f = frame(clip, 1.0);
  // 640 x 360 fitted to 1080 wide is 1080 x 608, centred: rows 656..1264.
  const int top = (kOutHpx - 608) / 2, bottom = top + 608;
  for (auto [x, y] :
       {std::pair{30, top + 30}, std::pair{1050, top + 30}, std::pair{30, bottom - 30}, std::pair{1050, bottom - 30}}) {
    EXPECT_GT(f.at(x, y), 200) << "corner at " << x << "," << y;
  }
  // Row top + 170 is source row 170 / 1.6875, about 101, inside the bar drawn at y 80..120, and x
  // 540 is source x 320, inside its 120..520 span.
  EXPECT_LT(f.at(540, top + 170), 60) << "the slide's text bar";
  // Above and below: a copy of the slide, darker than it and without its sharp edges.
  for (auto [y0, y1] : {std::pair{100, 500}, std::pair{1420, 1820}}) {
    // These bands avoid the middle band 656..1264: a mean above 20 shows a picture is there, a
    // mean below the slide's shows it is darkened, and a largest step under 20 along the middle
    // row shows it is blurred.
    const double m = f.mean(y0, y1);
    EXPECT_GT(m, 20) << y0;
    EXPECT_LT(m, f.mean(top + 200, bottom - 100)) << y0;
    EXPECT_LT(f.roughness((y0 + y1) / 2), 20) << y0;
  }
  // The same row in the slide crosses the black bar's ends against mid-grey, so its largest step
  // stays far above the blurred bands'.
  EXPECT_GT(f.roughness(top + 170), 60) << "the slide itself stays sharp";
}

TEST_F(LayoutRender, SplitStacksTwoCropsWithADivider) {
  // Positions 0 and 1 point the upper crop at the left of the bands source and the lower crop at
  // its right.
  const fs::path clip = render("bands.mp4", "split.mp4", 2000, {L(0, "split", 0, 1)});
  const Frame f = frame(clip, 1.0);
  EXPECT_GT(f.at(100, 480), 190) << "upper crop on the light left third";
  EXPECT_LT(f.at(980, 1440), 60) << "lower crop on the dark right third";
  EXPECT_GT(f.at(540, 960), 190) << "divider";
  // Forty rows above the divider and off centre the value must still be near the source's mid-grey
  // 128, so the divider is a thin line.
  EXPECT_LT(std::abs(f.at(800, 960 - 40) - 128), 30) << "no divider away from the middle";
}

TEST_F(LayoutRender, LayoutsChangeOverTimeInOneRunAndKeepTheClipLength) {
  // 4 s with [1.0, 1.5) removed: follow 0-1 s, fit 1-2 s, split from 2 s (range time).
  const fs::path clip =
      render("bands.mp4", "mixed.mp4", 4000, {L(0, "follow"), L(1500, "fit"), L(2500, "split", 0, 1)}, {{1000, 1500}});
  // Removing [1000, 1500) moves the fit at 1500 to clip time 1000 and the split at 2500 to 2000,
  // so the frames at 0.5, 1.5 and 3.0 s each fall in a different layout.
  EXPECT_NEAR(duration(clip), 3.5, 0.15);
  const Frame follow = frame(clip, 0.5), fit = frame(clip, 1.5), split = frame(clip, 3.0);
  // The follow crop shows the mid-grey middle third, so the top and bottom of the frame both read
  // about 128.
  EXPECT_LT(std::abs(follow.at(540, 100) - 128), 30) << "the centre crop fills the frame";
  EXPECT_LT(std::abs(follow.at(540, 1800) - 128), 30);
  EXPECT_LT(fit.mean(0, 300), 110) << "fit: darkened copy above";
  EXPECT_GT(fit.at(50, 960), 190) << "fit: the light third at the left of the middle band";
  EXPECT_LT(fit.at(1030, 960), 60) << "fit: the dark third at its right";
  EXPECT_GT(split.at(540, 960), 190) << "split: divider";
  EXPECT_LT(split.at(980, 1440), 60);
}

}  // namespace
}  // namespace brisklet::ffmpeg
