#pragma once
// Grouping of timed phrases (or words) into subtitle cues in range time, and the greedy line
// wrapping shared by all cue producers. Widths are counted in bytes of UTF-8.
#include <cstdint>
#include <string>
#include <vector>

#include "domain/entity/transcription.h"
#include "infrastructure/ffmpeg/captions/subtitle_style.h"

namespace brisklet::ffmpeg {

// By word count when the style asks for it, else one cue per phrase; then the style's lead-in.
std::vector<SubtitleCue> GroupPhrasesIntoCuesForStyle(const std::vector<entity::Phrase>& phrases, int64_t rangeStartMs,
                                                      int64_t rangeEndMs, const SubtitleStyle& style);

// Spreads each phrase's time over its words by their byte lengths, then GroupWordsByCount.
std::vector<SubtitleCue> GroupPhrasesIntoCuesByWordCount(const std::vector<entity::Phrase>& phrases,
                                                         int64_t rangeStartMs, int64_t rangeEndMs, int64_t wordsPerCue,
                                                         int64_t lineWidth);

// Consecutive groups of at most wordsPerCue words with pauses of at most 500 ms inside.
std::vector<SubtitleCue> GroupWordsByCount(const std::vector<entity::Word>& words, int64_t rangeStartMs,
                                           int64_t rangeEndMs, int64_t wordsPerCue, int64_t lineWidth);

// One cue per phrase; a phrase longer than two lines is split into blocks sharing its span.
std::vector<SubtitleCue> GroupPhrasesIntoCues(const std::vector<entity::Phrase>& phrases, int64_t rangeStartMs,
                                              int64_t rangeEndMs, int64_t lineWidth = 0);

// Greedy filling of at most maxLines lines (2 when <= 0) of lineWidth bytes (24 when <= 0);
// pieces that do not fit are left out; a single over-long piece stands alone, unbroken.
std::string wrapSubtitleText(const std::string& text, int64_t lineWidth, int64_t maxLines);

// The same filling without a line limit, cut into blocks of linesPerBlock lines (2 when < 1).
std::vector<std::string> wrapIntoLineBlocks(const std::string& text, int64_t lineWidth, int64_t linesPerBlock);

// `text` in blocks of two lines of lineWidth, one cue each, sharing [startMs, endMs) equally:
// text that needs more than two lines becomes several cues instead of losing its end.
std::vector<SubtitleCue> CuesInTwoLineBlocks(const std::string& text, int64_t startMs, int64_t endMs,
                                             int64_t lineWidth);

}  // namespace brisklet::ffmpeg
