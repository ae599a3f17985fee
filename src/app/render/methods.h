#pragma once
// Bound methods of render jobs, drafts, rendered cuts and the dashboard.
#include "app/core/app.h"
#include "net/bridge.h"

namespace brisklet::app {

void RegisterCutJobMethods(App& app, bridge::MethodTable& table);
void RegisterDraftMethods(App& app, bridge::MethodTable& table);
void RegisterDashboardMethods(App& app, bridge::MethodTable& table);
// At start-up, cleans up after render jobs an earlier run did not finish.
void AddRenderHooks(App& app);

}  // namespace brisklet::app
