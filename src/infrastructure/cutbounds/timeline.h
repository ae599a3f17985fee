#pragma once
// The words of a transcript grouped into sentences: what suggestion bounds snap to.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "domain/entity/transcription.h"

namespace brisklet::cutbounds {

// Words [first, last] (inclusive indices into Timeline::words).
struct Sentence {
  size_t first = 0;
  size_t last = 0;
  bool operator==(const Sentence&) const = default;
};

struct Timeline {
  std::vector<entity::Word> words;  // by start time
  std::vector<Sentence> sentences;  // in order, covering every word once
  std::vector<size_t> sentenceOf;   // word index -> sentence index
  int64_t videoEndMs = 0;           // 0 when unknown
  std::string language;             // "en", "pt-BR"...; empty when unknown (then no word is a filler)
};

// Sorts the words by start. A transcript without words uses its phrases as words. Sentences end
// after words that end a sentence; when no word of the transcript does (no punctuation), each
// phrase is a sentence. videoEndMs is the video's duration when known, never before the last word.
Timeline BuildTimeline(std::span<const entity::Word> words, std::span<const entity::Phrase> phrases,
                       int64_t durationMs);

}  // namespace brisklet::cutbounds
