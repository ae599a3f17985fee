#pragma once
// Atomic replacement of a small store file: a temporary file named from a pattern in the target's
// own folder, written, flushed to disk, closed and renamed over the target. The temporary file is
// removed in every outcome.
#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace brisklet::cuthistory {

// tempPrefix is the start of the temporary file's name, e.g. ".rendered-cuts-".
Status WriteFileAtomicWithPattern(const std::filesystem::path& target, std::string_view data,
                                  std::string_view tempPrefix);

// True when the trimmed history id makes a bare file name (no folder part, no "..") with suffix.
bool ValidHistoryFileName(std::string_view trimmedID, std::string_view suffix);

}  // namespace brisklet::cuthistory
