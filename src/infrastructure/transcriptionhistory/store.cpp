/*
 * Stores history records as one JSON file each in the "history" subfolder that the DirProvider
 * gives. Each public method holds mu_ for its whole run. recordPath turns an id into a checked
 * path. Save writes EncodeRecord's text atomically. Get and List decode with DecodeRecord, with
 * cache_ keyed by path and file stamp so unchanged files are not decoded again. Save, Delete and
 * DeleteAll drop cache entries before touching files, and both deletes treat an already-missing
 * file as done.
 */
#include "infrastructure/transcriptionhistory/store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include "base/fs.h"
#include "base/path_text.h"
#include "domain/entity/ids.h"
#include "text/text.h"

namespace brisklet::transcriptionhistory {

namespace fs = std::filesystem;
using entity::TranscriptionHistoryRecord;
using entity::TranscriptionHistorySummary;

namespace {

// Lower-cased so that ".JSON" also counts as a record file.
std::string lowerName(const fs::path& p) { return text::ToLowerAscii(p.filename().string()); }

// History files get 0666 before the process's creation mask, as a plain create would.
fs::perms filePerms() {
  // 022 is used when /proc/self/status cannot be read or has no Umask line.
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Umask:")) {
      // The text after "Umask:" is parsed as octal; for example, "Umask:\t0027" gives 027, and the
      // files get 0640.
      mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      break;
    }
  }
  return fs::perms(0666 & ~mask);
}

// Non-folder entries of dir whose lower-cased name ends in ".json".
Result<std::vector<fs::path>> jsonFiles(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    std::string text = PathErrorText("open", dir, ec.value());
    // A missing folder is tagged kNotExist so that DeleteAll can treat it as empty.
    if (ec == std::errc::no_such_file_or_directory) return Fail(Error::Of(kNotExist, text));
    return Fail(text);
  }
  std::vector<fs::path> out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An iteration error ends the loop and is reported below as a readdirent error.
    if (ec) break;
    std::error_code sec;
    // If the type check fails, the entry counts as a non-folder and is kept when its name ends in
    // .json.
    if (it->is_directory(sec)) continue;
    if (lowerName(it->path()).ends_with(".json")) out.push_back(it->path());
  }
  if (ec) return Fail(PathErrorText("readdirent", dir, ec.value()));
  // Sorting by path gives a fixed order.
  std::sort(out.begin(), out.end());
  return out;
}

Status removeFile(const fs::path& p) {
  // unlink is called directly so that errno can tell a missing file (ENOENT) from other failures.
  if (::unlink(p.c_str()) != 0) {
    int e = errno;
    if (e == ENOENT) return Fail(Error::Of(kNotExist, PathErrorText("remove", p, e)));
    return Fail(PathErrorText("remove", p, e));
  }
  return Ok();
}

}  // namespace

// ".." is found by a substring search, so even "a..b" is rejected. A "/" inside an id is allowed,
// so "x/y" maps to a nested file.
bool ValidID(std::string_view id) {
  return !id.empty() && id.find('\\') == std::string_view::npos && id.find("..") == std::string_view::npos &&
         id.find('\0') == std::string_view::npos && !id.starts_with('/');
}

TranscriptionHistorySummary SummaryOf(const TranscriptionHistoryRecord& rec) {
  return {rec.ID, rec.SourceFilePath, rec.CreatedAt, PreviewText(rec.FullText), rec.DurationMs};
}

Result<fs::path> Store::dir() const { return dirs_->Subdir("history"); }

// The record file of an id inside the history folder. An id keeps its "/" as stored, but never
// names a file outside the folder (an absolute id would replace the folder in a join).
Result<fs::path> Store::recordPath(const std::string& id) const {
  // There are three checks in a row: the path text, ValidID, then JoinInside; any failure returns
  // an error.
  if (auto st = CheckPathText(id); !st) return std::unexpected(st.error());
  if (!ValidID(id)) return Fail("invalid id");
  auto d = dir();
  if (!d) return std::unexpected(d.error());
  auto p = JoinInside(*d, id + ".json");
  if (!p) return Fail("invalid id");
  return p;
}

Status Store::Save(const ContextPtr&, TranscriptionHistoryRecord* rec) {
  if (rec == nullptr) return Fail("nil record");
  MutexLock lock(mu_);
  // A missing id and creation time are filled into the caller's record itself.
  if (rec->ID.empty()) rec->ID = entity::NewUUIDv4();
  if (rec->CreatedAt.IsZero()) rec->CreatedAt = entity::Timestamp::NowUTC();
  auto p = recordPath(rec->ID);
  if (!p) return std::unexpected(p.error());
  // The new revision is set before encoding so the file holds it. On a failed write the previous
  // one is restored, so the caller's record still matches the file.
  const std::string previous = std::exchange(rec->Revision, "r" + entity::RandomHex(8));
  // Written through a temporary file and a rename, so a crash never leaves half a record.
  auto st = WriteFileAtomic(*p, EncodeRecord(*rec), {.perms = filePerms()});
  if (!st) rec->Revision = previous;
  // The cache entry is dropped even when the write failed.
  cache_.Forget(*p);
  return st;
}

Result<std::vector<TranscriptionHistorySummary>> Store::List(const ContextPtr&) {
  MutexLock lock(mu_);
  auto d = dir();
  if (!d) return std::unexpected(d.error());
  auto files = jsonFiles(*d);
  if (!files) return std::unexpected(files.error());
  std::vector<TranscriptionHistorySummary> out;
  for (const auto& f : *files) {
    const auto stamp = StampOf(f);
    // A file whose stamp, read or decode fails is skipped without an error, so one broken file
    // does not hide the others.
    if (!stamp) continue;
    if (auto kept = cache_.Summary(f, *stamp)) {
      out.push_back(std::move(*kept));
      continue;
    }
    auto data = ReadFile(f);
    if (!data) continue;
    auto rec = DecodeRecord(*data);
    if (!rec) continue;
    out.push_back(SummaryOf(*rec));
    cache_.KeepSummary(f, *stamp, out.back());
  }
  cache_.RetainSummaries(*files);
  // Newest first; std::sort is not stable, so records with equal times have no fixed order.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.CreatedAt > b.CreatedAt; });
  return out;
}

Result<TranscriptionHistoryRecord> Store::Get(const ContextPtr&, const std::string& id) {
  MutexLock lock(mu_);
  auto p = recordPath(id);
  if (!p) return std::unexpected(p.error());
  // Stamped before the read: a file replaced meanwhile is read again next time, never kept stale.
  const auto stamp = StampOf(*p);
  // Without a stamp the cache is neither used nor filled.
  if (stamp) {
    if (auto kept = cache_.Record(*p, *stamp)) return std::move(*kept);
  }
  auto data = ReadFile(*p);
  if (!data) return std::unexpected(data.error());
  auto rec = DecodeRecord(*data);
  // Failed decodes are not cached; their error goes to the caller.
  if (rec && stamp) cache_.Keep(*p, *stamp, *rec);
  return rec;
}

Status Store::Delete(const ContextPtr&, const std::string& id) {
  MutexLock lock(mu_);
  auto p = recordPath(id);
  if (!p) return std::unexpected(p.error());
  // The entry is forgotten before removal, so it is gone even if the removal fails.
  cache_.Forget(*p);
  auto st = removeFile(*p);
  // A file that is already missing counts as deleted, so repeating Delete succeeds.
  if (!st && Is(st.error(), kNotExist)) return Ok();
  return st;
}

Status Store::DeleteAll(const ContextPtr&) {
  MutexLock lock(mu_);
  // The cache is cleared first, even when listing the folder then fails.
  cache_.Clear();
  auto d = dir();
  if (!d) return std::unexpected(d.error());
  auto files = jsonFiles(*d);
  if (!files) {
    if (Is(files.error(), kNotExist)) return Ok();
    return std::unexpected(files.error());
  }
  Status first = Ok();
  for (const auto& f : *files) {
    auto st = removeFile(f);
    // Removal goes on after a failure and returns the first error; missing files are not errors.
    if (!st && !Is(st.error(), kNotExist) && first) first = st;
  }
  return first;
}

}  // namespace brisklet::transcriptionhistory
