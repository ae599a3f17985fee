/*
 * Adds nothing to the table; earlier registrations stay as they are.
 */
#include "adapter/desktopapp/methods.h"

namespace brisklet::desktopapp {

void RegisterDashboardMethods(App& app, bridge::MethodTable& table) {}

}  // namespace brisklet::desktopapp
