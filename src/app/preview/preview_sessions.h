#pragma once
// Registry of open preview sessions: the interface announces which source a player shows and
// releases it when the player goes away; every session is cancelled at shutdown.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/mutex.h"

namespace brisklet::app {

struct PreviewSession {
  std::string id;         // random version-4 UUID
  std::string videoPath;  // resolved path
  ContextPtr ctx;
  CancelFunc cancel;
  std::chrono::system_clock::time_point openedAt;
};

class PreviewSessionManager {
 public:
  // Resolves the path and registers a new session; returns its id.
  Result<std::string> Open(std::string_view path);
  // Removes and cancels the session; an unknown id is ignored.
  void Close(const std::string& id);
  std::optional<PreviewSession> Get(const std::string& id) const;
  // Takes every session out and cancels each.
  void Cleanup();
  size_t Count() const;

 private:
  mutable Mutex mu_;
  std::map<std::string, PreviewSession> sessions_ GUARDED_BY(mu_);
};

}  // namespace brisklet::app
