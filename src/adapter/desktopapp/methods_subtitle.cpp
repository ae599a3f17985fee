/*
 * Adds nothing to the table; its catalogue stubs remain.
 */
#include "adapter/desktopapp/methods.h"

namespace brisklet::desktopapp {

void RegisterSubtitleMethods(App& app, bridge::MethodTable& table) {}

}  // namespace brisklet::desktopapp
