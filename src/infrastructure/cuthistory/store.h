#pragma once
// The rendered-cut index: for each stored transcription, every platform result of every render
// job, one JSON file "<history id>-rendered-cuts.json" in the workspace folder
// "history-rendered-cuts". One mutex serialises the file operations; Append and RemoveFile hold
// it across their read and write so concurrent jobs never lose records; changes also hold the
// folder's lock file, so other processes writing the same folder (the app beside a batch run)
// never lose records either.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/mutex.h"
#include "infrastructure/storedir/storedir.h"

namespace brisklet::cuthistory {

inline constexpr const char* kFolder = "history-rendered-cuts";

// What the user called a clip: the cut's title and description when it was rendered.
struct ClipLabel {
  std::string Title;
  std::string Description;
  bool operator==(const ClipLabel&) const = default;
};

// A clip's sound as measured after its encode.
struct ClipLoudness {
  double IntegratedLufs = 0;
  double TruePeakDb = 0;  // dBTP
  bool operator==(const ClipLoudness&) const = default;
};

// One platform result of one job.
struct Record {
  std::string ID;         // "<job id>-<platform>", "-<format folder>" added for formats other than 9:16
  std::string CreatedAt;  // RFC 3339, local time, up to nine fraction digits
  std::string Platform;
  std::string OutputDir;
  std::vector<std::string> Files;
  std::string Error;
  bool Success = false;
  std::string HistoryEntryID;
  std::vector<std::string> SubtitleFiles{};        // ".srt" and ".vtt" beside the clips; they go with their clip
  std::map<std::string, ClipLabel> Labels{};       // by clip file; clips of older records have none
  std::map<std::string, ClipLoudness> Loudness{};  // by clip file; clips of older records have none
  std::string Format{};                            // output format name; older records have none (9:16)
  bool operator==(const Record&) const = default;
};

// A finished job's result for one platform, as the job layer hands it over.
struct PlatformResult {
  std::string Platform;
  std::string OutputDir;
  std::vector<std::string> Files;
  std::string Error;
  bool Success = false;
  std::vector<std::string> SubtitleFiles{};
  std::map<std::string, ClipLabel> Labels{};
  std::map<std::string, ClipLoudness> Loudness{};
  std::string Format{};  // output format name; empty or "9:16" for the vertical clips
};

// Delivered clips over every index file and the latest record time (plain text order).
struct Aggregation {
  int64_t Count = 0;      // cuts: a cut rendered for three platforms counts once
  int64_t FileCount = 0;  // clip files: one per cut and platform
  std::string LatestCreatedAt;
};

class Store {
 public:
  explicit Store(std::shared_ptr<const storedir::DirProvider> dirs) : dirs_(std::move(dirs)) {}

  Result<std::filesystem::path> path(const std::string& historyID) const;
  // Records oldest first; empty when there is no file.
  Result<std::vector<Record>> Load(const std::string& historyID);
  Status Append(const std::string& historyID, const std::vector<Record>& records);
  Status Clear(const std::string& historyID);
  // Drops the clip and its subtitle files (same name apart from the extension) from every record;
  // successful records left without files disappear.
  Status RemoveFile(const std::string& historyID, const std::string& filePath);
  Result<Aggregation> Aggregate();

 private:
  Result<std::vector<Record>> loadLocked(const std::filesystem::path& p) const REQUIRES(mu_);
  Status writeLocked(const std::filesystem::path& p, const std::vector<Record>& records) const REQUIRES(mu_);

  std::shared_ptr<const storedir::DirProvider> dirs_;
  Mutex mu_;
};

// The records of one finished job: one per platform result, in order, all with createdAt.
std::vector<Record> RecordsForJob(const std::string& jobID, const std::string& historyID, const std::string& createdAt,
                                  const std::vector<PlatformResult>& results);

// {"<clip file>": {"title": ..., "description": ...}}, as the index and the bridge write labels.
nlohmann::ordered_json LabelsJSON(const std::map<std::string, ClipLabel>& labels);
// {"<clip file>": {"integratedLufs": -14.1, "truePeakDb": -1.6}}
nlohmann::ordered_json LoudnessJSON(const std::map<std::string, ClipLoudness>& loudness);

// The current local time as the index writes it.
std::string NowLocalRFC3339Nano();

// Records the results of a finished job; a failure is only logged. Nothing happens without a
// store, with a blank history id or without results.
void persistRenderedCuts(Store* store, const std::string& jobID, const std::string& historyID,
                         const std::vector<PlatformResult>& results);

}  // namespace brisklet::cuthistory
