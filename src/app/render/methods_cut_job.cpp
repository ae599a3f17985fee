// StartCutJob and CancelCutJob: render jobs started and cancelled by the interface.
#include "app/render/cut_jobs.h"
#include "app/render/methods.h"

namespace brisklet::desktopapp {

void RegisterCutJobMethods(App& app, bridge::MethodTable& table) {
  App* a = &app;
  table.Register("StartCutJob", [a](const bridge::json& args) -> Result<bridge::ojson> {
    auto raw = bridge::ArgValue(args, 0);
    if (!raw) return std::unexpected(raw.error());
    auto in = ParseStartCutJobInput(*raw);
    if (!in) return FailWrap("start cut job", in.error());
    auto id = StartCutJob(*a, *in);
    if (!id) return std::unexpected(id.error());
    return *id;
  });
  table.Register("CancelCutJob", [a](const bridge::json& args) -> Result<bridge::ojson> {
    auto id = bridge::ArgString(args, 0);
    if (!id) return std::unexpected(id.error());
    if (auto st = CancelCutJob(*a, *id); !st) return std::unexpected(st.error());
    return nullptr;
  });
}

}  // namespace brisklet::desktopapp
