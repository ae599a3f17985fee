/*
 * Gives per-user folders below the base root, reading baseRoot_ and userKey_ under a shared lock.
 * A path is computed while the lock is held, and the folder is created with MkdirAll (0755) after
 * it is released. ConfigPath only builds a path and creates nothing.
 */
#include "infrastructure/userdata/workspace.h"

#include <mutex>

#include "base/fs.h"
#include "text/quote.h"

namespace brisklet::userdata {
namespace fs = std::filesystem;

namespace {

// Joined and cleaned like the stored paths elsewhere: "./users/local" reads "users/local".
fs::path Join(const fs::path& base, std::initializer_list<std::string_view> parts) {
  fs::path p = base;
  for (auto part : parts) p /= fs::path(part);
  p = p.lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

Workspace::Workspace(fs::path baseRoot, std::string userKey)
    : baseRoot_(std::move(baseRoot)), userKey_(std::move(userKey)) {}

std::string Workspace::CurrentUserKey() const {
  std::shared_lock lock(mu_);
  return userKey_;
}

Result<fs::path> Workspace::UserRoot() const {
  fs::path root;
  {
    std::shared_lock lock(mu_);
    root = Join(baseRoot_, {"users", userKey_});
  }
  // An existing folder is not an error; only a failed creation is.
  if (auto st = MkdirAll(root, fs::perms(0755)); !st) return FailWrap("workspace: user root", st.error());
  return root;
}

Result<fs::path> Workspace::Subdir(const std::string& name) const {
  fs::path dir;
  {
    std::shared_lock lock(mu_);
    dir = Join(baseRoot_, {"users", userKey_, name});
  }
  if (auto st = MkdirAll(dir, fs::perms(0755)); !st) {
    // The error keeps its kind, and its text becomes, for example, "workspace: subdir \"history\":
    // " followed by the original text.
    return Fail(st.error().WithText(fmt::format("workspace: subdir {}: {}", GoQuote(name), st.error().Text())));
  }
  return dir;
}

fs::path Workspace::ConfigPath() const {
  std::shared_lock lock(mu_);
  return Join(baseRoot_, {"users", userKey_, "config.json"});
}

Result<fs::path> Workspace::TempDir() const { return Subdir("temp"); }

fs::path Workspace::TempDirOrEmpty() const {
  auto dir = TempDir();
  // A failure to create the temp folder gives an empty path instead of an error.
  return dir ? *dir : fs::path();
}

}  // namespace brisklet::userdata
