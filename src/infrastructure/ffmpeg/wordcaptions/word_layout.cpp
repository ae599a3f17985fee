/*
 * Lays out word-by-word captions from measured glyph advances. PlanScreens turns each cue into
 * screens: one per cue, or in pop mode groups of up to three words. LayoutScreen sets the font
 * size, wraps words into lines and stacks the lines by the style's position. It then places every
 * word, its pop copy and its highlight boxes in pixels. Each line's direction comes from
 * StartsRightToLeft, which reverses the pen's movement. BoxPadding and RoundedBands are also used
 * by the filter writer that draws these boxes.
 */
#include "infrastructure/ffmpeg/wordcaptions/word_layout.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "infrastructure/ffmpeg/captions/drawtext.h"
#include "infrastructure/ffmpeg/captions/fonts.h"
#include "text/text.h"
#include "text/utf8.h"

namespace brisklet::wordcaptions {

namespace {

// Only these ranges count as strong right-to-left for StartsRightToLeft.
bool isRightToLeft(uint32_t cp) {
  return (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF);
}

// ASCII letters and the range from 0xC0 up to the first right-to-left range, less two code points,
// count as strong left-to-right. Digits, spaces and punctuation count as neither.
bool isLeftToRightLetter(uint32_t cp) {
  return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') ||
         (cp >= 0xC0 && cp < 0x0590 && cp != 0xD7 && cp != 0xF7);
}

// Lines of word indexes: the cue's own breaks, each line broken again where it passes maxWidth.
std::vector<std::vector<size_t>> wrapToWidth(const std::vector<TimedWord>& words, const std::vector<int64_t>& widths,
                                             int64_t space, int64_t maxWidth) {
  // A new line starts at the first word, when TimedWord::Line changes, or when a space plus the
  // word would pass maxWidth. For example, widths 300, 300, 300 with space 20 and maxWidth 800
  // give {0,1} and {2}, since 620 + 20 + 300 > 800. A word wider than maxWidth still gets a line
  // of its own.
  std::vector<std::vector<size_t>> lines;
  int64_t lineWidth = 0;
  int64_t lastSource = -1;
  for (size_t i = 0; i < words.size(); ++i) {
    const bool sameSource = !lines.empty() && words[i].Line == lastSource;
    if (sameSource && lineWidth + space + widths[i] <= maxWidth) {
      lines.back().push_back(i);
      lineWidth += space + widths[i];
    } else {
      lines.push_back({i});
      lineWidth = widths[i];
    }
    lastSource = words[i].Line;
  }
  return lines;
}

int64_t firstBaseline(const ffmpeg::SubtitleStyle& style, const FontExtent& ext, int64_t lines, int64_t pitch,
                      int64_t frameH) {
  // The block spans the first line's full extent plus one pitch for each further line.
  const int64_t blockHeight = (lines - 1) * pitch + ext.Ascent + ext.Descent;
  if (style.PositionMode == "custom") {
    // Custom position centres the block on CustomY as a fraction of the frame height, clamped
    // inside the frame. For example, 0.5 × 1920 with a 200 px block puts the top at 860 and the
    // baseline at 860 plus the ascent.
    const int64_t centre = static_cast<int64_t>(std::lround(style.CustomY * frameH));
    return std::clamp(centre - blockHeight / 2, int64_t{0}, std::max<int64_t>(0, frameH - blockHeight)) + ext.Ascent;
  }
  if (text::ToLowerAscii(text::TrimUnicodeSpace(style.VerticalPosition)) == "top") {
    // Top placement uses the style's top margin, or 40 when it is below 1.
    return (style.TopMargin < 1 ? 40 : style.TopMargin) + ext.Ascent;
  }
  // Bottom placement keeps the last line's descent BottomMargin above the bottom edge and moves
  // the first baseline up by the other lines' pitches.
  return frameH - style.BottomMargin - ext.Descent - (lines - 1) * pitch;
}

// Left edge of a line of the given width, centred on the style's horizontal place inside the frame.
int64_t lineLeft(const ffmpeg::SubtitleStyle& style, int64_t width, int64_t frameW) {
  int64_t centre = frameW / 2;
  if (style.PositionMode == "custom") centre = static_cast<int64_t>(std::lround(style.CustomX * frameW));
  const int64_t left = centre - width / 2;
  // The clamp keeps the line kSidePadding from both edges. For a line too wide for that, both
  // bounds fall back to centring: frameW 1080 and width 1000 give bounds min(60,40) = 40 and
  // max(20,40) = 40, so left is 40.
  return std::clamp(left, std::min(kSidePadding, (frameW - width) / 2),
                    std::max(frameW - kSidePadding - width, (frameW - width) / 2));
}

}  // namespace

int64_t BoxPadding(const ffmpeg::SubtitleStyle& style) { return style.BoxBorderW < 1 ? 10 : style.BoxBorderW; }

// The radius is capped at half the shorter side, with at most kCornerSteps stairs per corner. Each
// stair adds a top band and a mirrored bottom band, inset by the circle's horizontal inset at its
// middle row. For example, r = 12 gives rows 0–4, 4–8 and 8–12 with insets 5, 2 and 0. A middle
// band covers the straight sides when the box is taller than two radii.
std::vector<LineBox> RoundedBands(const LineBox& box, int64_t radius) {
  const int64_t r = std::clamp<int64_t>(radius, 0, std::min(box.W, box.H) / 2);
  const int64_t steps = std::min(kCornerSteps, r);
  if (steps == 0) return {box};
  std::vector<LineBox> bands;
  const double rr = static_cast<double>(r);
  for (int64_t k = 0; k < steps; ++k) {
    const int64_t from = r * k / steps;
    const int64_t to = r * (k + 1) / steps;
    // The circle's inset at the middle row of the step.
    const double dy = rr - (static_cast<double>(from + to) / 2.0);
    const int64_t inset = static_cast<int64_t>(std::lround(rr - std::sqrt(std::max(0.0, rr * rr - dy * dy))));
    bands.push_back(LineBox{box.X + inset, box.Y + from, box.W - 2 * inset, to - from});
    bands.push_back(LineBox{box.X + inset, box.Y + box.H - to, box.W - 2 * inset, to - from});
  }
  if (box.H > 2 * r) bands.push_back(LineBox{box.X, box.Y + r, box.W, box.H - 2 * r});
  return bands;
}

// Stops at the first character that either check classifies. Text with neither kind, such as only
// digits or spaces, counts as left-to-right.
bool StartsRightToLeft(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    const uint32_t cp = utf8::Decode(text, i, len);
    i += len;
    if (isRightToLeft(cp)) return true;
    if (isLeftToRightLetter(cp)) return false;
  }
  return false;
}

std::string StyleFontFile(const ffmpeg::SubtitleStyle& style) {
  std::error_code ec;
  // The style's own file is used only when it is an existing regular file. A filesystem error
  // lands in ec and counts as absent instead of throwing.
  if (!style.FontFile.empty() && std::filesystem::is_regular_file(style.FontFile, ec)) return style.FontFile;
  const std::string pattern = ffmpeg::buildDrawtextFontConfigPattern(style.FontFamily, style.FontBold);
  // An empty fontconfig pattern falls back to sans-serif, which is then resolved through
  // style.FcMatchBin.
  const std::string fallback = pattern.empty() ? std::string("sans-serif") : pattern;
  return ffmpeg::resolveFontFileForDrawtext(fallback, style.FcMatchBin);
}

CaptionScreen LayoutScreen(std::vector<TimedWord> words, const ffmpeg::SubtitleStyle& style, GlyphMetrics& metrics,
                           entity::FrameSize frame) {
  const int64_t frameW = frame.Width;
  CaptionScreen screen;
  const int64_t maxWidth = frameW - 2 * kSidePadding;
  int64_t size = std::max<int64_t>(1, style.FontSize);
  std::vector<int64_t> widths(words.size());
  // Shrinks the font until the widest single word fits, in at most 8 measuring passes and never
  // below 8 px. For example, size 80, widest 1200 and maxWidth 960 give 80 × 960 / 1200 = 64.
  // Whole-pixel advances may need another pass. With no words, widest is 0 and the loop stops at
  // once.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int64_t widest = 0;
    for (size_t i = 0; i < words.size(); ++i) {
      widths[i] = metrics.Advance(words[i].Text, size);
      widest = std::max(widest, widths[i]);
    }
    if (widest <= maxWidth || size <= 8) break;
    size = std::max<int64_t>(8, size * maxWidth / widest);
  }
  // The space width is measured at the final size and separates slots, not bare words.
  const int64_t space = metrics.Advance(" ", size);
  screen.FontSize = size;
  screen.Extent = metrics.Extent(size);
  const int64_t popSize = static_cast<int64_t>(std::lround(static_cast<double>(size) * kPopScale));
  // Each word gets a slot as wide as it is at its largest: in pop mode the scaled-up word fills
  // its slot and still keeps a whole space to its neighbours, which do not move.
  const bool pop = ffmpeg::normalizeCaptionMode(style.CaptionMode) == "pop";
  // Pop-size widths are measured in every mode, because PopX and PopBox are always filled in.
  std::vector<int64_t> popWidths(words.size());
  std::vector<int64_t> slots(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    popWidths[i] = metrics.Advance(words[i].Text, popSize);
    slots[i] = pop ? std::max(widths[i], popWidths[i]) : widths[i];
  }
  const std::vector<std::vector<size_t>> lines = wrapToWidth(words, slots, space, maxWidth);
  // The line pitch is the font size plus the style's extra spacing, not the font's own line
  // height.
  const int64_t pitch = size + style.LineSpacing;
  const int64_t n = static_cast<int64_t>(lines.size());
  int64_t baseline = firstBaseline(style, screen.Extent, n, pitch, frame.Height);
  const int64_t pad = BoxPadding(style);
  const FontExtent popExtent = metrics.Extent(popSize);
  const int64_t boxHeight = screen.Extent.Ascent + screen.Extent.Descent + 2 * pad;
  // The corner radius is a quarter of the padded box height. For example, ascent 60, descent 20
  // and pad 10 give 100, so the radius is 25.
  screen.BoxRadius = boxHeight / 4;
  for (const std::vector<size_t>& line : lines) {
    int64_t width = 0;
    std::string lineText;
    for (size_t k = 0; k < line.size(); ++k) {
      width += (k > 0 ? space : 0) + slots[line[k]];
      lineText += words[line[k]].Text;
    }
    // Direction is judged per line from the words joined without spaces. A right-to-left line
    // starts its pen at the right end and moves left.
    const bool rtl = StartsRightToLeft(lineText);
    const int64_t left = lineLeft(style, width, frameW);
    int64_t pen = rtl ? left + width : left;
    for (size_t k = 0; k < line.size(); ++k) {
      const size_t i = line[k];
      PlacedWord p;
      p.Width = widths[i];
      int64_t slotLeft = pen;
      if (rtl) {
        pen -= slots[i];
        slotLeft = pen;
        pen -= space;
      } else {
        pen += slots[i] + space;
      }
      // The word is centred in its slot, which in pop mode can be wider than the word.
      p.X = slotLeft + (slots[i] - widths[i]) / 2;
      p.Baseline = baseline;
      p.PopSize = popSize;
      const int64_t popWidth = popWidths[i];
      // The scaled copy is centred on the same slot and clamped so it stays inside the frame's
      // left and right edges.
      p.PopX = std::clamp(slotLeft + (slots[i] - popWidth) / 2, int64_t{0}, std::max<int64_t>(0, frameW - popWidth));
      // The box runs from ascent to descent around the shared baseline, padded on all sides, so
      // its height does not depend on the word's own glyphs.
      p.Box = LineBox{p.X - pad, baseline - screen.Extent.Ascent - pad, p.Width + 2 * pad, boxHeight};
      p.PopBox = LineBox{p.PopX - pad, baseline - popExtent.Ascent - pad, popWidth + 2 * pad,
                         popExtent.Ascent + popExtent.Descent + 2 * pad};
      // words is taken by value, so each word is moved out only after all its measurements are
      // done.
      p.Word = std::move(words[i]);
      screen.Words.push_back(std::move(p));
    }
    // The line box is unpadded; Writer::lineBox adds the padding when drawing it.
    screen.Lines.push_back(
        LineBox{left, baseline - screen.Extent.Ascent, width, screen.Extent.Ascent + screen.Extent.Descent});
    baseline += pitch;
  }
  return screen;
}

std::vector<CaptionScreen> PlanScreens(const std::vector<ffmpeg::SubtitleCue>& cues, const ffmpeg::SubtitleStyle& style,
                                       GlyphMetrics& metrics, entity::FrameSize frame) {
  const bool pop = ffmpeg::normalizeCaptionMode(style.CaptionMode) == "pop";
  // WordsOnScreen below 1 means 3, and larger values are capped at 3.
  const size_t perScreen =
      static_cast<size_t>(std::clamp<int64_t>(style.WordsOnScreen < 1 ? 3 : style.WordsOnScreen, 1, 3));
  std::vector<CaptionScreen> screens;
  for (const ffmpeg::SubtitleCue& cue : cues) {
    // Cues that prepareCueDisplayText marks as not shown, or that give no timed words, produce no
    // screen.
    auto [displayText, shown] = ffmpeg::prepareCueDisplayText(cue, style);
    if (!shown) continue;
    std::vector<TimedWord> words = TimeCueWords(cue, displayText);
    if (words.empty()) continue;
    // A cue that ends at or before its start still lasts 1 ms, so its screen is never empty.
    const int64_t cueEnd = std::max(cue.EndMs, cue.StartMs + 1);
    if (!pop) {
      CaptionScreen s = LayoutScreen(std::move(words), style, metrics, frame);
      s.StartMs = cue.StartMs;
      s.EndMs = cueEnd;
      screens.push_back(std::move(s));
      continue;
    }
    // Groups of at most perScreen words, one line each; a group shows until the next one's first
    // word is spoken, so two groups never share the screen.
    for (size_t g = 0; g < words.size(); g += perScreen) {
      const size_t end = std::min(words.size(), g + perScreen);
      std::vector<TimedWord> group(words.begin() + static_cast<std::ptrdiff_t>(g),
                                   words.begin() + static_cast<std::ptrdiff_t>(end));
      for (TimedWord& w : group) w.Line = 0;
      CaptionScreen s = LayoutScreen(std::move(group), style, metrics, frame);
      // For example, with 3 per screen and words starting at 0, 400, 800, 1200 and 1600 in a
      // 0–2000 ms cue, the screens are [0,1200) and [1200,2000).
      s.StartMs = g == 0 ? cue.StartMs : words[g].ActiveFromMs;
      s.EndMs = end < words.size() ? words[end].ActiveFromMs : cueEnd;
      // A group whose successor starts no later than it would have an empty span, so it is
      // dropped.
      if (s.EndMs > s.StartMs) screens.push_back(std::move(s));
    }
  }
  return screens;
}

}  // namespace brisklet::wordcaptions
