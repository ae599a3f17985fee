/*
 * Opens, creating it if needed, a lock file and sets an open-file-description fcntl lock over the
 * whole file. FileLock owns that descriptor, and closing it in the destructor or in move
 * assignment drops the lock. Exclusive and Shared block until they get the lock; TryExclusive
 * returns nullopt at once when another holder conflicts.
 */
#include "base/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/fs.h"

namespace brisklet {

namespace {

Result<int> openLockFile(const std::filesystem::path& path) {
  // O_CLOEXEC keeps spawned programs from inheriting the descriptor; an inherited copy would share
  // the description and keep the lock held after this process closes it.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(PathErrorText("open", path, errno));
  return fd;
}

// Sets the whole-file lock of type on fd; with wait, retries when a signal interrupts the wait.
// Returns EAGAIN's errno value when !wait and someone else holds a conflicting lock.
int setLock(int fd, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // the whole file, however long
  while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR && wait) continue;
    return errno;
  }
  return 0;
}

}  // namespace

Result<FileLock> FileLock::Exclusive(const std::filesystem::path& path) {
  auto fd = openLockFile(path);
  if (!fd) return std::unexpected(fd.error());
  if (int err = setLock(*fd, F_WRLCK, true); err != 0) {
    ::close(*fd);
    return Fail(PathErrorText("lock", path, err));
  }
  return FileLock(*fd);
}

Result<std::optional<FileLock>> FileLock::TryExclusive(const std::filesystem::path& path) {
  auto fd = openLockFile(path);
  if (!fd) return std::unexpected(fd.error());
  int err = setLock(*fd, F_WRLCK, false);
  if (err == 0) return std::optional<FileLock>(FileLock(*fd));
  ::close(*fd);
  // fcntl may report a conflicting holder as either EAGAIN or EACCES; both mean "held elsewhere".
  if (err == EAGAIN || err == EACCES) return std::optional<FileLock>();
  return Fail(PathErrorText("lock", path, err));
}

Result<FileLock> FileLock::Shared(const std::filesystem::path& path) {
  auto fd = openLockFile(path);
  if (!fd) return std::unexpected(fd.error());
  if (int err = setLock(*fd, F_RDLCK, true); err != 0) {
    ::close(*fd);
    return Fail(PathErrorText("lock", path, err));
  }
  return FileLock(*fd);
}

Status FileLock::Downgrade() {
  if (fd_ < 0) return Fail("lock: not held");
  // A new lock on the same description replaces the write lock in one step, so no other process
  // can take it in between.
  if (int err = setLock(fd_, F_RDLCK, true); err != 0) return Fail("lock: downgrade: " + OsErrorText(err));
  return Ok();
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // The lock held here is released before the other one is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the description releases its lock
}

}  // namespace brisklet
