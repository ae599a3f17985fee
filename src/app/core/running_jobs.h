#pragma once
// The last known state of every running transcription and render job, so that a page opened
// late (a reload, a second window) can show and cancel what is already running. The job code
// records each event it emits here; an entry goes before the job's final event. Header-only so
// every target that builds the App gets it without another source file.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brisklet::app {

struct RunningTranscription {
  std::string id;
  std::string filePath;
  int progress = 0;
  std::deque<std::string> liveSegments;  // the last kLiveSegments recognised texts, oldest first
  std::string frameBase64;               // latest preview frame, "" before the first one
};

struct RunningCutJob {
  std::string jobId;
  std::string historyRecordId;
  std::string sourceFileName;
  std::string platform;  // platform of the last progress report
  std::string stage;
  int current = 0;
  int total = 0;
  std::string sourceFilePath;                       // trimmed
  std::vector<std::pair<int64_t, int64_t>> ranges;  // the cuts it renders: source start and end, ms
  int percent = 0;                                  // of the whole job, 0 to 100
  int64_t timeLeftMs = -1;                          // -1 while unknown
};

class RunningJobs {
 public:
  static constexpr size_t kLiveSegments = 12;

  void StartTranscription(const std::string& id, const std::string& filePath);
  // Updates of an id that is not running (a late frame, say) are ignored.
  void TranscriptionProgress(const std::string& id, int progress);
  void TranscriptionSegment(const std::string& id, const std::string& text);
  void TranscriptionFrame(const std::string& id, const std::string& frameBase64);
  void EndTranscription(const std::string& id);

  void StartCutJob(const RunningCutJob& job);
  // Puts the job on the board unless a running job of the same source renders one of its cuts
  // (the same start and end): then nothing changes and that job's id is the answer.
  std::optional<std::string> ClaimCutJob(const RunningCutJob& job);
  void CutJobProgress(const std::string& jobId, const std::string& platform, int current, int total,
                      const std::string& stage, int percent = 0, int64_t timeLeftMs = -1);
  void EndCutJob(const std::string& jobId);

  // Copies in start order.
  std::vector<RunningTranscription> Transcriptions() const;
  std::vector<RunningCutJob> CutJobs() const;

 private:
  RunningTranscription* findTranscription(const std::string& id);

  mutable std::mutex mu_;
  std::vector<RunningTranscription> transcriptions_;  // guarded by mu_
  std::vector<RunningCutJob> cutJobs_;                // guarded by mu_
};

inline RunningTranscription* RunningJobs::findTranscription(const std::string& id) {
  auto it = std::find_if(transcriptions_.begin(), transcriptions_.end(), [&](const auto& t) { return t.id == id; });
  return it == transcriptions_.end() ? nullptr : &*it;
}

inline void RunningJobs::StartTranscription(const std::string& id, const std::string& filePath) {
  std::lock_guard lock(mu_);
  if (findTranscription(id)) return;
  transcriptions_.push_back(RunningTranscription{id, filePath, 0, {}, ""});
}

inline void RunningJobs::TranscriptionProgress(const std::string& id, int progress) {
  std::lock_guard lock(mu_);
  if (auto* t = findTranscription(id)) t->progress = progress;
}

inline void RunningJobs::TranscriptionSegment(const std::string& id, const std::string& text) {
  std::lock_guard lock(mu_);
  auto* t = findTranscription(id);
  if (!t) return;
  t->liveSegments.push_back(text);
  while (t->liveSegments.size() > kLiveSegments) t->liveSegments.pop_front();
}

inline void RunningJobs::TranscriptionFrame(const std::string& id, const std::string& frameBase64) {
  std::lock_guard lock(mu_);
  if (auto* t = findTranscription(id)) t->frameBase64 = frameBase64;
}

inline void RunningJobs::EndTranscription(const std::string& id) {
  std::lock_guard lock(mu_);
  std::erase_if(transcriptions_, [&](const auto& t) { return t.id == id; });
}

inline void RunningJobs::StartCutJob(const RunningCutJob& job) {
  std::lock_guard lock(mu_);
  std::erase_if(cutJobs_, [&](const auto& j) { return j.jobId == job.jobId; });
  cutJobs_.push_back(job);
}

inline std::optional<std::string> RunningJobs::ClaimCutJob(const RunningCutJob& job) {
  std::lock_guard lock(mu_);
  for (const RunningCutJob& other : cutJobs_) {
    if (other.sourceFilePath != job.sourceFilePath) continue;
    for (const auto& r : job.ranges) {
      if (std::find(other.ranges.begin(), other.ranges.end(), r) != other.ranges.end()) return other.jobId;
    }
  }
  std::erase_if(cutJobs_, [&](const auto& j) { return j.jobId == job.jobId; });
  cutJobs_.push_back(job);
  return std::nullopt;
}

inline void RunningJobs::CutJobProgress(const std::string& jobId, const std::string& platform, int current, int total,
                                        const std::string& stage, int percent, int64_t timeLeftMs) {
  std::lock_guard lock(mu_);
  auto it = std::find_if(cutJobs_.begin(), cutJobs_.end(), [&](const auto& j) { return j.jobId == jobId; });
  if (it == cutJobs_.end()) return;
  it->platform = platform;
  it->current = current;
  it->total = total;
  it->stage = stage;
  it->percent = std::max(it->percent, percent);
  it->timeLeftMs = timeLeftMs;
}

inline void RunningJobs::EndCutJob(const std::string& jobId) {
  std::lock_guard lock(mu_);
  std::erase_if(cutJobs_, [&](const auto& j) { return j.jobId == jobId; });
}

inline std::vector<RunningTranscription> RunningJobs::Transcriptions() const {
  std::lock_guard lock(mu_);
  return transcriptions_;
}

inline std::vector<RunningCutJob> RunningJobs::CutJobs() const {
  std::lock_guard lock(mu_);
  return cutJobs_;
}

}  // namespace brisklet::app
