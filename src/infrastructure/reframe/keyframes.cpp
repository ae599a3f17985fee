#include "infrastructure/reframe/keyframes.h"

#include <algorithm>
#include <cmath>

namespace brisklet::reframe {

namespace {

double smoothstep(double u) { return u * u * (3 - 2 * u); }

double easeAt(const PathPoint& a, const PathPoint& b, int64_t atMs) {
  const double span = static_cast<double>(b.atMs - a.atMs);
  const double u = span > 0 ? static_cast<double>(atMs - a.atMs) / span : 1;
  return a.x + (b.x - a.x) * smoothstep(u);
}

bool segmentFits(std::span<const PathPoint> path, size_t a, size_t b, double tolerance) {
  for (size_t j = a + 1; j < b; ++j) {
    if (std::fabs(easeAt(path[a], path[b], path[j].atMs) - path[j].x) > tolerance) return false;
  }
  return true;
}

bool flatFrom(std::span<const PathPoint> path, size_t a, double tolerance) {
  return std::all_of(path.begin() + static_cast<std::ptrdiff_t>(a), path.end(),
                     [&](const PathPoint& p) { return std::fabs(p.x - path[a].x) <= tolerance; });
}

struct Placed {
  Keyframe k;
  bool closesShot = false;
};

// Drops a held keyframe with the same x as the one before it. One that closes a shot stays (it
// marks the cut) unless the next shot starts at the same x too.
std::vector<Keyframe> dropRepeats(const std::vector<Placed>& in) {
  std::vector<Keyframe> out;
  for (size_t i = 0; i < in.size(); ++i) {
    const Keyframe& k = in[i].k;
    const bool repeat = !out.empty() && k.transition == "snap" && std::fabs(out.back().x - k.x) < 1e-9;
    const bool marksCut = in[i].closesShot && i + 1 < in.size() && std::fabs(in[i + 1].k.x - k.x) >= 1e-9;
    if (repeat && !marksCut) {
      out.back().transition = "snap";
      continue;
    }
    out.push_back(k);
  }
  return out;
}

}  // namespace

double FocusAt(std::span<const Keyframe> keyframes, int64_t atMs) {
  if (keyframes.empty()) return 0.5;
  std::vector<Keyframe> k(keyframes.begin(), keyframes.end());
  std::stable_sort(k.begin(), k.end(), [](const Keyframe& a, const Keyframe& b) { return a.atMs < b.atMs; });
  if (atMs <= k.front().atMs) return k.front().x;
  for (size_t i = 0; i + 1 < k.size(); ++i) {
    if (atMs >= k[i].atMs && atMs < k[i + 1].atMs) {
      if (k[i].transition != "ease") return k[i].x;
      return easeAt({k[i].atMs, k[i].x}, {k[i + 1].atMs, k[i + 1].x}, atMs);
    }
  }
  return k.back().x;
}

std::vector<size_t> SimplifyPath(std::span<const PathPoint> path, double tolerance) {
  std::vector<size_t> kept;
  if (path.empty()) return kept;
  size_t a = 0;
  kept.push_back(0);
  while (a + 1 < path.size()) {
    size_t b = a + 1;
    while (b + 1 < path.size() && segmentFits(path, a, b + 1, tolerance)) ++b;
    kept.push_back(b);
    a = b;
  }
  return kept;
}

std::vector<Keyframe> KeyframesForShots(std::span<const ShotPath> shots, double tolerance) {
  std::vector<Placed> out;
  for (size_t s = 0; s < shots.size(); ++s) {
    if (shots[s].points.empty()) continue;
    // The first point's x holds from the start of the shot (the cut) on; a cut found a little
    // after the shot's first sample still comes before its second.
    std::vector<PathPoint> path = shots[s].points;
    path.front().atMs = path.size() > 1 ? std::min(shots[s].startMs, path[1].atMs - 1) : shots[s].startMs;
    const bool last = s + 1 == shots.size();
    const std::vector<size_t> kept = SimplifyPath(path, tolerance);
    for (size_t n = 0; n < kept.size(); ++n) {
      const size_t i = kept[n];
      const bool closing = n + 1 == kept.size();
      if (closing && n > 0 && last && flatFrom(path, kept[n - 1], tolerance)) {
        out.back().k.transition = "snap";  // a flat end holds; no keyframe needed after it
        break;
      }
      const int64_t at = path[i].atMs;
      if (closing && n == 0 && !last) {
        // A one-point shot: its only keyframe both opens and closes it.
        out.push_back({{at, path[i].x, "snap"}, true});
        break;
      }
      std::string transition = closing ? "snap" : (flatFrom(path, i, tolerance) ? "snap" : "ease");
      out.push_back({{at, path[i].x, transition}, closing && !last});
      if (transition == "snap" && !closing && last) break;  // flat to the end of the range
    }
  }
  return dropRepeats(out);
}

}  // namespace brisklet::reframe
