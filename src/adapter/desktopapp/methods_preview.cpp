/*
 * Adds no handlers; earlier registrations in the table stay.
 */
#include "adapter/desktopapp/methods.h"

namespace brisklet::desktopapp {

void RegisterPreviewMethods(App& app, bridge::MethodTable& table) {}

}  // namespace brisklet::desktopapp
