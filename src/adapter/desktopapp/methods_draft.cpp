/*
 * Adds no handlers, so earlier entries in the table remain.
 */
#include "adapter/desktopapp/methods.h"

namespace brisklet::desktopapp {

void RegisterDraftMethods(App& app, bridge::MethodTable& table) {}

}  // namespace brisklet::desktopapp
