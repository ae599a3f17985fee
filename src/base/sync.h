#pragma once
// Concurrency helpers: a weighted semaphore whose waits honour a context, a task group whose
// first failure cancels the others, and a wait group.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace brisklet {

class WeightedSemaphore {
 public:
  explicit WeightedSemaphore(int64_t size) : size_(size) {}
  // Waits for n units; fails with the context's error if it ends first (nothing is held then).
  Status Acquire(const ContextPtr& ctx, int64_t n = 1);
  bool TryAcquire(int64_t n = 1);
  void Release(int64_t n = 1);
  int64_t Size() const { return size_; }
  // How many callers are queued in Acquire now; for observing a blocked waiter (tests, diagnostics).
  size_t QueuedWaiters();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  const int64_t size_;
  int64_t used_ = 0;
  uint64_t nextTicket_ = 0;
  std::list<std::pair<uint64_t, int64_t>> waiters_;  // (ticket, units) in arrival order
};

class TaskGroup {
 public:
  explicit TaskGroup(const ContextPtr& parent);
  ~TaskGroup();  // waits for every task
  const ContextPtr& Ctx() const { return ctx_; }
  // Runs fn on its own thread; the first failure cancels Ctx() and is returned by Wait.
  void Go(std::function<Status(const ContextPtr&)> fn);
  Status Wait();

 private:
  ContextPtr ctx_;
  CancelFunc cancel_;
  std::mutex mu_;
  std::optional<Error> first_;
  std::vector<std::thread> threads_;
};

class WaitGroup {
 public:
  void Add(int n = 1);
  void Done();
  void Wait();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_ = 0;
};

}  // namespace brisklet
