#pragma once
// Native GTK file and folder pickers for the desktop window. Calls may come from any thread (bound
// calls arrive on server threads); the dialog itself always runs on the GTK main thread and the
// caller waits for the answer.
#include <string>
#include <vector>

#include "shell/dialogs.h"

typedef struct _GtkWindow GtkWindow;  // NOLINT(readability-identifier-naming): GTK's own name

namespace brisklet {

class GtkDialogs : public Dialogs {
 public:
  // parent: the window the dialogs belong to; null picks the first visible top-level window.
  explicit GtkDialogs(GtkWindow* parent = nullptr) : parent_(parent) {}
  Result<std::string> OpenFile(const std::string& title, const std::vector<FileFilter>& filters) override;
  Result<std::string> OpenDirectory(const std::string& title) override;

 private:
  GtkWindow* parent_;
};

// "*.mp4" -> "*.[mM][pP]4": GTK matches patterns case-sensitively, files from cameras say ".MP4".
std::string CaseInsensitiveGlob(const std::string& pattern);

}  // namespace brisklet
