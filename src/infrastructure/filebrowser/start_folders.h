#pragma once
// Where the file browser opens for each kind of field: the folder last used for that kind (kept
// in a small JSON file), else the user's usual folder for it (Videos for videos and clips,
// Pictures for images, Music for audio, from the XDG user-dirs file), else home.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/mutex.h"
#include "infrastructure/filebrowser/folder_listing.h"

namespace brisklet::filebrowser {

// The folders of an XDG user-dirs file ('XDG_VIDEOS_DIR="$HOME/Videos"'), keyed by their name
// without XDG_ and _DIR ("VIDEOS"). "$HOME" is replaced by home; relative values are skipped.
std::map<std::string, std::filesystem::path> ParseUserDirs(std::string_view text, const std::filesystem::path& home);

class StartFolders {
 public:
  // stateFile holds the remembered folders; userDirsFile is the XDG user-dirs file (may be
  // missing). Neither is read before it is needed.
  StartFolders(std::filesystem::path stateFile, std::filesystem::path home, std::filesystem::path userDirsFile);

  // The remembered folder when it is still a folder this process can read; else the kind's
  // usual folder when it exists; else home; else "/".
  std::filesystem::path StartFor(BrowseKind kind) const;
  // Remembers the folder of a chosen path (its own folder when it names a file). The path must
  // be absolute and free of NUL; the state file is rewritten atomically, owner-only.
  Status Remember(BrowseKind kind, std::string_view chosen);

  const std::filesystem::path& Home() const { return home_; }

 private:
  std::map<std::string, std::string> load() const REQUIRES(mu_);  // with mu_ held

  std::filesystem::path stateFile_;
  std::filesystem::path home_;
  std::filesystem::path userDirsFile_;
  mutable Mutex mu_;  // guards the state file's read-modify-write
};

// $HOME, else the password database's home, else "".
std::filesystem::path UserHome();
// $XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs.
std::filesystem::path UserDirsFile(const std::filesystem::path& home);

}  // namespace brisklet::filebrowser
