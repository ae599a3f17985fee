/*
 * Opens one GTK top-level window holding a WebKit web view and runs the GTK main loop until that
 * window is destroyed. RunDesktopWindow keeps a WindowState on its own stack and passes its
 * address to every handler, which stays valid because gtk_main blocks in that frame. Configure and
 * window-state events keep the last unmaximised size and the maximised flag current. A close
 * request (close button, SIGTERM or SIGINT) saves that size, calls beforeClose, then after
 * closeGraceMs calls afterGrace and destroys the window, whose destroy handler quits the loop.
 */
#include "shell/desktop_window.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdlib>

#include "base/log.h"
#include "shell/window_size.h"

namespace brisklet {

namespace {

// Shared by all handlers through one pointer; opts points at the caller's options for as long as
// the loop runs.
struct WindowState {
  const WindowOptions* opts = nullptr;
  GtkWidget* window = nullptr;
  // Set by the first close request; later requests return at once, so only one grace timer is
  // started.
  bool closing = false;
  WindowSize size;  // the last size while not maximised, and whether it is maximised now
};

// The work area of the monitor the window is on (or the first), without panels and docks.
WorkArea WorkAreaOf(GtkWidget* window) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  // With a null window, as at start-up before it is realised, the primary or first monitor is
  // used.
  GdkWindow* gdkWindow = window ? gtk_widget_get_window(window) : nullptr;
  GdkMonitor* monitor = gdkWindow ? gdk_display_get_monitor_at_window(display, gdkWindow) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  // No monitor gives a zero work area, which ClampToWorkArea treats as no upper limit.
  if (!monitor) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

gboolean OnConfigure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* st = static_cast<WindowState*>(data);
  // A maximised window's size is the screen's; the size to come back to is the one before.
  if (!st->size.maximised) gtk_window_get_size(GTK_WINDOW(widget), &st->size.width, &st->size.height);
  // FALSE lets GTK go on handling the event as usual.
  return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* st = static_cast<WindowState*>(data);
  st->size.maximised = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

void RememberSize(const WindowState& st) {
  // Nothing is written without a size file or for a non-positive size.
  if (st.opts->sizeFile.empty() || st.size.width <= 0 || st.size.height <= 0) return;
  if (auto saved = SaveWindowSize(st.opts->sizeFile, st.size); !saved) {
    log::Printf("window: {}", saved.error().Text());  // the next start uses the default size
  }
}

gboolean FinishClose(gpointer data) {
  auto* st = static_cast<WindowState*>(data);
  if (st->opts->afterGrace) st->opts->afterGrace();
  // Destroying emits "destroy", whose handler quits the main loop so RunDesktopWindow returns.
  gtk_widget_destroy(st->window);
  // The timer fires once.
  return G_SOURCE_REMOVE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* st = static_cast<WindowState*>(data);
  // TRUE stops GTK from destroying the window now; FinishClose does it after the grace period.
  if (st->closing) return TRUE;
  st->closing = true;
  RememberSize(*st);
  if (st->opts->beforeClose) st->opts->beforeClose();
  // Keep the loop running during the grace period so the page can flush its drafts.
  g_timeout_add(static_cast<guint>(st->opts->closeGraceMs), FinishClose, st);
  return TRUE;
}

void OnDestroy(GtkWidget*, gpointer) { gtk_main_quit(); }

// SIGTERM and SIGINT close the window the same way its close button does.
gboolean OnStopSignal(gpointer data) {
  auto* st = static_cast<WindowState*>(data);
  // The null event is never read by OnDelete.
  OnDelete(st->window, nullptr, st);
  // The source stays installed, so a second signal reaches OnDelete again and is ignored there
  // once closing is set.
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as unset; whether a connection succeeds is only known in
  // gtk_init_check.
  return (x && *x) || (w && *w);
}

Status RunDesktopWindow(const WindowOptions& opts) {
  if (!gtk_init_check(nullptr, nullptr)) return Fail("cannot open a window: no display");
  WindowState st;
  st.opts = &opts;
  st.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(st.window), opts.title.c_str());
  // Loaded before the window is shown, so the work area comes from the primary or first monitor.
  st.size = opts.sizeFile.empty() ? ClampToWorkArea(kDefaultWindowSize, WorkAreaOf(nullptr))
                                  : LoadWindowSize(opts.sizeFile, WorkAreaOf(nullptr));
  gtk_window_set_default_size(GTK_WINDOW(st.window), st.size.width, st.size.height);
  gtk_window_set_position(GTK_WINDOW(st.window), GTK_WIN_POS_CENTER);
  // Maximising after setting the default size keeps the remembered size to return to when
  // unmaximised.
  if (st.size.maximised) gtk_window_maximize(GTK_WINDOW(st.window));

  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  // Colour channels go from 0-255 to GDK's 0-1, e.g. the default 10, 15, 24 become about 0.039,
  // 0.059, 0.094; alpha is already 0-1.
  GdkRGBA bg{opts.red / 255.0, opts.green / 255.0, opts.blue / 255.0, opts.alpha};
  webkit_web_view_set_background_color(view, &bg);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  gtk_container_add(GTK_CONTAINER(st.window), GTK_WIDGET(view));

  g_signal_connect(st.window, "configure-event", G_CALLBACK(OnConfigure), &st);
  g_signal_connect(st.window, "window-state-event", G_CALLBACK(OnWindowState), &st);
  g_signal_connect(st.window, "delete-event", G_CALLBACK(OnDelete), &st);
  g_signal_connect(st.window, "destroy", G_CALLBACK(OnDestroy), nullptr);
  guint term = g_unix_signal_add(SIGTERM, OnStopSignal, &st);
  guint intr = g_unix_signal_add(SIGINT, OnStopSignal, &st);
  gtk_widget_show_all(st.window);
  // Runs after the window is shown but before the page starts loading.
  if (opts.onStartup) opts.onStartup();
  webkit_web_view_load_uri(view, opts.url.c_str());
  gtk_main();
  // The signal sources hold &st, so they are removed before this frame ends.
  g_source_remove(term);
  g_source_remove(intr);
  return Ok();
}

}  // namespace brisklet
