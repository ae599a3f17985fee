#pragma once
// Bound method ProposeRemovals: tightening proposals (pauses, fillers, repeats) for one cut range.
#include "app/core/app.h"
#include "net/bridge.h"

namespace brisklet::app {

void RegisterTightenMethods(App& app, bridge::MethodTable& table);

}  // namespace brisklet::app
