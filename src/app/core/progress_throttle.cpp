/*
 * Remembers, under mu_, the last allowed emission of each key. A refusal changes nothing, so the
 * gap counts from the last emission.
 */
#include "app/core/progress_throttle.h"

namespace brisklet::app {

bool ProgressThrottle::shouldEmit(const std::string& key, Clock::time_point now, bool force) {
  MutexLock lock(mu_);
  auto it = last_.find(key);
  if (force || it == last_.end() || now - it->second >= kInterval) {
    last_[key] = now;
    return true;
  }
  return false;
}

}  // namespace brisklet::app
