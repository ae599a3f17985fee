/*
 * Produces the ffmpeg video filter text that frames the source picture in the output frame.
 * BuildCropXExpression turns focus keyframes into a crop x expression. The chain builders splice
 * that expression into scale-and-crop filters, or use a blurred fill for a narrower source, then
 * add optional zoom, mirror and timestamp reset. PictureChain chooses between the plain follow
 * chain and the layouts chain. FilterComplexWithWatermark wraps a picture chain into a two-input
 * graph with the image watermark. The default frame keeps its fixed 1080 x 1920 strings.
 */
#include "infrastructure/ffmpeg/render/render_framing.h"

#include <algorithm>

#include <fmt/format.h>

#include "infrastructure/ffmpeg/invocation/render_invocation.h"
#include "infrastructure/ffmpeg/render/render_layouts.h"
#include "text/text.h"

namespace brisklet::ffmpeg {

namespace {

// Focus fractions are clamped, so the crop position stays between the left and right edges of the
// free width.
double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Smooth step from b to c over [d, f): b + (c-b)*u*u*(3-2u), u = (t-d)/(f-d).
std::string EaseSegment(double b, double c, double d, double f) {
  // Every number is written through Sec6. The width f - d must be positive, which the caller
  // ensures.
  const std::string from = Sec6(b), to = Sec6(c), start = Sec6(d), width = Sec6(f - d);
  return fmt::format("{}+({}-{})*((t-{})/{})*((t-{})/{})*(3-2*(t-{})/{})", from, to, from, start, width, start, width,
                     start, width);
}

}  // namespace

namespace {

// The focus fraction over clip time t from the sorted, non-empty keyframes (commas not escaped).
std::string focusFraction(const std::vector<FocusKeyframe>& k) {
  // A single keyframe gives a constant fraction.
  if (k.size() == 1) return Sec6(Clamp01(k[0].X));
  // The last keyframe's value holds after its time. The loop walks backwards and wraps each
  // earlier segment around e as nested if(lt(t,...)) terms. For example, keyframes (0 ms, 0.2,
  // jump) and (2000 ms, 0.8) give roughly if(lt(t,0),0.2,if(lt(t,2),0.2,0.8)).
  std::string e = Sec6(Clamp01(k.back().X));
  // The n-- > 0 form runs n from size-2 down to 0 without unsigned underflow.
  for (size_t n = k.size() - 1; n-- > 0;) {
    const double b = Clamp01(k[n].X);
    const double c = Clamp01(k[n + 1].X);
    const double d = static_cast<double>(k[n].AtMs) / 1000.0;
    double f = static_cast<double>(k[n + 1].AtMs) / 1000.0;
    // Equal times would divide by zero in the ease, so the segment gets a width of 1 ms.
    if (d >= f) f = d + 0.001;
    // Any transition other than "ease" holds b until the next keyframe and then jumps.
    const std::string s = k[n].Transition == "ease" ? EaseSegment(b, c, d, f) : Sec6(b);
    if (n > 0) {
      e = fmt::format("if(lt(t,{}),{},{})", Sec6(f), s, e);
    } else {
      // The first segment also holds b before the first keyframe's time.
      e = fmt::format("if(lt(t,{}),{},if(lt(t,{}),{},{}))", Sec6(d), Sec6(b), Sec6(f), s, e);
    }
  }
  return e;
}

std::vector<FocusKeyframe> sortedByTime(const std::vector<FocusKeyframe>& keyframes) {
  std::vector<FocusKeyframe> k = keyframes;
  // stable_sort keeps the given order among keyframes that share a time.
  std::stable_sort(k.begin(), k.end(), [](const auto& a, const auto& b) { return a.AtMs < b.AtMs; });
  return k;
}

// Commas separate filters in ffmpeg's filter syntax, so commas inside an expression are escaped
// with a backslash.
std::string escapeCommas(const std::string& out) {
  std::string escaped;
  escaped.reserve(out.size() + out.size() / 4);
  for (char ch : out) {
    if (ch == ',') escaped += '\\';
    escaped += ch;
  }
  return escaped;
}

bool isDefaultFrame(entity::FrameSize f) { return f == entity::kDefaultFrame; }

// An even size 1.1 times v (the zoom effect's intermediate frame).
int zoomed(int v) { return (v * 11 / 10 + 1) / 2 * 2; }

}  // namespace

std::string BuildCropXExpression(const std::vector<FocusKeyframe>& keyframes) {
  // With no keyframes the crop is centred.
  if (keyframes.empty()) return "(in_w-1080)/2";
  const std::vector<FocusKeyframe> k = sortedByTime(keyframes);
  const std::string e = focusFraction(k);
  // The fraction scales the free width in_w-1080: 0 puts the crop at the left edge and 1 at the
  // right edge.
  return escapeCommas(k.size() == 1 ? fmt::format("{}*(in_w-1080)", e) : fmt::format("({})*(in_w-1080)", e));
}

std::string BuildCropXExpression(const std::vector<FocusKeyframe>& keyframes, entity::FrameSize frame) {
  if (isDefaultFrame(frame)) return BuildCropXExpression(keyframes);
  // With no keyframes the crop is centred across the frame's own width.
  if (keyframes.empty()) return fmt::format("(in_w-{})/2", frame.Width);
  // The keyframes place a 9:16 window; its share of the picture's width is q. The subject's
  // centre, as a fraction of that width, is the window's centre; the crop of this frame is
  // centred on it and held inside the picture.
  const std::string q = fmt::format("min(1,{}*in_h/in_w)", Sec6(static_cast<double>(entity::kDefaultFrame.Width) /
                                                                static_cast<double>(entity::kDefaultFrame.Height)));
  // centre = frac*(1-q)+q/2 maps the window's left-edge fraction to its centre. With q = 0.5, a
  // fraction of 0 gives 0.25 and a fraction of 1 gives 0.75.
  const std::string centre = fmt::format("(({})*(1-{})+{}/2)", focusFraction(sortedByTime(keyframes)), q, q);
  // clip() keeps the crop's left edge within 0..in_w-W, so the crop never reaches past the
  // picture.
  return escapeCommas(fmt::format("clip({}*in_w-{}/2,0,in_w-{})", centre, frame.Width, frame.Width));
}

std::string mainVideoNoSetpts(bool zoom, std::string_view cropX) {
  // Scales to cover 1080 x 1920, then crops at cropX with y at the top.
  std::string s = fmt::format("scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920:{}:0", cropX);
  if (zoom) {
    // The zoom scales again, to kZoomW x kZoomH, and crops at the same cropX expression.
    s += fmt::format(",scale={}:{}:force_original_aspect_ratio=increase,crop=1080:1920:{}:0", kZoomW, kZoomH, cropX);
  }
  return s;
}

std::string MainVideoChain(bool zoom, std::string_view cropX, bool mirror) {
  // When the clip is not mirrored, JoinVF drops the empty "hflip" slot.
  return JoinVF({mainVideoNoSetpts(zoom, cropX), mirror ? "hflip" : "", "setpts=PTS-STARTPTS"});
}

bool SourceNarrowerThan(const FramingSource& source, entity::FrameSize frame) {
  // An unknown size counts as not narrower, which selects cover-and-crop.
  if (source.Width <= 0 || source.Height <= 0) return false;
  // Compares aspect ratios by cross-multiplying in 64 bits. A 1080x1920 source against a 1920x1080
  // frame gives 1080*1080 < 1920*1920, so it is narrower. A 1920x1080 source against a 1080x1920
  // frame is not narrower.
  return static_cast<int64_t>(source.Width) * frame.Height < static_cast<int64_t>(frame.Width) * source.Height;
}

std::string BlurredFillChain(int outW, int outH) {
  // The two branches are the cover-and-blur background and the fitted foreground; the overlay
  // centres the foreground on the background.
  return fmt::format(
      "split=2[fillbg][fillfg];"
      "[fillbg]scale={w}:{h}:force_original_aspect_ratio=increase,crop={w}:{h},boxblur=luma_radius=40:luma_power=2,"
      "eq=brightness=-0.18:saturation=0.8[fillbgb];"
      "[fillfg]scale={w}:{h}:force_original_aspect_ratio=decrease[fillfgs];"
      "[fillbgb][fillfgs]overlay=(W-w)/2:(H-h)/2:format=auto,setsar=1",
      fmt::arg("w", outW), fmt::arg("h", outH));
}

std::string FrameVideoChain(bool zoom, std::string_view cropX, entity::FrameSize frame, const FramingSource& source) {
  // Only the default frame keeps the top-aligned crop; other frames centre the crop vertically.
  if (isDefaultFrame(frame)) return mainVideoNoSetpts(zoom, cropX);  // the vertical frame as it always was
  const int w = frame.Width, h = frame.Height;
  std::string s = SourceNarrowerThan(source, frame)
                      ? BlurredFillChain(w, h)
                      : fmt::format("scale={}:{}:force_original_aspect_ratio=increase,crop={}:{}:{}:(in_h-{})/2", w, h,
                                    w, h, cropX, h);
  if (zoom) {
    // The zoom crop here is centred; it does not follow cropX.
    s += fmt::format(",scale={}:{}:force_original_aspect_ratio=increase,crop={}:{}:(in_w-{})/2:(in_h-{})/2", zoomed(w),
                     zoomed(h), w, h, w, h);
  }
  return s;
}

std::string MainVideoChain(bool zoom, std::string_view cropX, bool mirror, entity::FrameSize frame,
                           const FramingSource& source) {
  return JoinVF({FrameVideoChain(zoom, cropX, frame, source), mirror ? "hflip" : "", "setpts=PTS-STARTPTS"});
}

std::string PictureChain(const RangePlan& plan) {
  const FramingSource source{plan.SourceWidth, plan.SourceHeight};
  // Without layouts, this is the follow chain with mirror and timestamp reset. With layouts,
  // FrameVideoChain is passed without a reset, because LayoutsChain adds the mirror and the reset
  // itself.
  if (plan.Layouts.empty()) return MainVideoChain(plan.ZoomIn, plan.CropX, plan.Mirror, plan.Frame, source);
  return LayoutsChain(plan.Layouts, FrameVideoChain(plan.ZoomIn, plan.CropX, plan.Frame, source), plan.Mirror,
                      plan.Frame.Width, plan.Frame.Height);
}

std::string watermarkOverlayExpr(std::string_view position) {
  const int m = kWatermarkMargin;
  if (position == "top_left") return fmt::format("{}:{}", m, m);
  if (position == "top_right") return fmt::format("W-w-{}:{}", m, m);
  if (position == "bottom_left") return fmt::format("{}:H-h-{}", m, m);
  // Any name other than the three checked corners, blank included, gives the bottom right corner.
  return fmt::format("W-w-{}:H-h-{}", m, m);
}

std::string FilterComplexWithWatermark(std::string_view position, bool zoom, std::string_view cropX, bool mirror,
                                       entity::FrameSize frame, const FramingSource& source) {
  return FilterComplexWithWatermark(position, MainVideoChain(zoom, cropX, mirror, frame, source));
}

std::string FilterComplexWithWatermark(std::string_view position, std::string_view picture) {
  // scale=W:-1 keeps the watermark's aspect ratio. eval=init evaluates the overlay position once.
  return fmt::format("[0:v]{}[vm];[1:v]scale={}:-1[wm];[vm][wm]overlay={}:format=yuv420:eval=init[v1]", picture,
                     kWatermarkWidth, watermarkOverlayExpr(position));
}

std::string JoinVF(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    // Blank parts are skipped, so an empty slot leaves no stray comma.
    if (text::TrimUnicodeSpace(p).empty()) continue;
    if (!out.empty()) out += ',';
    out += p;
  }
  return out;
}

}  // namespace brisklet::ffmpeg
