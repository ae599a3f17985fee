#pragma once
// Waiting on another thread's progress in tests: poll a checked condition with a generous bound,
// so a slow machine only makes the wait longer and a real fault fails plainly instead of hanging.
#include <algorithm>
#include <chrono>
#include <thread>

namespace brisklet::tests {

inline constexpr std::chrono::milliseconds kGenerousWait = std::chrono::seconds(10);

// True once pred() holds; false if it still does not after timeout. Never use it for pacing.
template <typename Pred>
bool WaitUntil(Pred&& pred, std::chrono::milliseconds timeout = kGenerousWait) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The polling interval grows from 1 ms to 20 ms: quick to notice, light on a busy machine.
  std::chrono::milliseconds interval(1);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(interval);
    interval = std::min(interval * 2, std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace brisklet::tests
