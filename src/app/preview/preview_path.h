#pragma once
// Resolution of a local media path for the preview routes and sessions: trimmed, cleaned, made
// absolute, symbolic links followed; directories are refused.
#include <string>
#include <string_view>

#include "base/error.h"

namespace brisklet::app {

Result<std::string> resolvePreviewPath(std::string_view path);

}  // namespace brisklet::app
