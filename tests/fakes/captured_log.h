/*
 * Redirects the process-wide log into a static line list while an instance lives, and restores the
 * previous sink on destruction. The list and its mutex are static so that Record, a plain function
 * installed as the sink, can reach them from any logging thread.
 */
#pragma once
// Captures the process-wide log for a test's lifetime.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace brisklet::fakes {

class CapturedLog {
 public:
  CapturedLog() {
    {
      std::lock_guard lock(Mu());
      // Clears lines left by an earlier capture before the new sink is installed.
      Lines().clear();
    }
    previous_ = log::SetSinkForTesting(&Record);
  }
  ~CapturedLog() { log::SetSinkForTesting(previous_); }

  std::vector<std::string> Snapshot() const {
    std::lock_guard lock(Mu());
    return Lines();
  }
  std::string All() const {
    std::string out;
    for (const auto& l : Snapshot()) out += l + "\n";
    return out;
  }
  int Count(std::string_view needle) const {
    int n = 0;
    for (const auto& l : Snapshot()) n += l.find(needle) != std::string::npos;
    return n;
  }

 private:
  static std::mutex& Mu() {
    static std::mutex mu;
    return mu;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Record(std::string_view line) {
    std::lock_guard lock(Mu());
    Lines().emplace_back(line);
  }
  log::Sink previous_ = nullptr;
};

}  // namespace brisklet::fakes
