#pragma once
// The desktop window's size: a default that fits the screen, and the size the user left it at,
// kept in a small JSON file beside the per-user settings.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace brisklet {

struct WindowSize {
  int width = 0;
  int height = 0;
  bool maximised = false;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The part of the screen a window may use (without panels and docks).
struct WorkArea {
  int width = 0;
  int height = 0;
};

inline constexpr WindowSize kDefaultWindowSize{1280, 800, false};
// Below this the interface no longer lays out; a smaller screen still gets the whole work area.
inline constexpr int kMinWindowWidth = 800;
inline constexpr int kMinWindowHeight = 560;

// The size kept within the work area and above the minimum (where the work area allows it). An
// unknown work area (zero) limits nothing.
WindowSize ClampToWorkArea(WindowSize size, WorkArea area);

// {"width": 1280, "height": 800, "maximised": false}; anything else is an error.
Result<WindowSize> ParseWindowSize(std::string_view text);
std::string WindowSizeJson(const WindowSize& size);

// The remembered size, clamped; the default (clamped) when the file is missing or unreadable.
WindowSize LoadWindowSize(const std::filesystem::path& file, WorkArea area);
// Written atomically, so a crash while saving leaves the previous size.
Status SaveWindowSize(const std::filesystem::path& file, const WindowSize& size);

}  // namespace brisklet
