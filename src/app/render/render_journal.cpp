/*
 * Keeps a JSON note per running render job, with an exclusive file lock on it held in a
 * process-wide map until NoteRenderEnded deletes the note. RecoverUnfinishedRenders treats a note
 * it can lock as abandoned and cleans up after it.
 */
#include "app/render/render_journal.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "base/file_lock.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/path_text.h"
#include "infrastructure/ffmpeg/splitter/splitter_leftovers.h"
#include "text/quote.h"

namespace brisklet::app {

namespace fs = std::filesystem;

namespace {

Result<fs::path> notePath(const fs::path& journalDir, const std::string& jobID) {
  return JoinInside(journalDir, jobID + ".json");
}

// The locks on the notes of this process's running jobs, by job id.
std::mutex gHeldMu;
std::map<std::string, FileLock>& heldNotes() {
  static std::map<std::string, FileLock> held;  // guarded by gHeldMu
  return held;
}

}  // namespace

Status NoteRenderStarted(const fs::path& journalDir, const std::string& jobID, const std::string& historyID,
                         const std::string& jobDir) {
  auto path = notePath(journalDir, jobID);
  if (!path) return std::unexpected(path.error());
  if (auto st = MkdirAll(journalDir, fs::perms(0700)); !st) return st;
  nlohmann::json note = {{"jobDir", jobDir}, {"historyRecordId", historyID}, {"jobId", jobID}};
  // Written beside the note and locked before it takes the note's name, so the note is never
  // seen without its lock.
  std::string temp = (journalDir / ("." + jobID + ".json.tmp-XXXXXX")).string();
  // mkstemp replaces the XXXXXX with a unique suffix in place, which is why the template is a
  // mutable string.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return Fail(PathErrorText("create", temp, errno));
  const std::string text = note.dump();
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  auto lock = written ? FileLock::Exclusive(temp) : Result<FileLock>(Fail(PathErrorText("write", temp, errno)));
  // On a failed lock or rename the temporary file is unlinked and the error returned, so no stray
  // temporary remains.
  if (!lock || ::rename(temp.c_str(), path->c_str()) != 0) {
    const Error err = lock ? Error(PathErrorText("rename", temp, errno)) : lock.error();
    ::unlink(temp.c_str());
    return Fail(err);
  }
  std::lock_guard held(gHeldMu);
  // The lock is stored so it lives as long as the job; insert_or_assign replaces any lock left
  // from an earlier job with the same id.
  heldNotes().insert_or_assign(jobID, std::move(*lock));
  return Ok();
}

void NoteRenderEnded(const fs::path& journalDir, const std::string& jobID) {
  // The note is unlinked before its lock is dropped, so no other process can lock and settle a
  // note that is about to vanish.
  if (auto path = notePath(journalDir, jobID)) ::unlink(path->c_str());
  std::lock_guard held(gHeldMu);
  heldNotes().erase(jobID);
}

int RecoverUnfinishedRenders(const fs::path& journalDir,
                             const std::function<bool(const std::string&, const std::string&)>& indexed) {
  int settled = 0;
  std::error_code ec;
  fs::directory_iterator it(journalDir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path path = it->path();
    // Only .json notes are settled; the dot-prefixed temporaries end in a suffix after .json and
    // so are skipped.
    if (path.extension() != ".json" || it->is_symlink()) continue;
    // A note another process holds belongs to a job that is still running there.
    auto unheld = FileLock::TryExclusive(path);
    if (!unheld || !*unheld) continue;
    auto text = ReadFile(path);
    // An unreadable or malformed note parses to a non-object, leaving every field empty.
    nlohmann::json note = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    const std::string jobDir = note.is_object() ? note.value("jobDir", "") : "";
    const std::string jobID = note.is_object() ? note.value("jobId", "") : "";
    const std::string historyID = note.is_object() ? note.value("historyRecordId", "") : "";
    // Cleanup needs an absolute job folder; without one, or when the index records the job, only
    // the note is removed.
    if (!jobDir.empty() && fs::path(jobDir).is_absolute() && !indexed(historyID, jobID)) {
      int removed = ffmpeg::RemoveJobLeftovers(jobDir, {});
      log::Printf("start-up: render job {} did not finish; removed {} entries of {}", jobID, removed, GoQuote(jobDir));
    }
    ::unlink(path.c_str());
    ++settled;
  }
  return settled;
}

}  // namespace brisklet::app
