#pragma once
// The application as the render benchmarks drive it: a Services record over a data folder and a
// configuration file, with the stores a render job uses.
#include <filesystem>
#include <memory>

#include "app/core/services.h"
#include "config/config.h"
#include "infrastructure/cutdraft/store.h"
#include "infrastructure/cuthistory/store.h"
#include "infrastructure/transcriptionhistory/store.h"
#include "net/bridge.h"
#include "workspace/workspace.h"

namespace brisklet::bench {

inline desktopapp::Services RenderBenchServices(const std::filesystem::path& root, const std::filesystem::path& cfg) {
  desktopapp::Services services;
  services.appConfigPath = cfg;
  services.ws = std::make_shared<workspace::Workspace>(root / "data", "local");
  services.loadConfig = [cfg] { return config::LoadFromFile(cfg); };
  services.events = std::make_shared<bridge::EventHub>();
  services.history = std::make_shared<transcriptionhistory::Store>(services.ws);
  services.cutHistory = std::make_shared<cuthistory::Store>(services.ws);
  services.cutDrafts = std::make_shared<cutdraft::Store>(services.ws);
  return services;
}

}  // namespace brisklet::bench
