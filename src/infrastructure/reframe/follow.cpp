/*
 * Produces one x per target, starting at the first seen target (or startX), clamped to 0..1. A
 * sample without a target keeps the last wanted x. Each step while following closes catchUp of the
 * gap; for example, x 0.2 and want 0.5 with catchUp 0.6 gives 0.38.
 */
#include "infrastructure/reframe/follow.h"

#include <algorithm>
#include <cmath>

namespace brisklet::reframe {

std::vector<double> FollowShot(const std::vector<std::optional<double>>& targets, double startX,
                               const FollowSettings& settings) {
  std::vector<double> path;
  path.reserve(targets.size());
  auto first = std::find_if(targets.begin(), targets.end(), [](const auto& t) { return t.has_value(); });
  double x = std::clamp(first != targets.end() ? **first : startX, 0.0, 1.0);
  double want = x;
  bool following = false;
  for (const auto& t : targets) {
    if (t) want = std::clamp(*t, 0.0, 1.0);
    if (!following && std::fabs(want - x) > settings.deadZone) following = true;
    if (following) {
      x += (want - x) * settings.catchUp;
      if (std::fabs(want - x) <= settings.settle) following = false;
    }
    path.push_back(x);
  }
  return path;
}

}  // namespace brisklet::reframe
