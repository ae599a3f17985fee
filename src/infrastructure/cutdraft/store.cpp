/*
 * Keeps one cut draft file per history id, named from the id and "-cut-draft.json" in the store's
 * folder. Each call builds and checks the path first, then takes the in-process mutex. Save,
 * Update and Delete also hold an exclusive file lock on a lock path derived from the draft's path,
 * always taken after the mutex. Writes go through WriteFileAtomic, and Update runs a caller's
 * change on the current text while both locks are held.
 */
#include "infrastructure/cutdraft/store.h"

#include <unistd.h>

#include <cerrno>

#include "base/file_lock.h"
#include "base/fs.h"
#include "base/path_text.h"
#include "infrastructure/cuthistory/history_files.h"
#include "text/text.h"

namespace brisklet::cutdraft {

namespace {
constexpr std::string_view kSuffix = "-cut-draft.json";
}  // namespace

Result<std::filesystem::path> Store::path(const std::string& historyID) const {
  // The id is trimmed and then refused when empty or when the path-text and history-file-name
  // checks reject it, all before the folder is looked up.
  std::string id(text::TrimSpace(historyID));
  if (id.empty()) return Fail("empty history id");
  if (auto st = CheckPathText(id); !st) return std::unexpected(st.error());
  if (!cuthistory::ValidHistoryFileName(id, kSuffix)) return Fail("invalid history id");
  auto dir = dirs_->Subdir(kFolder);
  if (!dir) return std::unexpected(dir.error());
  return *dir / (id + std::string(kSuffix));
}

Status Store::Save(const std::string& historyID, const std::string& bytes) {
  // An empty draft is refused before any path or lock work.
  if (bytes.empty()) return Fail("empty draft");
  auto p = path(historyID);
  if (!p) return std::unexpected(p.error());
  MutexLock lock(mu_);
  auto fileLock = FileLock::Exclusive(cuthistory::StoreLockPath(*p));
  if (!fileLock) return std::unexpected(fileLock.error());
  return WriteFileAtomic(*p, bytes, cuthistory::StoreWrite(".cut-draft-"));
}

Status Store::Update(const std::string& historyID, const Change& change) {
  auto p = path(historyID);
  if (!p) return std::unexpected(p.error());
  MutexLock lock(mu_);
  auto fileLock = FileLock::Exclusive(cuthistory::StoreLockPath(*p));
  if (!fileLock) return std::unexpected(fileLock.error());
  // When the file does not exist, current stays empty, so change sees there is no draft yet; any
  // other read error returns before change runs.
  std::optional<std::string> current;
  if (auto text = ReadFile(*p)) {
    current = std::move(*text);
  } else if (!Is(text.error(), kNotExist)) {
    return std::unexpected(text.error());
  }
  auto next = change(current);
  if (!next) return std::unexpected(next.error());
  // An empty result is refused here as in Save, and the stored file is left untouched.
  if (next->empty()) return Fail("empty draft");
  return WriteFileAtomic(*p, *next, cuthistory::StoreWrite(".cut-draft-"));
}

Result<std::string> Store::Load(const std::string& historyID) {
  auto p = path(historyID);
  if (!p) return std::unexpected(p.error());
  MutexLock lock(mu_);
  // Load takes only the mutex, not the file lock.
  return ReadFile(*p);
}

Status Store::Delete(const std::string& historyID) {
  auto p = path(historyID);
  if (!p) return std::unexpected(p.error());
  MutexLock lock(mu_);
  auto fileLock = FileLock::Exclusive(cuthistory::StoreLockPath(*p));
  if (!fileLock) return std::unexpected(fileLock.error());
  // A missing file is not an error, so deleting an absent draft succeeds.
  if (::unlink(p->c_str()) != 0 && errno != ENOENT) return Fail(PathErrorText("remove", *p, errno));
  return Ok();
}

}  // namespace brisklet::cutdraft
