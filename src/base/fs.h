#pragma once
// File helpers. Files other parts read are written atomically: a temporary file in the same
// folder, flushed, fsynced, closed, then renamed over the target.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace brisklet {

// Kind of the error ReadFile and MkdirAll report when a path does not exist.
inline constexpr ErrorKind kNotExist{"file does not exist"};

Status WriteFileAtomic(const std::filesystem::path& path, std::string_view data,
                       std::filesystem::perms perms = std::filesystem::perms(0644));
Result<std::string> ReadFile(const std::filesystem::path& path);
// Text of the last OS error for an operation on a path, Go-style: "open /x/y: no such file or directory".
std::string PathErrorText(std::string_view op, const std::filesystem::path& path, int err);
// The OS text of an errno value, Go-style (first letter lower case): "permission denied".
std::string OsErrorText(int err);
// Creates a folder and its missing parents (perms before the umask); an existing folder is fine.
// Errors read like "mkdir /base/users: not a directory".
Status MkdirAll(const std::filesystem::path& path, std::filesystem::perms perms = std::filesystem::perms(0755));

}  // namespace brisklet
