#pragma once
// Bound methods of focus-keyframe proposals.
#include "app/core/app.h"
#include "net/bridge.h"

namespace brisklet::desktopapp {

void RegisterReframeMethods(App& app, bridge::MethodTable& table);

}  // namespace brisklet::desktopapp
