/*
 * Registers no handlers, so the table keeps its catalogue stubs.
 */
#include "adapter/desktopapp/methods.h"

namespace brisklet::desktopapp {

void RegisterCutJobMethods(App& app, bridge::MethodTable& table) {}

}  // namespace brisklet::desktopapp
