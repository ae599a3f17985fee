#include "app/wiring/bound_methods.h"

#include <memory>

#include "adapter/gateway/short_generators.h"
#include "app/core/methods.h"
#include "app/preview/methods.h"
#include "app/preview/preview_server.h"
#include "app/render/methods.h"
#include "app/settings/methods.h"
#include "app/system/methods.h"
#include "app/transcription/methods.h"
#include "app/transcription/transcription_jobs.h"
#include "infrastructure/cutdraft/store.h"
#include "infrastructure/cuthistory/store.h"
#include "infrastructure/segmenter/heuristic.h"
#include "infrastructure/transcriptionhistory/store.h"

namespace brisklet::desktopapp {

void WireServices(App& app) {
  if (!app.history) app.history = std::make_shared<transcriptionhistory::Store>(app.ws);
  if (!app.transcribe) WireTranscription(app);  // needs the history store above
  if (!app.shorts) app.shorts = std::make_shared<gateway::ReloadableOpenAIShortGenerator>(app.loadConfig);
  if (!app.offlineShorts) {
    app.offlineShorts = std::make_shared<gateway::OfflineShortGenerator>(app.loadConfig, segmenter::NewSegmenter());
  }
  if (!app.cutHistory) app.cutHistory = std::make_shared<cuthistory::Store>(app.ws);
  if (!app.cutDrafts) app.cutDrafts = std::make_shared<cutdraft::Store>(app.ws);
  if (!app.previewServer) WirePreview(app);  // needs the bridge token
}

void RegisterBoundMethods(App& app, bridge::MethodTable& table) {
  RegisterLifecycleMethods(app, table);
  RegisterTranscriptionMethods(app, table);
  RegisterHistoryMethods(app, table);
  RegisterDashboardMethods(app, table);
  RegisterSuggestionMethods(app, table);
  RegisterSubtitleMethods(app, table);
  RegisterFontMethods(app, table);
  RegisterCutJobMethods(app, table);
  RegisterDraftMethods(app, table);
  RegisterPreviewMethods(app, table);
  RegisterSettingsMethods(app, table);
  RegisterSystemMethods(app, table);
  RegisterSpeechModelMethods(app, table);
  RegisterDesktopMethods(app, table);
  RegisterStartupMethods(app, table);
}

}  // namespace brisklet::desktopapp
