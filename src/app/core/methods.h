#pragma once
// Methods of the program's own life.
#include "app/core/app.h"
#include "net/bridge.h"

namespace brisklet::app {

// Startup and Shutdown.
void RegisterLifecycleMethods(App& app, bridge::MethodTable& table);

}  // namespace brisklet::app
