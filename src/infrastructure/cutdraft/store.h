#pragma once
// The cut editor's saved state per transcription: "<history id>-cut-draft.json" in the workspace
// folder "history-drafts", written atomically, one mutex for every file operation. Changes hold the
// folder's lock file too, so a batch run and the app never interleave a read-modify-write. The
// store keeps bytes; the bound methods own the draft's shape.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/mutex.h"
#include "infrastructure/storedir/storedir.h"

namespace brisklet::cutdraft {

inline constexpr const char* kFolder = "history-drafts";

class Store {
 public:
  explicit Store(std::shared_ptr<const storedir::DirProvider> dirs) : dirs_(std::move(dirs)) {}

  Result<std::filesystem::path> path(const std::string& historyID) const;
  Status Save(const std::string& historyID, const std::string& bytes);
  // The file's bytes; an error of kind kNotExist when there is no draft.
  Result<std::string> Load(const std::string& historyID);
  // Reads the draft (nullopt when there is none), lets change decide the new bytes, and saves them,
  // all under the lock: nothing another writer saved in between is lost. change's error is
  // returned unchanged and nothing is written.
  using Change = std::function<Result<std::string>(const std::optional<std::string>& current)>;
  Status Update(const std::string& historyID, const Change& change);
  // A missing file is not an error.
  Status Delete(const std::string& historyID);

 private:
  std::shared_ptr<const storedir::DirProvider> dirs_;
  Mutex mu_;
};

}  // namespace brisklet::cutdraft
