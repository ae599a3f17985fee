#include "app/core/methods.h"

namespace brisklet::desktopapp {

// The lifecycle methods are bound like every other exported method; the shell has already run
// Startup by the time the interface can call anything, so a second call changes nothing.
void RegisterLifecycleMethods(App& app, bridge::MethodTable& table) {
  table.Register("Startup", [](const bridge::json&) -> Result<bridge::ojson> { return nullptr; });
  table.Register("Shutdown", [&app](const bridge::json&) -> Result<bridge::ojson> {
    app.Shutdown();
    return nullptr;
  });
  table.Register("PreviewAssetMiddleware", [](const bridge::json&) -> Result<bridge::ojson> { return nullptr; });
}

}  // namespace brisklet::desktopapp
