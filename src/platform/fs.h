#pragma once
// File helpers. Files other parts read are written atomically: a temporary file in the same
// folder, flushed, fsynced, closed, then renamed over the target.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace brisklet {

Status WriteFileAtomic(const std::filesystem::path& path, std::string_view data,
                       std::filesystem::perms perms = std::filesystem::perms(0644));
Result<std::string> ReadFile(const std::filesystem::path& path);
// Text of the last OS error for an operation on a path, Go-style: "open /x/y: no such file or directory".
std::string PathErrorText(std::string_view op, const std::filesystem::path& path, int err);

}  // namespace brisklet
