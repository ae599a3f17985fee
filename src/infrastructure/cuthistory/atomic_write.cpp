/*
 * Replaces a file atomically and checks that a history id makes a bare file name. The write goes
 * to a unique temporary file in the target's own folder, is written in full, flushed to disk and
 * closed, and is then renamed over the target, so readers see either the old file or the new one.
 */
#include "infrastructure/cuthistory/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/fs.h"

namespace brisklet::cuthistory {

Status WriteFileAtomicWithPattern(const std::filesystem::path& target, std::string_view data,
                                  std::string_view tempPrefix) {
  std::filesystem::path dir = target.parent_path();
  // A bare target name keeps the temporary file in the current folder, on the same file system as
  // the target, so the rename can replace it in one step.
  if (dir.empty()) dir = ".";
  std::string tmpl = (dir / (std::string(tempPrefix) + "XXXXXX")).string();
  // mkostemp swaps the six X characters for a unique suffix and creates the file exclusively, so
  // concurrent writers never share a temporary file.
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return Fail(PathErrorText("open", tmpl, errno));
  struct Cleanup {
    std::string path;
    ~Cleanup() { ::unlink(path.c_str()); }  // gone after the rename; removes a leftover otherwise
  } cleanup{tmpl};

  std::string_view rest = data;
  // write may store fewer bytes than asked for, so the loop repeats with the unwritten rest until
  // all of it is written.
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return Fail(PathErrorText("write", tmpl, e));
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  // The contents are flushed before the rename, so the name never points at a file whose data is
  // not yet on disk.
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    return Fail(PathErrorText("sync", tmpl, e));
  }
  ::fchmod(fd, 0644);
  if (::close(fd) != 0 && errno != EINTR) return Fail(PathErrorText("close", tmpl, errno));
  if (::rename(tmpl.c_str(), target.c_str()) != 0) {
    return Fail(fmt::format("rename {} {}: {}", tmpl, target.string(), OsErrorText(errno)));
  }
  return Ok();
}

bool ValidHistoryFileName(std::string_view id, std::string_view suffix) {
  if (id.empty() || id.find('\0') != std::string_view::npos) return false;
  std::string name = std::string(id) + std::string(suffix);
  // The whole name is checked for "..", so an id such as "a..b" is refused as well.
  if (name.find("..") != std::string::npos) return false;
  // A bare name: its base name is itself (no separator of either kind).
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

}  // namespace brisklet::cuthistory
