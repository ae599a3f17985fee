#include "adapter/desktopapp/methods.h"

namespace brisklet::desktopapp {

void RegisterTranscriptionMethods(App& app, bridge::MethodTable& table) {}

}  // namespace brisklet::desktopapp
