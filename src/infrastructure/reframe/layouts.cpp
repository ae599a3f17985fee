#include "infrastructure/reframe/layouts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "infrastructure/reframe/geometry.h"
#include "infrastructure/reframe/subject.h"

namespace brisklet::reframe {

namespace {

// A step at least this large between neighbours is a sharp edge (text on a slide).
constexpr int kSharpStep = 48;
// Screen content: at least this share in flat fills, and enough edges to hold something to read.
constexpr double kScreenFlat = 0.5;
constexpr double kScreenEdges = 0.02;
// ... seen in most samples of a shot that hardly moves.
constexpr double kScreenSampleShare = 0.6;
constexpr double kScreenMotion = 0.03;
// A face narrower than this (share of the width) is a corner camera beside the content.
constexpr double kSmallFace = 0.12;
// Faces seen in fewer samples than this share count as no face (a stray detection).
constexpr double kFacePresence = 0.25;

}  // namespace

ScreenSigns MeasureScreen(std::span<const uint8_t> grey, int width, int height) {
  if (width < 2 || height < 2 || grey.size() < size_t(width) * size_t(height)) return {};
  size_t flat = 0, edges = 0, total = 0;
  for (int y = 0; y + 1 < height; ++y) {
    const uint8_t* row = grey.data() + size_t(y) * size_t(width);
    const uint8_t* next = row + width;
    for (int x = 0; x + 1 < width; ++x) {
      const int dx = std::abs(int(row[x + 1]) - int(row[x]));
      const int dy = std::abs(int(next[x]) - int(row[x]));
      if (dx <= 1 && dy <= 1) ++flat;
      if (std::max(dx, dy) >= kSharpStep) ++edges;
      ++total;
    }
  }
  return {double(flat) / double(total), double(edges) / double(total)};
}

bool LooksLikeScreen(const ScreenSigns& s) { return s.flat >= kScreenFlat && s.edges >= kScreenEdges; }

double ShotMotion(std::span<const FrameSample> shot) {
  if (shot.size() < 2) return 0;
  double sum = 0;
  for (size_t i = 1; i < shot.size(); ++i) {
    double d = 0;
    for (size_t k = 0; k < shot[i].grid.size(); ++k) d += std::abs(int(shot[i].grid[k]) - int(shot[i - 1].grid[k]));
    sum += d / (255.0 * double(shot[i].grid.size()));
  }
  return sum / double(shot.size() - 1);
}

LayoutChoice ShotLayout(std::span<const FrameSample> shot, std::span<const SpeechSpan> speech, double splitCropWidth) {
  LayoutChoice out{shot.empty() ? 0 : shot.front().atMs, "follow"};
  if (shot.empty()) return out;
  size_t withFace = 0, screen = 0;
  double widest = 0;
  for (const FrameSample& s : shot) {
    if (!s.faces.empty()) ++withFace;
    if (LooksLikeScreen({s.flat, s.edges})) ++screen;
    for (const FaceBox& f : s.faces) widest = std::max(widest, f.w);
  }
  const double n = double(shot.size());
  if (double(withFace) < kFacePresence * n) {
    out.layout = "fit";
    return out;
  }
  // Two faces each seen speaking, within kExchangeMs of each other: an exchange.
  const auto tracks = AssignTracks(shot);
  const std::vector<int> speakers = SpeakerTracks(shot, tracks, speech);
  std::map<int, std::vector<int64_t>> spoke;
  for (size_t i = 0; i < shot.size(); ++i) {
    if (speakers[i] >= 0) spoke[speakers[i]].push_back(shot[i].atMs);
  }
  for (auto a = spoke.begin(); a != spoke.end(); ++a) {
    for (auto b = std::next(a); b != spoke.end(); ++b) {
      bool close = false;
      for (int64_t ta : a->second) {
        for (int64_t tb : b->second) close = close || std::llabs(ta - tb) <= kExchangeMs;
      }
      if (!close) continue;
      // Each face's mean centre; the one further left goes above.
      auto centre = [&](int track) {
        double sum = 0;
        int count = 0;
        for (size_t i = 0; i < shot.size(); ++i) {
          for (size_t f = 0; f < shot[i].faces.size(); ++f) {
            if (tracks[i][f] != track) continue;
            sum += shot[i].faces[f].cx;
            ++count;
          }
        }
        return count ? sum / count : 0.5;
      };
      const double ca = centre(a->first), cb = centre(b->first);
      out.layout = "split";
      out.x = FocusForCentre(std::min(ca, cb), splitCropWidth);
      out.x2 = FocusForCentre(std::max(ca, cb), splitCropWidth);
      return out;
    }
  }
  // No exchange: mostly screen content beside a small camera picture is fitted whole.
  if (double(screen) >= kScreenSampleShare * n && ShotMotion(shot) < kScreenMotion && widest < kSmallFace) {
    out.layout = "fit";
    return out;
  }
  return out;
}

}  // namespace brisklet::reframe
