#pragma once
// Where every word of word-by-word captions sits on the output frame (1080 x 1920 unless a format
// says otherwise) and when it shows. The render's filter and the editor's preview are both drawn
// from this one plan.
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "domain/entity/output_format.h"
#include "infrastructure/ffmpeg/captions/subtitle_style.h"
#include "infrastructure/ffmpeg/wordcaptions/glyph_metrics.h"
#include "infrastructure/ffmpeg/wordcaptions/word_timing.h"

namespace brisklet::wordcaptions {

inline constexpr int64_t kFrameWidth = entity::kDefaultFrame.Width;  // the default frame
inline constexpr int64_t kFrameHeight = entity::kDefaultFrame.Height;
inline constexpr int64_t kSidePadding = 60;  // text never comes closer to the frame's sides
inline constexpr int64_t kPopMs = 150;       // how long the active word is scaled up in pop mode
inline constexpr double kPopScale = 1.25;

struct LineBox {
  int64_t X = 0;
  int64_t Y = 0;
  int64_t W = 0;
  int64_t H = 0;
  bool operator==(const LineBox&) const = default;
};

struct PlacedWord {
  TimedWord Word;
  int64_t X = 0;         // left edge of the pen, pixels
  int64_t Baseline = 0;  // pixels from the top
  int64_t Width = 0;
  int64_t PopX = 0;     // left edge while scaled up (pop mode)
  int64_t PopSize = 0;  // font size while scaled up (pop mode)
  LineBox Box;          // the highlight box behind the lit word, padding included
  LineBox PopBox;       // the same while scaled up (pop mode)
  bool operator==(const PlacedWord&) const = default;
};

// Words shown together over [StartMs, EndMs): a cue, or in pop mode a group of one to three words.
struct CaptionScreen {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  int64_t FontSize = 0;
  FontExtent Extent;
  std::vector<PlacedWord> Words;
  std::vector<LineBox> Lines;  // each line's text box (for the style's background box)
  int64_t BoxRadius = 0;       // corner radius of the highlight boxes
};

// Padding around text inside a drawn box (the style's, else 10 pixels).
int64_t BoxPadding(const ffmpeg::SubtitleStyle& style);

// Disjoint rows of rectangles whose union is box with its corners rounded to radius (the
// corners drawn as kCornerSteps stairs); the whole box when radius is 0.
inline constexpr int64_t kCornerSteps = 3;
std::vector<LineBox> RoundedBands(const LineBox& box, int64_t radius);

// The font file the style draws with (its own file, else the family resolved as for drawtext);
// empty when none resolves.
std::string StyleFontFile(const ffmpeg::SubtitleStyle& style);

// Lays out one screen's words: lines kept as the cue broke them, a line wider than the frame
// allows broken again, the font made smaller only when one word alone is too wide.
CaptionScreen LayoutScreen(std::vector<TimedWord> words, const ffmpeg::SubtitleStyle& style, GlyphMetrics& metrics,
                           entity::FrameSize frame = entity::kDefaultFrame);

// The screens of all cues for a sanitised style in a word-by-word mode.
std::vector<CaptionScreen> PlanScreens(const std::vector<ffmpeg::SubtitleCue>& cues, const ffmpeg::SubtitleStyle& style,
                                       GlyphMetrics& metrics, entity::FrameSize frame = entity::kDefaultFrame);

// True when the text's first strongly directional character is right-to-left.
bool StartsRightToLeft(std::string_view text);

}  // namespace brisklet::wordcaptions
