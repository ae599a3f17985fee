#pragma once
// Files of the cut stores (rendered-cut index, cut-editor drafts): one per history id, replaced
// atomically.
#include <filesystem>
#include <string_view>

#include "base/fs.h"

namespace brisklet::cuthistory {

// How the cut stores replace a file: a temporary file named tempPrefix + six random characters
// (e.g. ".rendered-cuts-"), no fsync of the folder, best-effort 0644 permissions, and errors that
// name the temporary file.
constexpr AtomicWriteOptions StoreWrite(std::string_view tempPrefix) {
  return AtomicWriteOptions{.perms = std::filesystem::perms(0644),
                            .tempPrefix = tempPrefix,
                            .syncFolder = false,
                            .requirePerms = false,
                            .errorsNameTempFile = true};
}

// The lock file of a store's folder: every read-modify-write or removal of one of its files holds
// it, so processes sharing the folder (the app, batch runs) never lose each other's changes.
inline std::filesystem::path StoreLockPath(const std::filesystem::path& storeFile) {
  return storeFile.parent_path() / ".lock";
}

// True when the trimmed history id makes a bare file name (no folder part, no "..") with suffix.
bool ValidHistoryFileName(std::string_view trimmedID, std::string_view suffix);

}  // namespace brisklet::cuthistory
