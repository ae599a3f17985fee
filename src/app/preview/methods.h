#pragma once
// Bound methods of the preview server: its address, sessions and thumbnails.
#include "app/core/app.h"
#include "net/bridge.h"

namespace brisklet::app {

void RegisterPreviewMethods(App& app, bridge::MethodTable& table);

}  // namespace brisklet::app
