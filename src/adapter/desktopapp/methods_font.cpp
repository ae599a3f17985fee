/*
 * Registers no handlers; the table's earlier entries are left alone.
 */
#include "adapter/desktopapp/methods.h"

namespace brisklet::desktopapp {

void RegisterFontMethods(App& app, bridge::MethodTable& table) {}

}  // namespace brisklet::desktopapp
