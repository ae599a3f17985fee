// One cut rendered in the four output shapes by one job: sizes, folders, one encode per shape,
// the subject kept in frame by the same keyframes, captions inside the frame, the removal gone.
#include <algorithm>
#include <cstdint>
#include <fstream>

#include "cut_job/job_fixture.h"
#include "fakes/captured_log.h"

namespace jobtest {
namespace {

using namespace std::chrono_literals;

// A wide 1920 x 1080 source: a yellow "face" right of centre on grey, the whole frame red during
// [2 s, 4 s) (the span the request removes), and a tone.
fs::path WideSourceWithSubject(const fs::path& dir) {
  fs::path out = dir / "wide_subject.mp4";
  if (fs::exists(out)) return out;
  MustRun({"ffmpeg",
           "-hide_banner",
           "-loglevel",
           "error",
           "-y",
           "-f",
           "lavfi",
           "-i",
           "color=c=0x303030:s=1920x1080:r=25:d=8,drawbox=x=1300:y=300:w=200:h=260:color=yellow:t=fill,"
           "drawbox=x=0:y=0:w=iw:h=ih:color=red:t=fill:enable='between(t,2,4)'",
           "-f",
           "lavfi",
           "-i",
           "sine=frequency=440:duration=8",
           "-c:v",
           "libx264",
           "-preset",
           "ultrafast",
           "-pix_fmt",
           "yuv420p",
           "-c:a",
           "aac",
           "-shortest",
           out.string()});
  return out;
}

// The rgb24 pixels of a w x h box at (x, y) of the frame at sec.
std::vector<uint8_t> BoxPixels(const fs::path& clip, double sec, int x, int y, int w, int h) {
  const std::string filter =
      "crop=" + std::to_string(w) + ":" + std::to_string(h) + ":" + std::to_string(x) + ":" + std::to_string(y);
  fs::path raw = fs::path(clip).concat(".box.rgb");
  auto r = Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-ss", std::to_string(sec), "-i", clip.string(),
                "-frames:v", "1", "-vf", filter, "-f", "rawvideo", "-pix_fmt", "rgb24", raw.string()});
  std::vector<uint8_t> px;
  if (!r.status) return px;
  std::ifstream in(raw, std::ios::binary);
  px.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(raw);
  return px;
}

bool Yellow(std::array<int, 3> c) { return c[0] > 180 && c[1] > 180 && c[2] < 100; }
bool Red(std::array<int, 3> c) { return c[0] > 180 && c[1] < 80 && c[2] < 80; }

struct Expect {
  std::string format;
  std::string folder;  // inside the job's folder; empty for the vertical format
  int width, height;
  int faceX, faceY;  // where the subject's centre lands
};

class OutputFormatsTest : public JobFixture {};

TEST_F(OutputFormatsTest, OneCutRendersInEveryShapeWithTheSubjectAndCaptionsInFrame) {
  brisklet::fakes::CapturedLog log;
  const std::string historyID = StoreTranscript();
  const fs::path source = WideSourceWithSubject(media->dir);
  // The keyframe centres the subject (x 1400 of 1920) in the vertical window: (1400 * 16/9 - 540)
  // / (1920 * 16/9 - 1080).
  const double x = (1400.0 * 1920 / 1080 - 540) / (1920.0 * 1920 / 1080 - 1080);
  json range = {{"startMs", 0},
                {"endMs", 8000},
                {"burnSubtitles", true},
                {"removalIntervals", json::array({{{"startMs", 2000}, {"endMs", 4000}}})},
                {"focusKeyframes", json::array({{{"atMs", 0}, {"x", x}, {"transition", "snap"}}})},
                {"subtitleCues", json::array({{{"startMs", 0}, {"endMs", 6000}, {"text", "HELLO EVERY FORMAT"}}})}};
  auto id = Call("StartCutJob", json::array({{{"historyRecordId", historyID},
                                              {"sourceFilePath", source.string()},
                                              {"platforms", {"instagram"}},
                                              {"formats", {"9:16", "4:5", "1:1", "16:9"}},
                                              {"ranges", {range}}}}));
  ASSERT_TRUE(id) << id.error().Text();
  auto done = events.WaitFor("cut:job:done", 900s);
  ASSERT_TRUE(done);
  WaitForNoJobs();
  ASSERT_EQ((*done)["allSucceeded"], true) << done->dump(2);
  ASSERT_EQ((*done)["results"].size(), 4u);

  // The face is 200 x 260 at (1300, 300) of the source: centre (1400, 430).
  const std::vector<Expect> want = {
      {"9:16", "", 1080, 1920, 540, 764},
      {"4:5", "portrait", 1080, 1350, 540, 537},
      {"1:1", "square", 1080, 1080, 560, 430},       // the window stops at the picture's right edge
      {"16:9", "landscape", 1920, 1080, 1400, 430},  // the whole source
  };
  fs::path jobDir;
  for (size_t i = 0; i < want.size(); ++i) {
    const Expect& w = want[i];
    SCOPED_TRACE(w.format);
    const ojson& r = (*done)["results"][i];
    EXPECT_EQ(r["format"], w.format);
    EXPECT_EQ(r["platform"], "instagram");
    fs::path dir = r["outputDir"].get<std::string>();
    if (i == 0) jobDir = dir.parent_path();
    EXPECT_EQ(dir, w.folder.empty() ? jobDir / "instagram" : jobDir / w.folder / "instagram");
    ASSERT_EQ(r["files"].size(), 1u);
    const fs::path clip = r["files"][0].get<std::string>();

    ClipFacts f = Probe(clip);
    EXPECT_EQ(f.width, w.width);
    EXPECT_EQ(f.height, w.height);
    EXPECT_NEAR(f.duration, 6.0, 0.25);  // 8 s less the 2 s removal

    // The subject sits where the same keyframe puts it, before and after the removed span.
    for (double t : {1.0, 3.0}) {
      EXPECT_TRUE(Yellow(BoxColour(clip, t, w.faceX - 30, w.faceY - 30, 60, 60))) << "t=" << t;
    }
    // The red span is gone: around the cut point the picture is the grey background.
    for (double t : {1.9, 2.1}) EXPECT_FALSE(Red(BoxColour(clip, t, w.width / 2 - 40, 40, 80, 60))) << "t=" << t;

    // Captions: bright (the default yellow) text below the subject, never touching the frame's edges.
    const int bandTop = w.height * 7 / 10 / 2 * 2;
    const std::vector<uint8_t> band = BoxPixels(clip, 1.0, 0, bandTop, w.width, w.height - bandTop);
    ASSERT_EQ(band.size(), static_cast<size_t>(w.width) * (w.height - bandTop) * 3);
    int whites = 0, minX = w.width, maxX = -1, maxY = -1;
    for (int y = 0; y < w.height - bandTop; ++y) {
      for (int xx = 0; xx < w.width; ++xx) {
        const size_t o = (static_cast<size_t>(y) * w.width + xx) * 3;
        if (band[o] > 200 && band[o + 1] > 200) {
          ++whites;
          minX = std::min(minX, xx);
          maxX = std::max(maxX, xx);
          maxY = std::max(maxY, y);
        }
      }
    }
    EXPECT_GT(whites, 500) << "no caption drawn";
    EXPECT_GT(minX, 8);
    EXPECT_LT(maxX, w.width - 8);
    EXPECT_LT(maxY + bandTop, w.height - 8);

    if (const char* keep = std::getenv("BRISKLET_FORMAT_FRAMES_DIR")) {
      fs::create_directories(keep);
      MustRun({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-ss", "1", "-i", clip.string(), "-frames:v", "1",
               (fs::path(keep) /
                ("format_" + w.folder + "_" + std::to_string(w.width) + "x" + std::to_string(w.height) + ".png"))
                   .string()});
    }
  }
  // One encode per shape.
  EXPECT_EQ(log.Count("msg=render.stage stage=pass1 "), 4);

  // The index says each record's shape; the vertical record keeps its old id.
  auto listed = Call("ListCutsForHistory", json::array({historyID}));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 4u);
  const std::vector<std::string> ids = {"-instagram", "-instagram-portrait", "-instagram-square",
                                        "-instagram-landscape"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ((*listed)[i]["format"], want[i].format);
    EXPECT_EQ((*listed)[i]["id"], id->get<std::string>() + ids[i]);
  }
  // One cut, whatever the number of shapes.
  auto stats = Call("GetDashboardStats", json::array());
  ASSERT_TRUE(stats);
  EXPECT_EQ((*stats)["deliveredCutCount"], 1);
  EXPECT_EQ((*stats)["deliveredFileCount"], 4);
}

TEST_F(OutputFormatsTest, UnknownFormatIsRefusedBeforeAnythingRuns) {
  json range = {{"startMs", 0}, {"endMs", 1000}};
  auto r = Call("StartCutJob", json::array({{{"sourceFilePath", media->video.string()},
                                             {"platforms", {"tiktok"}},
                                             {"formats", {"9:16", "3:2"}},
                                             {"ranges", {range}}}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "start cut job: unknown output format \"3:2\" (known: 9:16, 4:5, 1:1, 16:9)");
  EXPECT_TRUE(events.All("cut:job:done").empty());
}

}  // namespace
}  // namespace jobtest
