/*
 * Turns planned caption screens into one comma-joined ffmpeg chain of drawbox and drawtext
 * filters, each switched on by a time-gated enable expression. BuildCaptionFilter picks the path.
 * The classic mode, or a font that cannot be measured, goes to the whole-cue drawtext chain.
 * Otherwise the cues are planned into screens with GlyphMetrics and handed to BuildWordFilter.
 * Writer collects filters in drawing order, so boxes appended before a word's text lie under it.
 * writeScreen decides, per word and mode, which coloured copies are drawn and over which spans.
 */
#include "infrastructure/ffmpeg/wordcaptions/word_filter.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/log.h"
#include "infrastructure/ffmpeg/captions/drawtext.h"

namespace brisklet::wordcaptions {

namespace {

struct Span {
  int64_t from;
  int64_t to;
};

// Converts milliseconds to seconds. The gates print three decimals, so they keep millisecond
// precision.
double sec(int64_t ms) { return static_cast<double>(ms) / 1000.0; }

// Half-open [from, to) so that two states of one word never show on the same frame.
std::string enableExpr(Span on, Span off = {0, 0}) {
  // The commas inside the expression are backslash-escaped for the filter graph parser.
  std::string e = fmt::format("gte(t\\,{:.3f})*lt(t\\,{:.3f})", sec(on.from), sec(on.to));
  // The off span is subtracted only when it is non-empty. For example, on {1000,3000} with off
  // {1500,2000} is true on [1.000,1.500) and [2.000,3.000).
  if (off.to > off.from) e += fmt::format("*not(gte(t\\,{:.3f})*lt(t\\,{:.3f}))", sec(off.from), sec(off.to));
  return "enable='" + e + "'";
}

// One drawn copy of a placed word; the base, lit and pop states differ in colour, left edge, size
// and box.
struct Drawn {
  const PlacedWord* word;
  std::string color;
  int64_t x;
  int64_t size;
  const LineBox* box;  // the rounded highlight box drawn under the word, or none
};

class Writer {
 public:
  Writer(const ffmpeg::SubtitleStyle& style, std::string fontFile) : style_(style), font_(std::move(fontFile)) {}

  // The highlight box bands are pushed first, so the text drawn after them lies on top. Every band
  // shares the word's enable gate.
  void word(const Drawn& d, const std::string& enable, int64_t radius) {
    if (d.box != nullptr) {
      for (const LineBox& b : RoundedBands(*d.box, radius)) {
        filters_.push_back(fmt::format("drawbox=x={}:y={}:w={}:h={}:color={}:t=fill:{}", b.X, b.Y, b.W, b.H,
                                       style_.HighlightBoxColor, enable));
      }
    }
    std::string f =
        fmt::format("drawtext=fontfile='{}':text='{}':fontsize={}:fontcolor={}:bordercolor={}:borderw={}",
                    ffmpeg::escapeFiltergraphInSingleQuotes(font_), ffmpeg::escapeDrawtextText(d.word->Word.Text),
                    d.size, d.color, style_.BorderColor, style_.BorderWidth);
    if (!style_.ShadowColor.empty()) {
      f += fmt::format(":shadowcolor={}:shadowx={}:shadowy={}", style_.ShadowColor, style_.ShadowX, style_.ShadowY);
    }
    // The baseline stays put whatever the word's own glyph heights are.
    f += fmt::format(":x={}:y={}-ascent:{}", d.x, d.word->Baseline, enable);
    filters_.push_back(std::move(f));
  }

  // The background box extends the line's unpadded text box by the padding on each side. An empty
  // BoxColor gives half-transparent black.
  void lineBox(const LineBox& b, Span on) {
    const int64_t pad = BoxPadding(style_);
    filters_.push_back(fmt::format("drawbox=x={}:y={}:w={}:h={}:color={}:t=fill:{}", b.X - pad, b.Y - pad,
                                   b.W + 2 * pad, b.H + 2 * pad,
                                   style_.BoxColor.empty() ? "black@0.6" : style_.BoxColor, enableExpr(on)));
  }

  // The comma-joined filters form one linear chain; with no filters the result is an empty string.
  std::string joined() const {
    std::string out;
    for (size_t i = 0; i < filters_.size(); ++i) out += (i > 0 ? "," : "") + filters_[i];
    return out;
  }

 private:
  // This is a reference, so the Writer must not outlive the style it was built with.
  const ffmpeg::SubtitleStyle& style_;
  std::string font_;
  std::vector<std::string> filters_;
};

void writeScreen(Writer& out, const CaptionScreen& s, const ffmpeg::SubtitleStyle& style, const std::string& mode) {
  const Span screen{s.StartMs, s.EndMs};
  if (style.BoxEnabled) {
    for (const LineBox& b : s.Lines) out.lineBox(b, screen);
  }
  // Highlight boxes are drawn only when the style sets a highlight box colour.
  const bool litBox = !style.HighlightBoxColor.empty();
  const int64_t r = s.BoxRadius;
  for (const PlacedWord& p : s.Words) {
    // The active span is clipped to the screen. A word spoken wholly outside its screen gets an
    // empty span (to <= from).
    const Span active{std::max(p.Word.ActiveFromMs, s.StartMs), std::min(p.Word.ActiveToMs, s.EndMs)};
    const Drawn base{&p, style.FontColor, p.X, s.FontSize, nullptr};
    const Drawn lit{&p, style.HighlightColor, p.X, s.FontSize, litBox ? &p.Box : nullptr};
    // In karaoke a word stays lit from its start until the screen ends. The base copy shows only
    // before that, and is skipped when the word is active from the screen's first moment.
    if (mode == "karaoke") {
      if (active.from > screen.from) out.word(base, enableExpr({screen.from, active.from}), r);
      out.word(lit, enableExpr({active.from, screen.to}), r);
      continue;
    }
    // Other modes draw the base colour for the whole screen except the active span. A word that is
    // never active keeps the base colour throughout.
    out.word(base, active.to > active.from ? enableExpr(screen, active) : enableExpr(screen), r);
    if (active.to <= active.from) continue;
    // Pop shows the scaled copy for the first kPopMs of the active span. For example, active
    // 1000–1400 ms gives pop on [1000,1150) and the normal lit copy on [1150,1400). An active span
    // of 150 ms or less is all pop.
    if (mode == "pop") {
      const int64_t popEnd = std::min(active.to, active.from + kPopMs);
      out.word(Drawn{&p, style.HighlightColor, p.PopX, p.PopSize, litBox ? &p.PopBox : nullptr},
               enableExpr({active.from, popEnd}), r);
      if (popEnd < active.to) out.word(lit, enableExpr({popEnd, active.to}), r);
    } else {
      out.word(lit, enableExpr(active), r);
    }
  }
}

}  // namespace

// The mode is normalised once here. Screens are written in order, so a later screen's filters draw
// over an earlier one's where they overlap.
std::string BuildWordFilter(const std::vector<CaptionScreen>& screens, const ffmpeg::SubtitleStyle& style,
                            const std::string& fontFile) {
  const std::string mode = ffmpeg::normalizeCaptionMode(style.CaptionMode);
  Writer out(style, fontFile);
  for (const CaptionScreen& s : screens) writeScreen(out, s, style, mode);
  return out.joined();
}

std::string BuildCaptionFilter(const std::vector<ffmpeg::SubtitleCue>& cues, const ffmpeg::SubtitleStyle& frameless,
                               entity::FrameSize frame) {
  // Margins come from the frame-adjusted style. The classic path uses it as it is, while the word
  // path sanitises it first.
  const ffmpeg::SubtitleStyle style = ffmpeg::StyleForFrame(frameless, frame);
  if (ffmpeg::normalizeCaptionMode(style.CaptionMode) == "classic") return ffmpeg::BuildDrawtextFilter(cues, style);
  if (cues.empty()) return "";
  const ffmpeg::SubtitleStyle s = ffmpeg::sanitizeStyle(style);
  const std::string fontFile = StyleFontFile(s);
  // An unresolved font is turned into an error, so it takes the same logged fallback as a font
  // that FreeType cannot open.
  auto metrics = fontFile.empty() ? Result<std::shared_ptr<GlyphMetrics>>(Fail("no font file resolved"))
                                  : GlyphMetrics::Shared(fontFile);
  if (!metrics) {
    log::Printf("[subtitle burn] word captions: {}; drawing whole cues instead", metrics.error().Text());
    return ffmpeg::BuildDrawtextFilter(cues, style);
  }
  // The same sanitised style and font file are used for planning and for drawing, so the measured
  // widths match the drawn text.
  return BuildWordFilter(PlanScreens(cues, s, **metrics, frame), s, fontFile);
}

}  // namespace brisklet::wordcaptions
