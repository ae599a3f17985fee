/*
 * Fills in every service the caller left empty and registers the bound methods. Members given
 * beforehand are kept as they are. Services are built in an order where later ones read earlier
 * ones: the history store before transcription, the bridge token before the preview server.
 * RegisterBoundMethods calls each module's registration on one method table and then adds the
 * preview and render hooks.
 */
#include "app/wiring/bound_methods.h"

#include <memory>

#include "app/core/methods.h"
#include "app/preview/methods.h"
#include "app/preview/preview_server.h"
#include "app/reframe/methods.h"
#include "app/render/methods.h"
#include "app/settings/methods.h"
#include "app/system/generators/short_generators.h"
#include "app/system/methods.h"
#include "app/tighten/methods.h"
#include "app/transcription/methods.h"
#include "app/transcription/transcription_jobs.h"
#include "infrastructure/cutdraft/store.h"
#include "infrastructure/cuthistory/store.h"
#include "infrastructure/filebrowser/start_folders.h"
#include "infrastructure/segmenter/heuristic.h"
#include "infrastructure/transcriptionhistory/store.h"

namespace brisklet::app {

Services BuildServices(Services s) {
  // Built first because WireTranscription hands s.history to the transcribe use case.
  if (!s.history) s.history = std::make_shared<transcriptionhistory::Store>(s.ws);
  if (!s.transcribe) WireTranscription(s);  // needs the history store above
  // Both generators are given the configuration loader rather than a loaded configuration.
  if (!s.shorts) s.shorts = std::make_shared<generators::ReloadableOpenAIShortGenerator>(s.loadConfig);
  if (!s.offlineShorts) {
    s.offlineShorts = std::make_shared<generators::OfflineShortGenerator>(s.loadConfig, segmenter::NewSegmenter());
  }
  if (!s.cutHistory) s.cutHistory = std::make_shared<cuthistory::Store>(s.ws);
  if (!s.cutDrafts) s.cutDrafts = std::make_shared<cutdraft::Store>(s.ws);
  if (!s.previewServer) WirePreview(s);  // needs the bridge token
  if (!s.startFolders) {
    // Remembered per user, beside the user's other data; nothing is remembered without a workspace.
    std::filesystem::path state;
    // The state path stays empty when there is no workspace or its user root cannot be found.
    if (s.ws) {
      if (auto root = s.ws->UserRoot()) state = *root / "browse-folders.json";
    }
    const std::filesystem::path home = filebrowser::UserHome();
    s.startFolders = std::make_shared<filebrowser::StartFolders>(state, home, filebrowser::UserDirsFile(home));
  }
  return s;
}

void RegisterBoundMethods(App& app, bridge::MethodTable& table) {
  RegisterLifecycleMethods(app, table);
  RegisterTranscriptionMethods(app, table);
  RegisterHistoryMethods(app, table);
  RegisterTranscriptEditMethods(app, table);
  RegisterDashboardMethods(app, table);
  RegisterSuggestionMethods(app, table);
  RegisterSubtitleMethods(app, table);
  RegisterFontMethods(app, table);
  RegisterCutJobMethods(app, table);
  RegisterDraftMethods(app, table);
  RegisterReframeMethods(app, table);
  RegisterPreviewMethods(app, table);
  RegisterSettingsMethods(app, table);
  RegisterSystemMethods(app, table);
  RegisterSpeechModelMethods(app, table);
  RegisterDesktopMethods(app, table);
  RegisterBrowseMethods(app, table);
  RegisterStartupMethods(app, table);
  RegisterTightenMethods(app, table);
  // Hooks are added only after every method is registered.
  AddPreviewHooks(app);
  AddRenderHooks(app);
}

}  // namespace brisklet::app
