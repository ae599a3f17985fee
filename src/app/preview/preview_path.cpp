/*
 * Turns user text into a usable local file path. It trims the text, checks it, cleans it and makes
 * it absolute. The symlink-resolved form is tried first, then the absolute form. The first
 * candidate that stats as a non-directory wins; otherwise the error from the last candidate tried
 * is returned.
 */
#include "app/preview/preview_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "base/fs.h"
#include "base/path_text.h"
#include "text/text.h"

namespace brisklet::app {
namespace {

namespace fs = std::filesystem;

// Lexical clean without a trailing separator (except for the root).
std::string Clean(const fs::path& p) {
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out.empty() ? "." : out;
}

}  // namespace

Result<std::string> resolvePreviewPath(std::string_view path) {
  std::string trimmed = text::Trimmed(path);
  if (trimmed.empty()) return Fail("empty path");
  if (auto st = CheckPathText(trimmed); !st) return std::unexpected(st.error());
  std::error_code ec;
  fs::path abs = fs::absolute(fs::path(Clean(trimmed)), ec);
  if (ec) return Failf("abs path: {}", ec.message());
  std::string absolute = Clean(abs);

  std::vector<std::string> candidates;
  fs::path resolved = fs::canonical(absolute, ec);
  // When canonical fails, as it does for a missing file, only the absolute path is tried.
  if (!ec && resolved.string() != absolute) candidates.push_back(resolved.string());
  candidates.push_back(absolute);

  std::optional<Error> last;
  std::vector<std::string> tried;
  for (const auto& c : candidates) {
    // Duplicate candidates are skipped, so the same path is never stat'ed twice.
    if (c.empty() || std::find(tried.begin(), tried.end(), c) != tried.end()) continue;
    tried.push_back(c);
    struct stat st {};
    if (::stat(c.c_str(), &st) != 0) {
      last = Error(PathErrorText("stat", c, errno));
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      last = Error("path is a directory");
      continue;
    }
    return c;
  }
  if (last) return Fail(*last);
  // This is reached only when no candidate was tried; it reports the absolute path as missing.
  return Fail(PathErrorText("stat", absolute, ENOENT));
}

}  // namespace brisklet::app
