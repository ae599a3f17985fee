/*
 * Adds nothing; the method table is left as it was.
 */
#include "adapter/desktopapp/methods.h"

namespace brisklet::desktopapp {

void RegisterHistoryMethods(App& app, bridge::MethodTable& table) {}

}  // namespace brisklet::desktopapp
