// Proposals on short videos generated from a face photograph: a face moving across the frame, a
// cut that moves it to the other side, two faces of which one "speaks", a still face and no face;
// then a clip rendered with the proposed keyframes keeps the face inside the crop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/core/app.h"
#include "app/reframe/methods.h"
#include "base/process.h"
#include "infrastructure/ffmpeg/media/probe.h"
#include "infrastructure/ffmpeg/render/render_framing.h"
#include "infrastructure/reframe/analyser.h"
#include "infrastructure/reframe/frame_sampler.h"
#include "infrastructure/reframe/geometry.h"
#include "infrastructure/transcriptionhistory/store.h"
#include "infrastructure/userdata/workspace.h"

namespace brisklet::reframe {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 640, kH = 360;
constexpr int kFaceW = 100, kFaceH = 125;  // the photograph as laid over the videos
const std::string kFace = std::string(BRISKLET_SOURCE_DIR) + "/tests/reframe/data/face.jpg";

void mustRun(std::vector<std::string> argv) {
  ProcessOptions o;
  o.argv = std::move(argv);
  o.combine_output = true;
  auto r = RunProcess(Context::Background(), o);
  ASSERT_TRUE(r.status) << r.stdout_text;
}

fs::path tempDir() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-reframe-XXXXXX").string();
    return fs::path(::mkdtemp(tmpl.data()));
  }();
  return dir;
}

// A video of `seconds` on a background made by `background`, with the faces laid over it by
// `overlays` (a filter chain from [bg][f0][f1] to [v]); at 10 frames per second.
fs::path makeVideo(const std::string& name, int seconds, const std::string& background, const std::string& overlays) {
  const fs::path out = tempDir() / (name + ".mp4");
  if (fs::exists(out)) return out;
  const std::string graph =
      fmt::format("{},format=yuv420p[bg];[1:v]scale={}:{},split[f0][f1];{}", background, kFaceW, kFaceH, overlays);
  mustRun({"ffmpeg",
           "-nostdin",
           "-v",
           "error",
           "-y",
           "-f",
           "lavfi",
           "-i",
           fmt::format("color=c=0x6a7f8c:s={}x{}:r=10:d={}", kW, kH, seconds),
           "-loop",
           "1",
           "-framerate",
           "10",
           "-t",
           std::to_string(seconds),
           "-i",
           kFace,
           "-filter_complex",
           graph,
           "-map",
           "[v]",
           "-t",
           std::to_string(seconds),
           "-c:v",
           "libx264",
           "-preset",
           "ultrafast",
           "-pix_fmt",
           "yuv420p",
           out.string()});
  return out;
}

// Where the centre of the face is at t (fraction of the width), per video.
using CentreFn = std::function<double(double t)>;

struct Generated {
  fs::path video;
  CentreFn centre;
  std::vector<int64_t> cutsMs;
};

const double kCrop = CropWidthFraction(kW, kH);

Generated movingFace() {
  // x from 20 to 520 over 6 s.
  auto v = makeVideo("moving", 6, "[0:v]drawgrid=w=80:h=80:color=0x55667755",
                     "[bg][f0]overlay=x='20+500*t/6':y=110:eval=frame:shortest=1[v];[f1]nullsink");
  return {v, [](double t) { return (20 + 500 * std::min(t, 6.0) / 6 + kFaceW / 2.0) / kW; }, {}};
}

Generated cutFace() {
  // The camera cuts at 3 s: another background, the face on the other side.
  auto v = makeVideo("cut", 6,
                     "[0:v]drawbox=x=0:y=0:w=iw:h=ih:color=0xc09060:t=fill:enable='gte(t,3)',"
                     "drawgrid=w=64:h=64:color=0x20202080:enable='gte(t,3)'",
                     "[bg][f0]overlay=x='if(lt(t,3),60,470)':y=100:eval=frame:shortest=1[v];[f1]nullsink");
  return {v, [](double t) { return ((t < 3 ? 60 : 470) + kFaceW / 2.0) / kW; }, {3000}};
}

Generated twoFaces() {
  // Two faces; the right one's mouth opens and shuts (a dark red bar over it, on and off every
  // quarter second).
  auto v = makeVideo("two", 5, "[0:v]null",
                     "[bg][f0]overlay=x=70:y=110:shortest=1[a];[a][f1]overlay=x=450:y=110:shortest=1,"
                     "drawbox=x=491:y=193:w=20:h=7:color=0x502828:t=fill:enable='lt(mod(t+0.125,0.5),0.25)'[v]");
  return {v, [](double) { return (450 + kFaceW / 2.0) / kW; }, {}};
}

Result<Proposal> propose(const fs::path& video, int64_t startMs, int64_t endMs, std::vector<SpeechSpan> speech = {},
                         std::shared_ptr<SampleCache> cache = nullptr, ProgressFn progress = {}) {
  Analyser analyser(tempDir() / "no-config.json", std::move(cache));
  return analyser.Propose(Context::Background(), {video.string(), startMs, endMs, std::move(speech)}, progress);
}

// The proposal follows the face: x within 8 % of the face's focus at every sample 0.5 s after the
// start and after each cut; a snap keyframe near each cut; at most one keyframe per 0.5 s.
void expectFollows(const Generated& g, const Proposal& p, int64_t durMs) {
  std::vector<int64_t> settle = {0};
  settle.insert(settle.end(), g.cutsMs.begin(), g.cutsMs.end());
  for (int64_t t = 0; t < durMs; t += kSampleStepMs) {
    const bool catchingUp =
        std::any_of(settle.begin(), settle.end(), [&](int64_t s) { return t >= s - 250 && t < s + 500; });
    if (catchingUp) continue;
    const double want = FocusForCentre(g.centre(t / 1000.0), kCrop);
    EXPECT_NEAR(FocusAt(p.keyframes, t), want, 0.08) << g.video.filename() << " at " << t << " ms";
  }
  for (int64_t cut : g.cutsMs) {
    const bool snap = std::any_of(p.keyframes.begin(), p.keyframes.end(), [&](const Keyframe& k) {
      return k.transition == "snap" && std::llabs(k.atMs - cut) <= 300;
    });
    EXPECT_TRUE(snap) << g.video.filename() << ": no snap keyframe near the cut at " << cut;
  }
  EXPECT_LE(p.keyframes.size() * 500, static_cast<size_t>(durMs)) << g.video.filename();
}

TEST(ProposalOnVideo, FollowsAMovingFaceAndJumpsAtCuts) {
  for (const Generated& g : {movingFace(), cutFace()}) {
    auto p = propose(g.video, 0, 6000);
    ASSERT_TRUE(p) << p.error().Text();
    EXPECT_EQ(p->facesFound, 1) << g.video.filename();  // one person, also across the cut
    EXPECT_EQ(p->shots.size(), g.cutsMs.size() + 1) << g.video.filename();
    expectFollows(g, *p, 6000);
  }
}

TEST(ProposalOnVideo, FollowsTheFaceThatSpeaksWhileWordsAreSpoken) {
  const Generated g = twoFaces();
  auto p = propose(g.video, 0, 5000, {{0, 5000}});
  ASSERT_TRUE(p) << p.error().Text();
  EXPECT_EQ(p->facesFound, 2);
  expectFollows(g, *p, 5000);
}

TEST(ProposalOnVideo, StillFaceIsOneKeyframeAndNoFaceIsCentred) {
  const auto still = makeVideo("still", 3, "[0:v]null", "[bg][f0]overlay=x=420:y=100:shortest=1[v];[f1]nullsink");
  auto p = propose(still, 0, 3000);
  ASSERT_TRUE(p) << p.error().Text();
  ASSERT_EQ(p->keyframes.size(), 1u);
  EXPECT_NEAR(p->keyframes[0].x, FocusForCentre((420 + kFaceW / 2.0) / kW, kCrop), 0.03);

  const auto empty = makeVideo("empty", 3, "[0:v]drawbox=x='40+100*t':y=60:w=90:h=90:color=white:t=fill",
                               "[bg]null[v];[f0]nullsink;[f1]nullsink");
  auto q = propose(empty, 0, 3000);
  ASSERT_TRUE(q) << q.error().Text();
  ASSERT_EQ(q->keyframes.size(), 1u);
  EXPECT_EQ(q->keyframes[0], (Keyframe{0, 0.5, "snap"}));
  EXPECT_EQ(q->facesFound, 0);
}

TEST(ProposalOnVideo, LayoutsForSlidesExchangesAndOneSpeaker) {
  // A slide deck: large "text" bars and shapes on a plain background, no face.
  const auto slide = makeVideo("slide", 3,
                               "[0:v]drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill,"
                               "drawbox=x=40:y=30:w=560:h=40:color=0x202020:t=fill,"
                               "drawbox=x=40:y=100:w=420:h=24:color=0x202020:t=fill,"
                               "drawbox=x=40:y=140:w=460:h=24:color=0x202020:t=fill,"
                               "drawbox=x=40:y=180:w=380:h=24:color=0x202020:t=fill,"
                               "drawbox=x=480:y=220:w=120:h=100:color=0x3060c0:t=fill",
                               "[bg]null[v];[f0]nullsink;[f1]nullsink");
  auto p = propose(slide, 0, 3000);
  ASSERT_TRUE(p) << p.error().Text();
  EXPECT_EQ(p->layouts, (std::vector<LayoutChoice>{{0, "fit"}}));

  // Two faces whose mouths move in turns, 2.5 s each, while words are spoken throughout.
  const auto turns =
      makeVideo("turns", 5, "[0:v]null",
                "[bg][f0]overlay=x=70:y=110:shortest=1[a];[a][f1]overlay=x=450:y=110:shortest=1,"
                "drawbox=x=491:y=193:w=20:h=7:color=0x502828:t=fill:enable='lt(t,2.5)*lt(mod(t+0.125,0.5),0.25)',"
                "drawbox=x=111:y=193:w=20:h=7:color=0x502828:t=fill:enable='gte(t,2.5)*lt(mod(t+0.125,0.5),0.25)'[v]");
  auto q = propose(turns, 0, 5000, {{0, 5000}});
  ASSERT_TRUE(q) << q.error().Text();
  ASSERT_EQ(q->layouts.size(), 1u);
  EXPECT_EQ(q->layouts[0].layout, "split");
  // The left face above, the right one below, each inside its half's crop.
  const double half = std::min(1.0, 2 * kCrop);
  EXPECT_NEAR(q->layouts[0].x, FocusForCentre((70 + kFaceW / 2.0) / kW, half), 0.05);
  EXPECT_NEAR(q->layouts[0].x2, FocusForCentre((450 + kFaceW / 2.0) / kW, half), 0.05);

  // One speaker keeps today's crop: follow, and the same keyframes as before.
  const Generated one = movingFace();
  auto r = propose(one.video, 0, 6000);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->layouts, (std::vector<LayoutChoice>{{0, "follow"}}));
  expectFollows(one, *r, 6000);
  // Also a still face over a plain wall: not mistaken for a slide.
  const auto still = makeVideo("still", 3, "[0:v]null", "[bg][f0]overlay=x=420:y=100:shortest=1[v];[f1]nullsink");
  auto s = propose(still, 0, 3000);
  ASSERT_TRUE(s) << s.error().Text();
  EXPECT_EQ(s->layouts, (std::vector<LayoutChoice>{{0, "follow"}}));
}

TEST(ProposalOnVideo, OverlappingRangeReusesCachedSamples) {
  const Generated g = movingFace();
  auto cache = std::make_shared<SampleCache>();
  ASSERT_TRUE(propose(g.video, 0, 3000, {}, cache));
  std::vector<int> reports;
  auto p = propose(g.video, 2000, 6000, {}, cache, [&](int percent) { reports.push_back(percent); });
  ASSERT_TRUE(p) << p.error().Text();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), 25);  // 2..3 s of 2..6 s came from the cache
  EXPECT_EQ(reports.back(), 100);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  // Keyframe times are relative to the range.
  EXPECT_EQ(p->keyframes.front().atMs, 0);
  EXPECT_LT(p->keyframes.back().atMs, 4000);
}

TEST(ProposalOnVideo, RefusesWhatIsNotALocalVideo) {
  const fs::path noVideo = tempDir() / "notes.txt";
  std::ofstream(noVideo) << "text";
  struct Case {
    std::string path;
    int64_t start, end;
  };
  for (const Case& c : std::vector<Case>{{"", 0, 1000},
                                         {"relative.mp4", 0, 1000},
                                         {(tempDir() / "missing.mp4").string(), 0, 1000},
                                         {std::string("/tmp/a\0b.mp4", 12), 0, 1000},
                                         {movingFace().video.string(), 2000, 1000},
                                         {noVideo.string(), 0, 1000}}) {
    auto p = propose(c.path, c.start, c.end);
    EXPECT_FALSE(p) << c.path;
  }
}

// Two shots joined by concatenation at 30 frames per second: 62 frames of one picture with the
// face on the left, then another picture with it on the right, so the cut's frame (2066.7 ms)
// is off the sample grid. The crop must change on that frame, not on a sample near it.
TEST(ProposalOnVideo, JumpsOnTheFrameOfAHardCut) {
  const fs::path video = tempDir() / "cut-off-grid.mp4";
  const std::string face = fmt::format("scale={}:{}", kFaceW, kFaceH);
  mustRun({"ffmpeg",
           "-nostdin",
           "-v",
           "error",
           "-y",
           "-f",
           "lavfi",
           "-i",
           fmt::format("testsrc=s={}x{}:r=30", kW, kH),
           "-f",
           "lavfi",
           "-i",
           fmt::format("color=c=0xc09060:s={}x{}:r=30,drawgrid=w=64:h=64:color=0x20202080", kW, kH),
           "-loop",
           "1",
           "-framerate",
           "30",
           "-i",
           kFace,
           "-filter_complex",
           fmt::format("[2:v]{},split[f0][f1];"
                       "[0:v][f0]overlay=x=60:y=100,trim=end_frame=62,setpts=PTS-STARTPTS[a];"
                       "[1:v][f1]overlay=x=470:y=100,trim=end_frame=58,setpts=PTS-STARTPTS[b];"
                       "[a][b]concat=n=2:v=1,format=yuv420p[v]",
                       face),
           "-map",
           "[v]",
           "-c:v",
           "libx264",
           "-preset",
           "ultrafast",
           video.string()});
  constexpr int64_t kCutMs = 2066;  // frame 62, rounded down
  constexpr int64_t kFrameMs = 34;
  for (int64_t start : {0, 1000}) {
    auto p = propose(video, start, 4000);
    ASSERT_TRUE(p) << p.error().Text();
    ASSERT_EQ(p->shots.size(), 2u) << start;
    EXPECT_NEAR(p->shots[1].startMs, kCutMs - start, kFrameMs) << start;
    const auto jump = std::find_if(p->keyframes.begin(), p->keyframes.end(),
                                   [&](const Keyframe& k) { return k.atMs == p->shots[1].startMs; });
    ASSERT_NE(jump, p->keyframes.end()) << start;
    // The last frame of the first shot keeps the left face, the cut's frame shows the right one.
    const double left = FocusForCentre((60 + kFaceW / 2.0) / kW, kCrop);
    const double right = FocusForCentre((470 + kFaceW / 2.0) / kW, kCrop);
    EXPECT_NEAR(FocusAt(p->keyframes, 2033 - start), left, 0.05) << start;
    EXPECT_NEAR(FocusAt(p->keyframes, 2067 - start), right, 0.05) << start;
  }
}

// The face as the renderer frames it: one encode with the proposed keyframes, then the face is
// found in the vertical picture at sampled times.
TEST(ProposalOnVideo, RenderedClipKeepsTheFaceInsideTheCrop) {
  const Generated g = cutFace();
  auto p = propose(g.video, 0, 6000);
  ASSERT_TRUE(p) << p.error().Text();
  std::vector<ffmpeg::FocusKeyframe> keys;
  for (const Keyframe& k : p->keyframes) keys.push_back({k.atMs, k.x, k.transition});
  const fs::path clip = tempDir() / "clip.mp4";
  mustRun({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", g.video.string(), "-vf",
           ffmpeg::MainVideoChain(false, ffmpeg::BuildCropXExpression(keys), false), "-c:v", "libx264", "-preset",
           "ultrafast", "-pix_fmt", "yuv420p", clip.string()});
  auto detector = FaceDetector::Load();
  ASSERT_TRUE(detector) << detector.error().Text();
  int seen = 0, sampled = 0;
  auto st = DecodeSamples(Context::Background(), "ffmpeg", clip.string(), {1080, 1920}, 750, 750, 7,
                          [&](int k, const cv::Mat& gray) {
                            ++sampled;
                            for (const cv::Rect& r : (*detector)->Detect(gray)) {
                              // The whole face inside the picture, not cut by its sides.
                              if (r.x > 0 && r.x + r.width < gray.cols) {
                                ++seen;
                                break;
                              }
                            }
                          });
  ASSERT_TRUE(st) << st.error().Text();
  EXPECT_EQ(sampled, 7);
  EXPECT_EQ(seen, sampled);
}

// The bound methods: progress events while it runs, and a cancel that ends it with "cancelled".
TEST(FocusProposalMethods, ReportProgressAndStopWhenCancelled) {
  app::Services services;
  services.appConfigPath = tempDir() / "no-config.json";
  services.ws = std::make_shared<userdata::Workspace>(tempDir() / "data", "local");
  services.events = std::make_shared<bridge::EventHub>();
  services.history = std::make_shared<transcriptionhistory::Store>(services.ws);
  auto events = services.events;
  app::App app(std::move(services));
  bridge::MethodTable table;
  app::RegisterReframeMethods(app, table);
  app.Startup();
  auto call = [&](const std::string& name, bridge::json args) { return (*table.Find(name))(args); };
  const std::string video = movingFace().video.string();

  std::vector<int> progress;
  bool cancelMidway = false;
  std::optional<bool> cancelAccepted;
  events->Subscribe([&](const std::string& name, const bridge::ojson& data) {
    if (name != "reframe:progress" || data["historyRecordId"] != "h1") return;
    progress.push_back(data["progress"].get<int>());
    // Events arrive on the analysing thread, so this cancels it while it decodes.
    if (cancelMidway && progress.back() > 0 && !cancelAccepted)
      cancelAccepted = call("CancelFocusProposal", {"h1"}).has_value();
  });

  auto done = call("ProposeFocusKeyframes", {"h1", video, 1000, 3000});
  ASSERT_TRUE(done) << done.error().Text();
  EXPECT_EQ((*done)["keyframes"][0]["atMs"], 0);
  EXPECT_EQ((*done)["shots"].size(), 1u);
  EXPECT_GE((*done)["facesFound"].get<int>(), 1);
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);

  progress.clear();
  cancelMidway = true;
  auto cancelled = call("ProposeFocusKeyframes", {"h1", video, 3000, 6000});
  ASSERT_TRUE(cancelAccepted.value_or(false));
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().Text(), "cancelled");
  EXPECT_LT(progress.back(), 100);
  EXPECT_FALSE(call("CancelFocusProposal", {"h1"}));  // nothing runs any more

  // The 6 s video's own time: an end past it is trimmed (nothing planned on empty time); a start
  // after it or an end beyond any video is refused before anything is decoded.
  const int64_t lengthMs = ffmpeg::ProbeDurationMs(Context::Background(), video, "ffprobe");
  ASSERT_GE(lengthMs, 5900);
  auto toEnd = call("ProposeFocusKeyframes", {"h2", video, 4000, lengthMs});
  auto pastEnd = call("ProposeFocusKeyframes", {"h2", video, 4000, 600'000'000});
  ASSERT_TRUE(toEnd && pastEnd) << (toEnd ? pastEnd : toEnd).error().Text();
  EXPECT_EQ(*pastEnd, *toEnd);
  for (const auto& [start, end, want] : std::vector<std::tuple<int64_t, int64_t, std::string>>{
           {0, 1'000'000'000'000, "propose focus keyframes: endMs: 1000000000000 ms is beyond the longest allowed"},
           {7000, 8000, "propose focus keyframes: startMs: 7000 ms is at or after the media's end (6.0 s)"},
           {-1, 1000, "propose focus keyframes: startMs: -1 ms is negative"},
       }) {
    auto refused = call("ProposeFocusKeyframes", {"h2", video, start, end});
    ASSERT_FALSE(refused) << start << ".." << end;
    EXPECT_TRUE(refused.error().Text().starts_with(want)) << refused.error().Text();
  }
}

}  // namespace
}  // namespace brisklet::reframe
