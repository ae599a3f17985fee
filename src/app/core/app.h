#pragma once
// The application object: owns the services, the job registries and the render semaphore for the
// life of the process. Bound methods live in methods_*.cpp, one file per group.
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "api/update.h"
#include "app/core/running_jobs.h"
#include "base/context.h"
#include "base/sync.h"
#include "config/config.h"
#include "domain/repository/short_generator.h"
#include "domain/repository/transcription_history.h"
#include "net/bridge.h"
#include "shell/dialogs.h"
#include "workspace/workspace.h"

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

namespace brisklet::desktopapp {

class FrameLRUCache;
class PreviewSessionManager;
class PreviewServer;

// Handles a request in front of the embedded interface files; true when it answered.
using AssetMiddleware = std::function<bool(const httplib::Request&, httplib::Response&)>;

class App {
 public:
  App();
  ~App();

  // --- wiring (filled by start-up before Startup) ---
  std::filesystem::path appConfigPath;
  std::shared_ptr<workspace::Workspace> ws;
  config::EffectiveLoader loadConfig;        // machine file + user file + environment
  std::shared_ptr<bridge::EventHub> events;  // event delivery to the interface
  std::shared_ptr<Dialogs> dialogs;          // null when no window (serve mode)
  bool serveMode = false;                    // true under `brisklet serve` (a browser, no window)
  std::string bridgeToken;                   // per-launch token every loopback route requires

  // Serves "/preview" and "/frame" in front of the interface files (set by the preview module).
  AssetMiddleware assetMiddleware;

  // Services added by their modules go below, one member each.
  // Stored transcriptions.
  std::shared_ptr<repository::TranscriptionHistory> history;
  // Video to stored transcript (set by WireTranscription); transcriptionTasks counts the job and
  // frame threads still running, so an owner can wait for them.
  std::shared_ptr<transcription::TranscribeUseCase> transcribe;
  std::shared_ptr<WaitGroup> transcriptionTasks = std::make_shared<WaitGroup>();
  // Cut suggestions: the language-model suggester and the offline segmenters.
  std::shared_ptr<repository::ShortGenerator> shorts;
  std::shared_ptr<repository::ShortGenerator> offlineShorts;
  // Address of the local embedding server; empty means its standard local address.
  std::string ollamaBaseURL;
  // Serialises the settings saves: each reads both configuration files, changes the record and
  // rewrites them, so two saves at once must not interleave.
  std::mutex configWriteMu;
  // The release check behind CheckForUpdate; null builds one from the build-time settings.
  std::shared_ptr<api::UpdateChecker> updates;
  // Rendered-cut index and cut-editor drafts; null means not available.
  std::shared_ptr<cuthistory::Store> cutHistory;
  std::shared_ptr<cutdraft::Store> cutDrafts;
  // Runs the render jobs' tool commands; null means real child processes.
  std::shared_ptr<ffmpeg::CommandExecutor> renderExec;

  // --- job registries, guarded by mu (never held across a child process or an emission) ---
  std::mutex mu;
  std::map<std::string, CancelFunc> activeTranscriptions;
  std::map<std::string, CancelFunc> activeCutJobs;
  bool ollamaPullActive = false;
  // Last progress of the running jobs, for pages that open while they run (own lock).
  std::shared_ptr<RunningJobs> runningJobs = std::make_shared<RunningJobs>();
  // The speech-model download (at most one at a time): its model name, empty when none, and the
  // action that cancels it.
  std::string speechModelDownloading;
  CancelFunc cancelSpeechModelDownload;

  int renderWorkers = 2;
  std::shared_ptr<WeightedSemaphore> renderSem;
  std::atomic<int> previewPort{0};
  // Preview media (set by WirePreview): extracted frames, open sessions, the loopback server.
  std::shared_ptr<FrameLRUCache> frameCache;
  std::shared_ptr<PreviewSessionManager> sessions;
  std::shared_ptr<PreviewServer> previewServer;

  // Called by the shell once the window (or serve mode) is up.
  void Startup();
  // Releases all preview sessions.
  void Shutdown();
  // Sends an event to every listener; dropped before Startup.
  void Emit(const std::string& name, const bridge::ojson& data = nullptr) const;
  // Root context for background jobs.
  ContextPtr BackgroundContext() const { return Context::Background(); }

  // Hooks run by Startup and Shutdown (modules register theirs, e.g. the preview server).
  std::vector<std::function<void()>> onStartup;
  std::vector<std::function<void()>> onShutdown;

 private:
  std::atomic<bool> started_{false};
};

// BRISKLET_RENDER_WORKERS when it is a positive decimal integer, else half the logical
// processors, at least 2.
int resolveRenderWorkers();

}  // namespace brisklet::desktopapp
