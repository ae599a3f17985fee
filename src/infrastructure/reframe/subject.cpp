#include "infrastructure/reframe/subject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace brisklet::reframe {

namespace {

constexpr int64_t kTrackMemoryMs = 1500;
// A mouth patch that changes less than this between samples is taken as still.
constexpr double kMouthMoving = 0.03;
// The speaker must move its mouth this much more than any other face in view.
constexpr double kSpeakerMargin = 1.5;
// Faces present within this share of each other's time count as present as long.
constexpr double kPresenceTie = 0.1;

struct TrackEnd {
  double cx = 0, cy = 0, w = 0, h = 0;
  int64_t lastMs = 0;
};

struct TrackStats {
  int presence = 0;
  double widthSum = 0;
};

// The track of each face at one sample: nearest live track end within the face's size, greedy.
std::vector<int> matchSample(const FrameSample& s, std::vector<TrackEnd>& ends) {
  std::vector<int> ids(s.faces.size(), -1);
  std::vector<bool> taken(ends.size(), false);
  struct Pair {
    double d;
    size_t face, track;
  };
  std::vector<Pair> pairs;
  for (size_t f = 0; f < s.faces.size(); ++f) {
    const FaceBox& b = s.faces[f];
    for (size_t t = 0; t < ends.size(); ++t) {
      const TrackEnd& e = ends[t];
      if (s.atMs - e.lastMs > kTrackMemoryMs) continue;
      const double dx = std::fabs(b.cx - e.cx), dy = std::fabs(b.cy - e.cy);
      if (dx > std::max(b.w, e.w) || dy > std::max(b.h, e.h)) continue;
      pairs.push_back({dx + dy, f, t});
    }
  }
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.d < b.d; });
  for (const Pair& p : pairs) {
    if (ids[p.face] >= 0 || taken[p.track]) continue;
    ids[p.face] = static_cast<int>(p.track);
    taken[p.track] = true;
  }
  for (size_t f = 0; f < s.faces.size(); ++f) {
    const FaceBox& b = s.faces[f];
    if (ids[f] < 0) {
      ids[f] = static_cast<int>(ends.size());
      ends.push_back({});
    }
    ends[ids[f]] = TrackEnd{b.cx, b.cy, b.w, b.h, s.atMs};
  }
  return ids;
}

// Mouth motion of every face at sample i against the same track at sample i - 1 (0 at the first).
std::vector<double> motionsAt(std::span<const FrameSample> shot, const std::vector<std::vector<int>>& tracks,
                              size_t i) {
  std::vector<double> out(shot[i].faces.size(), 0.0);
  if (i == 0) return out;
  for (size_t f = 0; f < out.size(); ++f) {
    for (size_t g = 0; g < shot[i - 1].faces.size(); ++g) {
      if (tracks[i - 1][g] == tracks[i][f]) out[f] = MouthMotion(shot[i - 1].faces[g], shot[i].faces[f]);
    }
  }
  return out;
}

// The track clearly moving its mouth most at sample i, or -1.
int speakerAt(const std::vector<int>& ids, const std::vector<double>& motion) {
  int best = -1;
  double top = 0, second = 0;
  for (size_t f = 0; f < ids.size(); ++f) {
    if (motion[f] > top) {
      second = top;
      top = motion[f];
      best = ids[f];
    } else {
      second = std::max(second, motion[f]);
    }
  }
  if (top < kMouthMoving || top < second * kSpeakerMargin) return -1;
  return best;
}

// The longest present, the larger one among those present about as long.
int longestPresent(const std::map<int, TrackStats>& stats) {
  int best = -1;
  for (const auto& [id, st] : stats) {
    if (best < 0) {
      best = id;
      continue;
    }
    const TrackStats& b = stats.at(best);
    const double tie = kPresenceTie * std::max(st.presence, b.presence);
    if (std::abs(st.presence - b.presence) > tie) {
      if (st.presence > b.presence) best = id;
    } else if (st.widthSum / st.presence > b.widthSum / b.presence) {
      best = id;
    }
  }
  return best;
}

}  // namespace

std::vector<std::vector<int>> AssignTracks(std::span<const FrameSample> shot) {
  std::vector<TrackEnd> ends;
  std::vector<std::vector<int>> out;
  out.reserve(shot.size());
  for (const FrameSample& s : shot) out.push_back(matchSample(s, ends));
  return out;
}

namespace {

double patchChange(const std::array<uint8_t, kMouthCols * kMouthRows>& a,
                   const std::array<uint8_t, kMouthCols * kMouthRows>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / (255.0 * static_cast<double>(a.size()));
}

}  // namespace

double MouthMotion(const FaceBox& before, const FaceBox& after) {
  // The eyes change as much as the mouth when the box shifts or the light changes; only the
  // mouth changes when someone speaks.
  return std::max(0.0, patchChange(before.mouth, after.mouth) - patchChange(before.eyes, after.eyes));
}

bool SpeakingAt(std::span<const SpeechSpan> speech, int64_t atMs) {
  const int64_t from = atMs - kSampleStepMs / 2, to = atMs + kSampleStepMs / 2;
  return std::any_of(speech.begin(), speech.end(),
                     [&](const SpeechSpan& s) { return s.startMs < to && s.endMs > from; });
}

std::vector<std::optional<double>> SubjectCentres(std::span<const FrameSample> shot,
                                                  std::span<const SpeechSpan> speech) {
  std::vector<std::optional<double>> out(shot.size());
  const auto tracks = AssignTracks(shot);
  std::map<int, TrackStats> stats;
  std::vector<int> speaker(shot.size(), -1);
  for (size_t i = 0; i < shot.size(); ++i) {
    for (size_t f = 0; f < shot[i].faces.size(); ++f) {
      TrackStats& st = stats[tracks[i][f]];
      st.presence++;
      st.widthSum += shot[i].faces[f].w;
    }
    if (shot[i].faces.size() > 1 && SpeakingAt(speech, shot[i].atMs)) {
      speaker[i] = speakerAt(tracks[i], motionsAt(shot, tracks, i));
    }
  }
  // The first speaker seen while the shot opens, else the face present longest.
  int current = longestPresent(stats);
  if (current < 0) return out;
  for (size_t i = 1; i < shot.size() && shot[i].atMs - shot.front().atMs < kSubjectHoldMs; ++i) {
    if (speaker[i] >= 0 && speaker[i] == speaker[i - 1]) {
      current = speaker[i];
      break;
    }
  }
  int64_t switchedMs = shot.front().atMs, seenMs = shot.front().atMs;
  for (size_t i = 0; i < shot.size(); ++i) {
    const int64_t t = shot[i].atMs;
    const auto& ids = tracks[i];
    const bool present = std::find(ids.begin(), ids.end(), current) != ids.end();
    int candidate = -1;
    // A speaker counts once seen at two samples in a row.
    if (i > 0 && speaker[i] >= 0 && speaker[i] == speaker[i - 1]) candidate = speaker[i];
    if (!present && t - seenMs > kSubjectLostMs && !ids.empty()) {
      candidate = *std::max_element(ids.begin(), ids.end(),
                                    [&](int a, int b) { return stats[a].presence < stats[b].presence; });
    }
    if (candidate >= 0 && candidate != current && t - switchedMs >= kSubjectHoldMs) {
      current = candidate;
      switchedMs = t;
    }
    for (size_t f = 0; f < ids.size(); ++f) {
      if (ids[f] != current) continue;
      out[i] = shot[i].faces[f].cx;
      seenMs = t;
    }
  }
  return out;
}

std::vector<int> SpeakerTracks(std::span<const FrameSample> shot, const std::vector<std::vector<int>>& tracks,
                               std::span<const SpeechSpan> speech) {
  std::vector<int> seen(shot.size(), -1), out(shot.size(), -1);
  for (size_t i = 0; i < shot.size(); ++i) {
    if (shot[i].faces.size() > 1 && (speech.empty() || SpeakingAt(speech, shot[i].atMs))) {
      seen[i] = speakerAt(tracks[i], motionsAt(shot, tracks, i));
    }
    if (i > 0 && seen[i] >= 0 && seen[i] == seen[i - 1]) out[i] = seen[i];
  }
  return out;
}

int CountFaces(std::span<const FrameSample> shot) {
  int n = 0;
  for (const auto& ids : AssignTracks(shot)) {
    for (int id : ids) n = std::max(n, id + 1);
  }
  return n;
}

}  // namespace brisklet::reframe
