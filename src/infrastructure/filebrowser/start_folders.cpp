/*
 * Chooses and remembers the folder the file browser opens in for each kind. StartFor loads the
 * JSON state file under the mutex and returns the remembered folder if it is still readable.
 * Otherwise it looks up the kind's key in the user-dirs file through ParseUserDirs, then tries the
 * conventional folder under home, then home, then "/". Remember resolves the chosen path and falls
 * back to its parent when it is not a folder. It then rereads and rewrites the whole state file
 * under the same mutex, so concurrent Remember calls in one process keep each other's entries.
 * Both files are read afresh on every call.
 */
#include "infrastructure/filebrowser/start_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/fs.h"
#include "base/log.h"
#include "base/path_text.h"

namespace brisklet::filebrowser {

namespace fs = std::filesystem;

namespace {

// An empty path is refused without a system call. stat follows links, and both read and search
// permission are required.
bool readableFolder(const fs::path& p) {
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(p.c_str(), R_OK | X_OK) == 0;
}

// The user-dirs key of the kind's usual folder and its name under home when the file lacks it.
std::pair<std::string, std::string> usualFolder(BrowseKind kind) {
  switch (kind) {
    case BrowseKind::Video:
    case BrowseKind::Clip:
      return {"VIDEOS", "Videos"};
    case BrowseKind::Image:
    case BrowseKind::Watermark:
      return {"PICTURES", "Pictures"};
    case BrowseKind::Audio:
      return {"MUSIC", "Music"};
    default:
      // Font, Executable, Model and Folder have no usual folder, so StartFor goes straight to home
      // for them.
      return {"", ""};
  }
}

// Spaces and tabs are trimmed at both ends, and also '\r' at the end so CRLF files parse.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::map<std::string, fs::path> ParseUserDirs(std::string_view text, const fs::path& home) {
  std::map<std::string, fs::path> out;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = trimmed(text.substr(0, nl));
    // A final line with no '\n' is read too, and then the loop ends.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trimmed(line.substr(0, eq));
    std::string_view value = trimmed(line.substr(eq + 1));
    // "XDG_" plus "_DIR" is 8 bytes, so size > 8 requires a non-empty middle name.
    if (!key.starts_with("XDG_") || !key.ends_with("_DIR") || key.size() <= 8) continue;
    // Quotes are stripped only when both ends carry one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::string path;
    // Only "$HOME" itself or "$HOME/..." is replaced. "$HOMEX" is kept literally and then refused
    // as relative. Without a home, such lines are skipped.
    if (value == "$HOME" || value.starts_with("$HOME/")) {
      if (home.empty()) continue;
      path = home.string() + std::string(value.substr(5));
    } else {
      path = std::string(value);
    }
    if (!fs::path(path).is_absolute() || !CheckPathText(path)) continue;
    // For example, XDG_VIDEOS_DIR="$HOME/Videos" with home /home/u is stored as "VIDEOS" mapping
    // to /home/u/Videos. A repeated key keeps its last value.
    out[std::string(key.substr(4, key.size() - 8))] = fs::path(path).lexically_normal();
  }
  return out;
}

fs::path UserHome() {
  // An empty $HOME counts as unset.
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return {};
}

fs::path UserDirsFile(const fs::path& home) {
  // $XDG_CONFIG_HOME is used only when it is absolute.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x == '/') return fs::path(x) / "user-dirs.dirs";
  return home.empty() ? fs::path() : home / ".config" / "user-dirs.dirs";
}

StartFolders::StartFolders(fs::path stateFile, fs::path home, fs::path userDirsFile)
    : stateFile_(std::move(stateFile)), home_(std::move(home)), userDirsFile_(std::move(userDirsFile)) {}

std::map<std::string, std::string> StartFolders::load() const {
  std::map<std::string, std::string> out;
  if (stateFile_.empty()) return out;
  auto text = ReadFile(stateFile_);
  if (!text) return out;  // never written yet, or unreadable: nothing remembered
  // Parsing runs with exceptions off. Invalid JSON yields a discarded value, which is not an
  // object, so it is logged and ignored below.
  nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_object()) {
    log::Printf("file browser: ignoring {}: not a JSON object", stateFile_.string());
    return out;
  }
  for (const auto& [k, v] : j.items()) {
    // Entries whose values are not strings are skipped.
    if (v.is_string()) out[k] = v.get<std::string>();
  }
  return out;
}

fs::path StartFolders::StartFor(BrowseKind kind) const {
  std::map<std::string, std::string> remembered;
  {
    MutexLock lock(mu_);
    // The mutex covers only reading the file; the folder checks below run without it.
    remembered = load();
  }
  if (auto it = remembered.find(std::string(KindName(kind))); it != remembered.end()) {
    const fs::path p(it->second);
    // A remembered value that is relative, gone or unreadable is passed over.
    if (p.is_absolute() && readableFolder(p)) return p;
  }
  if (auto [key, name] = usualFolder(kind); !key.empty()) {
    fs::path usual;
    if (!userDirsFile_.empty()) {
      if (auto text = ReadFile(userDirsFile_)) {
        auto dirs = ParseUserDirs(*text, home_);
        if (auto it = dirs.find(key); it != dirs.end()) usual = it->second;
      }
    }
    // When the user-dirs file is missing, unreadable or lacks the key, the folder defaults to the
    // named folder under home, such as home/Videos.
    if (usual.empty() && !home_.empty()) usual = home_ / name;
    // The user-dirs file points an unused kind at home itself; that is the next answer anyway.
    if (readableFolder(usual)) return usual;
  }
  if (readableFolder(home_)) return home_;
  return "/";
}

Status StartFolders::Remember(BrowseKind kind, std::string_view chosen) {
  // The path is checked before the state-file test, so an invalid path fails even when nothing
  // would be stored.
  auto path = ResolveBrowsePath(chosen, home_);
  if (!path) return FailWrap("remember folder", path.error());
  fs::path folder = *path;
  struct stat st {};
  // When stat fails or the path is not a folder, its parent is remembered. This covers chosen
  // files as well as paths that no longer exist.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) folder = folder.parent_path();
  // Without a state file, Remember succeeds without storing anything.
  if (stateFile_.empty()) return Ok();
  MutexLock lock(mu_);
  // Rereading under the lock means entries written for other kinds since the last load are kept.
  std::map<std::string, std::string> remembered = load();
  remembered[std::string(KindName(kind))] = folder.string();
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [k, v] : remembered) j[k] = v;
  // The state file's folder is created owner-only before the write.
  if (auto st2 = MkdirAll(stateFile_.parent_path(), fs::perms(0700)); !st2) {
    return FailWrap("remember folder", st2.error());
  }
  if (auto st2 = WriteFileAtomic(stateFile_, j.dump(2) + "\n", {.perms = fs::perms(0600)}); !st2) {
    return FailWrap("remember folder", st2.error());
  }
  return Ok();
}

}  // namespace brisklet::filebrowser
