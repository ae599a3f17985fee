/*
 * Creates the machine file's folder when needed, then takes an exclusive lock on ".config.lock"
 * inside it; a bare file name locks in the working directory.
 */
#include "config/config_lock.h"

#include "base/fs.h"

namespace brisklet::config {

Result<FileLock> LockConfigFiles(const std::filesystem::path& machinePath) {
  std::filesystem::path dir = machinePath.parent_path();
  if (dir.empty()) dir = ".";
  if (auto st = MkdirAll(dir); !st) return std::unexpected(st.error());
  return FileLock::Exclusive(dir / ".config.lock");
}

}  // namespace brisklet::config
