#pragma once
// Bound methods of render jobs, drafts, rendered cuts and the dashboard.
#include "app/core/app.h"
#include "net/bridge.h"

namespace brisklet::desktopapp {

void RegisterCutJobMethods(App& app, bridge::MethodTable& table);
void RegisterDraftMethods(App& app, bridge::MethodTable& table);
void RegisterDashboardMethods(App& app, bridge::MethodTable& table);

}  // namespace brisklet::desktopapp
