/*
 * Shows GTK file and folder choosers for callers on any thread. OpenFile and OpenDirectory build a
 * DialogRequest on their own stack; showOnMainThread hands its address to the default main context
 * and blocks on the request's promise until runDialog, on the main loop, has run the modal chooser
 * and set the chosen path, an empty string on cancel, or an error. Each filter's patterns are
 * split on ";" and made case-insensitive with CaseInsensitiveGlob before GTK sees them.
 */
#include "shell/dialogs_gtk.h"

#include <gtk/gtk.h>

#include <cctype>
#include <functional>
#include <future>
#include <sstream>

namespace brisklet {

namespace {

// Lives on the caller's stack and stays valid because the caller waits for answer before
// returning.
struct DialogRequest {
  std::string title;
  std::vector<FileFilter> filters;
  bool folder = false;
  GtkWindow* parent = nullptr;
  // runDialog sets it once on each of its paths.
  std::promise<Result<std::string>> answer;
};

GtkWindow* firstVisibleToplevel() {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = all; l != nullptr; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    // Only visible windows of type TOPLEVEL qualify, so popups are passed over; with none the
    // chooser has no parent.
    if (gtk_widget_get_visible(GTK_WIDGET(w)) && gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL) {
      found = w;
      break;
    }
  }
  // Frees the list only; the windows were not referenced by it.
  g_list_free(all);
  return found;
}

// Runs on the GTK main thread.
gboolean runDialog(gpointer data) {
  auto* req = static_cast<DialogRequest*>(data);
  // An explicit parent from the constructor wins over the search.
  GtkWindow* parent = req->parent != nullptr ? req->parent : firstVisibleToplevel();
  const GtkFileChooserAction action =
      req->folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(req->title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  req->folder ? "_Select" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  if (dialog == nullptr) {
    req->answer.set_value(Fail("cannot create the file chooser"));
    return G_SOURCE_REMOVE;
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  // Restricts choices to local files, whose path gtk_file_chooser_get_filename can give.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  for (const auto& f : req->filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.displayName.c_str());
    std::stringstream patterns(f.pattern);
    std::string p;
    // "*.mp4;*.mov" gives two patterns; empty pieces from ";;" or a trailing ";" are skipped.
    while (std::getline(patterns, p, ';')) {
      if (!p.empty()) gtk_file_filter_add_pattern(filter, CaseInsensitiveGlob(p).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes ownership
  }

  std::string chosen;
  // gtk_dialog_run blocks in a nested loop; cancelling or closing the chooser leaves chosen empty.
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      chosen = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  req->answer.set_value(std::move(chosen));
  return G_SOURCE_REMOVE;
}

Result<std::string> showOnMainThread(DialogRequest& req) {
  auto answer = req.answer.get_future();
  // Runs at once when this thread already owns the main context, otherwise on the GTK main loop.
  g_main_context_invoke(nullptr, runDialog, &req);
  // When invoke ran the dialog at once on this thread, the value is already set and get returns
  // immediately.
  return answer.get();
}

}  // namespace

std::string CaseInsensitiveGlob(const std::string& pattern) {
  std::string out;
  for (char c : pattern) {
    const auto u = static_cast<unsigned char>(c);
    // Works byte by byte: "*.mp4" becomes "*.[mM][pP]4", while "*", "." and "4" pass unchanged.
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

Result<std::string> GtkDialogs::OpenFile(const std::string& title, const std::vector<FileFilter>& filters) {
  DialogRequest req{title, filters, false, parent_, {}};
  return showOnMainThread(req);
}

Result<std::string> GtkDialogs::OpenDirectory(const std::string& title) {
  DialogRequest req{title, {}, true, parent_, {}};
  return showOnMainThread(req);
}

}  // namespace brisklet
