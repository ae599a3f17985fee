/*
 * Sweeps what killed runs leave behind, matching entry names against fixed patterns.
 * RemoveLeftovers applies RemoveMatching to scratch folders with both the file and folder
 * patterns, and to store folders with the temporary-file pattern only. ClaimUserFolder decides
 * whether sweeping is allowed, and LeftoverFoldersOf lists the folders to sweep.
 */
#include "infrastructure/userdata/leftovers.h"

#include <re2/re2.h>

#include <system_error>

#include "base/log.h"
#include "text/quote.h"

namespace brisklet::userdata {
namespace fs = std::filesystem;

namespace {

// Names made by mkstemp-style patterns (six random characters).
const RE2& ScratchFile() {
  // Names must match in full; for example, "brisklet-a1B2c3.wav" matches, but a seven-character
  // tail does not.
  static const RE2 re(
      R"(^brisklet-[A-Za-z0-9]{6}\.wav$|^brisklet-vf-[A-Za-z0-9]{6}\.txt$|^brisklet_(tx)?frame_[A-Za-z0-9]{6}\.jpg$)");
  return re;
}
const RE2& ScratchFolder() {
  static const RE2 re(R"(^brisklet-whisper-[A-Za-z0-9]{6}$)");
  return re;
}
const RE2& AtomicTemporary() {
  // For example, ".rec.json.tmp-Ab12Cd" matches the first alternative.
  static const RE2 re(R"(^\..+\.tmp-[A-Za-z0-9]{6}$|^\.rendered-cuts-[A-Za-z0-9]{6}$|^\.cut-draft-[A-Za-z0-9]{6}$)");
  return re;
}

int RemoveMatching(const fs::path& dir, const RE2& files, const RE2* folders) {
  int removed = 0;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // A folder that cannot be opened adds nothing and logs nothing.
  if (ec) return 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    std::error_code tec;
    // Never follow a link: only entries this program made are removed.
    const bool isFolder = it->is_directory(tec) && !it->is_symlink(tec);
    std::error_code rec;
    if (isFolder && folders && RE2::FullMatch(name, *folders)) {
      // A removed folder counts as one entry, however many entries it held.
      if (fs::remove_all(it->path(), rec) > 0) ++removed;
    } else if (!isFolder && RE2::FullMatch(name, files)) {
      if (fs::remove(it->path(), rec)) ++removed;
    }
    // Each failed removal is logged and the sweep goes on.
    if (rec) log::Printf("remove leftover {}: {}", GoQuote(it->path().string()), rec.message());
  }
  return removed;
}

}  // namespace

int RemoveLeftovers(const LeftoverFolders& folders) {
  int removed = 0;
  // Only scratch folders may lose whole folders; store folders lose matching files only.
  for (const auto& dir : folders.scratch) removed += RemoveMatching(dir, ScratchFile(), &ScratchFolder());
  for (const auto& dir : folders.stores) removed += RemoveMatching(dir, AtomicTemporary(), nullptr);
  return removed;
}

Result<FolderClaim> ClaimUserFolder(const fs::path& userRoot) {
  const fs::path lockPath = userRoot / ".in-use.lock";
  auto sole = FileLock::TryExclusive(lockPath);
  if (!sole) return std::unexpected(sole.error());
  // The exclusive lock was taken, so this process is alone; otherwise it falls back to holding the
  // lock shared.
  if (*sole) return FolderClaim{std::move(**sole), true};
  auto shared = FileLock::Shared(lockPath);
  if (!shared) return std::unexpected(shared.error());
  return FolderClaim{std::move(*shared), false};
}

LeftoverFolders LeftoverFoldersOf(const fs::path& userRoot, const fs::path& configDir) {
  LeftoverFolders f;
  f.scratch = {userRoot / "temp"};
  // The configuration folder is swept for temporaries along with the workspace's own store
  // folders.
  f.stores = {configDir,
              userRoot,
              userRoot / "history",
              userRoot / "history-drafts",
              userRoot / "history-rendered-cuts",
              userRoot / "rendering"};
  return f;
}

}  // namespace brisklet::userdata
