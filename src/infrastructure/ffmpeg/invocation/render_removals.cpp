/*
 * Turns removal spans, given in milliseconds from a range start, into what a render uses. It
 * produces a sorted, merged list clipped to the clip, focus keyframes shifted onto the shortened
 * timeline, and the kept segments in absolute seconds. From those segments it builds either one
 * seek-and-length invocation or a trim/concat filter graph that joins the kept pieces.
 */
#include "infrastructure/ffmpeg/invocation/render_removals.h"

#include <algorithm>

#include <fmt/format.h>

namespace brisklet::ffmpeg {

namespace {

// Sorts by start and merges spans that overlap or touch.
template <class Span, class Start, class End>
std::vector<Span> SortAndMerge(std::vector<Span> spans, Start start, End end) {
  // Sorted by start only; the order of spans with equal starts does not matter because merging
  // keeps the larger end.
  std::sort(spans.begin(), spans.end(), [&](const Span& a, const Span& b) { return start(a) < start(b); });
  std::vector<Span> merged;
  for (const Span& s : spans) {
    // The test is strict, so touching spans [0,100) and [100,200) merge into [0,200).
    if (merged.empty() || start(s) > end(merged.back())) {
      merged.push_back(s);
    } else {
      // The end accessor returns a reference, so the merged span is extended in place.
      end(merged.back()) = std::max(end(merged.back()), end(s));
    }
  }
  return merged;
}

}  // namespace

std::vector<RemovalInterval> normalizeRemovalIntervals(int64_t clipMs, const std::vector<RemovalInterval>& removals) {
  if (clipMs <= 0 || removals.empty()) return {};
  std::vector<RemovalInterval> clipped;
  for (RemovalInterval r : removals) {
    r.StartMs = std::max<int64_t>(r.StartMs, 0);
    // With clipMs 1000: [-50,200) becomes [0,200), [900,1500) becomes [900,1000), and [1200,1300)
    // is dropped.
    r.EndMs = std::min(r.EndMs, clipMs);
    if (r.StartMs < r.EndMs) clipped.push_back(r);
  }
  if (clipped.empty()) return {};
  return SortAndMerge(
      std::move(clipped), [](const RemovalInterval& r) { return r.StartMs; }, [](auto& r) -> auto& { return r.EndMs; });
}

std::vector<FocusKeyframe> remapFocusKeyframesForRemovals(int64_t clipMs, const std::vector<RemovalInterval>& removals,
                                                          const std::vector<FocusKeyframe>& keyframes) {
  if (keyframes.empty()) return {};
  const std::vector<RemovalInterval> norm = normalizeRemovalIntervals(clipMs, removals);
  // With no effective removal, keyframes come back as given, without clamping or sorting.
  if (norm.empty()) return keyframes;
  std::vector<FocusKeyframe> out;
  for (const FocusKeyframe& k : keyframes) {
    int64_t t = std::max<int64_t>(k.AtMs, 0);
    // Keyframes are clamped to the clip's end only when its length is known.
    if (clipMs > 0) t = std::min(t, clipMs);
    int64_t removed = 0;
    bool inside = false;
    // Spans are walked in order: each span wholly before t adds its length, and a span containing
    // t drops the keyframe; with [100,300) and [500,600), 700 maps to 400, 300 maps to 100 and 200
    // is dropped.
    for (const RemovalInterval& r : norm) {
      if (t >= r.EndMs) {
        removed += r.EndMs - r.StartMs;
      } else if (t >= r.StartMs) {
        inside = true;
        break;
      } else {
        break;
      }
    }
    if (inside) continue;
    FocusKeyframe moved = k;
    moved.AtMs = std::max<int64_t>(t - removed, 0);
    out.push_back(std::move(moved));
  }
  // The stable sort keeps input order among equal times, so the collapse below keeps the last of
  // them.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.AtMs < b.AtMs; });
  std::vector<FocusKeyframe> collapsed;
  for (FocusKeyframe& k : out) {
    if (!collapsed.empty() && collapsed.back().AtMs == k.AtMs) {
      collapsed.back() = std::move(k);
    } else {
      collapsed.push_back(std::move(k));
    }
  }
  return collapsed;
}

std::vector<KeepSegment> computeKeepSegments(int64_t rangeStartMs, int64_t rangeEndMs,
                                             const std::vector<RemovalInterval>& removals) {
  const int64_t a = rangeStartMs, b = rangeEndMs;
  std::vector<AbsRemoval> abs;
  for (const RemovalInterval& r : removals) {
    if (r.EndMs <= r.StartMs) continue;
    // Shifted to absolute milliseconds, with the start clamped to the range start.
    AbsRemoval x{std::max(a + r.StartMs, a), a + r.EndMs};
    // Spans wholly outside [a, b) are dropped, and the end is clipped to b.
    if (x.start >= b) continue;
    x.end = std::min(x.end, b);
    if (x.end <= a) continue;
    abs.push_back(x);
  }
  // When nothing is removed within the range, no segments are returned, rather than one segment
  // covering the whole range.
  if (abs.empty()) return {};
  const std::vector<AbsRemoval> merged = SortAndMerge(
      std::move(abs), [](const AbsRemoval& r) { return r.start; }, [](auto& r) -> auto& { return r.end; });
  std::vector<KeepSegment> keep;
  int64_t cursor = a;
  // The cursor keeps each gap before a removal: for range 10000–20000 with removal [2000,3000),
  // the kept segments are 10.0–12.0 and 13.0–20.0 seconds.
  for (const AbsRemoval& r : merged) {
    if (cursor < r.start) keep.push_back(KeepSegment{cursor / 1000.0, r.start / 1000.0});
    cursor = std::max(cursor, r.end);
  }
  if (cursor < b) keep.push_back(KeepSegment{cursor / 1000.0, b / 1000.0});
  return keep;
}

Invocation BuildRemovalExtractInvocation(std::string_view source, std::string_view output,
                                         const std::vector<KeepSegment>& segments) {
  // No segments give an empty Invocation, which Empty() reports.
  if (segments.empty()) return Invocation{};
  Invocation inv;
  inv.GlobalArgs = {"-hide_banner", "-loglevel", "error", "-y"};
  inv.Profile = DefaultEncodeProfile();
  inv.Output = std::string(output);
  // A single segment needs no filter graph: the input is seeked and the output length is limited.
  if (segments.size() == 1) {
    inv.Inputs = {FileInput(std::string(source), segments[0].startSec)};
    inv.Duration = segments[0].endSec - segments[0].startSec;
    return inv;
  }
  inv.Inputs = {FileInput(std::string(source))};
  inv.FilterComplex = buildRemovalConcatFilter(segments);
  inv.Maps = {"[vout]", "[aout]"};
  return inv;
}

std::string buildRemovalConcatFilter(const std::vector<KeepSegment>& segments) {
  return keptSpansConcatGraph(segments, 0, "", "[vout]", "[aout]");
}

std::string keptSpansConcatGraph(const std::vector<KeepSegment>& segments, double originSec, std::string_view tag,
                                 std::string_view videoOut, std::string_view audioOut) {
  std::string graph, labels;
  for (size_t i = 0; i < segments.size(); ++i) {
    // Times are made relative to originSec, the point where the input being trimmed starts.
    const double s = segments[i].startSec - originSec, e = segments[i].endSec - originSec;
    // The tag prefixes each label, so graphs built with different tags can share one filter graph
    // without label clashes.
    const std::string v = fmt::format("[{}v{}]", tag, i), a = fmt::format("[{}a{}]", tag, i);
    // Resetting timestamps to zero lets concat join the pieces back to back.
    graph += fmt::format("[0:v]trim={}:{},setpts=PTS-STARTPTS{};", Sec6(s), Sec6(e), v);
    graph += fmt::format("[0:a]atrim={}:{},asetpts=PTS-STARTPTS{};", Sec6(s), Sec6(e), a);
    labels += v + a;
  }
  // With two segments and an empty tag: "[v0][a0][v1][a1]concat=n=2:v=1:a=1[vout][aout]", each
  // segment's video label followed by its audio label.
  graph += fmt::format("{}concat=n={}:v=1:a=1{}{}", labels, segments.size(), videoOut, audioOut);
  return graph;
}

}  // namespace brisklet::ffmpeg
