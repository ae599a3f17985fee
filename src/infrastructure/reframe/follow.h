#pragma once
// The crop's path inside one shot, one focus x per sample: it starts on the subject, ignores
// moves smaller than the dead zone, and once the subject leaves the dead zone it catches up with
// an eased (exponential) approach until it has settled on it again. Without a subject it holds.
#include <optional>
#include <vector>

namespace brisklet::reframe {

struct FollowSettings {
  double deadZone = 0.05;  // focus-x distance the subject may move without the crop following
  double catchUp = 0.6;    // share of the remaining distance covered per sample while following
  double settle = 0.01;    // distance at which following stops
};

// targets: the wanted focus x per sample (empty where no subject is seen). startX: where the
// shot starts when it has no target at all (the previous shot's x, or the centre).
std::vector<double> FollowShot(const std::vector<std::optional<double>>& targets, double startX,
                               const FollowSettings& settings = {});

}  // namespace brisklet::reframe
