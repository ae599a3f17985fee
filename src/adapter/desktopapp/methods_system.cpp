/*
 * Adds no handlers, leaving earlier registrations in the table.
 */
#include "adapter/desktopapp/methods.h"

namespace brisklet::desktopapp {

void RegisterSystemMethods(App& app, bridge::MethodTable& table) {}

}  // namespace brisklet::desktopapp
