#pragma once
// The application object: holds the services and owns the job registries and the render semaphore
// for the life of the process. Bound methods live in methods_*.cpp, one file per group.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/job_board.h"
#include "app/core/media_calls.h"
#include "app/core/running_jobs.h"
#include "app/core/services.h"
#include "base/context.h"
#include "base/sync.h"
#include "net/bridge.h"

namespace brisklet::app {

class App {
 public:
  explicit App(Services services);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The services, fixed before the methods are registered.
  const Services& services() const { return services_; }

  // Every background job thread: started, cancelled, listed and joined here.
  JobBoard& jobs() { return jobs_; }
  // Serialises the settings saves: each reads both configuration files, changes the record and
  // rewrites them, so two saves at once must not interleave. Guards those files, no member.
  std::mutex configWriteMu;
  // Last progress of the running jobs, for pages that open while they run (own lock).
  std::shared_ptr<RunningJobs> runningJobs = std::make_shared<RunningJobs>();

  int renderWorkers = 2;
  std::shared_ptr<WeightedSemaphore> renderSem;
  // The gate of the bound methods that run a media tool for their answer.
  std::shared_ptr<MediaCalls> mediaCalls = std::make_shared<MediaCalls>();
  // The preview server's port once it listens.
  std::atomic<int> previewPort{0};

  // Called by the shell once the window (or serve mode) is up.
  void Startup();
  // Cancels every job and waits for them, then runs the shutdown hooks (the preview sessions).
  void Shutdown();
  // Sends an event to every listener; dropped before Startup.
  void Emit(const std::string& name, const bridge::ojson& data = nullptr) const;
  // Root context for background jobs.
  ContextPtr BackgroundContext() const { return Context::Background(); }

  // Hooks run by Startup and Shutdown (modules register theirs, e.g. the preview server).
  std::vector<std::function<void()>> onStartup;
  std::vector<std::function<void()>> onShutdown;

 private:
  const Services services_;
  std::atomic<bool> started_{false};
  // Declared last, closed in the destructor's body: every job ends before any member it uses.
  JobBoard jobs_;
};

// BRISKLET_RENDER_WORKERS when it is a positive decimal integer, else half the logical
// processors, at least 2.
int resolveRenderWorkers();

}  // namespace brisklet::app
