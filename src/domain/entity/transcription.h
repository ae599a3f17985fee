#pragma once
// Transcript types shared by recognition, history, suggestions, subtitles and rendering.
// All times are on the source video's timeline.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace brisklet::entity {

struct Word {
  std::string Text;
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  // Corrected by the user since the transcription (shown marked in the transcript).
  bool Edited = false;
  bool operator==(const Word&) const = default;
};

struct Phrase {
  std::string Text;
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  bool operator==(const Phrase&) const = default;
};

struct Segment {
  std::chrono::nanoseconds Start{0};
  std::chrono::nanoseconds End{0};
  std::string Text;
  bool operator==(const Segment&) const = default;
};

struct Transcription {
  std::vector<Segment> Segments;  // left empty by the whisper recogniser
  std::string FullText;
  std::vector<Word> Words;
  std::vector<Phrase> Phrases;
  std::string Language;                  // detected
  std::chrono::nanoseconds Duration{0};  // end of the last phrase
};

}  // namespace brisklet::entity
