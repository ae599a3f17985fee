#pragma once
// What the analysis keeps of one sampled frame: the faces found in it, a coarse picture of the
// frame for telling camera cuts, and a small patch of each face's mouth region for telling who
// speaks. Positions are fractions of the frame, so samples do not depend on the decoded size.
#include <array>
#include <cstdint>
#include <vector>

namespace brisklet::reframe {

// Samples are taken on a fixed grid of source time, so ranges that overlap share them.
inline constexpr int64_t kSampleStepMs = 250;

inline constexpr int kGridCols = 32;
inline constexpr int kGridRows = 18;
inline constexpr int kHistBins = 32;
inline constexpr int kMouthCols = 16;
inline constexpr int kMouthRows = 8;

struct FaceBox {
  double cx = 0, cy = 0;                                 // centre, fractions of the frame width and height
  double w = 0, h = 0;                                   // size, fractions of the frame width and height
  std::array<uint8_t, kMouthCols * kMouthRows> mouth{};  // the lower middle of the face, grey
  std::array<uint8_t, kMouthCols * kMouthRows> eyes{};   // the upper middle, same size: how much
                                                         // the box itself moved between samples
};

struct FrameSample {
  int64_t atMs = 0;  // source time
  std::vector<FaceBox> faces;
  std::array<uint8_t, kGridCols * kGridRows> grid{};  // block means of the grey frame
  std::array<float, kHistBins> hist{};                // grey histogram, sums to 1
  float flat = 0;   // share of the frame in flat, single-colour regions (see MeasureScreen)
  float edges = 0;  // share of the frame on sharp edges
};

// A stretch of speech from the transcript (source time).
struct SpeechSpan {
  int64_t startMs = 0;
  int64_t endMs = 0;
};

}  // namespace brisklet::reframe
