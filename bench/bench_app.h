#pragma once
// The application as the render benchmarks drive it: a Services record over a data folder and a
// configuration file, with the stores a render job uses.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/core/services.h"
#include "config/config.h"
#include "infrastructure/cutdraft/store.h"
#include "infrastructure/cuthistory/store.h"
#include "infrastructure/transcriptionhistory/store.h"
#include "infrastructure/userdata/workspace.h"
#include "net/bridge.h"

namespace brisklet::bench {

inline app::Services RenderBenchServices(const std::filesystem::path& root, const std::filesystem::path& cfg) {
  app::Services services;
  services.appConfigPath = cfg;
  services.ws = std::make_shared<userdata::Workspace>(root / "data", "local");
  services.loadConfig = [cfg] { return config::LoadFromFile(cfg); };
  services.events = std::make_shared<bridge::EventHub>();
  services.history = std::make_shared<transcriptionhistory::Store>(services.ws);
  services.cutHistory = std::make_shared<cuthistory::Store>(services.ws);
  services.cutDrafts = std::make_shared<cutdraft::Store>(services.ws);
  return services;
}

// Waits for the "cut:job:done" event of the job a benchmark starts next: Arm before the start,
// Wait for the event's data after it.
class JobDone {
 public:
  explicit JobDone(bridge::EventHub& events) {
    events.Subscribe([this](const std::string& name, const bridge::ojson& data) {
      if (name != "cut:job:done") return;
      std::lock_guard lock(mu_);
      event_ = nlohmann::json::parse(data.dump());
      finished_ = true;
      cv_.notify_all();
    });
  }
  void Arm() {
    std::lock_guard lock(mu_);
    finished_ = false;
  }
  nlohmann::json Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return finished_; });
    return event_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool finished_ = false;
  nlohmann::json event_;
};

}  // namespace brisklet::bench
