#pragma once
// Render-side subtitle types: the style that drives the drawtext filter, the timed cue, the
// editor's per-cut style, and the mappings and clamps that turn user input into a usable style.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/config.h"
#include "domain/entity/output_format.h"

namespace brisklet::ffmpeg {

struct SubtitleStyle {
  int64_t FontSize = 0;
  std::string FontFamily;  // may end in a style suffix such as ":bold"
  bool FontBold = false;
  std::string FontColor;
  std::string BorderColor;
  int64_t BorderWidth = 0;
  std::string ShadowColor;  // empty: no shadow
  int64_t ShadowX = 0;
  int64_t ShadowY = 0;
  int64_t LineSpacing = 0;
  int64_t BottomMargin = 0;
  bool Uppercase = false;
  bool FixBounds = false;
  int64_t MaxLineChars = 0;
  std::string FcMatchBin;               // part of the font cache key
  std::string FontFile;                 // absolute font file used instead of the family lookup
  int64_t CueTransitionDurationMs = 0;  // 0 means 280
  int64_t CueTransitionMaxGapMs = 0;    // 0 means 300
  std::string AnimationEffect;          // "none", "fade", "zoom_in", "slide_up"
  int64_t AnimationInMs = 0;            // 0 means 200
  int64_t AnimationOutMs = 0;           // 0 means 150
  bool BoxEnabled = false;
  std::string BoxColor;          // empty means "black@0.6"
  int64_t BoxBorderW = 0;        // 0 means 10
  std::string VerticalPosition;  // "bottom" or "top", compared trimmed and lower-cased
  int64_t TopMargin = 0;         // 0 means 40
  std::string PositionMode;      // "custom" uses CustomX/CustomY
  double CustomX = 0;
  double CustomY = 0;
  int64_t WordsPerCue = 0;  // below 1: one cue per phrase
  int64_t LeadInMs = 0;
  std::string CaptionMode;        // "classic" (also empty), "highlight", "karaoke", "pop"
  std::string HighlightColor;     // the active word's colour; empty means "cyan"
  std::string HighlightBoxColor;  // empty: no box behind the active word
  int64_t WordsOnScreen = 0;      // pop mode, 1 to 3; 0 means 3
  bool operator==(const SubtitleStyle&) const = default;
};

// One spoken word of a cue, in clip time.
struct CueWord {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  std::string Text;
  bool operator==(const CueWord&) const = default;
};

// One timed cue in clip time; lines separated by '\n'. Positions are carried but unused. Words
// holds the cue's word timings when they are known (word-by-word caption modes read them).
struct SubtitleCue {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  std::string Text;
  double PositionX = 0;
  double PositionY = 0;
  std::vector<CueWord> Words = {};
  bool operator==(const SubtitleCue&) const = default;
};

// The editor's per-cut style ("number" members are JSON numbers held as doubles).
struct CutDraftSubtitleStyle {
  std::string FontFamily;
  std::string FontColor;
  double FontSize = 0;
  bool FontBold = false;
  std::string BorderColor;
  double BorderWidth = 0;
  std::string ShadowColor;
  double ShadowX = 0;
  double ShadowY = 0;
  bool Uppercase = false;
  double BottomMargin = 0;
  double TopMargin = 0;
  std::string VerticalPosition;
  double LineSpacing = 0;
  std::string AnimationEffect;
  double AnimationInMs = 0;
  double AnimationOutMs = 0;
  bool BoxEnabled = false;
  std::string BoxColor;
  double BoxBorderW = 0;
  std::string PositionMode;       // omitted when empty
  double CustomX = 0;             // omitted when 0
  double CustomY = 0;             // omitted when 0
  int64_t MaxLineChars = 0;       // omitted when 0
  int64_t WordsPerCue = 0;        // omitted when 0
  std::string CaptionMode;        // omitted when empty
  std::string HighlightColor;     // omitted when empty
  std::string HighlightBoxColor;  // omitted when empty
  int64_t WordsOnScreen = 0;      // omitted when 0
  bool operator==(const CutDraftSubtitleStyle&) const = default;
};

// JSON in the editor's lower camel case, members in field order. Reading tolerates missing
// members; a member of the wrong type is an error (nlohmann::json::exception).
void to_json(nlohmann::ordered_json& j, const CutDraftSubtitleStyle& s);
void from_json(const nlohmann::json& j, CutDraftSubtitleStyle& s);

extern const SubtitleStyle baseSubtitleStyle;
extern const SubtitleStyle fallbackBurnSubtitleStyle;

// baseSubtitleStyle overlaid with the configured values that are set.
SubtitleStyle SubtitleStyleFromConfig(const std::string& fcMatchPath, const config::SubtitleStyleConfig& block);

// base overlaid with the editor's style; the editor's line width and words per cue are ignored.
SubtitleStyle cutDraftStyleToFFmpegStyle(const std::string& fcMatchPath, const CutDraftSubtitleStyle& draft,
                                         const SubtitleStyle& base);

// "highlight", "karaoke" and "pop" (trimmed, any case) stay; anything else is "classic".
std::string normalizeCaptionMode(const std::string& mode);

// Clamps sizes and offsets, checks colours and the vertical position; logs each correction.
SubtitleStyle sanitizeStyle(SubtitleStyle style);

// The style as drawn on another output frame: the vertical distances (top and bottom margins),
// set for the 1920-line frame, keep their share of the frame's height; font and line sizes stay,
// since every frame is at least 1080 pixels each way. The default frame gives the style unchanged.
SubtitleStyle StyleForFrame(SubtitleStyle style, entity::FrameSize frame);

// The trimmed colour when it is a colour name, "none" or 0xRRGGBB[AA] with an optional
// "@opacity"; "#RRGGBB[AA]" is converted to 0x form; anything else gives def.
std::string sanitizeColor(const std::string& value, const std::string& field, const std::string& def);

}  // namespace brisklet::ffmpeg
