#pragma once
// Subtitle cues for one cut range from stored word timings, in the rendered clip's time: relative
// to the range start, with the user's removed spans squeezed out and shifted by a manual offset.
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "domain/entity/transcription.h"
#include "domain/entity/transcription_history.h"
#include "infrastructure/ffmpeg/captions/subtitle_style.h"
#include "infrastructure/ffmpeg/invocation/render_records.h"

namespace brisklet::subtitle {

// A span removed inside the range, in range-relative milliseconds (the render ranges' own type);
// ignored unless start < end.
using RemovalInterval = ffmpeg::RemovalInterval;

// A built cue in clip time; at most two lines separated by '\n'.
struct Cue {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  std::string Text;
  bool operator==(const Cue&) const = default;
};

inline constexpr int64_t kDefaultMaxGapMs = 500;
inline constexpr int64_t kDefaultMinWordMs = 40;
inline constexpr int64_t kDefaultLineWidth = 24;

// Records written before the audio start offset was stored cannot be aligned with the video.
inline constexpr ErrorKind errTranscriptPredatesTiming{"transcription pre-dates timing fix; re-transcribe required"};

// Trimmed, non-empty words sorted by start (then end), with repaired times and no overlaps.
std::vector<entity::Word> NormalizeWords(const std::vector<entity::Word>& words, int64_t minWordMs);

// The cues of [rangeStartMs, rangeEndMs). Zero or negative maxGapMs, minWordMs and maxLineChars
// select 500, 40 and 24; maxWordsPerCue <= 0 means no word limit. Pure.
std::vector<Cue> Build(const std::vector<entity::Word>& words, int64_t rangeStartMs, int64_t rangeEndMs,
                       const std::vector<RemovalInterval>& removals, int64_t maxWordsPerCue, int64_t maxLineChars,
                       int64_t maxGapMs, int64_t minWordMs, int64_t leadInMs, int64_t offsetMs);

// Steps of Build, exposed for tests.
std::vector<entity::Word> applyRemovals(std::vector<entity::Word> words, const std::vector<RemovalInterval>& removals);
std::vector<std::vector<entity::Word>> groupIntoCues(const std::vector<entity::Word>& words, int64_t maxWordsPerCue,
                                                     int64_t maxGapMs);
std::vector<Cue> wrapAndShift(const std::vector<std::vector<entity::Word>>& groups, int64_t lineWidth, int64_t leadInMs,
                              int64_t offsetMs);
std::string wrapLines(const std::string& text, int64_t lineWidth, int64_t maxLines);

// Cues of a stored transcription (its words, else its phrases as words) with the style's words
// per cue, line width and lead-in; errTranscriptPredatesTiming for records without the offset.
Result<std::vector<ffmpeg::SubtitleCue>> buildCuesForRange(const entity::TranscriptionHistoryRecord& record,
                                                           int64_t rangeStartMs, int64_t rangeEndMs,
                                                           const std::vector<RemovalInterval>& removals,
                                                           int64_t offsetMs, const ffmpeg::SubtitleStyle& style);

// The words of a stored transcription spoken in the range, in clip time as buildCuesForRange
// places them (removed words left out, later words moved earlier); empty for records without the
// audio start offset.
std::vector<ffmpeg::CueWord> ClipWordsForRange(const entity::TranscriptionHistoryRecord& record, int64_t rangeStartMs,
                                               int64_t rangeEndMs, const std::vector<RemovalInterval>& removals,
                                               int64_t offsetMs);

}  // namespace brisklet::subtitle
