#pragma once
// The user's glossary of preferred spellings ("Brisklet", "OpenCV"): cleaned when saved, and
// turned into word edits after every transcription.
#include <cstddef>
#include <string>
#include <vector>

#include "app/transcription/transcriptedit/transcript_edit.h"
#include "base/error.h"
#include "domain/entity/transcription.h"

namespace brisklet::transcriptedit {

inline constexpr size_t kMaxGlossaryEntries = 200;
inline constexpr size_t kMaxGlossaryEntryBytes = 100;

// Entries trimmed, runs of white space made one space, blank ones and repeats (letter case of
// A-Z ignored, the first kept) dropped. More than kMaxGlossaryEntries entries, or one longer
// than kMaxGlossaryEntryBytes, is refused.
Result<std::vector<std::string>> NormaliseGlossary(const std::vector<std::string>& entries);

// Edits that give the glossary's spelling to every run of one to three words whose letters and
// digits, A-Z case ignored, are the entry's ("brisklet", "Brisk let", "open-cv" for "OpenCV").
// Runs of several words are joined only for entries of at least five letters and digits, so a
// short entry never swallows two separate words. Punctuation before and after the run is kept;
// runs already spelled right give no edit. Entries that start or end in punctuation ("C++") or
// have fewer than two letters and digits are not matched.
std::vector<WordEdit> GlossaryEdits(const std::vector<entity::Word>& words, const std::vector<std::string>& glossary);

// The glossary's entries as a prompt for the recogniser ("Brisklet, OpenCV"); empty without entries.
std::string GlossaryPrompt(const std::vector<std::string>& glossary);

}  // namespace brisklet::transcriptedit
