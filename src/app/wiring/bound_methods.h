#pragma once
// The composition root: every service of the application is built here, once, and every bound
// method is registered here.
#include "app/core/app.h"
#include "app/core/services.h"
#include "net/bridge.h"

namespace brisklet::app {

// The services the bound methods use (stores, transcription, suggestions, preview), built on the
// start-up members of given (workspace, configuration, events, token). Members given beforehand
// are kept, so a test can put a stand-in in their place.
Services BuildServices(Services given);

// Registers every bound method and the modules' start-up and shutdown hooks.
void RegisterBoundMethods(App& app, bridge::MethodTable& table);

}  // namespace brisklet::app
