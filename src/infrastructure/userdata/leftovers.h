#pragma once
// What a run that crashed or was killed leaves behind: scratch WAVs and recogniser folders in the
// workspace's temp folder, and half-written temporaries of atomic writes beside stored files.
// Start-up removes them; nothing else in those folders is touched.
#include <filesystem>
#include <vector>

#include "base/error.h"
#include "base/file_lock.h"

namespace brisklet::userdata {

struct LeftoverFolders {
  std::vector<std::filesystem::path> scratch;  // temp folders this program alone writes into
  std::vector<std::filesystem::path> stores;   // folders of files written atomically
};

// Removes the leftovers and returns how many entries went.
int RemoveLeftovers(const LeftoverFolders& folders);

// Every process working in a user folder (the app, each batch run) holds the folder's in-use lock
// ("<user root>/.in-use.lock") shared for its whole life. Start-up takes it exclusively when it
// can: only then does no other process work there, so only then may what a killed run left be
// swept (another process's scratch files and half-made clips look just the same). Whoever holds
// it exclusively downgrades it once its start-up sweeps are done.
struct FolderClaim {
  FileLock lock;
  bool sole = false;  // no other process used the folder: leftovers may be swept
};
Result<FolderClaim> ClaimUserFolder(const std::filesystem::path& userRoot);

// The folders of this workspace and configuration folder.
LeftoverFolders LeftoverFoldersOf(const std::filesystem::path& userRoot, const std::filesystem::path& configDir);

}  // namespace brisklet::userdata
