#include "app/render/render_journal.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/fs.h"
#include "base/log.h"
#include "base/path_text.h"
#include "infrastructure/ffmpeg/splitter/splitter_leftovers.h"
#include "text/quote.h"

namespace brisklet::desktopapp {

namespace fs = std::filesystem;

namespace {

Result<fs::path> notePath(const fs::path& journalDir, const std::string& jobID) {
  return JoinInside(journalDir, jobID + ".json");
}

}  // namespace

Status NoteRenderStarted(const fs::path& journalDir, const std::string& jobID, const std::string& historyID,
                         const std::string& jobDir) {
  auto path = notePath(journalDir, jobID);
  if (!path) return std::unexpected(path.error());
  if (auto st = MkdirAll(journalDir, fs::perms(0700)); !st) return st;
  nlohmann::json note = {{"jobDir", jobDir}, {"historyRecordId", historyID}, {"jobId", jobID}};
  return WriteFileAtomic(*path, note.dump(), AtomicWriteOptions{.perms = fs::perms(0600)});
}

void NoteRenderEnded(const fs::path& journalDir, const std::string& jobID) {
  if (auto path = notePath(journalDir, jobID)) ::unlink(path->c_str());
}

int RecoverUnfinishedRenders(const fs::path& journalDir,
                             const std::function<bool(const std::string&, const std::string&)>& indexed) {
  int settled = 0;
  std::error_code ec;
  fs::directory_iterator it(journalDir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path path = it->path();
    if (path.extension() != ".json" || it->is_symlink()) continue;
    auto text = ReadFile(path);
    nlohmann::json note = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    const std::string jobDir = note.is_object() ? note.value("jobDir", "") : "";
    const std::string jobID = note.is_object() ? note.value("jobId", "") : "";
    const std::string historyID = note.is_object() ? note.value("historyRecordId", "") : "";
    if (!jobDir.empty() && fs::path(jobDir).is_absolute() && !indexed(historyID, jobID)) {
      int removed = ffmpeg::RemoveJobLeftovers(jobDir, {});
      log::Printf("start-up: render job {} did not finish; removed {} entries of {}", jobID, removed, GoQuote(jobDir));
    }
    ::unlink(path.c_str());
    ++settled;
  }
  return settled;
}

}  // namespace brisklet::desktopapp
