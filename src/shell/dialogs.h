#pragma once
// Native file and folder pickers. The desktop window provides them; serve mode has none, and the
// bound methods then answer with a text containing BRISKLET_DIALOG_UNAVAILABLE.
#include <string>
#include <vector>

#include "base/error.h"

namespace brisklet {

struct FileFilter {
  std::string displayName;  // e.g. "Video Files (*.mp4, *.mov)"
  std::string pattern;      // e.g. "*.mp4;*.mov"
};

inline constexpr const char* kDialogUnavailable = "BRISKLET_DIALOG_UNAVAILABLE";

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen path, or an empty string when the user cancels.
  virtual Result<std::string> OpenFile(const std::string& title, const std::vector<FileFilter>& filters) = 0;
  virtual Result<std::string> OpenDirectory(const std::string& title) = 0;
};

}  // namespace brisklet
