#pragma once
// Rate limit for progress events: at most one emission per key every 100 ms, unless forced.
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "base/mutex.h"

namespace brisklet::app {

class ProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{100};

  // True, recording now for the key, when forced, when the key is new, or when at least 100 ms
  // passed since its last recorded emission; otherwise false and nothing is recorded.
  bool shouldEmit(const std::string& key, Clock::time_point now, bool force);

 private:
  Mutex mu_;
  std::map<std::string, Clock::time_point> last_ GUARDED_BY(mu_);
};

}  // namespace brisklet::app
