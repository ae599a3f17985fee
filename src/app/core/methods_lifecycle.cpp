#include "app/core/methods.h"
#include "net/bind.h"

namespace brisklet::app {

// The lifecycle methods are bound like every other exported method; the shell has already run
// Startup by the time the interface can call anything, so a second call changes nothing.
void RegisterLifecycleMethods(App& app, bridge::MethodTable& table) {
  bridge::Bind(table, "Startup", [] {});
  bridge::Bind(table, "Shutdown", [&app] { app.Shutdown(); });
  bridge::Bind(table, "PreviewAssetMiddleware", [] {});
}

}  // namespace brisklet::app
