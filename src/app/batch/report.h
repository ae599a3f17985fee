#pragma once
// batch-report.json: per video its transcription, the clips made (or found from an earlier run)
// and the failures with their causes. Earlier reports in the same folder tell a new run which
// clips exist already.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace brisklet::batch {

struct ClipReport {
  std::string title;
  int64_t startMs = 0;
  int64_t endMs = 0;
  std::optional<int64_t> score;
  std::string platform;
  std::string file;
  bool reused = false;  // made by an earlier run
};

struct Failure {
  std::string stage;  // "input", "transcribe", "suggest", "render"
  std::string cause;
};

struct VideoReport {
  std::string source;
  int64_t sourceBytes = -1;    // size and time of change of the source, so a later run can tell
  int64_t sourceModified = 0;  // whether a file that failed has changed since (unix seconds)
  bool skipped = false;        // failed before unchanged: not tried again, not counted as failed
  bool interrupted = false;    // stopped by the user while in hand: neither done nor failed
  std::string historyId;
  bool transcribed = false;  // transcribed by this run (false: an earlier transcription was used)
  int64_t durationMs = 0;
  int suggestions = 0;
  std::vector<ClipReport> clips;
  std::vector<Failure> failures;
  std::vector<Failure> warnings;  // optional steps that did not work; the clips were made without them
  bool ok() const { return failures.empty() && !interrupted; }
  bool failed() const { return !failures.empty() && !skipped && !interrupted; }
};

struct Report {
  std::string startedAt;
  std::string finishedAt;  // empty while running
  int shardIndex = 0;
  int shardCount = 1;
  bool dryRun = false;
  bool interrupted = false;
  std::vector<VideoReport> videos;
};

// The videos of a report by outcome; each video counts once.
struct Tally {
  int succeeded = 0, failed = 0, skipped = 0, interrupted = 0;
  bool operator==(const Tally&) const = default;
};
Tally Count(const Report& r);

nlohmann::ordered_json VideoReportJSON(const VideoReport& v);
nlohmann::ordered_json ReportJSON(const Report& r);
// Written atomically, so a reader (or a run after a kill) never sees half a report.
Status WriteReport(const std::filesystem::path& path, const Report& r);

// A rendered clip by what it is: transcription, range and platform.
using ClipKey = std::tuple<std::string, int64_t, int64_t, std::string>;

// A source that earlier runs found unreadable, as it was then.
struct EarlierFailure {
  int64_t sourceBytes = -1;
  int64_t sourceModified = 0;
  std::string cause;
};

// What the reports in dir ("batch-report*.json") say was done: the clips whose file still exists
// and the sources that could not be read. Reports that cannot be read are passed over.
struct EarlierWork {
  std::map<ClipKey, std::string> clips;
  std::map<std::string, EarlierFailure> unreadable;  // by source path
};
EarlierWork ReadEarlierReports(const std::filesystem::path& dir);

}  // namespace brisklet::batch
