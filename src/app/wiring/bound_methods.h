#pragma once
// The composition root: every service of the application is built here, once, and every bound
// method is registered here.
#include "app/core/app.h"
#include "net/bridge.h"

namespace brisklet::desktopapp {

// Builds the services the bound methods use (stores, transcription, suggestions, preview) on an
// App whose wiring fields (workspace, configuration loader, events, token) are set. Services a
// caller set beforehand are kept, so a test can put a stand-in in their place.
void WireServices(App& app);

// Registers every bound method.
void RegisterBoundMethods(App& app, bridge::MethodTable& table);

}  // namespace brisklet::desktopapp
