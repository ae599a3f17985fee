/*
 * Builds the ffmpeg filter string that burns subtitle cues into video: a comma-joined chain of
 * drawtext filters, one per non-blank cue line, each enabled only between its start and end
 * seconds. BuildDrawtextFilter sanitises the style and then picks a builder. Without an effect,
 * close consecutive cues are handed off with a horizontal slide, or drawn plainly when the
 * position is custom. With fade, zoom_in or slide_up, each cue gets time-dependent alpha, y or
 * font-size expressions. Every builder ends in appendDrawtextSegment, which resolves the font
 * through the cached lookup in fonts.cpp, computes each line's y and escapes the text for ffmpeg.
 */
#include "infrastructure/ffmpeg/captions/drawtext.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "infrastructure/ffmpeg/captions/fonts.h"
#include "text/text.h"

namespace brisklet::ffmpeg {

namespace {

// Slack for comparing seconds, so that segments whose length is zero after floating-point
// arithmetic are not emitted.
constexpr double kTolerance = 1e-9;
// Shortest handoff slide, in seconds, still animated; below this the pair is drawn as plain cues.
constexpr double kMinHandoffSec = 0.04;
// Pixel fallbacks for line height, top margin and box border, used when the style's value is below
// 1.
constexpr int64_t kLineHeightFallback = 66;
constexpr int64_t kTopMarginFallback = 40;
constexpr int64_t kBoxBorderFallback = 10;
// Largest fraction of frame height a slide-up line travels; the travel is also bounded by text
// height plus margin.
constexpr double kSlideTravel = 0.25;

struct CueWindow {
  double s;
  double e;
};

CueWindow cueWindow(const SubtitleCue& cue) {
  double s = static_cast<double>(cue.StartMs) / 1000.0;
  double e = static_cast<double>(cue.EndMs) / 1000.0;
  // An empty or inverted cue is shown for half a second from its start.
  if (s >= e) e = s + 0.5;
  return {s, e};
}

bool isCustomPosition(const SubtitleStyle& style) { return style.PositionMode == "custom"; }

bool isTop(const SubtitleStyle& style) {
  return text::ToLowerAscii(text::TrimUnicodeSpace(style.VerticalPosition)) == "top";
}

int64_t topMargin(const SubtitleStyle& style) { return style.TopMargin < 1 ? kTopMarginFallback : style.TopMargin; }

int64_t lineHeight(const SubtitleStyle& style) {
  int64_t l = style.FontSize + style.LineSpacing;
  return l < 1 ? kLineHeightFallback : l;
}

std::string xExprForStyle(const SubtitleStyle& style) {
  // CustomX is a fraction of frame width at which the text is centred; for example, 0.5 puts it in
  // the middle.
  if (isCustomPosition(style)) return fmt::format("x=w*{:.4f}-text_w/2", style.CustomX);
  return "x=(w-text_w)/2";
}

DrawtextSegmentOptions positionedExtras(const SubtitleStyle& style) {
  DrawtextSegmentOptions o;
  o.XExpr = xExprForStyle(style);
  return o;
}

std::string fadeOutAlpha(double e, double o) {
  // Alpha stays at 1 until o seconds before e, then falls linearly to 0 at e. With e=3 and o=0.15,
  // opacity is one half at 2.925 s. Commas are backslash-escaped because a bare comma would
  // separate filters in the chain.
  return fmt::format("alpha=if(gt(t\\,{:.3f}-{:.3f})\\,({:.3f}-t)/{:.3f}\\,1)", e, o, e, o);
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  // Errors such as a missing path give false instead of throwing.
  return std::filesystem::is_regular_file(path, ec);
}

std::string joinFilters(const std::vector<std::string>& filters) {
  std::string out;
  for (size_t i = 0; i < filters.size(); ++i) {
    if (i > 0) out += ',';
    out += filters[i];
  }
  return out;
}

// At least one view is always returned. A trailing newline yields a final empty line, which
// appendDrawtextSegment skips.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

std::string upperCase(const std::string& text) {
  std::string out;
  // Upper-casing uses ICU with the root locale, so non-ASCII letters change too, with no
  // language-specific rules.
  icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

}  // namespace

std::string normalizeAnimEffect(const std::string& effect) {
  std::string e = text::ToLowerAscii(text::TrimUnicodeSpace(effect));
  if (e == "fade" || e == "zoom_in" || e == "slide_up") return e;
  return "none";
}

std::pair<std::string, bool> prepareCueDisplayText(const SubtitleCue& cue, const SubtitleStyle& style) {
  std::string text = text::TrimmedUnicode(cue.Text);
  // A blank cue reports false, so builders skip it without emitting a filter.
  if (text.empty()) return {"", false};
  if (style.Uppercase) text = upperCase(text);
  return {text, true};
}

std::string BuildDrawtextFilter(const std::vector<SubtitleCue>& cues, const SubtitleStyle& style) {
  if (cues.empty()) return "";
  SubtitleStyle s = sanitizeStyle(style);
  // The builders receive the sanitised copy, and an unrecognised effect counts as none.
  if (normalizeAnimEffect(s.AnimationEffect) == "none") return buildDrawtextFilterSlideHandoff(cues, s);
  return buildDrawtextFilterAnimated(cues, s);
}

std::string buildDrawtextFilterCustom(const std::vector<SubtitleCue>& cues, const SubtitleStyle& style) {
  std::vector<std::string> filters;
  DrawtextSegmentOptions extras = positionedExtras(style);
  for (const SubtitleCue& cue : cues) {
    auto [text, shown] = prepareCueDisplayText(cue, style);
    if (!shown) continue;
    CueWindow w = cueWindow(cue);
    appendDrawtextSegment(filters, text, w.s, w.e, style, extras);
  }
  return joinFilters(filters);
}

std::string buildDrawtextFilterSlideHandoff(const std::vector<SubtitleCue>& cues, const SubtitleStyle& style) {
  if (isCustomPosition(style)) return buildDrawtextFilterCustom(cues, style);
  // By default, consecutive cues at most 300 ms apart are handed off over 0.28 s.
  const int64_t maxGapMs = style.CueTransitionMaxGapMs < 1 ? 300 : style.CueTransitionMaxGapMs;
  const double handoff =
      style.CueTransitionDurationMs < 1 ? 0.28 : static_cast<double>(style.CueTransitionDurationMs) / 1000.0;
  const DrawtextSegmentOptions plain;
  std::vector<std::string> filters;
  size_t i = 0;
  while (i < cues.size()) {
    auto [text, shown] = prepareCueDisplayText(cues[i], style);
    if (!shown) {
      ++i;
      continue;
    }
    CueWindow w = cueWindow(cues[i]);
    if (i + 1 < cues.size()) {
      const SubtitleCue& next = cues[i + 1];
      auto [nextText, nextShown] = prepareCueDisplayText(next, style);
      // The next cue is paired only if it is shown, starts at or after this cue's end, and starts
      // within maxGapMs of it.
      if (nextShown && next.StartMs >= cues[i].EndMs && next.StartMs - cues[i].EndMs <= maxGapMs) {
        CueWindow w2 = cueWindow(next);
        // The slide starts at this cue's end and is capped by the time left in the next cue. If
        // this cue ends at 2.0 s, the next ends at 2.2 s and the handoff is 0.28 s, then u is 0.2
        // s.
        double available = w2.e - w.e;
        double u = std::min(available, handoff);
        if (available >= kMinHandoffSec && u >= kMinHandoffSec) {
          // The plain part of the leaving cue is skipped when it has no length.
          if (w.e > w.s + kTolerance) appendDrawtextSegment(filters, text, w.s, w.e, style, plain);
          DrawtextSegmentOptions leaving;
          // Over u seconds, the leaving text moves from the centre until it is fully off the left
          // edge, while its alpha falls from 1 to 0.
          leaving.XExpr = fmt::format("x=(w-text_w)/2-(w+text_w)*((t-{:.6f})/{:.6f})", w.e, u);
          leaving.ExtraOption = fmt::format("alpha=1-((t-{:.6f})/{:.6f})", w.e, u);
          appendDrawtextSegment(filters, text, w.e, w.e + u, style, leaving);
          DrawtextSegmentOptions entering;
          // The entering text moves from x=w to the centre over the same u seconds, so both cues
          // show during the slide. The next cue's own start time is replaced by this cue's end.
          entering.XExpr = fmt::format("x=w-(w-(w-text_w)/2)*((t-{:.6f})/{:.6f})", w.e, u);
          appendDrawtextSegment(filters, nextText, w.e, w.e + u, style, entering);
          if (w2.e > w.e + u + kTolerance) appendDrawtextSegment(filters, nextText, w.e + u, w2.e, style, plain);
          // Both cues are consumed, so the second cue of a pair never starts a handoff with the
          // cue after it.
          i += 2;
          continue;
        }
      }
    }
    // An unpaired cue is drawn plainly over its own window.
    appendDrawtextSegment(filters, text, w.s, w.e, style, plain);
    ++i;
  }
  return joinFilters(filters);
}

std::string buildDrawtextFilterAnimated(const std::vector<SubtitleCue>& cues, const SubtitleStyle& style) {
  const std::string effect = normalizeAnimEffect(style.AnimationEffect);
  std::vector<std::string> filters;
  for (const SubtitleCue& cue : cues) {
    auto [text, shown] = prepareCueDisplayText(cue, style);
    if (!shown) continue;
    CueWindow w = cueWindow(cue);
    // Entry defaults to 0.2 s and exit to 0.15 s. If the cue is shorter than both together, both
    // are scaled in proportion: a 0.2 s cue gets 0.114 s in and 0.086 s out.
    double out = style.AnimationOutMs < 1 ? 0.15 : static_cast<double>(style.AnimationOutMs) / 1000.0;
    double in = style.AnimationInMs < 1 ? 0.2 : static_cast<double>(style.AnimationInMs) / 1000.0;
    double span = w.e - w.s;
    if (span < in + out) {
      double f = span / (in + out);
      in *= f;
      out *= f;
    }
    if (effect == "zoom_in") {
      // A font size below 1 falls back to 58 for the zoom steps.
      appendZoomInCue(filters, text, style.FontSize < 1 ? 58 : style.FontSize, w.s, w.e, in, out, style);
      continue;
    }
    DrawtextSegmentOptions extras = positionedExtras(style);
    if (effect == "fade") {
      // Alpha rises linearly during the first in seconds and falls linearly during the last out
      // seconds.
      extras.ExtraOption = fmt::format(
          "alpha=if(lt(t\\,{:.3f}+{:.3f})\\,(t-{:.3f})/{:.3f}\\,if(gt(t\\,{:.3f}-{:.3f})\\,({:.3f}-t)/{:.3f}\\,1))",
          w.s, in, w.s, in, w.e, out, w.e, out);
    } else if (effect == "slide_up") {
      // A positive SlideDurationSec makes appendDrawtextSegment use the slide-up y expression
      // instead of the static one.
      extras.SlideStartSec = w.s;
      extras.SlideDurationSec = in;
      if (out > 0) extras.ExtraOption = fadeOutAlpha(w.e, out);
    }
    appendDrawtextSegment(filters, text, w.s, w.e, style, extras);
  }
  return joinFilters(filters);
}

void appendZoomInCue(std::vector<std::string>& filters, const std::string& text, int64_t fontSize, double s, double e,
                     double n, double o, const SubtitleStyle& style) {
  DrawtextSegmentOptions last = positionedExtras(style);
  if (o > 0) last.ExtraOption = fadeOutAlpha(e, o);
  last.FontSizeOption = fmt::format("fontsize={}", fontSize);
  // With no entry time, the cue is drawn once at full size.
  if (n <= 0) {
    appendDrawtextSegment(filters, text, s, e, style, last);
    return;
  }
  std::vector<int64_t> sizes = zoomInFontSteps(fontSize);
  for (size_t k = 0; k < sizes.size(); ++k) {
    DrawtextSegmentOptions step = positionedExtras(style);
    step.FontSizeOption = fmt::format("fontsize={}", sizes[k]);
    // The entry is split into six equal slots, one per step size; with n=0.3 s, each slot lasts
    // 0.05 s. The full-size segment with the fade-out starts at s+n.
    double a = s + static_cast<double>(k) * n / 6.0;
    double b = s + static_cast<double>(k + 1) * n / 6.0;
    appendDrawtextSegment(filters, text, a, b, style, step);
  }
  appendDrawtextSegment(filters, text, s + n, e, style, last);
}

std::vector<int64_t> zoomInFontSteps(int64_t f) {
  // Sizes ease from half the size (at least 1) with a cubic ease-in-out and never reach f itself.
  // For f=58, base is 29, and the eased fractions 0, 0.019, 0.148, 0.5, 0.852 and 0.981 give 29,
  // 30, 33, 44, 54 and 57.
  int64_t base = std::max<int64_t>(1, f / 2);
  std::vector<int64_t> sizes;
  for (int k = 0; k < 6; ++k) {
    double x = k / 6.0;
    double eased = x < 0.5 ? 4 * x * x * x : 1 - std::pow(2 - 2 * x, 3) / 2;
    sizes.push_back(base + static_cast<int64_t>(std::floor(static_cast<double>(f - base) * eased + 0.5)));
  }
  return sizes;
}

std::string buildSlideUpYExprBottom(int64_t m, double s, double d) {
  // Before s+d, the line sits below its resting y by the travel times the fraction of d still
  // left, so it rises linearly into place at s+d. The travel is text height plus margin, capped at
  // a quarter of the frame height.
  return fmt::format(
      "y=if(lt(t\\,{:.3f}+{:.3f})\\,(h-text_h-{})+min(text_h+{}\\,{:.2f}*h)*(({:.3f}+{:.3f}-t)/{:.3f})\\,h-text_h-{})",
      s, d, m, m, kSlideTravel, s, d, d, m);
}

std::string buildSlideUpYExprTop(int64_t m, double s, double d) {
  // The same rise for top placement: the line starts lower than its top-margin position and moves
  // up to it.
  return fmt::format("y=if(lt(t\\,{:.3f}+{:.3f})\\,{}+min(text_h+{}\\,{:.2f}*h)*(({:.3f}+{:.3f}-t)/{:.3f})\\,{})", s, d,
                     m, m, kSlideTravel, s, d, d, m);
}

int64_t lineVerticalOffset(int64_t i, int64_t n, const SubtitleStyle& style) {
  int64_t l = lineHeight(style);
  return isTop(style) ? i * l : (n - 1 - i) * l;
}

std::string yExprForStyleWithOffset(int64_t offset, const SubtitleStyle& style) {
  // The top margin falls back to 40 when below 1; the bottom margin is used as given.
  if (isTop(style)) return fmt::format("y={}", offset + topMargin(style));
  return fmt::format("y=h-text_h-{}", offset + style.BottomMargin);
}

void appendDrawtextSegment(std::vector<std::string>& filters, const std::string& text, double s, double e,
                           const SubtitleStyle& style, const DrawtextSegmentOptions& extras) {
  // Blank text or an empty window adds no filter.
  if (text::TrimUnicodeSpace(text).empty() || s >= e) return;
  std::vector<std::string_view> lines = splitLines(text);
  const int64_t n = static_cast<int64_t>(lines.size());

  const std::string pattern = buildDrawtextFontConfigPattern(style.FontFamily, style.FontBold);
  std::string fontFile;
  // An existing FontFile takes precedence; otherwise the pattern is resolved to a file through the
  // cached lookup. The lookup runs once per segment, not once per line.
  if (!style.FontFile.empty() && fileExists(style.FontFile)) {
    fontFile = style.FontFile;
  } else if (!pattern.empty()) {
    fontFile = resolveFontFileForDrawtext(pattern, style.FcMatchBin);
  }

  const int64_t l = lineHeight(style);
  for (int64_t i = 0; i < n; ++i) {
    std::string_view line = text::TrimUnicodeSpace(lines[static_cast<size_t>(i)]);
    if (line.empty()) continue;
    const int64_t offset = lineVerticalOffset(i, n, style);

    std::string y;
    // The y expression is chosen in priority order: slide-up, then custom position, then the
    // one-line override, then static margin placement.
    if (extras.SlideDurationSec > 0) {
      y = isTop(style)
              ? buildSlideUpYExprTop(offset + topMargin(style), extras.SlideStartSec, extras.SlideDurationSec)
              : buildSlideUpYExprBottom(offset + style.BottomMargin, extras.SlideStartSec, extras.SlideDurationSec);
    } else if (isCustomPosition(style)) {
      // The block of lines is centred on CustomY as a fraction of frame height. For 3 lines at
      // height 66, the per-line offsets are -66, +0 and +66 pixels.
      y = fmt::format("y=h*{:.4f}{:+d}", style.CustomY, i * l - ((n - 1) * l) / 2);
    } else if (!extras.YExprOverride.empty() && n == 1) {
      y = extras.YExprOverride;
    } else {
      y = yExprForStyleWithOffset(offset, style);
    }

    std::vector<std::string> opts;
    opts.push_back(fmt::format("text='{}'", escapeDrawtextText(std::string(line))));
    opts.push_back(fmt::format("fontcolor={}", style.FontColor));
    opts.push_back(extras.FontSizeOption.empty() ? fmt::format("fontsize={}", style.FontSize) : extras.FontSizeOption);
    opts.push_back(fmt::format("bordercolor={}", style.BorderColor));
    opts.push_back(fmt::format("borderw={}", style.BorderWidth));
    // Font options are emitted only when the pattern is non-empty. A resolved file is preferred;
    // otherwise the pattern goes to drawtext's font option.
    if (!pattern.empty()) {
      if (!fontFile.empty()) {
        opts.push_back(fmt::format("fontfile='{}'", escapeFiltergraphInSingleQuotes(fontFile)));
      } else {
        opts.push_back(fmt::format("font='{}'", escapeFiltergraphInSingleQuotes(pattern)));
      }
    }
    if (!style.ShadowColor.empty()) {
      opts.push_back(fmt::format("shadowcolor={}", style.ShadowColor));
      opts.push_back(fmt::format("shadowx={}", style.ShadowX));
      opts.push_back(fmt::format("shadowy={}", style.ShadowY));
    }
    if (style.BoxEnabled) {
      opts.push_back("box=1");
      // The box colour defaults to black at 60% opacity, and the box border to 10 px.
      opts.push_back(fmt::format("boxcolor={}", style.BoxColor.empty() ? "black@0.6" : style.BoxColor));
      opts.push_back(fmt::format("boxborderw={}", style.BoxBorderW < 1 ? kBoxBorderFallback : style.BoxBorderW));
    }
    if (style.FixBounds) opts.push_back("fix_bounds=1");
    if (!text::TrimUnicodeSpace(extras.ExtraOption).empty()) opts.push_back(extras.ExtraOption);
    opts.push_back(fmt::format("line_spacing={}", style.LineSpacing));
    opts.push_back(extras.XExpr);
    opts.push_back(y);
    // The ffmpeg between() check includes both ends of the window.
    opts.push_back(fmt::format("enable='between(t\\,{:.3f}\\,{:.3f})'", s, e));

    std::string filter = "drawtext=";
    for (size_t k = 0; k < opts.size(); ++k) {
      if (k > 0) filter += ':';
      filter += opts[k];
    }
    filters.push_back(std::move(filter));
  }
}

// ffmpeg reads a quoted option value through three levels, each removing its own escapes:
//   1. the filter graph: inside '...' everything is literal; a quote is written '\''.
//   2. the option list: a backslash escapes the next character; ':' ends the value, quotes group.
//   3. drawtext's text expansion: a backslash escapes the next character, '%' starts an expansion.
// Each character is escaped for level 3, then 2, then 1, so the text always arrives literally and
// can never end its quotes or its option.
std::string escapeDrawtextText(const std::string& text) {
  // As a worked case, a percent sign is written as two backslashes before it. Level 1 keeps both
  // backslashes, level 2 reduces them to one, and level 3 reads the percent literally.
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '%':
        out += "\\\\%";
        break;
      case '\\':
        // Four backslashes reduce to two at level 2 and to one at level 3.
        out += "\\\\\\\\";
        break;
      case '\'':
        // This closes the quotes, adds an escaped quote and reopens them. The leading backslash
        // stays inside the quotes, so level 2 then reads the quote as literal.
        out += "\\'\\''";
        break;
      case ',':
        // Commas and colons need only the level-2 escape; after it, they reach text expansion as
        // plain characters.
        out += "\\,";
        break;
      case ':':
        out += "\\:";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Levels 1 and 2 above (no text expansion applies to font files and patterns).
std::string escapeFiltergraphInSingleQuotes(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '\'':
        out += "\\'\\''";
        break;
      case ':':
        out += "\\:";
        break;
      case '\\':
        // Doubling a backslash once is enough, because only level 2 removes escapes here.
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string buildDrawtextFontConfigPattern(const std::string& familyIn, bool bold) {
  std::string family = text::TrimmedUnicode(familyIn);
  // Without a family, bold asks for a bold sans-serif face; otherwise the pattern is empty and no
  // font option is set.
  if (family.empty()) return bold ? "sans-serif:Bold" : "";
  static const std::pair<std::string_view, std::string_view> kSuffixes[] = {
      {":bolditalic", "BoldItalic"}, {":bold", "Bold"}, {":italic", "Italic"}, {":oblique", "Oblique"}};
  const std::string lower = text::ToLowerAscii(family);
  std::string style;
  for (const auto& [suffix, mapped] : kSuffixes) {
    // Only the first matching suffix counts, checked on the ASCII-lowered family. A family that
    // consists of nothing but the suffix is left as written, with no style.
    if (!lower.ends_with(suffix)) continue;
    std::string rest = text::TrimmedUnicode(std::string_view(family).substr(0, family.size() - suffix.size()));
    if (!rest.empty()) {
      family = rest;
      style = mapped;
    }
    break;
  }
  // Bold upgrades the parsed style: "Arial:italic" with bold gives "Arial:BoldItalic", and Oblique
  // is replaced by Bold. A family that already holds a ':' part and has no parsed style gets no
  // added style.
  if (bold) {
    if (style.empty()) {
      if (family.find(':') == std::string::npos) style = "Bold";
    } else if (style == "Italic") {
      style = "BoldItalic";
    } else if (style == "Oblique") {
      style = "Bold";
    }
  }
  return style.empty() ? family : family + ":" + style;
}

}  // namespace brisklet::ffmpeg
