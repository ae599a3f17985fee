#pragma once
// What a run that crashed or was killed leaves behind: scratch WAVs and recogniser folders in the
// workspace's temp folder, and half-written temporaries of atomic writes beside stored files.
// Start-up removes them; nothing else in those folders is touched.
#include <filesystem>
#include <vector>

namespace brisklet::workspace {

struct LeftoverFolders {
  std::vector<std::filesystem::path> scratch;  // temp folders this program alone writes into
  std::vector<std::filesystem::path> stores;   // folders of files written atomically
};

// Removes the leftovers and returns how many entries went.
int RemoveLeftovers(const LeftoverFolders& folders);

// The folders of this workspace and configuration folder.
LeftoverFolders LeftoverFoldersOf(const std::filesystem::path& userRoot, const std::filesystem::path& configDir);

}  // namespace brisklet::workspace
