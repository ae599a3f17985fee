/*
 * Registers nothing; the table keeps whatever was registered before.
 */
#include "adapter/desktopapp/methods.h"

namespace brisklet::desktopapp {

void RegisterDesktopMethods(App& app, bridge::MethodTable& table) {}

}  // namespace brisklet::desktopapp
