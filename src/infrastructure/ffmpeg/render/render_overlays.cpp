/*
 * Reads image and video overlay entries from JSON, normalises them, checks their files and turns
 * them into timed items with input indices. It then emits filter chains that stack each overlay on
 * the picture, with optional slide and alpha-fade animation. Data flows from from_json through
 * convert*Overlays, FilterValid*, Build*Items and Build*OverlayChain, and AppendChains adds the
 * result to the graph. Positions and sizes are fractions of the frame, turned into pixels for the
 * frame in use. Inputs are numbered from firstInput in list order. firstVideoOverlayInput counts
 * the inputs placed before the video overlays, so the command must add its inputs in that same
 * order.
 */
#include "infrastructure/ffmpeg/render/render_overlays.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "base/log.h"
#include "infrastructure/ffmpeg/invocation/render_invocation.h"
#include "text/quote.h"
#include "text/text.h"

namespace brisklet::ffmpeg {

namespace {

// Effect names are compared trimmed and ASCII-lowercased, so " Fade" matches "fade".
std::string EffectName(std::string_view s) { return text::ToLowerAscii(text::TrimUnicodeSpace(s)); }

bool IsAlphaFade(std::string_view name) {
  const std::string n = EffectName(name);
  // All four of these names animate through the alpha fade.
  return n == "fade" || n == "zoom_in" || n == "zoom_out" || n == "scale_fade";
}

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double UsableOpacity(double v) { return v <= 0 || v > 1 ? 1.0 : v; }

bool IsUsableFile(const std::string& path) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path return false instead of throwing.
  const auto st = std::filesystem::status(path, ec);
  // Directories are rejected as overlay files.
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

double NumberOr0(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  // A missing key or a non-number value, a numeric string included, reads as 0.
  return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}
// Values round to the nearest millisecond: 1500.6 gives 1501.
int64_t MsOr0(const nlohmann::json& j, const char* key) { return std::llround(NumberOr0(j, key)); }
std::string TextOr(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
bool BoolOr(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  // Only a real JSON true counts; "true" as a string is false.
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

// A fraction of a frame dimension in whole pixels, halves away from zero.
int Px(double frac, int size) { return static_cast<int>(std::lround(Clamp01(frac) * size)); }

// One horizontal/vertical slide: the entry motion, the exit motion (either may be empty), the rest value.
std::string SlideExpr(const std::string& entry, const std::string& exit, int rest, double start, double end,
                      double length) {
  // o is where the exit starts, never before the start. Start 2, end 3 and length 0.4 give 2.6;
  // start 2, end 2.3 and length 0.4 give 2.
  const double o = std::max(start, end - length);
  if (!entry.empty() && !exit.empty()) {
    // The entry motion runs until start+length, the exit motion runs after o, and the rest value
    // applies in between.
    return fmt::format("if(lt(t,{}),{},if(gt(t,{}),{},{}))", Sec6(start + length), entry, Sec6(o), exit, rest);
  }
  if (!entry.empty()) return fmt::format("if(lt(t,{}),{},{})", Sec6(start + length), entry, rest);
  if (!exit.empty()) return fmt::format("if(gt(t,{}),{},{})", Sec6(o), exit, rest);
  return fmt::format("{}", rest);
}

}  // namespace

void from_json(const nlohmann::json& j, ImageOverlayInput& in) {
  in = ImageOverlayInput{};
  in.ID = TextOr(j, "id");
  in.FilePath = TextOr(j, "filePath");
  in.X = NumberOr0(j, "x");
  in.Y = NumberOr0(j, "y");
  in.Width = NumberOr0(j, "width");
  in.Height = NumberOr0(j, "height");
  in.StartMs = MsOr0(j, "startMs");
  in.DurationMs = MsOr0(j, "durationMs");
  in.EffectIn = TextOr(j, "effectIn");
  in.EffectOut = TextOr(j, "effectOut");
  // zIndex is read as a number and rounded to the nearest integer.
  in.ZIndex = static_cast<int>(MsOr0(j, "zIndex"));
  in.Opacity = NumberOr0(j, "opacity");
}

void from_json(const nlohmann::json& j, VideoOverlayInput& in) {
  in = VideoOverlayInput{};
  in.ID = TextOr(j, "id");
  in.FilePath = TextOr(j, "filePath");
  in.TimelineStartMs = MsOr0(j, "timelineStartMs");
  in.DurationMs = MsOr0(j, "durationMs");
  in.SourceOffsetMs = MsOr0(j, "sourceOffsetMs");
  in.X = NumberOr0(j, "x");
  in.Y = NumberOr0(j, "y");
  in.Width = NumberOr0(j, "width");
  in.Height = NumberOr0(j, "height");
  in.Opacity = NumberOr0(j, "opacity");
  in.ZIndex = static_cast<int>(MsOr0(j, "zIndex"));
  in.Volume = NumberOr0(j, "volume");
  in.MuteMain = BoolOr(j, "muteMain");
  in.EffectIn = TextOr(j, "effectIn");
  in.EffectOut = TextOr(j, "effectOut");
  in.EffectDurMs = MsOr0(j, "effectDurMs");
}

std::vector<ImageOverlay> convertImageOverlays(const std::vector<ImageOverlayInput>& inputs) {
  std::vector<ImageOverlay> out;
  for (const ImageOverlayInput& in : inputs) {
    std::string path = text::TrimmedUnicode(in.FilePath);
    // A blank path or a non-positive duration drops the entry. Image fractions stay unclamped
    // here; Px clamps them later.
    if (path.empty() || in.DurationMs <= 0) continue;
    out.push_back(ImageOverlay{std::move(path), in.X, in.Y, in.Width, in.Height, in.StartMs, in.DurationMs, in.EffectIn,
                               in.EffectOut, in.ZIndex, in.Opacity});
  }
  return out;
}

std::vector<VideoOverlay> convertVideoOverlays(const std::vector<VideoOverlayInput>& inputs) {
  std::vector<VideoOverlay> out;
  for (const VideoOverlayInput& in : inputs) {
    std::string path = text::TrimmedUnicode(in.FilePath);
    if (path.empty() || in.DurationMs <= 0) continue;
    VideoOverlay v;
    // Fractions are clamped to 0..1 before the zero-size check below.
    v.ID = text::TrimmedUnicode(in.ID);
    v.FilePath = std::move(path);
    v.X = Clamp01(in.X);
    v.Y = Clamp01(in.Y);
    v.Width = Clamp01(in.Width);
    v.Height = Clamp01(in.Height);
    // A width or height of 0 after clamping would draw nothing, so the entry is logged and
    // dropped.
    if (v.Width == 0 || v.Height == 0) {
      log::Printf("[video overlay] dropping entry with zero W/H (id={})", v.ID);
      continue;
    }
    // Negative timeline starts and source offsets become 0.
    v.TimelineStartMs = std::max<int64_t>(in.TimelineStartMs, 0);
    v.DurationMs = in.DurationMs;
    v.SourceOffsetMs = std::max<int64_t>(in.SourceOffsetMs, 0);
    v.Opacity = UsableOpacity(in.Opacity);
    v.ZIndex = in.ZIndex;
    v.Volume = Clamp01(in.Volume);
    v.MuteMain = in.MuteMain;
    // Stored normalised, so later comparisons need no trimming.
    v.EffectIn = EffectName(in.EffectIn);
    v.EffectOut = EffectName(in.EffectOut);
    v.EffectDurMs = in.EffectDurMs;
    out.push_back(std::move(v));
  }
  return out;
}

std::vector<ImageOverlay> FilterValidImageOverlays(const std::vector<ImageOverlay>& overlays) {
  std::vector<ImageOverlay> out;
  for (const ImageOverlay& o : overlays) {
    if (text::TrimUnicodeSpace(o.FilePath).empty()) continue;
    // A missing file or a directory is logged and skipped.
    if (!IsUsableFile(o.FilePath)) {
      log::Printf("[image overlay] skipping unavailable file: {}", GoQuote(o.FilePath));
      continue;
    }
    if (o.DurationMs <= 0) continue;
    out.push_back(o);
  }
  return out;
}

std::vector<VideoOverlay> FilterValidVideoOverlays(const std::vector<VideoOverlay>& overlays) {
  std::vector<VideoOverlay> out;
  for (const VideoOverlay& o : overlays) {
    if (text::TrimUnicodeSpace(o.FilePath).empty()) continue;
    if (!IsUsableFile(o.FilePath)) {
      log::Printf("[video overlay] skipping unavailable file: {}", GoQuote(o.FilePath));
      continue;
    }
    if (o.DurationMs <= 0) continue;
    out.push_back(o);
  }
  return out;
}

std::vector<ImageOverlayItem> BuildImageOverlayItemsForSplitter(const std::vector<ImageOverlay>& overlays,
                                                                int firstInput, double durSec) {
  std::vector<ImageOverlayItem> out;
  for (size_t i = 0; i < overlays.size(); ++i) {
    const ImageOverlay& o = overlays[i];
    const double start = static_cast<double>(o.StartMs) / 1000.0;
    // The end is capped at the clip length. Start 9 s with 3 s gives end 10 for a 10 s clip; an
    // overlay starting at 12 s is skipped.
    const double end = std::min(start + static_cast<double>(o.DurationMs) / 1000.0, durSec);
    if (start >= end) continue;
    // The input index follows the overlay's position in the list even when earlier entries were
    // skipped, so it matches the inputs added for the whole list.
    out.push_back(ImageOverlayItem{firstInput + static_cast<int>(i), o.X, o.Y, o.Width, o.Height, start, end,
                                   o.EffectIn, o.EffectOut, o.ZIndex, UsableOpacity(o.Opacity)});
  }
  return out;
}

std::vector<VideoOverlayItem> BuildVideoOverlayItems(const std::vector<VideoOverlay>& overlays, int firstInput,
                                                     double durSec) {
  std::vector<VideoOverlayItem> out;
  for (size_t i = 0; i < overlays.size(); ++i) {
    const VideoOverlay& o = overlays[i];
    const double start = static_cast<double>(o.TimelineStartMs) / 1000.0;
    const double end = std::min(start + static_cast<double>(o.DurationMs) / 1000.0, durSec);
    if (start >= end) continue;
    // A non-positive effect duration falls back to 0.4 s.
    const double effectDur = o.EffectDurMs > 0 ? static_cast<double>(o.EffectDurMs) / 1000.0 : 0.4;
    out.push_back(VideoOverlayItem{firstInput + static_cast<int>(i), o.X, o.Y, o.Width, o.Height, start, end, effectDur,
                                   UsableOpacity(o.Opacity), Clamp01(o.Volume), o.ZIndex, o.EffectIn, o.EffectOut,
                                   o.HasAudio});
  }
  return out;
}

std::vector<AudioTrackFilter> BuildVideoOverlayAudioFilters(const std::vector<VideoOverlayItem>& items) {
  std::vector<AudioTrackFilter> out;
  for (const VideoOverlayItem& it : items) {
    if (!it.HasAudio || it.EndSec <= it.StartSec) continue;
    // Audio comes from input N's stream, with its start and length converted to whole
    // milliseconds.
    out.push_back(AudioTrackFilter{fmt::format("[{}:a]", it.InputIdx), Clamp01(it.Volume), 0.0,
                                   std::llround(it.StartSec * 1000.0),
                                   std::llround((it.EndSec - it.StartSec) * 1000.0)});
  }
  return out;
}

std::string buildAlphaFade(std::string_view src, std::string_view dst, std::string_view effectIn,
                           std::string_view effectOut, double start, double end, double length) {
  std::vector<std::string> parts;
  // alpha=1 fades only transparency, so the picture beneath shows through.
  if (IsAlphaFade(effectIn)) parts.push_back(fmt::format("fade=t=in:st={}:d={}:alpha=1", Sec6(start), Sec6(length)));
  if (IsAlphaFade(effectOut)) {
    // The fade-out ends at the overlay's end, and it starts no earlier than the overlay's start.
    parts.push_back(fmt::format("fade=t=out:st={}:d={}:alpha=1", Sec6(std::max(start, end - length)), Sec6(length)));
  }
  std::string filters;
  for (size_t i = 0; i < parts.size(); ++i) filters += (i ? "," : "") + parts[i];
  // With no matching effect the result is just the two labels; AddOverlay calls this only when one
  // side matches.
  return fmt::format("{}{}{}", src, filters, dst);
}

std::string buildOverlayXExpr(int x, int w, std::string_view effectIn, std::string_view effectOut, double start,
                              double end, double length, int frameW) {
  const std::string in = EffectName(effectIn), out = EffectName(effectOut);
  const std::string s = Sec6(start), a = Sec6(length), o = Sec6(std::max(start, end - length));
  std::string entry, exit;
  // A slide_left entry moves from -w, off the left edge, to x; a slide_right entry moves from
  // frameW to x, each over `length` seconds.
  if (in == "slide_left") entry = fmt::format("-{}+({}+{})*((t-{})/{})", w, x, w, s, a);
  if (in == "slide_right") entry = fmt::format("{}+({}-{})*((t-{})/{})", frameW, x, frameW, s, a);
  if (out == "slide_left") exit = fmt::format("{}-({}+{})*((t-{})/{})", x, x, w, o, a);
  // A slide_left exit ends at -w; a slide_right exit ends at frameW + w.
  if (out == "slide_right") exit = fmt::format("{}+({}+{}-{})*((t-{})/{})", x, frameW, w, x, o, a);
  return SlideExpr(entry, exit, x, start, end, length);
}

std::string buildOverlayYExpr(int y, int h, std::string_view effectIn, std::string_view effectOut, double start,
                              double end, double length, int frameH) {
  const std::string in = EffectName(effectIn), out = EffectName(effectOut);
  const std::string s = Sec6(start), a = Sec6(length), o = Sec6(std::max(start, end - length));
  std::string entry, exit;
  // A slide_top entry starts at -h and a slide_bottom entry starts at frameH; both reach y after
  // `length`.
  if (in == "slide_top") entry = fmt::format("-{}+({}+{})*((t-{})/{})", h, y, h, s, a);
  if (in == "slide_bottom") entry = fmt::format("{}-({}-{})*((t-{})/{})", frameH, frameH, y, s, a);
  if (out == "slide_top") exit = fmt::format("{}-({}+{})*((t-{})/{})", y, y, h, o, a);
  // A slide_top exit ends at -h and a slide_bottom exit ends at frameH.
  if (out == "slide_bottom") exit = fmt::format("{}+({}-{})*((t-{})/{})", y, frameH, y, o, a);
  return SlideExpr(entry, exit, y, start, end, length);
}

namespace {

// The parts both overlay kinds share once the scaled source chain exists.
struct Placement {
  int x, y, w, h;
};

// Fractions of the frame to pixels: overlays keep their place and share of the frame in every format.
Placement PlaceRect(double xf, double yf, double wf, double hf, entity::FrameSize f) {
  // Width and height are at least 1 pixel, so the scale filter never gets a zero size.
  return Placement{Px(xf, f.Width), Px(yf, f.Height), std::max(1, Px(wf, f.Width)), std::max(1, Px(hf, f.Height))};
}

// Adds the optional alpha fade and the overlay itself; returns the result label.
std::string AddOverlay(std::vector<std::string>& chains, const std::string& picture, const std::string& prefix,
                       size_t j, const Placement& p, std::string_view effectIn, std::string_view effectOut,
                       double start, double end, double anim, entity::FrameSize frame) {
  // Labels combine prefix and index, so image and video overlays never clash.
  const std::string src = fmt::format("[{}{}_s]", prefix, j);
  const std::string faded = fmt::format("[{}{}_f]", prefix, j);
  const std::string result = fmt::format("[{}{}_out]", prefix, j);
  std::string drawn = src;
  if (IsAlphaFade(effectIn) || IsAlphaFade(effectOut)) {
    chains.push_back(buildAlphaFade(src, faded, effectIn, effectOut, start, end, anim));
    drawn = faded;
  }
  // The x and y expressions are quoted because they contain commas. `enable` limits drawing to
  // [start, end].
  chains.push_back(fmt::format("{}{}overlay=x='{}':y='{}':enable='between(t,{},{})'{}", picture, drawn,
                               buildOverlayXExpr(p.x, p.w, effectIn, effectOut, start, end, anim, frame.Width),
                               buildOverlayYExpr(p.y, p.h, effectIn, effectOut, start, end, anim, frame.Height),
                               Sec6(start), Sec6(end), result));
  return result;
}

}  // namespace

OverlayChains BuildImageOverlayChain(const std::vector<ImageOverlayItem>& items, std::string_view label,
                                     entity::FrameSize frame) {
  // With no items the chains are empty and the label passes through unchanged.
  OverlayChains out{{}, std::string(label)};
  if (items.empty()) return out;
  std::vector<ImageOverlayItem> sorted = items;
  // A stable sort by Index sets the drawing order; each overlay goes over the previous result, so
  // later ones appear on top.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.Index < b.Index; });
  for (size_t j = 0; j < sorted.size(); ++j) {
    const ImageOverlayItem& it = sorted[j];
    const Placement p = PlaceRect(it.XFrac, it.YFrac, it.WidthFrac, it.HeightFrac, frame);
    // The animation takes a third of the visible time, capped at 0.4 s and at least 0.05 s: 3 s
    // gives 0.4, 0.6 s gives 0.2, and 0.1 s gives 0.05.
    const double anim = std::max(std::min((it.EndSec - it.StartSec) / 3.0, 0.4), 0.05);
    const std::string src = fmt::format("[img{}_s]", j);
    // Below 0.999 opacity, colorchannelmixer scales the alpha channel; otherwise it is left as is.
    if (it.OpacityFrac < 0.999) {
      out.Chains.push_back(fmt::format("[{}:v]scale={}:{},format=rgba,colorchannelmixer=aa={:.4f}{}", it.InputIdx, p.w,
                                       p.h, it.OpacityFrac, src));
    } else {
      out.Chains.push_back(fmt::format("[{}:v]scale={}:{},format=rgba{}", it.InputIdx, p.w, p.h, src));
    }
    // Each overlay's output label becomes the base picture for the next one.
    out.Label =
        AddOverlay(out.Chains, out.Label, "img", j, p, it.EffectIn, it.EffectOut, it.StartSec, it.EndSec, anim, frame);
  }
  return out;
}

OverlayChains BuildVideoOverlayChain(const std::vector<VideoOverlayItem>& items, std::string_view label,
                                     entity::FrameSize frame) {
  OverlayChains out{{}, std::string(label)};
  if (items.empty()) return out;
  std::vector<VideoOverlayItem> sorted = items;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.Index < b.Index; });
  for (size_t j = 0; j < sorted.size(); ++j) {
    const VideoOverlayItem& it = sorted[j];
    const Placement p = PlaceRect(it.XFrac, it.YFrac, it.WFrac, it.HFrac, frame);
    // The effect duration is capped at a third of the visible time, with 0.05 s as the minimum:
    // 0.4 s over 6 s gives 0.4, and over 0.9 s gives 0.3.
    const double anim = std::max(std::min(it.EffectDurSec, (it.EndSec - it.StartSec) / 3.0), 0.05);
    const std::string src = fmt::format("[vov{}_s]", j);
    // Shifts the overlay's first frame to StartSec on the main timeline, so it plays from its own
    // beginning when it appears.
    const std::string setpts = fmt::format("setpts=PTS-STARTPTS+{}/TB", Sec6(it.StartSec));
    if (it.OpacityFrac < 0.999) {
      out.Chains.push_back(
          fmt::format("[{}:v]scale={}:{}:force_original_aspect_ratio=increase,crop={}:{},{},format=yuva420p,"
                      "colorchannelmixer=aa={:.4f}{}",
                      it.InputIdx, p.w, p.h, p.w, p.h, setpts, it.OpacityFrac, src));
    } else {
      out.Chains.push_back(
          fmt::format("[{}:v]scale={}:{}:force_original_aspect_ratio=increase,crop={}:{},{},format=yuva420p{}",
                      it.InputIdx, p.w, p.h, p.w, p.h, setpts, src));
    }
    out.Label =
        AddOverlay(out.Chains, out.Label, "vov", j, p, it.EffectIn, it.EffectOut, it.StartSec, it.EndSec, anim, frame);
  }
  return out;
}

namespace {

GraphAndLabel AppendChains(std::string_view graph, const OverlayChains& oc, std::string_view label) {
  // With no chains, the graph and the label come back untouched.
  if (oc.Chains.empty()) return GraphAndLabel{std::string(graph), std::string(label)};
  std::string g(graph);
  for (size_t i = 0; i < oc.Chains.size(); ++i) {
    // Chains are separated by ';', with no leading ';' when the graph is empty.
    if (!g.empty()) g += ';';
    g += oc.Chains[i];
  }
  return GraphAndLabel{std::move(g), oc.Label};
}

}  // namespace

GraphAndLabel appendImageOverlayChain(std::string_view graph, std::string_view label,
                                      const std::vector<ImageOverlay>& overlays, int firstInput, double durSec,
                                      entity::FrameSize frame) {
  const auto items = BuildImageOverlayItemsForSplitter(overlays, firstInput, durSec);
  return AppendChains(graph, BuildImageOverlayChain(items, label, frame), label);
}

int firstVideoOverlayInput(const RangePlan& plan) {
  // Input 0 is the picture, then come the watermark, the audio tracks (or one legacy background
  // track) and the image overlays. A watermark, 2 tracks and 3 images give 7.
  int n = 1 + (plan.HasWatermark ? 1 : 0);
  if (plan.UseTrackMix) {
    n += static_cast<int>(plan.AudioTracks.size());
  } else if (plan.UseLegacyBgAudio) {
    n += 1;
  }
  if (plan.HasImageOverlays) n += static_cast<int>(plan.ImageOverlays.size());
  return n;
}

GraphAndLabel appendVideoOverlayChain(std::string_view graph, std::string_view label, const RangePlan& plan) {
  // With no video overlays the graph and the label pass through unchanged.
  if (!plan.HasVideoOverlays) return GraphAndLabel{std::string(graph), std::string(label)};
  const auto items = BuildVideoOverlayItems(plan.VideoOverlays, firstVideoOverlayInput(plan), plan.DurSec);
  return AppendChains(graph, BuildVideoOverlayChain(items, label, plan.Frame), label);
}

}  // namespace brisklet::ffmpeg
