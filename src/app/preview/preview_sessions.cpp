/*
 * Keeps sessions in a map keyed by a fresh UUID, guarded by mu_, each holding a cancellable
 * context. Close and Cleanup take entries out under the lock and call their cancel functions after
 * releasing it. Cancellation callbacks therefore never run while mu_ is held.
 */
#include "app/preview/preview_sessions.h"

#include <vector>

#include "app/preview/preview_path.h"
#include "domain/entity/ids.h"

namespace brisklet::app {

Result<std::string> PreviewSessionManager::Open(std::string_view path) {
  auto resolved = resolvePreviewPath(path);
  if (!resolved) return FailWrap("preview session: resolve path", resolved.error());
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  PreviewSession s{entity::NewUUIDv4(), *resolved, ctx, cancel, std::chrono::system_clock::now()};
  std::string id = s.id;
  MutexLock lock(mu_);
  // emplace leaves an existing entry untouched if an id ever repeats.
  sessions_.emplace(id, std::move(s));
  return id;
}

void PreviewSessionManager::Close(const std::string& id) {
  CancelFunc cancel;
  {
    MutexLock lock(mu_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    cancel = std::move(it->second.cancel);
    sessions_.erase(it);
  }
  if (cancel) cancel();
}

std::optional<PreviewSession> PreviewSessionManager::Get(const std::string& id) const {
  MutexLock lock(mu_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return std::nullopt;
  // Returns a copy, so the caller's session outlives a later Close.
  return it->second;
}

void PreviewSessionManager::Cleanup() {
  std::map<std::string, PreviewSession> taken;
  {
    MutexLock lock(mu_);
    // Swapping empties the registry at once, and cancelling happens outside the lock.
    taken.swap(sessions_);
  }
  for (auto& [id, s] : taken) {
    if (s.cancel) s.cancel();
  }
}

size_t PreviewSessionManager::Count() const {
  MutexLock lock(mu_);
  return sessions_.size();
}

}  // namespace brisklet::app
