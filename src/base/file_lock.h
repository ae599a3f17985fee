#pragma once
// Advisory locks on a lock file, for files that several processes may change at once (the app,
// batch runs, cluster array tasks on shared storage). The locks are open-file-description locks:
// they exclude other threads of this process as well as other processes, and reach other machines
// on network file systems that forward locks. A lock file is never deleted: a process that removed
// it could lock a new file while another still holds the old one.
#include <filesystem>
#include <optional>

#include "base/error.h"

namespace brisklet {

class FileLock {
 public:
  // Waits until the exclusive lock is held; the lock file is created (0600) when missing.
  static Result<FileLock> Exclusive(const std::filesystem::path& path);
  // The exclusive lock when no one else holds the file, else nullopt at once.
  static Result<std::optional<FileLock>> TryExclusive(const std::filesystem::path& path);
  // Waits until a shared lock is held: any number of shared holders, but no exclusive one.
  static Result<FileLock> Shared(const std::filesystem::path& path);

  // Turns a held exclusive lock into a shared one without letting go of it in between.
  Status Downgrade();

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();  // releases the lock

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Runs fn while holding the exclusive lock on lockPath; fn's result is returned.
template <typename Fn>
auto WithFileLock(const std::filesystem::path& lockPath, Fn&& fn) -> decltype(fn()) {
  auto lock = FileLock::Exclusive(lockPath);
  if (!lock) return std::unexpected(lock.error());
  return fn();
}

}  // namespace brisklet
