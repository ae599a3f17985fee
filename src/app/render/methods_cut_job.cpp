// StartCutJob and CancelCutJob: render jobs started and cancelled by the interface.
#include "app/render/cut_jobs.h"
#include "app/render/methods.h"
#include "app/render/render_journal.h"
#include "base/log.h"
#include "infrastructure/cuthistory/store.h"
#include "net/bind.h"

namespace brisklet::app {

void RegisterCutJobMethods(App& app, bridge::MethodTable& table) {
  App* a = &app;
  bridge::Bind(table, "StartCutJob", [a](const bridge::json& request) -> Result<std::string> {
    auto in = ParseStartCutJobInput(request);
    if (!in) return FailWrap("start cut job", in.error());
    return StartCutJob(*a, *in);
  });
  bridge::Bind(table, "CancelCutJob", [a](const std::string& id) { return CancelCutJob(*a, id); });
}

void AddRenderHooks(App& app) {
  App* self = &app;
  // Jobs an earlier run did not live to finish: their clips were never recorded.
  app.onStartup.push_back([self] {
    const Services& s = self->services();
    if (!s.ws) return;
    auto dir = s.ws->Subdir(kRenderJournalFolder);
    if (!dir) return;
    auto indexed = [&s](const std::string& historyID, const std::string& jobID) {
      if (!s.cutHistory || historyID.empty()) return false;
      auto records = s.cutHistory->Load(historyID);
      if (!records) return false;
      for (const auto& r : *records) {
        if (r.ID.starts_with(jobID + "-")) return true;
      }
      return false;
    };
    if (int n = RecoverUnfinishedRenders(*dir, indexed); n > 0)
      log::Printf("start-up: settled {} unfinished renders", n);
  });
}

}  // namespace brisklet::app
