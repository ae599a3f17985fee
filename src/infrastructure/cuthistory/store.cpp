/*
 * Keeps the rendered-cut index: one JSON file per history id, holding the records of its render
 * jobs. Load reads under the mutex. Append, Clear and RemoveFile take the mutex and then the
 * folder's lock file before they read, change and write a file through loadLocked and writeLocked.
 * Aggregate scans every index file in the folder for totals. RecordsForJob turns a job's platform
 * results into records, and persistRenderedCuts appends them and only logs a failure.
 */
#include "infrastructure/cuthistory/store.h"

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>

#include <nlohmann/json.hpp>

#include "base/file_lock.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/path_text.h"
#include "domain/entity/output_format.h"
#include "domain/entity/timestamp.h"
#include "infrastructure/cuthistory/history_files.h"
#include "text/text.h"

namespace brisklet::cuthistory {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

// std::map iterates in key order, so the labels are written sorted by clip file name.
nlohmann::ordered_json LabelsJSON(const std::map<std::string, ClipLabel>& labels) {
  ojson out = ojson::object();
  for (const auto& [file, label] : labels)
    out[file] = ojson{{"title", label.Title}, {"description", label.Description}};
  return out;
}

// The rounding works as follows: -14.14 becomes -141.4, which rounds to -141 and is written as
// -14.1.
nlohmann::ordered_json LoudnessJSON(const std::map<std::string, ClipLoudness>& loudness) {
  ojson out = ojson::object();
  for (const auto& [file, l] : loudness) {
    // One decimal, as meters show it.
    out[file] = ojson{{"integratedLufs", std::round(l.IntegratedLufs * 10) / 10},
                      {"truePeakDb", std::round(l.TruePeakDb * 10) / 10}};
  }
  return out;
}

namespace {

constexpr std::string_view kSuffix = "-rendered-cuts.json";

// The id, createdAt, platform, outputDir, files and success members are always written. Any other
// member appears only when it has a value, so older records and new empty ones look the same.
ojson recordJSON(const Record& r) {
  ojson j = ojson::object();
  j["id"] = r.ID;
  j["createdAt"] = r.CreatedAt;
  j["platform"] = r.Platform;
  j["outputDir"] = r.OutputDir;
  j["files"] = r.Files;  // [] when empty: the index keeps lists as lists
  if (!r.Error.empty()) j["error"] = r.Error;
  j["success"] = r.Success;
  if (!r.HistoryEntryID.empty()) j["historyEntryId"] = r.HistoryEntryID;
  if (!r.SubtitleFiles.empty()) j["subtitleFiles"] = r.SubtitleFiles;
  if (!r.Labels.empty()) j["labels"] = LabelsJSON(r.Labels);
  if (!r.Loudness.empty()) j["loudness"] = LoudnessJSON(r.Loudness);
  if (!r.Format.empty()) j["format"] = r.Format;
  return j;
}

// A missing or null member leaves out at its default value, so records written before a member
// existed still load.
template <typename T>
void readMember(const json& obj, const char* key, T& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return;
  out = it->get<T>();  // a member of the wrong type throws, which the caller reports
}

// "labels": {"<clip file>": {"title": ..., "description": ...}}. Labels only name the clips, so a
// malformed member costs the labels, never the record.
std::map<std::string, ClipLabel> readLabels(const json& record) {
  std::map<std::string, ClipLabel> out;
  auto it = record.find("labels");
  if (it == record.end() || !it->is_object()) return out;
  for (const auto& [file, label] : it->items()) {
    if (!label.is_object()) continue;
    const auto text = [&](const char* key) {
      auto m = label.find(key);
      return m != label.end() && m->is_string() ? m->get<std::string>() : std::string();
    };
    out.emplace(file, ClipLabel{text("title"), text("description")});
  }
  return out;
}

// "loudness": {"<clip file>": {"integratedLufs": ..., "truePeakDb": ...}}; like the labels, a
// malformed member costs the figures, never the record.
std::map<std::string, ClipLoudness> readLoudness(const json& record) {
  std::map<std::string, ClipLoudness> out;
  auto it = record.find("loudness");
  if (it == record.end() || !it->is_object()) return out;
  for (const auto& [file, l] : it->items()) {
    if (!l.is_object()) continue;
    auto i = l.find("integratedLufs");
    auto tp = l.find("truePeakDb");
    if (i == l.end() || tp == l.end() || !i->is_number() || !tp->is_number()) continue;
    out.emplace(file, ClipLoudness{i->get<double>(), tp->get<double>()});
  }
  return out;
}

// A missing or null "cuts" member gives an empty list. Any record that is not an object fails the
// whole file. json errors, including a wrong type thrown by readMember, come back as error text
// instead of exceptions.
Result<std::vector<Record>> parseIndex(std::string_view text) {
  try {
    json doc = json::parse(text);
    if (!doc.is_object()) return Fail("cut history json: expected an object");
    std::vector<Record> out;
    auto it = doc.find("cuts");
    if (it == doc.end() || it->is_null()) return out;
    if (!it->is_array()) return Fail("cut history json: cuts must be a list");
    for (const json& c : *it) {
      if (!c.is_object()) return Fail("cut history json: a record must be an object");
      Record r;
      readMember(c, "id", r.ID);
      readMember(c, "createdAt", r.CreatedAt);
      readMember(c, "platform", r.Platform);
      readMember(c, "outputDir", r.OutputDir);
      readMember(c, "files", r.Files);
      readMember(c, "error", r.Error);
      readMember(c, "success", r.Success);
      readMember(c, "historyEntryId", r.HistoryEntryID);
      readMember(c, "subtitleFiles", r.SubtitleFiles);
      r.Labels = readLabels(c);
      r.Loudness = readLoudness(c);
      readMember(c, "format", r.Format);
      out.push_back(std::move(r));
    }
    return out;
  } catch (const json::exception& e) {
    return Fail(fmt::format("cut history json: {}", e.what()));
  }
}

// Each record is encoded by recordJSON and written under "cuts", after the format marker "v": 1,
// as JSON indented by two spaces.
std::string encodeIndex(const std::vector<Record>& records) {
  ojson doc = ojson::object();
  doc["v"] = 1;
  ojson cuts = ojson::array();
  for (const Record& r : records) cuts.push_back(recordJSON(r));
  doc["cuts"] = std::move(cuts);
  return doc.dump(2);
}

}  // namespace

// The id is trimmed and checked before the folder is resolved, so no id can leave the folder. For
// example, " abc " maps to "<folder>/abc-rendered-cuts.json".
Result<fs::path> Store::path(const std::string& historyID) const {
  std::string id = text::Trimmed(historyID);
  if (id.empty()) return Fail("empty history id");
  if (auto st = CheckPathText(id); !st) return std::unexpected(st.error());
  if (!ValidHistoryFileName(id, kSuffix)) return Fail("invalid history id");
  auto dir = dirs_->Subdir(kFolder);
  if (!dir) return std::unexpected(dir.error());
  return *dir / (id + std::string(kSuffix));
}

// A missing file reads as no records, so the first Append creates the index and Load of an unknown
// id returns an empty list.
Result<std::vector<Record>> Store::loadLocked(const fs::path& p) const {
  auto text = ReadFile(p);
  if (!text) {
    if (Is(text.error(), kNotExist)) return std::vector<Record>{};
    return std::unexpected(text.error());
  }
  return parseIndex(*text);
}

Status Store::writeLocked(const fs::path& p, const std::vector<Record>& records) const {
  return WriteFileAtomic(p, encodeIndex(records), StoreWrite(".rendered-cuts-"));
}

Result<std::vector<Record>> Store::Load(const std::string& historyID) {
  auto p = path(historyID);
  if (!p) return std::unexpected(p.error());
  MutexLock lock(mu_);
  return loadLocked(*p);
}

Status Store::Append(const std::string& historyID, const std::vector<Record>& records) {
  // With nothing to add, the method returns before it takes any lock or touches the file, so no
  // empty index file is created.
  if (records.empty()) return Ok();
  auto p = path(historyID);
  if (!p) return std::unexpected(p.error());
  MutexLock lock(mu_);
  // The mutex comes first and the folder lock second. Both are taken before the read, so the whole
  // read-append-write runs under them.
  auto fileLock = FileLock::Exclusive(StoreLockPath(*p));
  if (!fileLock) return std::unexpected(fileLock.error());
  auto current = loadLocked(*p);
  if (!current) return std::unexpected(current.error());
  // New records go to the end, which keeps the index oldest first.
  current->insert(current->end(), records.begin(), records.end());
  return writeLocked(*p, *current);
}

Status Store::Clear(const std::string& historyID) {
  auto p = path(historyID);
  if (!p) return std::unexpected(p.error());
  MutexLock lock(mu_);
  auto fileLock = FileLock::Exclusive(StoreLockPath(*p));
  if (!fileLock) return std::unexpected(fileLock.error());
  // ENOENT is tolerated, so clearing an id with no index still succeeds.
  if (::unlink(p->c_str()) != 0 && errno != ENOENT) return Fail(PathErrorText("remove", *p, errno));
  return Ok();
}

Status Store::RemoveFile(const std::string& historyID, const std::string& filePath) {
  std::string target = text::Trimmed(filePath);
  if (target.empty()) return Fail("empty file path");
  auto p = path(historyID);
  if (!p) return std::unexpected(p.error());
  MutexLock lock(mu_);
  auto fileLock = FileLock::Exclusive(StoreLockPath(*p));
  if (!fileLock) return std::unexpected(fileLock.error());
  auto records = loadLocked(*p);
  if (!records) return std::unexpected(records.error());
  // The subtitle files are matched by path without extension. For example, target "/out/c1.mp4"
  // gives "/out/c1", which matches "/out/c1.srt" and "/out/c1.vtt".
  const fs::path stem = fs::path(target).replace_extension();
  std::vector<Record> kept;
  // Each record is copied, so its lists can be filtered before it is kept.
  for (Record r : *records) {
    std::erase_if(r.Files, [&](const std::string& f) { return text::TrimSpace(f) == target; });
    std::erase_if(r.Labels, [&](const auto& entry) { return text::TrimSpace(entry.first) == target; });
    std::erase_if(r.Loudness, [&](const auto& entry) { return text::TrimSpace(entry.first) == target; });
    std::erase_if(r.SubtitleFiles,
                  [&](const std::string& f) { return fs::path(text::Trimmed(f)).replace_extension() == stem; });
    // A failed record is kept even without files, because it carries the error. A successful
    // record with no clips left is dropped. The file is rewritten even when nothing matched.
    if (!r.Success || !r.Files.empty()) kept.push_back(std::move(r));
  }
  return writeLocked(*p, kept);
}

namespace {
// The id's suffix after the job id: "-<platform>", then "-<folder>" for formats other than 9:16.
std::string recordSuffix(const std::string& platform, const std::string& format) {
  // For platform "tiktok", this gives "-tiktok", followed by "-" and the format's Folder when the
  // format name is known and its Folder is not empty.
  std::string suffix = "-" + platform;
  if (auto f = entity::FindOutputFormat(format); f && !f->Folder.empty()) suffix += "-" + std::string(f->Folder);
  return suffix;
}

// Records are named "<job id>-<platform>[-<format folder>]"; older or hand-made ones may carry the
// job id alone.
std::string jobOfRecord(const Record& r) {
  const std::string suffix = recordSuffix(text::Trimmed(r.Platform), r.Format);
  // The strict length test keeps an id equal to the suffix alone from becoming empty. For example,
  // "job42-tiktok" with platform "tiktok" gives "job42".
  if (r.ID.size() > suffix.size() && r.ID.ends_with(suffix)) return r.ID.substr(0, r.ID.size() - suffix.size());
  return r.ID;
}
}  // namespace

// This method holds only the mutex, not the folder lock. A missing folder gives zero totals. Every
// ".json" file in the folder counts, whatever the case of the extension, and a file that cannot be
// read or parsed is skipped. For example, one job with 3 clips for each of two platforms adds 6 to
// FileCount and 3 to Count.
Result<Aggregation> Store::Aggregate() {
  auto dir = dirs_->Subdir(kFolder);
  if (!dir) return std::unexpected(Wrap("cut history dir", dir.error()));
  MutexLock lock(mu_);
  Aggregation agg;
  std::error_code ec;
  fs::directory_iterator it(*dir, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return agg;
    return Fail(fmt::format("cut history dir: open {}: {}", dir->string(), OsErrorText(ec.value())));
  }
  for (const fs::directory_entry& e : it) {
    std::error_code dec;
    // An error while checking the entry type counts as "not a folder", so the file is still tried.
    if (e.is_directory(dec)) continue;
    std::string name = e.path().filename().string();
    if (!text::ToLowerAscii(name).ends_with(".json")) continue;
    auto text = ReadFile(e.path());
    if (!text) continue;
    auto records = parseIndex(*text);
    if (!records) continue;
    // A job renders the same cuts for every platform: its cut count is its largest platform result.
    std::map<std::string, int64_t> cutsPerJob;
    for (const Record& r : *records) {
      if (r.Success) {
        const auto files = static_cast<int64_t>(r.Files.size());
        agg.FileCount += files;
        int64_t& cuts = cutsPerJob[jobOfRecord(r)];
        cuts = std::max(cuts, files);
      }
      // Failed records also advance LatestCreatedAt. The strings are compared as plain text.
      if (r.CreatedAt > agg.LatestCreatedAt) agg.LatestCreatedAt = r.CreatedAt;
    }
    for (const auto& [job, cuts] : cutsPerJob) agg.Count += cuts;
  }
  return agg;
}

std::vector<Record> RecordsForJob(const std::string& jobID, const std::string& historyID, const std::string& createdAt,
                                  const std::vector<PlatformResult>& results) {
  std::vector<Record> out;
  for (const PlatformResult& res : results) {
    std::string platform = text::Trimmed(res.Platform);
    Record r;
    // A blank platform still gives a distinct id ("-unknown"), while the Platform field keeps the
    // value as received.
    r.ID = jobID + recordSuffix(platform.empty() ? "unknown" : platform, res.Format);
    r.CreatedAt = createdAt;
    r.Platform = res.Platform;
    r.OutputDir = res.OutputDir;
    r.Files = res.Files;
    r.Error = res.Error;
    r.Success = res.Success;
    r.HistoryEntryID = historyID;
    r.SubtitleFiles = res.SubtitleFiles;
    r.Labels = res.Labels;
    r.Loudness = res.Loudness;
    r.Format = res.Format;
    out.push_back(std::move(r));
  }
  return out;
}

// The time comes from the UTC clock and takes the local zone's offset from localtime_r. If that
// call fails, the offset is left as NowUTC set it.
std::string NowLocalRFC3339Nano() {
  entity::Timestamp now = entity::Timestamp::NowUTC();
  std::time_t t = static_cast<std::time_t>(now.unixSeconds);
  std::tm local{};
  if (::localtime_r(&t, &local) != nullptr) now.offsetSeconds = static_cast<int32_t>(local.tm_gmtoff);
  return now.RFC3339Nano();
}

void persistRenderedCuts(Store* store, const std::string& jobID, const std::string& historyID,
                         const std::vector<PlatformResult>& results) {
  std::string id = text::Trimmed(historyID);
  if (store == nullptr || id.empty() || results.empty()) return;
  // The trimmed id serves both to name the file and as each record's HistoryEntryID.
  if (auto st = store->Append(id, RecordsForJob(jobID, id, NowLocalRFC3339Nano(), results)); !st) {
    log::Printf("persist rendered cuts for {}: {}", id, st.error().Text());
  }
}

}  // namespace brisklet::cuthistory
