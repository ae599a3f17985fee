/*
 * Registers no handlers, so the table is left unchanged.
 */
#include "adapter/desktopapp/methods.h"

namespace brisklet::desktopapp {

void RegisterSettingsMethods(App& app, bridge::MethodTable& table) {}

}  // namespace brisklet::desktopapp
