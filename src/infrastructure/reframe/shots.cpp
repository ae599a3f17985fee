#include "infrastructure/reframe/shots.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brisklet::reframe {

namespace {

// Measured on generated cuts and on pans of a face across a still background: a cut scores
// 0.25 and more, a moving face under 0.05.
constexpr double kCutThreshold = 0.15;

// ffmpeg's scene score of one frame against the one before: a hard cut between generated or
// filmed shots scores 0.3 and more, a frame inside a shot under 0.02.
constexpr double kCutFrameScore = 0.08;

}  // namespace

double CutScore(const FrameSample& before, const FrameSample& after) {
  double blocks = 0;
  for (size_t i = 0; i < before.grid.size(); ++i) blocks += std::abs(int(before.grid[i]) - int(after.grid[i]));
  blocks /= 255.0 * static_cast<double>(before.grid.size());
  double variation = 0;
  for (size_t i = 0; i < before.hist.size(); ++i) variation += std::fabs(before.hist[i] - after.hist[i]);
  variation /= 2;
  return std::max(blocks, variation);
}

bool IsCut(const FrameSample& before, const FrameSample& after) { return CutScore(before, after) >= kCutThreshold; }

std::vector<size_t> ShotStarts(std::span<const FrameSample> samples) {
  std::vector<size_t> starts;
  if (samples.empty()) return starts;
  starts.push_back(0);
  for (size_t i = 1; i < samples.size(); ++i) {
    if (IsCut(samples[i - 1], samples[i])) starts.push_back(i);
  }
  return starts;
}

std::optional<int64_t> CutFrameMs(std::span<const FrameChange> frames) {
  const FrameChange* best = nullptr;
  for (size_t i = 1; i < frames.size(); ++i) {
    if (!best || frames[i].score > best->score) best = &frames[i];
  }
  if (!best || best->score < kCutFrameScore) return std::nullopt;
  return best->atMs;
}

}  // namespace brisklet::reframe
