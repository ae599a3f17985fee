/*
 * Registers nothing; the table keeps the entries it had.
 */
#include "adapter/desktopapp/methods.h"

namespace brisklet::desktopapp {

void RegisterSuggestionMethods(App& app, bridge::MethodTable& table) {}

}  // namespace brisklet::desktopapp
