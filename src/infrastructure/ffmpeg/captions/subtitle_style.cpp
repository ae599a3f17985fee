/*
 * Builds the render-side subtitle style: two fixed presets, JSON conversion of the editor's
 * per-cut style, and two overlays that lay configured or editor values over a base style. The
 * overlays only copy values and check no ranges or colours; sanitizeStyle is where sizes are
 * clamped, colours are checked against one pattern and caption modes are normalised, logging each
 * correction. StyleForFrame then rescales the vertical margins for a given output frame and leaves
 * every other value as it is.
 */
#include "infrastructure/ffmpeg/captions/subtitle_style.h"

#include <algorithm>
#include <cmath>

#include <re2/re2.h>

#include "base/log.h"
#include "text/text.h"

namespace brisklet::ffmpeg {

namespace {

// Defaults that lie beneath configured values; FixBounds is set only here, since neither overlay
// touches it.
SubtitleStyle makeBaseStyle() {
  SubtitleStyle s;
  s.FontSize = 58;
  s.FontFamily = "Impact";
  s.FontColor = "yellow";
  s.BorderColor = "black";
  s.BorderWidth = 6;
  s.LineSpacing = 8;
  s.BottomMargin = 120;
  s.FixBounds = true;
  s.MaxLineChars = 22;
  s.WordsPerCue = 2;
  return s;
}

// The base style with white uppercase text, a half-transparent shadow offset 3,3 and lines of at
// most 20 characters.
SubtitleStyle makeFallbackBurnStyle() {
  SubtitleStyle s = makeBaseStyle();
  s.FontColor = "white";
  s.ShadowColor = "black@0.6";
  s.ShadowX = 3;
  s.ShadowY = 3;
  s.Uppercase = true;
  s.MaxLineChars = 20;
  return s;
}

const RE2& colorPattern() {
  static const RE2 re(
      "^(?:none|[a-zA-Z][a-zA-Z0-9_-]*|0[xX][0-9a-fA-F]{6,8})(?:@(?:[01](?:\\.[0-9]+)?|0?\\.[0-9]+))?$");
  return re;
}

// Number from the editor with its fraction dropped (non-finite values count as 0).
int64_t truncated(double v) {
  // The range checks come before the cast because converting an out-of-range double to int64 is
  // undefined; in range the fraction is dropped toward zero (12.9 gives 12, -3.7 gives -3).
  if (!std::isfinite(v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// A missing or null member leaves out at its default; get_to throws when the member has the wrong
// JSON type.
template <typename T>
void readMember(const nlohmann::json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) it->get_to(out);
}

}  // namespace

const SubtitleStyle baseSubtitleStyle = makeBaseStyle();
const SubtitleStyle fallbackBurnSubtitleStyle = makeFallbackBurnStyle();

// The first twenty members are always written, and the later ones only when set; from_json reads
// an omitted member back as 0 or empty, so a round trip keeps every value.
void to_json(nlohmann::ordered_json& j, const CutDraftSubtitleStyle& s) {
  j = nlohmann::ordered_json::object();
  j["fontFamily"] = s.FontFamily;
  j["fontColor"] = s.FontColor;
  j["fontSize"] = s.FontSize;
  j["fontBold"] = s.FontBold;
  j["borderColor"] = s.BorderColor;
  j["borderWidth"] = s.BorderWidth;
  j["shadowColor"] = s.ShadowColor;
  j["shadowX"] = s.ShadowX;
  j["shadowY"] = s.ShadowY;
  j["uppercase"] = s.Uppercase;
  j["bottomMargin"] = s.BottomMargin;
  j["topMargin"] = s.TopMargin;
  j["verticalPosition"] = s.VerticalPosition;
  j["lineSpacing"] = s.LineSpacing;
  j["animationEffect"] = s.AnimationEffect;
  j["animationInMs"] = s.AnimationInMs;
  j["animationOutMs"] = s.AnimationOutMs;
  j["boxEnabled"] = s.BoxEnabled;
  j["boxColor"] = s.BoxColor;
  j["boxBorderW"] = s.BoxBorderW;
  if (!s.PositionMode.empty()) j["positionMode"] = s.PositionMode;
  if (s.CustomX != 0) j["customX"] = s.CustomX;
  if (s.CustomY != 0) j["customY"] = s.CustomY;
  if (s.MaxLineChars != 0) j["maxLineChars"] = s.MaxLineChars;
  if (s.WordsPerCue != 0) j["wordsPerCue"] = s.WordsPerCue;
  if (!s.CaptionMode.empty()) j["captionMode"] = s.CaptionMode;
  if (!s.HighlightColor.empty()) j["highlightColor"] = s.HighlightColor;
  if (!s.HighlightBoxColor.empty()) j["highlightBoxColor"] = s.HighlightBoxColor;
  if (s.WordsOnScreen != 0) j["wordsOnScreen"] = s.WordsOnScreen;
}

void from_json(const nlohmann::json& j, CutDraftSubtitleStyle& s) {
  // Reset first so that a reused struct keeps nothing from an earlier value; null JSON yields all
  // defaults.
  s = CutDraftSubtitleStyle{};
  if (j.is_null()) return;
  readMember(j, "fontFamily", s.FontFamily);
  readMember(j, "fontColor", s.FontColor);
  readMember(j, "fontSize", s.FontSize);
  readMember(j, "fontBold", s.FontBold);
  readMember(j, "borderColor", s.BorderColor);
  readMember(j, "borderWidth", s.BorderWidth);
  readMember(j, "shadowColor", s.ShadowColor);
  readMember(j, "shadowX", s.ShadowX);
  readMember(j, "shadowY", s.ShadowY);
  readMember(j, "uppercase", s.Uppercase);
  readMember(j, "bottomMargin", s.BottomMargin);
  readMember(j, "topMargin", s.TopMargin);
  readMember(j, "verticalPosition", s.VerticalPosition);
  readMember(j, "lineSpacing", s.LineSpacing);
  readMember(j, "animationEffect", s.AnimationEffect);
  readMember(j, "animationInMs", s.AnimationInMs);
  readMember(j, "animationOutMs", s.AnimationOutMs);
  readMember(j, "boxEnabled", s.BoxEnabled);
  readMember(j, "boxColor", s.BoxColor);
  readMember(j, "boxBorderW", s.BoxBorderW);
  readMember(j, "positionMode", s.PositionMode);
  readMember(j, "customX", s.CustomX);
  readMember(j, "customY", s.CustomY);
  readMember(j, "maxLineChars", s.MaxLineChars);
  readMember(j, "wordsPerCue", s.WordsPerCue);
  readMember(j, "captionMode", s.CaptionMode);
  readMember(j, "highlightColor", s.HighlightColor);
  readMember(j, "highlightBoxColor", s.HighlightBoxColor);
  readMember(j, "wordsOnScreen", s.WordsOnScreen);
}

// An empty string or a number at or below 0 counts as unset and keeps the base value, so config
// cannot set a zero (BorderWidth 0 stays 6, FontSize 72 replaces 58). Shadow offsets may be
// negative, and only 0 counts as unset; the three booleans are always taken from config.
SubtitleStyle SubtitleStyleFromConfig(const std::string& fcMatchPath, const config::SubtitleStyleConfig& b) {
  SubtitleStyle s = baseSubtitleStyle;
  auto text = [](std::string& dst, const std::string& v) {
    if (!v.empty()) dst = v;
  };
  auto positive = [](int64_t& dst, int64_t v) {
    if (v > 0) dst = v;
  };
  text(s.FontFamily, b.FontFamily);
  text(s.FontColor, b.FontColor);
  text(s.BorderColor, b.BorderColor);
  text(s.ShadowColor, b.ShadowColor);
  text(s.AnimationEffect, b.AnimationEffect);
  text(s.BoxColor, b.BoxColor);
  text(s.VerticalPosition, b.VerticalPosition);
  positive(s.FontSize, b.FontSize);
  positive(s.BorderWidth, b.BorderWidth);
  positive(s.BottomMargin, b.BottomMargin);
  positive(s.LineSpacing, b.LineSpacing);
  positive(s.MaxLineChars, b.MaxLineChars);
  positive(s.WordsPerCue, b.WordsPerCue);
  positive(s.AnimationInMs, b.AnimationInMs);
  positive(s.AnimationOutMs, b.AnimationOutMs);
  positive(s.BoxBorderW, b.BoxBorderW);
  positive(s.TopMargin, b.TopMargin);
  text(s.CaptionMode, b.CaptionMode);
  text(s.HighlightColor, b.HighlightColor);
  text(s.HighlightBoxColor, b.HighlightBoxColor);
  positive(s.WordsOnScreen, b.WordsOnScreen);
  if (b.ShadowX != 0) s.ShadowX = b.ShadowX;
  if (b.ShadowY != 0) s.ShadowY = b.ShadowY;
  s.FontBold = b.FontBold;
  s.Uppercase = b.Uppercase;
  s.BoxEnabled = b.BoxEnabled;
  s.FcMatchBin = fcMatchPath;
  return s;
}

// Two kinds of field: font, colours, sizes and margins override base only when set (a non-empty
// text or a number above 0, truncated), while shadow, line spacing, border width, position and the
// booleans are always copied, so an empty editor shadow colour removes the base's shadow and
// FontSize 64.7 becomes 64. MaxLineChars, WordsPerCue and FixBounds keep base's values.
SubtitleStyle cutDraftStyleToFFmpegStyle(const std::string& fcMatchPath, const CutDraftSubtitleStyle& d,
                                         const SubtitleStyle& base) {
  SubtitleStyle s = base;
  auto text = [](std::string& dst, const std::string& v) {
    if (!v.empty()) dst = v;
  };
  auto positive = [](int64_t& dst, double v) {
    if (v > 0) dst = truncated(v);
  };
  text(s.FontFamily, d.FontFamily);
  text(s.FontColor, d.FontColor);
  text(s.BorderColor, d.BorderColor);
  text(s.VerticalPosition, d.VerticalPosition);
  text(s.AnimationEffect, d.AnimationEffect);
  text(s.BoxColor, d.BoxColor);
  positive(s.FontSize, d.FontSize);
  positive(s.BottomMargin, d.BottomMargin);
  positive(s.TopMargin, d.TopMargin);
  positive(s.AnimationInMs, d.AnimationInMs);
  positive(s.AnimationOutMs, d.AnimationOutMs);
  positive(s.BoxBorderW, d.BoxBorderW);
  text(s.CaptionMode, d.CaptionMode);
  text(s.HighlightColor, d.HighlightColor);
  text(s.HighlightBoxColor, d.HighlightBoxColor);
  // WordsOnScreen is already an integer, so it skips truncation and replaces base's value only
  // when positive.
  if (d.WordsOnScreen > 0) s.WordsOnScreen = d.WordsOnScreen;
  s.ShadowColor = d.ShadowColor;
  s.ShadowX = truncated(d.ShadowX);
  s.ShadowY = truncated(d.ShadowY);
  s.LineSpacing = truncated(d.LineSpacing);
  s.BorderWidth = truncated(d.BorderWidth);
  s.PositionMode = d.PositionMode;
  s.CustomX = d.CustomX;
  s.CustomY = d.CustomY;
  s.FontBold = d.FontBold;
  s.Uppercase = d.Uppercase;
  s.BoxEnabled = d.BoxEnabled;
  s.FcMatchBin = fcMatchPath;
  return s;
}

// The default is returned as given, without being checked against the pattern.
std::string sanitizeColor(const std::string& value, const std::string& field, const std::string& def) {
  std::string v = text::TrimmedUnicode(value);
  if (v.empty()) return def;
  // CSS hex, also with an opacity ("#rrggbb@0.6", as the editor's colour fields write it).
  const size_t hexEnd = std::min(v.find('@'), v.size());
  if ((hexEnd == 7 || hexEnd == 9) && v[0] == '#') {
    std::string converted = "0x" + v.substr(1);
    log::Printf("[subtitle sanitize] {}: converted CSS hex {:?} → {:?}", field, v, converted);
    v = converted;
  }
  if (RE2::FullMatch(v, colorPattern())) return v;
  log::Printf("[subtitle sanitize] {}: invalid color value {:?}; using default {:?}", field, v, def);
  return def;
}

std::string normalizeCaptionMode(const std::string& mode) {
  std::string m = text::ToLowerAscii(text::TrimUnicodeSpace(mode));
  if (m == "highlight" || m == "karaoke" || m == "pop") return m;
  return "classic";
}

// Sizes are clamped to ranges (FontSize 1 to 500, BorderWidth 0 to 50, shadow offsets -100 to
// 100). Font and border colours are always checked, so an empty one becomes white or black; shadow
// and box colours are checked only when set, so an empty one still means no shadow or the box
// default.
SubtitleStyle sanitizeStyle(SubtitleStyle s) {
  if (s.FontSize < 1) {
    log::Printf("[subtitle sanitize] FontSize {} is below minimum 1; clamping to 1", s.FontSize);
    s.FontSize = 1;
  } else if (s.FontSize > 500) {
    log::Printf("[subtitle sanitize] FontSize {} exceeds maximum 500; clamping to 500", s.FontSize);
    s.FontSize = 500;
  }
  if (s.BorderWidth < 0) {
    log::Printf("[subtitle sanitize] BorderWidth {} is negative; clamping to 0", s.BorderWidth);
    s.BorderWidth = 0;
  } else if (s.BorderWidth > 50) {
    log::Printf("[subtitle sanitize] BorderWidth {} exceeds maximum 50; clamping to 50", s.BorderWidth);
    s.BorderWidth = 50;
  }
  auto clampShadow = [](int64_t& v, const char* name) {
    if (v < -100) {
      log::Printf("[subtitle sanitize] {} {} below minimum -100; clamping", name, v);
      v = -100;
    } else if (v > 100) {
      log::Printf("[subtitle sanitize] {} {} exceeds maximum 100; clamping", name, v);
      v = 100;
    }
  };
  clampShadow(s.ShadowX, "ShadowX");
  clampShadow(s.ShadowY, "ShadowY");
  s.FontColor = sanitizeColor(s.FontColor, "FontColor", "white");
  s.BorderColor = sanitizeColor(s.BorderColor, "BorderColor", "black");
  if (!s.ShadowColor.empty()) s.ShadowColor = sanitizeColor(s.ShadowColor, "ShadowColor", "black@0.6");
  if (s.BoxEnabled && !s.BoxColor.empty()) s.BoxColor = sanitizeColor(s.BoxColor, "BoxColor", "black@0.6");
  std::string pos = text::ToLowerAscii(text::TrimUnicodeSpace(s.VerticalPosition));
  // An empty position stays empty, and a recognised one keeps its original spelling, since only
  // the compared copy is trimmed and lower-cased.
  if (!pos.empty() && pos != "bottom" && pos != "top") {
    log::Printf("[subtitle sanitize] VerticalPosition {:?} is not recognized; defaulting to {:?}", s.VerticalPosition,
                "bottom");
    s.VerticalPosition = "bottom";
  }
  const std::string mode = normalizeCaptionMode(s.CaptionMode);
  // Logs only when the raw text was something other than classic, so an empty mode or " Classic "
  // passes without a message.
  if (mode == "classic" && !s.CaptionMode.empty() &&
      text::ToLowerAscii(text::TrimmedUnicode(s.CaptionMode)) != "classic") {
    log::Printf("[subtitle sanitize] CaptionMode {:?} is not recognized; defaulting to {:?}", s.CaptionMode, "classic");
  }
  // An empty mode stays empty so that a classic style compares equal to one saved before modes.
  if (!s.CaptionMode.empty()) s.CaptionMode = mode;
  // Word-by-word modes only: an empty or invalid highlight colour becomes cyan, an invalid
  // highlight box colour becomes empty (no box), and a WordsOnScreen outside 1 to 3 becomes 3.
  if (mode != "classic") {
    s.HighlightColor = sanitizeColor(s.HighlightColor, "HighlightColor", "cyan");
    if (!s.HighlightBoxColor.empty()) s.HighlightBoxColor = sanitizeColor(s.HighlightBoxColor, "HighlightBoxColor", "");
    if (s.WordsOnScreen < 1 || s.WordsOnScreen > 3) s.WordsOnScreen = 3;
  }
  return s;
}

// Margins are scaled by the ratio of frame height to default height and rounded to the nearest
// integer.
SubtitleStyle StyleForFrame(SubtitleStyle style, entity::FrameSize frame) {
  if (frame == entity::kDefaultFrame) return style;
  const auto scaled = [&](int64_t v) {
    return static_cast<int64_t>(std::llround(static_cast<double>(v) * frame.Height / entity::kDefaultFrame.Height));
  };
  // For example, if the default height is 1920, a 1080-high frame turns a BottomMargin of 120 into
  // llround(67.5) = 68.
  style.BottomMargin = scaled(style.BottomMargin);
  // An unset top margin means the drawing's own fallback; a set one keeps at least one pixel so
  // it does not turn into "unset".
  if (style.TopMargin >= 1) style.TopMargin = std::max<int64_t>(1, scaled(style.TopMargin));
  return style;
}

}  // namespace brisklet::ffmpeg
