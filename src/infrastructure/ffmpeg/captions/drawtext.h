#pragma once
// Burned-in subtitles as one chain of ffmpeg drawtext filters: one filter per cue line, each
// enabled only in its time window. Animations split a cue into timed filters and use
// time-dependent expressions for position, opacity and font size.
#include <string>
#include <utility>
#include <vector>

#include "infrastructure/ffmpeg/captions/subtitle_style.h"

namespace brisklet::ffmpeg {

// Extras that a builder hands to appendDrawtextSegment together with the style.
struct DrawtextSegmentOptions {
  std::string XExpr = "x=(w-text_w)/2";
  std::string YExprOverride;   // used only for a one-line cue when set
  std::string ExtraOption;     // e.g. an alpha expression
  std::string FontSizeOption;  // replaces "fontsize=%d" when set
  double SlideStartSec = 0;
  double SlideDurationSec = 0;  // above 0: slide-up y expression
};

// The filter chain for the cues (empty when nothing can be burned).
std::string BuildDrawtextFilter(const std::vector<SubtitleCue>& cues, const SubtitleStyle& style);

// "fade", "zoom_in" and "slide_up" (trimmed, any case) stay; anything else is "none".
std::string normalizeAnimEffect(const std::string& effect);

// The builders expect a sanitised style.
std::string buildDrawtextFilterSlideHandoff(const std::vector<SubtitleCue>& cues, const SubtitleStyle& style);
std::string buildDrawtextFilterAnimated(const std::vector<SubtitleCue>& cues, const SubtitleStyle& style);
std::string buildDrawtextFilterCustom(const std::vector<SubtitleCue>& cues, const SubtitleStyle& style);

// Appends one "drawtext=..." filter per non-blank line of text, enabled over [startSec, endSec].
void appendDrawtextSegment(std::vector<std::string>& filters, const std::string& text, double startSec, double endSec,
                           const SubtitleStyle& style, const DrawtextSegmentOptions& extras);

// Zoom-in entry in six font-size steps over entrySec, then the cue at fontSize with a fade-out.
void appendZoomInCue(std::vector<std::string>& filters, const std::string& text, int64_t fontSize, double startSec,
                     double endSec, double entrySec, double exitSec, const SubtitleStyle& style);

std::string buildSlideUpYExprBottom(int64_t margin, double startSec, double durationSec);
std::string buildSlideUpYExprTop(int64_t margin, double startSec, double durationSec);
// Static y expression for a line placed offset pixels from the style's margin.
std::string yExprForStyleWithOffset(int64_t offset, const SubtitleStyle& style);
// Pixels between line i's place and the margin edge of the block of n lines.
int64_t lineVerticalOffset(int64_t lineIndex, int64_t lineCount, const SubtitleStyle& style);
// Six font sizes easing from half the size up to it.
std::vector<int64_t> zoomInFontSteps(int64_t fontSize);
// The text a cue shows (trimmed, upper-cased when the style says so) and whether it shows.
std::pair<std::string, bool> prepareCueDisplayText(const SubtitleCue& cue, const SubtitleStyle& style);

// Text for the single quotes of drawtext's text option: after the filter graph, option and text
// expansion levels of ffmpeg have each removed their escapes, the text is shown literally.
std::string escapeDrawtextText(const std::string& text);
// Text (font file or pattern) for the single quotes of a plain option value.
std::string escapeFiltergraphInSingleQuotes(const std::string& text);
// Fontconfig-style pattern "Family[:Style]" from a family (maybe with a style suffix) and bold.
std::string buildDrawtextFontConfigPattern(const std::string& family, bool bold);

}  // namespace brisklet::ffmpeg
