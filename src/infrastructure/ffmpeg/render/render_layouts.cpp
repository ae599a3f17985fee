/*
 * Maps layout entries from range time to clip time and renders them as one filter chain.
 * CheckLayoutEntry validates a single entry. ClipLayouts shifts the entries past removed spans,
 * sorts them, keeps the last entry per time, merges runs and prepends a follow entry at zero.
 * LayoutsChain then splits the picture once per segment, trims each segment to its span, draws
 * follow, split or fit, and concatenates the segments. SplitPicture and FitPicture take a tag so
 * that several copies can sit in one graph.
 */
#include "infrastructure/ffmpeg/render/render_layouts.h"

#include <algorithm>

#include <fmt/format.h>

#include "infrastructure/ffmpeg/invocation/render_invocation.h"
#include "infrastructure/ffmpeg/invocation/render_removals.h"

namespace brisklet::ffmpeg {

namespace {

// Rounds down to an even number, with 2 as the minimum: 7 gives 6, and 1 or 0 gives 2.
int even(int v) { return std::max(2, v / 2 * 2); }

// Two entries draw the same picture (a follow or fit segment has no crops of its own).
bool samePicture(const LayoutEntry& a, const LayoutEntry& b) {
  if (a.Layout != b.Layout) return false;
  // Split entries must also share both crop positions; follow and fit entries match by name alone.
  return a.Layout != kLayoutSplit || (a.X == b.X && a.X2 == b.X2);
}

// The entry's time once the removed spans before it are cut out; inside a span, the span's start.
int64_t clipTime(int64_t t, const std::vector<RemovalInterval>& removals) {
  // Expects sorted, non-overlapping removals. With [1000,2000) and [5000,6000): t=3000 maps to
  // 2000, t=1500 maps to 1000, and t=7000 maps to 5000.
  int64_t removed = 0;
  for (const RemovalInterval& r : removals) {
    if (t >= r.EndMs) {
      removed += r.EndMs - r.StartMs;
    } else {
      if (t > r.StartMs) t = r.StartMs;
      break;
    }
  }
  return t - removed;
}

// One crop of the split picture, h pixels high, at focus x.
std::string splitHalf(int outW, int h, double x) {
  // Covers outW x h, places the crop at a fraction of the free width, and centres it vertically.
  return fmt::format("scale={0}:{1}:force_original_aspect_ratio=increase,crop={0}:{1}:{2}*(in_w-{0}):(in_h-{1})/2",
                     outW, h, Sec6(std::clamp(x, 0.0, 1.0)));
}

}  // namespace

bool IsLayoutName(std::string_view name) { return name == kLayoutFollow || name == kLayoutSplit || name == kLayoutFit; }

Status CheckLayoutEntry(std::string_view at, const LayoutEntry& e, int64_t rangeMs) {
  if (!IsLayoutName(e.Layout)) return Failf("{}.layout: unknown layout \"{}\"", at, e.Layout);
  if (e.AtMs < 0) return Failf("{}.atMs: {} is before the start of the cut", at, e.AtMs);
  // A rangeMs of 0 skips the upper bound check.
  if (rangeMs > 0 && e.AtMs > rangeMs) return Failf("{}.atMs: {} is past the end of the cut ({})", at, e.AtMs, rangeMs);
  for (auto [name, v] : {std::pair{"x", e.X}, std::pair{"x2", e.X2}}) {
    // The negated range test also rejects NaN.
    if (!(v >= 0 && v <= 1)) return Failf("{}.{}: {} is outside 0..1", at, name, v);
  }
  return Ok();
}

std::vector<LayoutEntry> ClipLayouts(int64_t rangeMs, const std::vector<RemovalInterval>& removals,
                                     const std::vector<LayoutEntry>& layouts) {
  if (layouts.empty() || rangeMs <= 0) return {};
  // keptMs is the clip's length once the normalised removals are cut out.
  const std::vector<RemovalInterval> norm = normalizeRemovalIntervals(rangeMs, removals);
  int64_t keptMs = rangeMs;
  for (const RemovalInterval& r : norm) keptMs -= r.EndMs - r.StartMs;
  std::vector<LayoutEntry> sorted;
  for (const LayoutEntry& e : layouts) {
    if (!IsLayoutName(e.Layout)) continue;
    LayoutEntry c = e;
    // Times are clamped to the range before they are mapped to clip time.
    c.AtMs = clipTime(std::clamp<int64_t>(e.AtMs, 0, rangeMs), norm);
    // An entry at or past the kept length would start an empty segment, so it is dropped.
    if (c.AtMs >= keptMs) continue;
    sorted.push_back(std::move(c));
  }
  // The sort is stable, so among entries with equal times the one listed last stays last and wins
  // below.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.AtMs < b.AtMs; });
  std::vector<LayoutEntry> out;
  for (LayoutEntry& e : sorted) {
    if (!out.empty() && out.back().AtMs == e.AtMs) {
      out.back() = std::move(e);
    } else {
      out.push_back(std::move(e));
    }
  }
  // A clip whose first entry starts after zero begins with the follow layout.
  if (!out.empty() && out.front().AtMs > 0) out.insert(out.begin(), LayoutEntry{0, std::string(kLayoutFollow)});
  std::vector<LayoutEntry> joined;
  for (LayoutEntry& e : out) {
    // Consecutive entries with the same picture merge into one segment.
    if (joined.empty() || !samePicture(joined.back(), e)) joined.push_back(std::move(e));
  }
  const bool followOnly =
      std::all_of(joined.begin(), joined.end(), [](const LayoutEntry& e) { return e.Layout == kLayoutFollow; });
  // All follow means no layouts, so the caller uses the plain follow chain.
  return followOnly ? std::vector<LayoutEntry>{} : joined;
}

// The divider is outH/240 made even: 1920 gives 8, 1080 gives 4, and 300 gives 2.
int DividerHeight(int outH) { return even(outH / 240); }

std::string SplitPicture(int outW, int outH, double x, double x2, std::string_view tag) {
  // The upper half is the even half and the lower half takes the rest: 1081 gives 540 and 541. The
  // divider sits centred on the seam: for 1920 its y is 960-4 = 956.
  const int upper = even(outH / 2), lower = outH - upper, divider = DividerHeight(outH);
  return fmt::format(
      "split=2[{0}u][{0}l];[{0}u]{1}[{0}uc];[{0}l]{2}[{0}lc];[{0}uc][{0}lc]vstack,"
      "drawbox=x=0:y={3}:w={4}:h={5}:color=white@0.85:t=fill",
      tag, splitHalf(outW, upper, x), splitHalf(outW, lower, x2), upper - divider / 2, outW, divider);
}

std::string FitPicture(int outW, int outH, std::string_view tag) {
  // The background is blurred at an eighth of the size and enlarged: the same look for a
  // fraction of the work of blurring the full frame.
  const int bw = even(outW / 8), bh = even(outH / 8);
  // lutyuv scales luma to 55 % to darken the background. force_divisible_by=2 keeps the fitted
  // picture's size even.
  return fmt::format(
      "split=2[{0}b][{0}f];"
      "[{0}b]scale={1}:{2}:force_original_aspect_ratio=increase,crop={1}:{2},boxblur=6:2,lutyuv=y=val*0.55,"
      "scale={3}:{4},setsar=1[{0}bg];"
      "[{0}f]scale={3}:{4}:force_original_aspect_ratio=decrease:force_divisible_by=2,setsar=1[{0}fg];"
      "[{0}bg][{0}fg]overlay=(W-w)/2:(H-h)/2",
      tag, bw, bh, outW, outH);
}

std::string LayoutsChain(const std::vector<LayoutEntry>& layouts, std::string_view follow, bool mirror, int outW,
                         int outH) {
  const std::string tail = mirror ? "setsar=1,hflip,setpts=PTS-STARTPTS" : "setsar=1,setpts=PTS-STARTPTS";
  auto picture = [&](const LayoutEntry& e, size_t i) {
    // The segment index keeps each segment's inner labels unique.
    const std::string tag = fmt::format("_ly{}", i);
    if (e.Layout == kLayoutSplit) return SplitPicture(outW, outH, e.X, e.X2, tag);
    if (e.Layout == kLayoutFit) return FitPicture(outW, outH, tag);
    return std::string(follow);
  };
  // A single layout needs no split, trim or concat.
  if (layouts.size() == 1) return picture(layouts.front(), 0) + "," + tail;
  // Each segment keeps the source's timestamps until it is framed (the follow crop reads clip
  // time), then starts at zero as the join expects.
  std::string graph = fmt::format("split={}", layouts.size());
  for (size_t i = 0; i < layouts.size(); ++i) graph += fmt::format("[_lys{}]", i);
  for (size_t i = 0; i < layouts.size(); ++i) {
    std::string trim = "trim=";
    // The first segment has no start and the last has no end. Entries at 0, 2000 and 5000 ms give
    // end=2, start=2:end=5, and start=5.
    if (i > 0) trim += "start=" + Sec6(static_cast<double>(layouts[i].AtMs) / 1000.0);
    if (i + 1 < layouts.size()) {
      if (i > 0) trim += ":";
      trim += "end=" + Sec6(static_cast<double>(layouts[i + 1].AtMs) / 1000.0);
    }
    // setsar=1 and a zero-based timestamp on each segment let concat join the segments.
    graph += fmt::format(";[_lys{0}]{1},{2},setsar=1,setpts=PTS-STARTPTS[_lyo{0}]", i, trim, picture(layouts[i], i));
  }
  graph += ";";
  for (size_t i = 0; i < layouts.size(); ++i) graph += fmt::format("[_lyo{}]", i);
  // The segments join in order; the tail then mirrors when asked and resets the timestamps once
  // more.
  graph += fmt::format("concat=n={}:v=1:a=0,{}", layouts.size(), tail);
  return graph;
}

}  // namespace brisklet::ffmpeg
