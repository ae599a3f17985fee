// StartCutJob and CancelCutJob: render jobs started and cancelled by the interface.
#include "app/render/cut_jobs.h"
#include "app/render/methods.h"
#include "net/bind.h"

namespace brisklet::desktopapp {

void RegisterCutJobMethods(App& app, bridge::MethodTable& table) {
  App* a = &app;
  bridge::Bind(table, "StartCutJob", [a](const bridge::json& request) -> Result<std::string> {
    auto in = ParseStartCutJobInput(request);
    if (!in) return FailWrap("start cut job", in.error());
    return StartCutJob(*a, *in);
  });
  bridge::Bind(table, "CancelCutJob", [a](const std::string& id) { return CancelCutJob(*a, id); });
}

}  // namespace brisklet::desktopapp
