#include "infrastructure/ffmpeg/render/render_framing.h"

#include <algorithm>

#include <fmt/format.h>

#include "infrastructure/ffmpeg/invocation/render_invocation.h"
#include "infrastructure/ffmpeg/render/render_layouts.h"
#include "text/text.h"

namespace brisklet::ffmpeg {

namespace {

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Smooth step from b to c over [d, f): b + (c-b)*u*u*(3-2u), u = (t-d)/(f-d).
std::string EaseSegment(double b, double c, double d, double f) {
  const std::string from = Sec6(b), to = Sec6(c), start = Sec6(d), width = Sec6(f - d);
  return fmt::format("{}+({}-{})*((t-{})/{})*((t-{})/{})*(3-2*(t-{})/{})", from, to, from, start, width, start, width,
                     start, width);
}

}  // namespace

std::string BuildCropXExpression(const std::vector<FocusKeyframe>& keyframes) {
  if (keyframes.empty()) return "(in_w-1080)/2";
  std::vector<FocusKeyframe> k = keyframes;
  std::stable_sort(k.begin(), k.end(), [](const auto& a, const auto& b) { return a.AtMs < b.AtMs; });
  std::string out;
  if (k.size() == 1) {
    out = fmt::format("{}*(in_w-1080)", Sec6(Clamp01(k[0].X)));
  } else {
    std::string e = Sec6(Clamp01(k.back().X));
    for (size_t n = k.size() - 1; n-- > 0;) {
      const double b = Clamp01(k[n].X);
      const double c = Clamp01(k[n + 1].X);
      const double d = static_cast<double>(k[n].AtMs) / 1000.0;
      double f = static_cast<double>(k[n + 1].AtMs) / 1000.0;
      if (d >= f) f = d + 0.001;
      const std::string s = k[n].Transition == "ease" ? EaseSegment(b, c, d, f) : Sec6(b);
      if (n > 0) {
        e = fmt::format("if(lt(t,{}),{},{})", Sec6(f), s, e);
      } else {
        e = fmt::format("if(lt(t,{}),{},if(lt(t,{}),{},{}))", Sec6(d), Sec6(b), Sec6(f), s, e);
      }
    }
    out = fmt::format("({})*(in_w-1080)", e);
  }
  std::string escaped;
  escaped.reserve(out.size() + out.size() / 4);
  for (char ch : out) {
    if (ch == ',') escaped += '\\';
    escaped += ch;
  }
  return escaped;
}

std::string mainVideoNoSetpts(bool zoom, std::string_view cropX) {
  std::string s = fmt::format("scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920:{}:0", cropX);
  if (zoom) {
    s += fmt::format(",scale={}:{}:force_original_aspect_ratio=increase,crop=1080:1920:{}:0", kZoomW, kZoomH, cropX);
  }
  return s;
}

std::string MainVideoChain(bool zoom, std::string_view cropX, bool mirror) {
  return JoinVF({mainVideoNoSetpts(zoom, cropX), mirror ? "hflip" : "", "setpts=PTS-STARTPTS"});
}

std::string PictureChain(const RangePlan& plan) {
  if (plan.Layouts.empty()) return MainVideoChain(plan.ZoomIn, plan.CropX, plan.Mirror);
  return LayoutsChain(plan.Layouts, mainVideoNoSetpts(plan.ZoomIn, plan.CropX), plan.Mirror, kOutW, kOutH);
}

std::string watermarkOverlayExpr(std::string_view position) {
  const int m = kWatermarkMargin;
  if (position == "top_left") return fmt::format("{}:{}", m, m);
  if (position == "top_right") return fmt::format("W-w-{}:{}", m, m);
  if (position == "bottom_left") return fmt::format("{}:H-h-{}", m, m);
  return fmt::format("W-w-{}:H-h-{}", m, m);
}

std::string FilterComplexWithWatermark(std::string_view position, bool zoom, std::string_view cropX, bool mirror) {
  return FilterComplexWithWatermark(position, MainVideoChain(zoom, cropX, mirror));
}

std::string FilterComplexWithWatermark(std::string_view position, std::string_view picture) {
  return fmt::format("[0:v]{}[vm];[1:v]scale={}:-1[wm];[vm][wm]overlay={}:format=yuv420:eval=init[v1]", picture,
                     kWatermarkWidth, watermarkOverlayExpr(position));
}

std::string JoinVF(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (text::TrimUnicodeSpace(p).empty()) continue;
    if (!out.empty()) out += ',';
    out += p;
  }
  return out;
}

}  // namespace brisklet::ffmpeg
