#pragma once
// Texts that become paths. The system cuts a path at its first NUL byte ("/etc/passwd\0.mp4"
// opens /etc/passwd), and joining a folder with an absolute name replaces the folder: both are
// refused here, where every path from outside passes.
#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace brisklet {

// Kind of the error for a path or file name that holds a NUL byte.
inline constexpr ErrorKind kNulInPath{"path holds a NUL byte"};

// Refuses a text with a NUL byte: `invalid path "<text quoted>": path holds a NUL byte`.
Status CheckPathText(std::string_view text);

// dir joined with a relative name that may hold "/" but must stay inside dir. A name with a NUL
// byte is refused as above; an absolute name or one that climbs out of dir is refused with
// `path "<name>" leaves its folder`.
Result<std::filesystem::path> JoinInside(const std::filesystem::path& dir, std::string_view name);

}  // namespace brisklet
