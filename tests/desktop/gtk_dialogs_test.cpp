/*
 * Runs the GTK dialogs against a real display and skips when there is none. A worker thread calls
 * a picker while the test thread runs the GTK main loop. Every 50 ms a timeout looks for a visible
 * file chooser, records its title, its filter names and whether it is running on the main thread,
 * and then cancels it. The worker stores the picker's answer and queues a quit of the main loop,
 * after which the thread is joined and the answer returned.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <future>
#include <string>
#include <thread>

#include "shell/dialogs_gtk.h"

namespace brisklet {
namespace {

// Filled in by cancelChooser on the main loop and read only after gtk_main returns.
struct Seen {
  std::string title;
  std::vector<std::string> filterNames;
  bool onMainThread = false;
  std::thread::id mainThread;
};

// Answers the first file chooser that shows up with "cancel", noting what it looked like.
gboolean cancelChooser(gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    // Hidden or non-chooser top-level windows are skipped; only a chooser that is already showing
    // is answered.
    if (!GTK_IS_FILE_CHOOSER_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
    seen->title = gtk_window_get_title(GTK_WINDOW(l->data));
    // Compares against the thread id stored before the loop started, which shows the dialog runs
    // on the GTK thread and not on the worker.
    seen->onMainThread = std::this_thread::get_id() == seen->mainThread;
    GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(l->data));
    for (GSList* f = filters; f != nullptr; f = f->next) {
      seen->filterNames.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
    }
    g_slist_free(filters);
    // Cancelling the dialog makes the blocked picker return on the worker thread.
    gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CANCEL);
    g_list_free(all);
    return G_SOURCE_REMOVE;
  }
  g_list_free(all);
  // Returning G_SOURCE_CONTINUE keeps polling until a chooser appears.
  return G_SOURCE_CONTINUE;
}

// Runs a picker from another thread, as a bound call arrives, while this thread runs the GTK loop.
template <typename Fn>
Result<std::string> pickFromWorker(Seen& seen, Fn pick) {
  seen.mainThread = std::this_thread::get_id();
  std::promise<Result<std::string>> done;
  auto answer = done.get_future();
  std::thread worker([&] {
    // The answer is set before the quit is queued, so it is ready when gtk_main returns. The quit
    // itself runs on the main loop, through an idle callback.
    done.set_value(pick());
    g_idle_add(
        [](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  });
  // The polling source is added before gtk_main, so it starts running as soon as the loop does.
  guint poll = g_timeout_add(50, cancelChooser, &seen);
  gtk_main();
  worker.join();
  g_source_remove(poll);
  return answer.get();
}

TEST(GtkDialogsTest, PickersRunOnTheMainLoopAndCancelGivesAnEmptyPath) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  GtkDialogs dialogs;

  Seen file;
  auto picked = pickFromWorker(file, [&] {
    return dialogs.OpenFile("Select Clip", {{"Video Files", "*.mp4;*.mov"}, {"Images", "*.png"}});
  });
  ASSERT_TRUE(picked.has_value());
  // Cancelling gives an empty path rather than an error.
  EXPECT_EQ(*picked, "");
  EXPECT_EQ(file.title, "Select Clip");
  EXPECT_TRUE(file.onMainThread);
  EXPECT_EQ(file.filterNames, (std::vector<std::string>{"Video Files", "Images"}));

  Seen folder;
  picked = pickFromWorker(folder, [&] { return dialogs.OpenDirectory("Selecionar pasta para cortes renderizados"); });
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(*picked, "");
  EXPECT_EQ(folder.title, "Selecionar pasta para cortes renderizados");
}

}  // namespace
}  // namespace brisklet
