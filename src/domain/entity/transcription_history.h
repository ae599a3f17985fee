#pragma once
// A stored transcription and its list row.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/entity/timestamp.h"
#include "domain/entity/transcription.h"

namespace brisklet::entity {

struct TranscriptionHistoryRecord {
  std::string ID;
  std::string SourceFilePath;
  Timestamp CreatedAt;
  std::string FullText;
  std::vector<Word> Words;
  std::vector<Phrase> Phrases;
  std::string Language;          // requested
  std::string DetectedLanguage;  // reported by recognition
  int64_t DurationMs = 0;
  std::string WatermarkImagePath;
  std::string WatermarkPosition;
  std::string CutEffectStart;
  std::string CutEffectEnd;
  std::string BackgroundAudioPath;
  double BackgroundAudioVolume = 0;
  // Offset added to every timing; absent in records made before it was recorded.
  std::optional<int64_t> AudioStartOffsetMs;
  // Changes with every save; a record stored without one gets one derived from its file's text.
  // Edits name the revision they were made against, so stale word indices are refused.
  std::string Revision;
};

struct TranscriptionHistorySummary {
  std::string ID;
  std::string SourceFilePath;
  Timestamp CreatedAt;
  std::string Preview;
  int64_t DurationMs = 0;
};

}  // namespace brisklet::entity
