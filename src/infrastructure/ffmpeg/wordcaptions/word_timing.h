#pragma once
// When each word of a cue is shown and lit: the cue's display text split into words, each with
// the time it is spoken (the stored timings when they match the text, else shared out by length)
// and the span during which it counts as the active word.
#include <cstdint>
#include <string>
#include <vector>

#include "infrastructure/ffmpeg/captions/subtitle_style.h"

namespace brisklet::wordcaptions {

// A word stays active this long after it ends when a pause follows it.
inline constexpr int64_t kActiveTailMs = 150;

struct TimedWord {
  std::string Text;     // as displayed (upper-cased when the style says so)
  int64_t Line = 0;     // line of the cue text it sits on
  int64_t StartMs = 0;  // spoken
  int64_t EndMs = 0;
  int64_t ActiveFromMs = 0;  // lit over [ActiveFromMs, ActiveToMs), inside the cue
  int64_t ActiveToMs = 0;
  bool operator==(const TimedWord&) const = default;
};

// The words of displayText (lines separated by '\n') over the cue's window. The cue's own Words
// give the timings when they hold as many pieces as the text; otherwise the cue's span is shared
// out in proportion to each word's length. Empty for a blank text.
std::vector<TimedWord> TimeCueWords(const ffmpeg::SubtitleCue& cue, const std::string& displayText);

// Active spans for words already carrying their spoken times: from a word's start until the next
// word starts, or until its end plus kActiveTailMs at a pause, never outside [cueStart, cueEnd).
void AssignActiveSpans(std::vector<TimedWord>& words, int64_t cueStartMs, int64_t cueEndMs);

// Fills Words on cues that have none from clip-time words whose middle lies in the cue's window
// (cues the editor sent carry text only).
void AttachWordTimings(std::vector<ffmpeg::SubtitleCue>& cues, const std::vector<ffmpeg::CueWord>& clipWords);

}  // namespace brisklet::wordcaptions
