/*
 * Builds the App from its services and sizes the render semaphore from resolveRenderWorkers.
 * Startup opens event delivery and runs the startup hooks. Shutdown cancels and joins every job
 * before the shutdown hooks run.
 */
#include "app/core/app.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

namespace brisklet::app {

// renderSem reads renderWorkers, which is declared before it, so it is already set.
App::App(Services services)
    : renderWorkers(resolveRenderWorkers()),
      renderSem(std::make_shared<WeightedSemaphore>(renderWorkers)),
      services_(std::move(services)) {}

App::~App() { jobs_.Close(); }

void App::Startup() {
  // Set before the hooks run, so events they emit are delivered.
  started_ = true;
  for (auto& fn : onStartup) fn();
}

void App::Shutdown() {
  jobs_.CancelAll();
  jobs_.WaitAll();
  for (auto& fn : onShutdown) fn();
}

void App::Emit(const std::string& name, const bridge::ojson& data) const {
  if (!started_ || !services_.events) return;
  services_.events->Emit(name, data);
}

int resolveRenderWorkers() {
  if (const char* v = std::getenv("BRISKLET_RENDER_WORKERS"); v && *v) {
    std::string s(v);
    // Accepts "8" or "+8" and rejects "-3", " 8" and "8x". An out-of-range value makes stoll
    // throw, which falls through to the default.
    bool digits = s.find_first_not_of("0123456789") == std::string::npos ||
                  (s[0] == '+' && s.size() > 1 && s.find_first_not_of("0123456789", 1) == std::string::npos);
    if (digits) {
      try {
        long long n = std::stoll(s);
        if (n > 0 && n < 1'000'000) return static_cast<int>(n);
      } catch (...) {
      }
    }
  }
  // For example, 8 logical processors give 4. A count of 0 to 3 gives 2.
  int half = static_cast<int>(std::thread::hardware_concurrency()) / 2;
  return half < 2 ? 2 : half;
}

}  // namespace brisklet::app
