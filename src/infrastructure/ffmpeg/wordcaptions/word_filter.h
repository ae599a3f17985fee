#pragma once
// The caption chain a clip's video goes through: today's whole-cue drawtext chain for the classic
// mode, else one drawtext per word and state (base colour, lit, scaled up) placed from measured
// glyph advances and switched on and off by time, in the same filter graph as the rest of the clip.
#include <string>
#include <vector>

#include "infrastructure/ffmpeg/captions/subtitle_style.h"
#include "infrastructure/ffmpeg/wordcaptions/word_layout.h"

namespace brisklet::wordcaptions {

// The chain for cues in the style's caption mode (empty when nothing can be burned). A word mode
// whose font cannot be opened for measuring falls back to the classic chain, with a log line.
// Margins and layout follow `frame` (see ffmpeg::StyleForFrame).
std::string BuildCaptionFilter(const std::vector<ffmpeg::SubtitleCue>& cues, const ffmpeg::SubtitleStyle& style,
                               entity::FrameSize frame = entity::kDefaultFrame);

// The word-mode chain for planned screens of a sanitised style drawn with fontFile.
std::string BuildWordFilter(const std::vector<CaptionScreen>& screens, const ffmpeg::SubtitleStyle& style,
                            const std::string& fontFile);

}  // namespace brisklet::wordcaptions
