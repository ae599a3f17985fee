/*
 * Checks texts that will become paths. CheckPathText refuses any NUL byte and quotes at most 512
 * bytes of the text in its error. JoinInside runs that check first, then refuses names that are
 * empty, absolute, reduce to ".", or climb out of dir.
 */
#include "base/path_text.h"

#include <fmt/format.h>

#include "text/quote.h"

namespace brisklet {

Status CheckPathText(std::string_view text) {
  if (text.find('\0') == std::string_view::npos) return Ok();
  constexpr size_t kShown = 512;
  std::string shown = GoQuote(text.substr(0, kShown));
  if (text.size() > kShown) shown += "…";
  return Fail(Error::Of(kNulInPath, fmt::format("invalid path {}: {}", shown, kNulInPath.text)));
}

Result<std::filesystem::path> JoinInside(const std::filesystem::path& dir, std::string_view name) {
  if (auto st = CheckPathText(name); !st) return std::unexpected(st.error());
  std::filesystem::path rel = std::filesystem::path(name).lexically_normal();
  bool leaves = name.empty() || rel.is_absolute() || rel.has_root_name() || rel.empty() || rel == ".";
  if (!leaves) {
    auto first = rel.begin();
    // After lexically_normal, any climb out of dir shows as a leading "..": for example,
    // "a/../../b" normalizes to "../b".
    leaves = first != rel.end() && *first == "..";
  }
  if (leaves) return Failf("path {} leaves its folder", GoQuote(name.substr(0, 512)));
  return dir / rel;
}

}  // namespace brisklet
