#pragma once
// Bound methods of focus-keyframe proposals.
#include "app/core/app.h"
#include "net/bridge.h"

namespace brisklet::app {

void RegisterReframeMethods(App& app, bridge::MethodTable& table);

}  // namespace brisklet::app
