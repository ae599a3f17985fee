/*
 * Wraps POSIX calls to read whole files, replace files atomically, create folder trees and check
 * media paths, and turns errno values into Go-style texts such as "op path: reason".
 * WriteFileAtomic writes a mkostemp file beside the target, fsyncs it, sets its mode, closes and
 * renames it, then optionally fsyncs the folder; any failure before the rename unlinks the
 * temporary file. The reading, writing, folder and media functions first check the path text with
 * CheckPathText. ENOENT errors carry kNotExist, and LocalMediaFile tags its refusals with
 * kNotRegularFile.
 */
#include "base/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "base/path_text.h"
#include "text/quote.h"

namespace brisklet {
namespace {

Error PathError(std::string_view op, const std::filesystem::path& path, int err) {
  std::string text = PathErrorText(op, path, err);
  // Only a missing path gets a kind, so callers can test Is(err, kNotExist).
  if (err == ENOENT) return Error::Of(kNotExist, std::move(text));
  return Error(std::move(text));
}

void CloseQuietly(int fd) {
  while (::close(fd) != 0 && errno == EINTR) {
  }
}

}  // namespace

std::string OsErrorText(int err) {
  char buf[256];
  // The GNU strerror_r returns a pointer that may point to a static text rather than to buf.
  const char* s = strerror_r(err, buf, sizeof buf);
  std::string out = s ? s : "unknown error";
  // Go's texts start in lower case unless the first word is an abbreviation ("RPC struct is bad").
  if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z' && !(out.size() > 1 && out[1] >= 'A' && out[1] <= 'Z')) {
    out[0] = static_cast<char>(out[0] - 'A' + 'a');
  }
  return out;
}

std::string PathErrorText(std::string_view op, const std::filesystem::path& path, int err) {
  return fmt::format("{} {}: {}", op, path.string(), OsErrorText(err));
}

Status WriteFileAtomic(const std::filesystem::path& path, std::string_view data, const AtomicWriteOptions& options) {
  if (auto st = CheckPathText(path.native()); !st) return st;
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  // For the target /d/state.json the default template is /d/.state.json.tmp-XXXXXX.
  const std::string prefix =
      options.tempPrefix.empty() ? "." + path.filename().string() + ".tmp-" : std::string(options.tempPrefix);
  std::string tmpl = (dir / (prefix + "XXXXXX")).string();
  auto error = [&](std::string_view op, int err) {
    return PathError(op, options.errorsNameTempFile ? std::filesystem::path(tmpl) : path, err);
  };
  // mkostemp fills in the X's in tmpl in place, so tmpl names the real temporary file afterwards;
  // it is created 0600 and receives its mode later.
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return Fail(error("open", errno));

  auto fail = [&](std::string_view op, int err) {
    CloseQuietly(fd);
    ::unlink(tmpl.c_str());
    return Fail(error(op, err));
  };
  std::string_view rest = data;
  // write may take fewer bytes than asked, so the loop goes on until everything is written.
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("write", errno);
    rest.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd) != 0) return fail("sync", errno);
  // Only the permission bits are passed. Without requirePerms, a failed chmod is ignored and the
  // write goes on.
  if (::fchmod(fd, static_cast<mode_t>(options.perms) & 07777) != 0 && options.requirePerms) {
    return fail("chmod", errno);
  }
  // A close interrupted by a signal counts as done.
  if (::close(fd) != 0 && errno != EINTR) {
    int e = errno;
    ::unlink(tmpl.c_str());
    return Fail(error("close", e));
  }
  // The temporary file sits in the target's folder, so the rename stays on one file system and
  // readers see either the old content or the new.
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    return Fail(fmt::format("rename {} {}: {}", tmpl, path.string(), OsErrorText(e)));
  }
  if (!options.syncFolder) return Ok();
  // Make the rename itself durable; a failure here leaves a complete file either way.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    CloseQuietly(dfd);
  }
  return Ok();
}

Result<std::string> ReadFile(const std::filesystem::path& path) {
  if (auto st = CheckPathText(path.native()); !st) return std::unexpected(st.error());
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PathError("open", path, errno));
  std::string out;
  struct stat st {};
  // Only a regular file's size is trusted for the reservation; a pipe or device reports nothing
  // useful.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      CloseQuietly(fd);
      return Fail(PathError("read", path, e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  CloseQuietly(fd);
  return out;
}

Status MkdirAll(const std::filesystem::path& path, std::filesystem::perms perms) {
  if (auto st = CheckPathText(path.native()); !st) return st;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(PathError("mkdir", path, ENOTDIR));
  }
  std::string p = path.string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  // slash > 0 stops at the root: "/a" has its slash at 0 and makes no parent call, while a
  // relative "a/b" recurses to "a".
  if (slash != std::string::npos && slash > 0) {
    if (auto st2 = MkdirAll(p.substr(0, slash), perms); !st2) return st2;
  }
  if (::mkdir(p.c_str(), static_cast<mode_t>(perms) & 07777) != 0) {
    int e = errno;
    // Someone else may have made it meanwhile.
    if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Ok();
    return Fail(PathError("mkdir", path, e));
  }
  return Ok();
}

}  // namespace brisklet

namespace brisklet {

namespace {

// "scheme:" at the start of a text, as media tools read an address (letters, digits, "+.-").
bool startsWithScheme(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;  // "C:" would be a drive
  for (size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '.' || c == '-';
    if (!ok) return false;
  }
  // The scheme must start with a letter, so "1x:file" is taken as a plain name.
  return std::isalpha(static_cast<unsigned char>(text[0])) != 0;
}

const char* fileTypeName(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  return "not a file";
}

}  // namespace

Result<std::string> LocalMediaFile(std::string_view path) {
  std::string text(path);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
  if (text.empty()) return Fail("empty path");
  if (auto st = CheckPathText(text); !st) return std::unexpected(st.error());
  std::error_code ec;
  // absolute does not resolve links, and stat below follows them, so a link to a regular file
  // passes.
  const std::filesystem::path abs = std::filesystem::absolute(text, ec).lexically_normal();
  if (ec) return Fail(PathErrorText("stat", text, ec.value()));
  struct stat st {};
  if (::stat(abs.c_str(), &st) != 0) {
    const int err = errno;
    // The address check runs only when nothing exists at the path, so an existing local file named
    // "http:x.mp4" is accepted.
    if (err == ENOENT && startsWithScheme(text)) {
      return Fail(Error::Of(kNotRegularFile,
                            fmt::format("{} is a network address; only local files can be read", GoQuote(text))));
    }
    // Stat failures other than a missing path, such as permission denied, get kNotRegularFile.
    return Fail(Error::Of(err == ENOENT ? kNotExist : kNotRegularFile, PathErrorText("stat", abs, err)));
  }
  if (!S_ISREG(st.st_mode)) {
    return Fail(Error::Of(kNotRegularFile,
                          fmt::format("{} is {}, not a regular file", GoQuote(text), fileTypeName(st.st_mode))));
  }
  return abs.string();
}

}  // namespace brisklet
