#pragma once
// Methods of the program's own life.
#include "app/core/app.h"
#include "net/bridge.h"

namespace brisklet::desktopapp {

// Startup and Shutdown.
void RegisterLifecycleMethods(App& app, bridge::MethodTable& table);

}  // namespace brisklet::desktopapp
