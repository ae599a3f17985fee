// Which face the crop follows, and where shots begin, on hand-made samples.
#include <gtest/gtest.h>

#include <vector>

#include "app/reframe/focus_proposals.h"
#include "infrastructure/reframe/proposal.h"
#include "infrastructure/reframe/shots.h"
#include "infrastructure/reframe/subject.h"

namespace brisklet::reframe {
namespace {

// A face box whose height is 16/9 of its width (0.15 gives about 0.267) and whose mouth cells all
// hold one value. Samples that alternate that value make the mouth move.
FaceBox face(double cx, double w = 0.15, uint8_t mouth = 100) {
  FaceBox b;
  b.cx = cx;
  b.cy = 0.4;
  b.w = w;
  b.h = w * 16 / 9;
  b.mouth.fill(mouth);
  return b;
}

// count samples from fromMs, each with the faces made by the function for its index.
template <typename F>
std::vector<FrameSample> samples(int count, int64_t fromMs, F faces) {
  std::vector<FrameSample> out;
  for (int i = 0; i < count; ++i) {
    FrameSample s;
    s.atMs = fromMs + i * kSampleStepMs;
    s.faces = faces(i);
    // Every sample gets the same one-bin histogram, so the samples' pictures match.
    s.hist[0] = 1;
    out.push_back(s);
  }
  return out;
}

std::optional<double> at(const std::vector<std::optional<double>>& c, size_t i) { return c[i]; }

TEST(SubjectCentres, ChoosesOneFaceAndKeepsIt) {
  struct Case {
    const char* name;
    std::vector<FrameSample> shot;
    std::vector<SpeechSpan> speech;
    double wantFirst, wantLast;
  };
  // The face is chosen for the whole shot, not per sample. 0.8 is present in all 12 samples and
  // 0.2 only in the first 4, so even the first centre is 0.8. With both faces always present, the
  // wider one (0.2 wide) wins. With words spoken over 0..4000, the narrow face whose mouth
  // alternates 40/200 beats the wider still one; without words the wider face wins.
  const std::vector<Case> cases = {
      {"the face present longest",
       samples(12, 0,
               [](int i) {
                 return i < 4 ? std::vector{face(0.2), face(0.8)} : std::vector{face(0.8)};
               }),
       {},
       0.8,
       0.8},
      {"the larger of two present as long",
       samples(12, 0,
               [](int) {
                 return std::vector{face(0.2, 0.1), face(0.8, 0.2)};
               }),
       {},
       0.8,
       0.8},
      {"the face whose mouth moves while words are spoken",
       samples(16, 0,
               [](int i) {
                 return std::vector{face(0.2, 0.2), face(0.8, 0.1, i % 2 ? 40 : 200)};
               }),
       {{0, 4000}},
       0.8,
       0.8},
      {"a moving mouth without words changes nothing",
       samples(16, 0,
               [](int i) {
                 return std::vector{face(0.2, 0.2), face(0.8, 0.1, i % 2 ? 40 : 200)};
               }),
       {},
       0.2,
       0.2},
      {"another face once the subject has gone for a while",
       samples(24, 0, [](int i) { return i < 16 ? std::vector{face(0.3)} : std::vector{face(0.75)}; }),
       {},
       0.3,
       0.75},
  };
  for (const Case& c : cases) {
    const auto centres = SubjectCentres(c.shot, c.speech);
    // at() returns the centre as an optional, so ASSERT_TRUE checks that a subject was found at
    // the first sample.
    ASSERT_TRUE(at(centres, 0)) << c.name;
    EXPECT_NEAR(*centres.front(), c.wantFirst, 1e-9) << c.name;
    ASSERT_TRUE(centres.back()) << c.name;
    EXPECT_NEAR(*centres.back(), c.wantLast, 1e-9) << c.name;
  }
}

TEST(SubjectCentres, HoldsTheSubjectBeforeSwitchingToTheSpeaker) {
  // Left face speaks for the first 3 s, then the right one: the switch waits for two samples of
  // the new speaker and at least kSubjectHoldMs since the last one.
  auto shot = samples(32, 0, [](int i) {
    // The speaker's mouth alternates 40/200 each sample while the silent face stays at 100; speech
    // covers the whole 8 s.
    const uint8_t left = i < 12 ? (i % 2 ? 40 : 200) : 100, right = i >= 12 ? (i % 2 ? 40 : 200) : 100;
    return std::vector{face(0.2, 0.15, left), face(0.8, 0.15, right)};
  });
  const auto centres = SubjectCentres(shot, std::vector<SpeechSpan>{{0, 8000}});
  EXPECT_NEAR(*centres[11], 0.2, 1e-9);
  EXPECT_NEAR(*centres[12], 0.2, 1e-9);  // one sample of the new speaker is not enough
  // Two samples of the new speaker (12 and 13) allow the switch by sample 14.
  EXPECT_NEAR(*centres[14], 0.8, 1e-9);
  EXPECT_NEAR(*centres.back(), 0.8, 1e-9);
}

TEST(ShotStarts, SplitsWhereThePictureChangesAtOnce) {
  auto s = samples(8, 0, [](int) { return std::vector<FaceBox>{}; });
  for (size_t i = 5; i < s.size(); ++i) {
    s[i].grid.fill(200);
    s[i].hist = {};
    s[i].hist[25] = 1;
  }
  // Changing a single grid cell does not split the shot; the change to both grid and histogram
  // from sample 5 on does.
  s[2].grid[0] = 255;  // a small change inside a shot
  EXPECT_EQ(ShotStarts(s), (std::vector<size_t>{0, 5}));
  // No samples, no shot starts.
  EXPECT_TRUE(ShotStarts(std::span<const FrameSample>()).empty());
}

TEST(ProposeFromSamples, NoSamplesOrNoFacesGiveOneCentredKeyframe) {
  const auto none = ProposeFromSamples({}, 1000, 5000, 0.316, {});
  ASSERT_EQ(none.keyframes.size(), 1u);
  EXPECT_EQ(none.keyframes[0], (Keyframe{0, 0.5, "snap"}));
  // Shots are in range time: source 1000..5000 becomes 0..4000.
  EXPECT_EQ(none.shots, (std::vector<Shot>{{0, 4000}}));
  const auto empty = samples(16, 1000, [](int) { return std::vector<FaceBox>{}; });
  // 16 face-less samples give the same single centred snap as no samples at all.
  const auto p = ProposeFromSamples(empty, 1000, 5000, 0.316, {});
  ASSERT_EQ(p.keyframes.size(), 1u);
  EXPECT_EQ(p.keyframes[0], (Keyframe{0, 0.5, "snap"}));
  EXPECT_EQ(p.facesFound, 0);
}

}  // namespace
}  // namespace brisklet::reframe

namespace brisklet::app {
namespace {

TEST(SpeechFromWords, JoinsWordsWithShortGaps) {
  const std::vector<entity::Word> words = {
      {"a", 0, 400}, {"b", 500, 900}, {"c", 2000, 2300}, {"bad", 2500, 2500}, {"d", 2400, 2600}};
  // The 100 ms gap from a to b joins them. The 1100 ms gap before c starts a second span, which
  // ends with d at 2600.
  const auto spans = SpeechFromWords(words);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].startMs, 0);
  EXPECT_EQ(spans[0].endMs, 900);
  EXPECT_EQ(spans[1].startMs, 2000);
  EXPECT_EQ(spans[1].endMs, 2600);
}

}  // namespace
}  // namespace brisklet::app
