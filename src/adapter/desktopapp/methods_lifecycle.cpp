/*
 * Registers nothing, leaving the table's existing entries in place.
 */
#include "adapter/desktopapp/methods.h"

namespace brisklet::desktopapp {

void RegisterLifecycleMethods(App& app, bridge::MethodTable& table) {}

}  // namespace brisklet::desktopapp
