#pragma once
// The services the bound methods use, in one record built once at start-up (app/wiring) and fixed
// for the life of the process. A test fills the members it needs with stand-ins; null members are
// either built by the wiring or read by the methods as "not available".
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/system/update/update.h"
#include "config/config.h"
#include "domain/repository/short_generator.h"
#include "domain/repository/transcription_history.h"
#include "infrastructure/userdata/workspace.h"
#include "net/bridge.h"
#include "shell/dialogs.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace brisklet::cuthistory {
class Store;
}
namespace brisklet::cutdraft {
class Store;
}
namespace brisklet::ffmpeg {
class CommandExecutor;
}
namespace brisklet::transcription {
class TranscribeUseCase;
}
namespace brisklet::filebrowser {
class StartFolders;
}

namespace brisklet::app {

class FrameLRUCache;
class PreviewSessionManager;
class PreviewServer;

// Handles a request in front of the embedded interface files; true when it answered.
using AssetMiddleware = std::function<bool(const httplib::Request&, httplib::Response&)>;

struct Services {
  // --- given by start-up ---
  std::filesystem::path appConfigPath;       // the machine file
  std::shared_ptr<userdata::Workspace> ws;   // user data; its config file is the user file
  config::EffectiveLoader loadConfig;        // machine file + user file + environment
  std::shared_ptr<bridge::EventHub> events;  // event delivery to the interface
  std::shared_ptr<Dialogs> dialogs;          // null when no window (serve mode)
  bool serveMode = false;                    // true under `brisklet serve` (a browser, no window)
  std::string bridgeToken;                   // per-launch token every loopback route requires

  // --- stores ---
  std::shared_ptr<repository::TranscriptionHistory> history;  // stored transcriptions
  std::shared_ptr<cuthistory::Store> cutHistory;              // rendered-cut index
  std::shared_ptr<cutdraft::Store> cutDrafts;                 // cut-editor drafts

  // --- jobs ---
  std::shared_ptr<transcription::TranscribeUseCase> transcribe;  // video to stored transcript
  std::shared_ptr<ffmpeg::CommandExecutor> renderExec;           // null means real child processes

  // --- suggestions and updates ---
  // The language-model suggester and the offline segmenters.
  std::shared_ptr<repository::ShortGenerator> shorts;
  std::shared_ptr<repository::ShortGenerator> offlineShorts;
  std::string ollamaBaseURL;  // the local embedding server; empty means its standard address
  // The release check behind CheckForUpdate; null uses one built from the build-time settings.
  std::shared_ptr<update::UpdateChecker> updates;

  // --- the in-page file browser (serve mode): where it opens for each kind of field ---
  std::shared_ptr<filebrowser::StartFolders> startFolders;

  // --- preview media: extracted frames, open sessions, the loopback server ---
  std::shared_ptr<FrameLRUCache> frameCache;
  std::shared_ptr<PreviewSessionManager> sessions;
  std::shared_ptr<PreviewServer> previewServer;
  // Serves "/preview" and "/frame" in front of the interface files.
  AssetMiddleware assetMiddleware;
};

}  // namespace brisklet::app
