// Screen content told from small grey frames, and the layout each shot gets, on made-up frames
// and samples.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "infrastructure/reframe/layouts.h"

namespace brisklet::reframe {
namespace {

// The width and height used for every grey test frame.
constexpr int kW = 160, kH = 90;

struct Grey {
  // Row-major bytes, all starting at 0 (black).
  std::vector<uint8_t> px = std::vector<uint8_t>(kW * kH, 0);
  uint8_t& at(int x, int y) { return px[size_t(y) * kW + x]; }
  // Clips only at the right and bottom edges. Callers never pass negative corners.
  void box(int x0, int y0, int w, int h, uint8_t v) {
    for (int y = y0; y < y0 + h && y < kH; ++y)
      for (int x = x0; x < x0 + w && x < kW; ++x) at(x, y) = v;
  }
};

// A slide: white, a title and lines of large dark "letters" (strokes with gaps), a blue shape.
Grey slide() {
  Grey g;
  g.box(0, 0, kW, kH, 245);
  for (int line = 0; line < 4; ++line) {
    const int h = line == 0 ? 10 : 6;
    for (int x = 10; x < 130 - line * 12; x += h + 3) g.box(x, 8 + line * 16, h, h, 30);
  }
  g.box(120, 60, 30, 22, 90);
  return g;
}

// A talking shot: a lit, softly shaded face over a room with camera noise.
Grey talkingShot() {
  Grey g;
  // A fixed seed keeps the noise, and so the measured signs, the same on every run.
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      double v = 70 + 40.0 * x / kW + 15.0 * y / kH;
      const double dx = (x - 80) / 22.0, dy = (y - 42) / 30.0;
      // Inside an ellipse centred at (80,42) with radii 22 and 30, brightness falls from 170
      // towards the edge.
      if (dx * dx + dy * dy < 1) v = 170 - 40 * (dx * dx + dy * dy);
      if (std::abs(y - 60) < 2 && std::abs(x - 80) < 8) v = 90;                            // mouth
      if (std::abs(y - 35) < 2 && (std::abs(x - 71) < 3 || std::abs(x - 89) < 3)) v = 60;  // eyes
      g.at(x, y) = uint8_t(std::clamp(v + noise(rng), 0.0, 255.0));
    }
  }
  return g;
}

// A busy natural scene: leaves and light everywhere, at many scales.
Grey busyScene() {
  Grey g;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> v(0, 255);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // Sine waves at several frequencies plus uniform noise fill the frame with edges at many
      // scales.
      const double wave = 60 * std::sin(x * 0.7) * std::cos(y * 0.45) + 30 * std::sin((x + y) * 0.21);
      g.at(x, y) = uint8_t(std::clamp(120 + wave + (v(rng) - 128) * 0.25, 0.0, 255.0));
    }
  }
  return g;
}

TEST(ScreenContent, SlidesAreScreensCameraPicturesAreNot) {
  const std::vector<std::tuple<const char*, Grey, bool>> cases = {
      {"slide with large text and shapes", slide(), true},
      {"talking shot", talkingShot(), false},
      {"busy natural scene", busyScene(), false},
      {"blank frame: nothing to read", Grey{}, false},
  };
  for (const auto& [name, g, want] : cases) {
    const ScreenSigns s = MeasureScreen(g.px, kW, kH);
    // On failure the message prints both measured signs, which helps when tuning LooksLikeScreen.
    EXPECT_EQ(LooksLikeScreen(s), want) << name << " flat=" << s.flat << " edges=" << s.edges;
  }
  // An empty pixel buffer gives flat = 0 rather than a measurement.
  EXPECT_EQ(MeasureScreen({}, kW, kH).flat, 0) << "too few pixels";
}

FaceBox face(double cx, double w = 0.25, uint8_t mouth = 100) {
  FaceBox b;
  b.cx = cx;
  b.cy = 0.4;
  b.w = w;
  // The height is w*16/9. For w = 0.25 that is about 0.444.
  b.h = w * 16 / 9;
  b.mouth.fill(mouth);
  b.eyes.fill(100);
  return b;
}

// count samples 250 ms apart from 0; faces(i) and the screen signs of every sample.
template <typename F>
std::vector<FrameSample> shot(int count, F faces, float flat = 0.1f, float edges = 0.01f) {
  std::vector<FrameSample> out;
  for (int i = 0; i < count; ++i) {
    FrameSample s;
    // With the 250 ms step of the comment above, sample i is at i*250 ms. For example, sample 20
    // is at 5000 ms.
    s.atMs = i * kSampleStepMs;
    s.faces = faces(i);
    s.flat = flat;
    s.edges = edges;
    out.push_back(s);
  }
  return out;
}

TEST(ShotLayout, FitSplitOrFollow) {
  // The mouth patch alternates while a face speaks; a quiet face keeps it still.
  auto talking = [](int i, bool speaks) { return uint8_t(speaks && i % 2 ? 200 : 100); };
  struct Case {
    const char* name;
    std::vector<FrameSample> samples;
    std::vector<SpeechSpan> speech;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"no face", shot(12, [](int) { return std::vector<FaceBox>{}; }), {}, "fit"},
      {"a stray face in one sample is no face",
       shot(12, [](int i) { return i == 3 ? std::vector{face(0.5)} : std::vector<FaceBox>{}; }),
       {},
       "fit"},
      {"a slide with a small corner camera",
       shot(
           12, [](int) { return std::vector{face(0.9, 0.08)}; }, 0.7f, 0.05f),
       {},
       "fit"},
      {"a large face over a plain wall stays follow",
       shot(
           12, [](int) { return std::vector{face(0.5, 0.3)}; }, 0.7f, 0.05f),
       {},
       "follow"},
      {"two faces speaking in turns",
       shot(40,
            [&](int i) {
              // The left face speaks in samples 0 to 19 (0 to 4750 ms) and the right face in
              // samples 20 to 39, all inside the 0 to 10000 ms speech.
              return std::vector{face(0.2, 0.25, talking(i, i < 20)), face(0.8, 0.25, talking(i, i >= 20))};
            }),
       {{0, 10000}},
       "split"},
      {"two faces, only one speaks",
       shot(40,
            [&](int i) {
              return std::vector{face(0.2, 0.25, talking(i, true)), face(0.8)};
            }),
       {{0, 10000}},
       "follow"},
      {"turns further apart than an exchange",
       shot(100,
            [&](int i) {
              // The left face speaks only in samples 0 to 3 and the right face only in 96 to 99,
              // about 23 seconds apart, so the turns are not one exchange.
              return std::vector{face(0.2, 0.25, talking(i, i < 4)), face(0.8, 0.25, talking(i, i >= 96))};
            }),
       {{0, 25000}},
       "follow"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShotLayout(c.samples, c.speech, 0.6).layout, c.want) << c.name;
  const LayoutChoice split = ShotLayout(cases[4].samples, cases[4].speech, 0.6);
  // For a split, the first region's x is smaller than x2, which matches the face at 0.2 going
  // above.
  EXPECT_LT(split.x, split.x2) << "the left face above";
}

}  // namespace
}  // namespace brisklet::reframe
