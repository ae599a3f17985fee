#pragma once
// One media file to a transcript on the video's own timeline, filed in the history: prepare a WAV
// (unless the input is one), recognise speech window by window (long recordings in windows of
// about ten minutes, each finished window kept so an interrupted run resumes), shift every timing
// by the audio stream's start offset, build the response and save the record.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/transcription/transcribe/wav_windows.h"
#include "base/context.h"
#include "base/error.h"
#include "domain/entity/transcription.h"
#include "domain/repository/transcription_history.h"

namespace brisklet::transcription {

using ProgressFunc = std::function<void(int)>;
using SegmentFunc = std::function<void(const std::string&)>;
// Called when recognition of a window begins: its number (from 1) and the number of windows.
using WindowFunc = std::function<void(int, int)>;

// Speech recognition of a WAV file.
class TranscriptionService {
 public:
  virtual ~TranscriptionService() = default;
  virtual Result<entity::Transcription> Transcribe(const ContextPtr& ctx, const std::string& audioPath,
                                                   const std::string& language, const ProgressFunc& progress,
                                                   const SegmentFunc& segment) = 0;
  // What, besides the audio and the language, decides the result (program, model, prompts): kept
  // windows of a run with other options are not reused.
  virtual std::string OptionsKey() const { return {}; }
};

class AudioConverter {
 public:
  virtual ~AudioConverter() = default;
  virtual Status ConvertToWAV(const ContextPtr& ctx, const std::string& input, const std::string& output,
                              const ProgressFunc& progress) = 0;
};

class AudioProbe {
 public:
  virtual ~AudioProbe() = default;
  virtual Result<int64_t> AudioStreamStartMs(const ContextPtr& ctx, const std::string& path) = 0;
  // The media file's own length in ms (what a transcription of it lasts, however early the
  // speech ends); 0 when it cannot be told.
  virtual int64_t MediaDurationMs(const ContextPtr&, const std::string&) { return 0; }
};

struct TranscribeRequest {
  std::string FilePath;
  std::string Language;
  std::string AudioOutputDir;  // optional: the extracted WAV stays here
};

struct SegmentDTO {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  std::string Text;
};
struct WordDTO {
  std::string Text;
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  bool Edited = false;  // corrected by the user since the transcription
  bool operator==(const WordDTO&) const = default;
};
struct PhraseDTO {
  std::string Text;
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  bool operator==(const PhraseDTO&) const = default;
};

struct TranscribeResponse {
  std::vector<SegmentDTO> Segments;
  std::string FullText;
  std::vector<WordDTO> Words;
  std::vector<PhraseDTO> Phrases;
  std::string Language;  // as requested
  std::string DetectedLanguage;
  int64_t DurationMs = 0;
  std::string HistoryRecordID;
};

class TranscribeUseCase {
 public:
  // history, audioProbe and tempDir may be null.
  TranscribeUseCase(std::shared_ptr<TranscriptionService> transcriptionService,
                    std::shared_ptr<AudioConverter> audioConverter,
                    std::shared_ptr<repository::TranscriptionHistory> history, std::shared_ptr<AudioProbe> audioProbe,
                    std::function<std::filesystem::path()> tempDir, WindowPlanOptions windows = {});

  // Both callbacks may be empty. Progress only rises within each stage; recognition progress counts
  // the recording's time (finished windows plus the time reached within the current one). The
  // history record is saved before this returns, so its id can be used at once. A run that fails
  // after finishing a window leaves it in the temp folder's store; the next run of the same file
  // with the same options starts at the first unfinished window (the finished ones' texts are
  // passed to segment again).
  Result<TranscribeResponse> Execute(const ContextPtr& ctx, const TranscribeRequest& req, const ProgressFunc& progress,
                                     const SegmentFunc& segment) const;
  Result<TranscribeResponse> Execute(const ContextPtr& ctx, const TranscribeRequest& req, const ProgressFunc& progress,
                                     const SegmentFunc& segment, const WindowFunc& window) const;

  // The folder in which the stores of interrupted runs are kept.
  std::filesystem::path ScratchDir() const;

 private:
  std::shared_ptr<TranscriptionService> transcriptionService_;
  std::shared_ptr<AudioConverter> audioConverter_;
  std::shared_ptr<repository::TranscriptionHistory> history_;
  std::shared_ptr<AudioProbe> audioProbe_;
  std::function<std::filesystem::path()> tempDir_;
  WindowPlanOptions windows_;
};

// "name.wav" in dir, or the first free "name-N.wav" (N from 1 to 9999).
Result<std::filesystem::path> UniqueWAVPath(const std::filesystem::path& dir, const std::string& baseName);

}  // namespace brisklet::transcription
