#include "infrastructure/reframe/proposal.h"

#include <algorithm>

#include "infrastructure/reframe/follow.h"
#include "infrastructure/reframe/geometry.h"
#include "infrastructure/reframe/shots.h"
#include "infrastructure/reframe/subject.h"

namespace brisklet::reframe {

Proposal ProposeFromSamples(std::span<const FrameSample> samples, int64_t startMs, int64_t endMs, double cropWidth,
                            std::span<const SpeechSpan> speech, std::span<const std::optional<int64_t>> cutsMs) {
  Proposal p;
  const int64_t durMs = std::max<int64_t>(0, endMs - startMs);
  if (samples.empty()) {
    p.keyframes.push_back({0, 0.5, "snap"});
    p.shots.push_back({0, durMs});
    p.layouts.push_back({0, "follow"});
    return p;
  }
  std::vector<size_t> starts = ShotStarts(samples);
  starts.push_back(samples.size());
  std::vector<ShotPath> paths;
  double x = 0.5;
  for (size_t s = 0; s + 1 < starts.size(); ++s) {
    const auto shot = samples.subspan(starts[s], starts[s + 1] - starts[s]);
    int64_t shotStart = 0;
    if (s > 0) {
      // The exact frame when it was found between the last sample before the cut and (samples
      // land a few frames off their grid time) a little after the first after it, so the crop
      // jumps together with the picture.
      const int64_t before = samples[starts[s] - 1].atMs;
      const int64_t after = shot.front().atMs;
      const std::optional<int64_t> exact = s - 1 < cutsMs.size() ? cutsMs[s - 1] : std::nullopt;
      const int64_t cut =
          exact && *exact > before && *exact < after + kSampleStepMs / 2 ? *exact : after - kSampleStepMs / 2;
      shotStart = std::max<int64_t>(0, cut - startMs);
    }
    if (!p.shots.empty()) p.shots.back().endMs = shotStart;
    p.shots.push_back({shotStart, durMs});
    p.facesFound = std::max(p.facesFound, CountFaces(shot));
    // A split half is as wide as the vertical crop and half as high: twice its share of the width.
    LayoutChoice layout = ShotLayout(shot, speech, std::min(1.0, 2 * cropWidth));
    layout.atMs = shotStart;
    if (p.layouts.empty() || p.layouts.back().layout != layout.layout || layout.layout == "split") {
      p.layouts.push_back(layout);
    }

    std::vector<std::optional<double>> targets;
    for (const auto& centre : SubjectCentres(shot, speech)) {
      targets.push_back(centre ? std::optional(FocusForCentre(*centre, cropWidth)) : std::nullopt);
    }
    const std::vector<double> followed = FollowShot(targets, x);
    ShotPath path{shotStart, {}};
    for (size_t i = 0; i < shot.size(); ++i) path.points.push_back({shot[i].atMs - startMs, followed[i]});
    x = followed.back();
    paths.push_back(std::move(path));
  }
  p.keyframes = KeyframesForShots(paths);
  return p;
}

}  // namespace brisklet::reframe
