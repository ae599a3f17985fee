#pragma once
// Layouts of the vertical picture over time: the focus crop ("follow"), two crops stacked with a
// divider ("split"), or the whole source frame over a blurred, darkened copy of itself ("fit").
// Every function takes the output size, so the graphs follow whatever frame the clip has. The
// picture changes layout inside the clip's own graph: the source is split per segment, each
// segment trimmed and framed, and the segments joined again, so a clip stays one encode.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "infrastructure/ffmpeg/invocation/render_records.h"

namespace brisklet::ffmpeg {

inline constexpr std::string_view kLayoutFollow = "follow";
inline constexpr std::string_view kLayoutSplit = "split";
inline constexpr std::string_view kLayoutFit = "fit";

bool IsLayoutName(std::string_view name);

// A layout entry that cannot be drawn: an unknown name, a negative time or a fraction outside
// [0, 1]; rangeMs > 0 also refuses a time past the range's end. `at` names the entry in the error.
Status CheckLayoutEntry(std::string_view at, const LayoutEntry& e, int64_t rangeMs = 0);

// Layout entries in clip time once the removed spans are cut out: sorted, an entry inside a
// removed span moved to where the span was, entries at the same time reduced to the last, and
// runs of the same layout (same crops) joined. Empty when the clip follows throughout, so a cut
// without layouts plans exactly as before.
std::vector<LayoutEntry> ClipLayouts(int64_t rangeMs, const std::vector<RemovalInterval>& removals,
                                     const std::vector<LayoutEntry>& layouts);

// Height of the divider line between the two halves of a split picture (even, at least 2).
int DividerHeight(int outH);

// Two crops stacked (upper at x, lower at x2) with a divider; a chain from one unlabelled input
// to one unlabelled output. `tag` keeps its inner labels unique in a larger graph.
std::string SplitPicture(int outW, int outH, double x, double x2, std::string_view tag);

// The whole frame fitted to the output's width, centred over a blurred, darkened cover of itself.
std::string FitPicture(int outW, int outH, std::string_view tag);

// The picture chain for layouts in clip time (see ClipLayouts; non-empty): `follow` is the chain
// a follow segment uses (scale and crop at the keyframes, no timestamp reset); the result ends
// with the mirror when asked and the timestamp reset, like the follow-only chain.
std::string LayoutsChain(const std::vector<LayoutEntry>& layouts, std::string_view follow, bool mirror, int outW,
                         int outH);

}  // namespace brisklet::ffmpeg
