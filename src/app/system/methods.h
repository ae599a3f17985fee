#pragma once
// Bound methods of the system around the program: tool checks, suggestions, the desktop and start-up.
#include <string>

#include "app/core/app.h"
#include "net/bridge.h"

namespace brisklet::app {

void RegisterSystemMethods(App& app, bridge::MethodTable& table);
void RegisterSuggestionMethods(App& app, bridge::MethodTable& table);
void RegisterDesktopMethods(App& app, bridge::MethodTable& table);
// ListFolder and RememberFolder: the in-page file browser of serve mode.
void RegisterBrowseMethods(App& app, bridge::MethodTable& table);
// ListRunningJobs and GetStartupInfo.
void RegisterStartupMethods(App& app, bridge::MethodTable& table);

// The system's language as a tag ("en-GB" from LANG=en_GB.UTF-8); "" for C, POSIX or unset.
std::string SystemLanguageTag();

}  // namespace brisklet::app
