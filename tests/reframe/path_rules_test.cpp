// The pure rules of the crop's path: following with a dead zone and eased catch-up, keyframes
// that stay close to the path with a held keyframe at every cut, and what the editor reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "infrastructure/reframe/follow.h"
#include "infrastructure/reframe/geometry.h"
#include "infrastructure/reframe/keyframes.h"
#include "infrastructure/reframe/proposal.h"
#include "infrastructure/reframe/shots.h"

namespace brisklet::reframe {
namespace {

using Targets = std::vector<std::optional<double>>;

// Each case feeds FollowShot one target per sample, empty where no face was seen. It then checks
// three things: one x per target, where the crop ends, and the crop's largest move between
// neighbouring samples.
TEST(FollowShot, HoldsInsideTheDeadZoneAndCatchesUpOutsideIt) {
  struct Case {
    const char* name;
    Targets targets;
    double startX;
    double wantLast;  // where the crop ends
    double maxSteps;  // the crop's largest move between samples
  };
  // A maxSteps of 0 forces a single value along the whole path. For the late subject that value is
  // 0.7 from the first sample on. For the lost subject it is 0.6 from the first sample on, despite
  // startX 0.1. For the target 1.4 it is 1.0. The jump from 0.5 to 0.8 may move up to 0.37 in one
  // step.
  const std::vector<Case> cases = {
      {"jitter under the dead zone is ignored", {0.5, 0.53, 0.47, 0.52, 0.49, 0.5}, 0.5, 0.5, 0.0},
      {"a jump is caught up in a few samples", {0.2, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8}, 0.5, 0.8, 0.37},
      {"no subject at all keeps the start x", {std::nullopt, std::nullopt}, 0.3, 0.3, 0.0},
      {"a subject seen late is where the shot starts", {std::nullopt, std::nullopt, 0.7, 0.7}, 0.5, 0.7, 0.0},
      {"a lost subject leaves the crop where it was", {0.6, std::nullopt, std::nullopt, std::nullopt}, 0.1, 0.6, 0.0},
      {"targets outside the frame are kept inside", {1.4, 1.4}, 0.5, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    const auto path = FollowShot(c.targets, c.startX);
    ASSERT_EQ(path.size(), c.targets.size()) << c.name;
    EXPECT_NEAR(path.back(), c.wantLast, 0.011) << c.name;
    double largest = 0;
    for (size_t i = 1; i < path.size(); ++i) largest = std::max(largest, std::fabs(path[i] - path[i - 1]));
    EXPECT_LE(largest, c.maxSteps + 1e-9) << c.name;
  }
}

TEST(FollowShot, TracksASteadyPanWithinASmallLag) {
  Targets targets;
  // Targets rise 0.1, 0.12, ... 0.88 over 40 samples.
  for (int i = 0; i < 40; ++i) targets.push_back(0.1 + 0.02 * i);  // 0.08 of the room per second
  const auto path = FollowShot(targets, 0.5);
  // The first four samples are skipped because the crop starts at 0.5, which is 0.4 away from the
  // first target. After that it may trail the rising target by at most 0.05, two and a half steps
  // of 0.02.
  for (size_t i = 4; i < path.size(); ++i) EXPECT_NEAR(path[i], *targets[i], 0.05) << "sample " << i;
}

TEST(FocusGeometry, CentresTheWindowOnTheFaceInsideTheFrame) {
  const double c = CropWidthFraction(1920, 1080);
  // 607.5 / 1920: a 9:16 window as tall as the 1080-pixel frame, as a fraction of the frame's
  // width.
  EXPECT_NEAR(c, 0.31640625, 1e-9);
  EXPECT_DOUBLE_EQ(FocusForCentre(0.5, c), 0.5);
  // A centre nearer an edge than half the crop (about 0.158) pins the crop to that edge: focus 0
  // on the left, 1 on the right.
  EXPECT_DOUBLE_EQ(FocusForCentre(0.05, c), 0.0);
  EXPECT_DOUBLE_EQ(FocusForCentre(0.97, c), 1.0);
  EXPECT_NEAR(CentreForFocus(FocusForCentre(0.3, c), c), 0.3, 1e-12);
  // With a portrait source the test expects focus 0.5 even for a face at 0.2.
  EXPECT_DOUBLE_EQ(FocusForCentre(0.2, CropWidthFraction(1080, 1920)), 0.5);  // already vertical
}

TEST(FocusAt, ReadsKeyframesAsTheEditorDoes) {
  const std::vector<Keyframe> k = {{1000, 0.2, "snap"}, {2000, 0.6, "ease"}, {4000, 1.0, "snap"}};
  struct Case {
    int64_t at;
    double want;
  };
  for (const Case& c :
       std::vector<Case>{{0, 0.2}, {1500, 0.2}, {2000, 0.6}, {3000, 0.8}, {2500, 0.6 + 0.4 * 0.15625}, {9000, 1.0}}) {
    EXPECT_NEAR(FocusAt(k, c.at), c.want, 1e-9) << "at " << c.at;
  }
  EXPECT_DOUBLE_EQ(FocusAt({}, 10), 0.5);
}

std::vector<PathPoint> pathOf(int64_t fromMs, const std::vector<double>& xs) {
  std::vector<PathPoint> out;
  // One point every 250 ms, so pathOf(3000, 12 values) spans 3000..5750.
  for (size_t i = 0; i < xs.size(); ++i) out.push_back({fromMs + static_cast<int64_t>(i) * 250, xs[i]});
  return out;
}

// Largest distance between the keyframes' curve and the path at the path's points.
double worstError(const std::vector<Keyframe>& k, const std::vector<PathPoint>& path) {
  double worst = 0;
  for (const PathPoint& p : path) worst = std::max(worst, std::fabs(FocusAt(k, p.atMs) - p.x));
  return worst;
}

TEST(KeyframesForShots, FewKeyframesCloseToThePath) {
  std::vector<double> pan;
  for (int i = 0; i < 40; ++i) pan.push_back(0.1 + 0.02 * i);
  std::vector<double> eased;
  // Values 0.2, 0.56, 0.704, 0.7616, ...: the gap to 0.8 shrinks to 0.4 of itself each sample.
  for (int i = 0; i < 20; ++i) eased.push_back(0.2 + 0.6 * (1 - std::pow(0.4, i)));
  struct Case {
    const char* name;
    std::vector<double> xs;
    size_t maxKeyframes;
  };
  const std::vector<Case> cases = {
      {"a still path is one held keyframe", std::vector<double>(30, 0.4), 1},
      {"a steady pan", pan, 8},
      {"an eased catch-up then a hold", eased, 4},
  };
  for (const Case& c : cases) {
    const auto path = pathOf(0, c.xs);
    const ShotPath shot{0, path};
    const auto k = KeyframesForShots(std::span(&shot, 1));
    EXPECT_LE(k.size(), c.maxKeyframes) << c.name;
    EXPECT_LE(worstError(k, path), kPathTolerance + 1e-9) << c.name;
    EXPECT_EQ(k.front().atMs, 0) << c.name;
  }
}

TEST(KeyframesForShots, JumpsAtTheCutWithoutPanningAcrossIt) {
  std::vector<double> moving;
  for (int i = 0; i < 12; ++i) moving.push_back(0.7 + 0.02 * i);
  // The second shot starts at 2875 but its first point is at 3000, so the keyframes must carry its
  // x back to the shot's start.
  const std::vector<ShotPath> shots = {{0, pathOf(0, std::vector<double>(12, 0.2))}, {2875, pathOf(3000, moving)}};
  const auto k = KeyframesForShots(shots);
  // The first shot holds 0.2 up to the cut; the second starts at the cut on its own x.
  for (int64_t t = 0; t < 2875; t += 125) EXPECT_NEAR(FocusAt(k, t), 0.2, 1e-9) << t;
  EXPECT_NEAR(FocusAt(k, 2875), 0.7, 1e-9);
  // The jump must be a snap keyframe within 300 ms of the cut, so no ease crosses it.
  const bool snapNearCut = std::any_of(
      k.begin(), k.end(), [](const Keyframe& f) { return f.transition == "snap" && std::llabs(f.atMs - 2875) <= 300; });
  EXPECT_TRUE(snapNearCut);
  EXPECT_LE(worstError(k, shots[1].points), kPathTolerance + 1e-9);
}

TEST(KeyframesForShots, ShotsAtTheSameXNeedNoExtraKeyframes) {
  const std::vector<ShotPath> shots = {{0, pathOf(0, std::vector<double>(8, 0.5))},
                                       {1875, pathOf(2000, std::vector<double>(8, 0.5))}};
  const auto k = KeyframesForShots(shots);
  ASSERT_EQ(k.size(), 1u);
  // Equal x on both sides of the cut at 1875 leaves nothing to change, so the one keyframe is the
  // opening snap at 0.
  EXPECT_EQ(k[0], (Keyframe{0, 0.5, "snap"}));
}

TEST(CutFrameMs, PicksTheFrameThatChangedMostWhenItStandsOut) {
  struct Case {
    const char* name;
    std::vector<FrameChange> frames;
    std::optional<int64_t> want;
  };
  // Each frame pairs a source time with how much the picture changed. Only a change that stands
  // out is a cut: 0.71 among values of at most 0.02 is one, 0.06 among 0.05 is not. The first
  // frame's 0.9 has nothing before it. Of 0.3 and 0.6, the larger wins.
  const std::vector<Case> cases = {
      {"the hard cut's frame", {{1900, 0}, {1933, 0.01}, {1966, 0.004}, {2000, 0.71}, {2033, 0.02}}, 2000},
      {"a cut on the last frame", {{1900, 0}, {1933, 0.003}, {1966, 0.42}}, 1966},
      {"the first frame has nothing before it", {{1900, 0.9}, {1933, 0.01}, {1966, 0.02}}, std::nullopt},
      {"a dissolve changes no frame enough", {{0, 0}, {33, 0.05}, {66, 0.06}, {100, 0.05}}, std::nullopt},
      {"of two large changes the larger", {{0, 0}, {33, 0.3}, {66, 0.6}}, 66},
      {"nothing decoded", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CutFrameMs(c.frames), c.want) << c.name;
}

// Samples every 250 ms of a face at 0.2 of the width, and from cutSampleMs on (another picture) at
// 0.8.
std::vector<FrameSample> samplesWithCut(int64_t fromMs, int64_t toMs, int64_t cutSampleMs) {
  std::vector<FrameSample> out;
  for (int64_t t = fromMs; t < toMs; t += kSampleStepMs) {
    FrameSample s;
    s.atMs = t;
    const bool after = t >= cutSampleMs;
    // Grid and histogram change together at cutSampleMs. This is the same kind of whole-picture
    // change that splits a shot in the ShotStarts test.
    s.grid.fill(after ? 200 : 40);
    s.hist[after ? 25 : 5] = 1;
    FaceBox face;
    face.cx = after ? 0.8 : 0.2;
    face.cy = 0.4;
    face.w = 0.1;
    face.h = 0.2;
    s.faces.push_back(face);
    out.push_back(s);
  }
  return out;
}

TEST(ProposeFromSamples, JumpsOnTheCutsFrameWhenItIsKnown) {
  // Range 1000..4000 of the source; the picture changes between the samples at 2000 and 2250.
  const auto samples = samplesWithCut(1000, 4000, 2250);
  const double crop = CropWidthFraction(1920, 1080);
  // The two focus values the keyframes must hold on either side of the cut.
  const double before = FocusForCentre(0.2, crop), after = FocusForCentre(0.8, crop);
  struct Case {
    const char* name;
    std::optional<int64_t> cutMs;  // source time of the cut's frame, as found
    int64_t wantShotStart;         // range time
  };
  // The samples at 2000 and 2250 bracket the cut. A found frame is taken when it falls after 2000
  // or shortly after 2250 (2066 and 2291, each minus the range's 1000). Frames at 1990 and 2400
  // are ignored. The shot then starts at 2125 source time, halfway between the samples, which is
  // 1125 in range time.
  const std::vector<Case> cases = {
      {"on the frame found", 2066, 1066},
      {"a frame found a little after the sample", 2291, 1291},
      {"no frame found: half a step before the sample", std::nullopt, 1125},
      {"a frame found before the sample before the cut is ignored", 1990, 1125},
      {"a frame found far after it is ignored", 2400, 1125},
  };
  for (const Case& c : cases) {
    const std::vector<std::optional<int64_t>> cuts = {c.cutMs};
    const Proposal p = ProposeFromSamples(samples, 1000, 4000, crop, {}, cuts);
    ASSERT_EQ(p.shots.size(), 2u) << c.name;
    EXPECT_EQ(p.shots[0].endMs, c.wantShotStart) << c.name;
    EXPECT_EQ(p.shots[1].startMs, c.wantShotStart) << c.name;
    // The old x up to the frame before the cut, the new one from the cut's frame on.
    EXPECT_NEAR(FocusAt(p.keyframes, c.wantShotStart - 1), before, 1e-6) << c.name;
    EXPECT_NEAR(FocusAt(p.keyframes, c.wantShotStart), after, 1e-6) << c.name;
  }
}

}  // namespace
}  // namespace brisklet::reframe
