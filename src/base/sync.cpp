/*
 * Implements a first-in-first-out weighted semaphore, a task group and a wait group. Only the
 * front waiter in Acquire may take units, so later small requests cannot starve a large one.
 * Release and context cancellation wake every waiter to recheck.
 */
#include "base/sync.h"

#include <algorithm>

namespace brisklet {

Status WeightedSemaphore::Acquire(const ContextPtr& ctx, int64_t n) {
  if (ctx) {
    if (auto err = ctx->Err()) return std::unexpected(*err);
  }
  std::unique_lock lock(mu_);
  // The fast path is taken only when nobody is queued, so a newcomer never overtakes a waiter.
  if (waiters_.empty() && used_ + n <= size_) {
    used_ += n;
    return Ok();
  }
  uint64_t ticket = nextTicket_++;
  auto me = waiters_.insert(waiters_.end(), {ticket, n});
  lock.unlock();

  // Wake this waiter when the context ends; taking the lock first means the wake cannot be lost.
  uint64_t cb = 0;
  if (ctx) {
    cb = ctx->OnDone([this] {
      { std::lock_guard l(mu_); }
      cv_.notify_all();
    });
  }
  lock.lock();
  bool acquired = false;
  cv_.wait(lock, [&] {
    // Cancellation is checked first, so an ended context fails the call even when units are free.
    if (ctx && ctx->Done()) return true;
    if (waiters_.begin() == me && used_ + n <= size_) {
      acquired = true;
      return true;
    }
    return false;
  });
  waiters_.erase(me);
  if (acquired) used_ += n;
  lock.unlock();
  // The next waiter may now be at the front (or may fit in what is left).
  cv_.notify_all();
  if (ctx && cb != 0) ctx->RemoveCallback(cb);
  // Reached only when the context ended, so ctx is non-null here.
  if (!acquired) return std::unexpected(ctx->Err().value_or(Error::Of(kCancelled)));
  return Ok();
}

bool WeightedSemaphore::TryAcquire(int64_t n) {
  std::lock_guard lock(mu_);
  if (!waiters_.empty() || used_ + n > size_) return false;
  used_ += n;
  return true;
}

size_t WeightedSemaphore::QueuedWaiters() {
  std::lock_guard lock(mu_);
  return waiters_.size();
}

void WeightedSemaphore::Release(int64_t n) {
  {
    std::lock_guard lock(mu_);
    // Releasing more than is held clamps used_ at zero.
    used_ = std::max<int64_t>(0, used_ - n);
  }
  cv_.notify_all();
}

TaskGroup::TaskGroup(const ContextPtr& parent) {
  auto [ctx, cancel] = Context::WithCancel(parent ? parent : Context::Background());
  ctx_ = std::move(ctx);
  cancel_ = std::move(cancel);
}

TaskGroup::~TaskGroup() { (void)Wait(); }

void TaskGroup::Go(std::function<Status(const ContextPtr&)> fn) {
  std::lock_guard lock(mu_);
  threads_.emplace_back([this, fn = std::move(fn)] {
    Status st = fn(ctx_);
    if (!st) {
      {
        std::lock_guard l(mu_);
        // Only the first failure is kept; later ones still cancel but are dropped.
        if (!first_) first_ = st.error();
      }
      cancel_();
    }
  });
}

Status TaskGroup::Wait() {
  for (;;) {
    std::thread t;
    {
      std::lock_guard lock(mu_);
      if (threads_.empty()) break;
      // Threads are taken one at a time under the lock and joined outside it, so tasks added
      // through Go meanwhile are joined too.
      t = std::move(threads_.back());
      threads_.pop_back();
    }
    if (t.joinable()) t.join();
  }
  cancel_();
  std::lock_guard lock(mu_);
  if (first_) return std::unexpected(*first_);
  return Ok();
}

void WaitGroup::Add(int n) {
  std::lock_guard lock(mu_);
  count_ += n;
  // A count driven below zero is reset to zero and wakes waiters.
  if (count_ <= 0) {
    count_ = 0;
    cv_.notify_all();
  }
}

void WaitGroup::Done() { Add(-1); }

void WaitGroup::Wait() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return count_ == 0; });
}

}  // namespace brisklet
