#pragma once
// Cancellation contexts: parent/child trees, explicit cancel, deadlines, and callbacks that run
// once when the context ends (used to kill child processes and wake waiters).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/error.h"

namespace brisklet {

class Context;
using ContextPtr = std::shared_ptr<Context>;
using CancelFunc = std::function<void()>;
using Clock = std::chrono::steady_clock;

class Context : public std::enable_shared_from_this<Context> {
 public:
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The root context; never ends.
  static ContextPtr Background();
  // A child that ends when cancel() is called or the parent ends.
  static std::pair<ContextPtr, CancelFunc> WithCancel(const ContextPtr& parent);
  // A child that also ends at the deadline with kDeadlineExceeded.
  static std::pair<ContextPtr, CancelFunc> WithDeadline(const ContextPtr& parent, Clock::time_point deadline);
  static std::pair<ContextPtr, CancelFunc> WithTimeout(const ContextPtr& parent, std::chrono::milliseconds timeout);

  bool Done() const;
  // Empty while running; kCancelled or kDeadlineExceeded once ended.
  std::optional<Error> Err() const;
  std::optional<Clock::time_point> Deadline() const { return deadline_; }

  // Runs fn once when the context ends (at once, on this thread, if it already has).
  // Returns an id for RemoveCallback; 0 when fn already ran.
  uint64_t OnDone(std::function<void()> fn);
  // Unregisters a callback. If it is running on another thread right now, waits for it to
  // finish, so state it captured may be destroyed once this returns.
  void RemoveCallback(uint64_t id);

  // Waits until the context ends or the timeout passes; true when the context ended.
  bool WaitFor(std::chrono::milliseconds timeout) const;
  // Sleeps for d unless the context ends first; returns false when it ended.
  bool SleepFor(std::chrono::milliseconds d) const { return !WaitFor(d); }
  void Wait() const;

  // Ends this context (and its children) with the given kind.
  void Cancel(const ErrorKind& kind = kCancelled);

 private:
  Context() = default;
  static ContextPtr MakeChild(const ContextPtr& parent);

  mutable std::mutex mu_;
  mutable std::condition_variable_any cv_;
  const ErrorKind* err_ = nullptr;
  std::optional<Clock::time_point> deadline_;
  std::map<uint64_t, std::function<void()>> callbacks_;
  std::map<uint64_t, std::function<void()>> pending_;  // taken by Cancel, not yet run
  uint64_t runningId_ = 0;                             // the callback Cancel is running now
  std::thread::id runningThread_;
  uint64_t nextId_ = 1;
  ContextPtr parent_;
  uint64_t parentCallback_ = 0;
  std::jthread timer_;
};

}  // namespace brisklet
