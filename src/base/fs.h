#pragma once
// File helpers. Files other parts read are written atomically: a temporary file in the same
// folder, written, fsynced, closed, then renamed over the target; it is removed on failure.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace brisklet {

// Kind of the error ReadFile and MkdirAll report when a path does not exist.
inline constexpr ErrorKind kNotExist{"file does not exist"};

// How WriteFileAtomic names its temporary file and finishes the write.
struct AtomicWriteOptions {
  // Permissions of the written file, set on the temporary file before the rename.
  std::filesystem::perms perms = std::filesystem::perms(0644);
  // Start of the temporary file's name; six random characters follow. Empty means "." + the
  // target's name + ".tmp-". Startup removes leftovers by these names (workspace/leftovers.cpp).
  std::string_view tempPrefix = {};
  // Fsync the folder after the rename too, so that the rename itself survives a crash.
  bool syncFolder = true;
  // A failed chmod fails the write; when false the permissions are best effort.
  bool requirePerms = true;
  // Error texts name the temporary file ("write /d/.x-Ab12Cd: ...") instead of the target.
  bool errorsNameTempFile = false;
};

// Replaces path's content with data. Errors read like "open /x/y.json: permission denied".
Status WriteFileAtomic(const std::filesystem::path& path, std::string_view data,
                       const AtomicWriteOptions& options = {});
Result<std::string> ReadFile(const std::filesystem::path& path);
// Text of the last OS error for an operation on a path, Go-style: "open /x/y: no such file or directory".
std::string PathErrorText(std::string_view op, const std::filesystem::path& path, int err);
// The OS text of an errno value, Go-style (first letter lower case): "permission denied".
std::string OsErrorText(int err);
// Kind of the error LocalMediaFile reports for a path that is no regular local file.
inline constexpr ErrorKind kNotRegularFile{"not a regular local file"};

// The absolute, clean form of a path that names an existing regular file (a link to one is
// fine). A named pipe, device, socket or folder would block or mislead a media tool, and a
// network address ("http://…", "rtmp:…") would make it connect somewhere: each is refused with
// a text that says what it is, e.g. `"/tmp/p" is a named pipe, not a regular file`. The absolute
// form keeps a tool from reading a name like "http:x.mp4" as an address or "-x.mp4" as an option.
Result<std::string> LocalMediaFile(std::string_view path);

// Creates a folder and its missing parents (perms before the umask); an existing folder is fine.
// Errors read like "mkdir /base/users: not a directory".
Status MkdirAll(const std::filesystem::path& path, std::filesystem::perms perms = std::filesystem::perms(0755));

}  // namespace brisklet
