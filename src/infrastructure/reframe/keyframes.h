#pragma once
// Focus keyframes from the crop's path: the fewest keyframes whose eased curve stays within a
// tolerance of the path, a held ("snap") keyframe closing every shot so the crop jumps at the
// cut instead of panning across it. Keyframes read exactly as the editor and the renderer read
// them: "snap" holds its x until the next keyframe, "ease" moves to the next one along a
// smoothstep; before the first and after the last the nearest x holds.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brisklet::reframe {

struct Keyframe {
  int64_t atMs = 0;  // from the start of the range
  double x = 0.5;
  std::string transition;  // "snap" or "ease"
  bool operator==(const Keyframe&) const = default;
};

struct PathPoint {
  int64_t atMs = 0;
  double x = 0.5;
};

// One shot's path; startMs is where the shot begins (the cut; its first point's x holds from there).
struct ShotPath {
  int64_t startMs = 0;
  std::vector<PathPoint> points;
};

inline constexpr double kPathTolerance = 0.02;

// The focus x the keyframes give at a time.
double FocusAt(std::span<const Keyframe> keyframes, int64_t atMs);

// Indices of the points kept as ease keyframes so that the eased curve through them stays within
// tolerance of every point; always keeps the first and the last point.
std::vector<size_t> SimplifyPath(std::span<const PathPoint> path, double tolerance = kPathTolerance);

// Keyframes of consecutive shots: each shot starts with a keyframe at its start, a shot followed
// by another ends with a snap keyframe at its last point, a flat stretch is one held keyframe.
std::vector<Keyframe> KeyframesForShots(std::span<const ShotPath> shots, double tolerance = kPathTolerance);

}  // namespace brisklet::reframe
