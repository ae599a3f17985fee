#pragma once
// The desktop shell: one GTK window hosting a WebKit web view on the loopback interface address.
#include <filesystem>
#include <functional>
#include <string>

#include "base/error.h"

namespace brisklet {

struct WindowOptions {
  std::string title = "Brisklet";
  // Where the window's size is remembered between starts; empty: always the default size.
  std::filesystem::path sizeFile;
  double red = 10, green = 15, blue = 24, alpha = 1;  // background while the page loads
  std::string url;                                    // the interface, token included
  std::function<void()> onStartup;                    // once the window exists
  // Called when the user closes the window; the window closes after graceMs.
  std::function<void()> beforeClose;
  int closeGraceMs = 700;
  std::function<void()> afterGrace;  // runs when the grace period ends, before the window goes
};

// True when a display is available for a window.
bool DisplayAvailable();
// Runs the GTK main loop until the window closes. Must be called on the main thread.
Status RunDesktopWindow(const WindowOptions& opts);

}  // namespace brisklet
