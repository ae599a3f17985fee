#pragma once
// Corrections of a stored transcript: replacing, splitting, joining and deleting words while
// keeping their timings, then rebuilding the phrases and the full text from the words.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "domain/entity/transcription_history.h"

namespace brisklet::transcriptedit {

// Bounds of one edit. A word is at most 200 characters (code points): the longest words of the
// transcription languages and a pasted address fit, and a caption line still can show it. One edit
// makes at most 300 words (two minutes of speech retyped at once), and its text is at most 64 KiB
// before it is split. Edits whose words would get no time of their own are refused too.
inline constexpr size_t kMaxWordChars = 200;
inline constexpr size_t kMaxWordsPerEdit = 300;
inline constexpr size_t kMaxEditTextBytes = 64 * 1024;

// Words [FromIndex, ToIndex) of the transcript as it was before the change become Text.
// Text is split on white space: one piece replaces the range (a single word keeps its timing,
// several are joined over their span); several pieces share the range's time in proportion to
// their length (or take the old words' timings one by one when the counts match). An empty Text
// deletes the words and leaves their time as a pause; text made only of white space is refused.
struct WordEdit {
  int64_t FromIndex = 0;
  int64_t ToIndex = 0;
  std::string Text;
};

// The parts of a transcript an edit changes.
struct TranscriptText {
  std::vector<entity::Word> Words;
  std::vector<entity::Phrase> Phrases;
  std::string FullText;
};

// Applies the edits as one change to rec's words, phrases and full text; the other fields are
// unchanged (ApplyWordEditsToText does the same on the words and phrases alone). Indices refer to the words before any
// edit; ranges must be non-empty, inside the transcript and must not overlap; texts within the bounds above, and all
// edits together make at most twice the transcript's words plus kMaxWordsPerEdit. Words whose text changed are marked
// Edited. Phrases that held an edited word get their text from their words (and lose it when no word is left); the
// others keep their text; the full text is the phrases joined by spaces (the words when there are no phrases).
Result<entity::TranscriptionHistoryRecord> ApplyWordEdits(const entity::TranscriptionHistoryRecord& rec,
                                                          const std::vector<WordEdit>& edits);
Result<TranscriptText> ApplyWordEditsToText(const std::vector<entity::Word>& words,
                                            const std::vector<entity::Phrase>& phrases,
                                            const std::vector<WordEdit>& edits);

// Splits the time [startMs, endMs] among pieces in proportion to their length in code points;
// the pieces follow each other without gaps and the last one ends at endMs. When the span has a
// millisecond per piece, every piece gets at least one.
std::vector<entity::Word> SplitByLength(const std::vector<std::string>& pieces, int64_t startMs, int64_t endMs);

}  // namespace brisklet::transcriptedit
