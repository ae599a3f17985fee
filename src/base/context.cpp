/*
 * Implements cancellation contexts. Each context keeps a mutex-guarded end kind, a map of done
 * callbacks and, for a deadline, a timer thread. MakeChild ties a child to its parent with a
 * parent callback that cancels the child, and the destructor removes that callback again. Cancel
 * sets the kind once, moves the callbacks to pending_ and runs them one at a time without the
 * lock, publishing runningId_ so RemoveCallback can wait for the one in flight. Waiters sleep on
 * cv_, which Cancel and the destructor notify.
 */
#include "base/context.h"

#include <vector>

namespace brisklet {

Context::~Context() {
  if (timer_.joinable()) {
    timer_.request_stop();
    cv_.notify_all();
    // The last reference can drop inside a callback the timer thread runs; it touches nothing
    // of this object after that callback returns, so it may simply run out on its own.
    if (timer_.get_id() == std::this_thread::get_id()) {
      timer_.detach();
    } else {
      timer_.join();
    }
  }
  // Removed so a parent that outlives its children does not keep one stale entry per child;
  // RemoveCallback waits if that callback is running on another thread.
  if (parent_ && parentCallback_ != 0) parent_->RemoveCallback(parentCallback_);
}

ContextPtr Context::Background() {
  // One shared root, made on first call, with no parent, deadline or timer.
  static ContextPtr root(new Context());
  return root;
}

ContextPtr Context::MakeChild(const ContextPtr& parent) {
  ContextPtr child(new Context());
  child->parent_ = parent;
  if (parent) {
    child->deadline_ = parent->deadline_;
    std::weak_ptr<Context> weak = child;
    const ContextPtr& p = parent;
    // The child is held only weakly, so the parent's callback map never keeps it alive. If the
    // parent has already ended, OnDone runs this at once, returns 0 and the child starts
    // cancelled. A parent ended by its deadline passes kDeadlineExceeded down; any other end
    // becomes kCancelled.
    child->parentCallback_ = p->OnDone([weak, p = p.get()] {
      if (auto c = weak.lock()) {
        auto err = p->Err();
        c->Cancel(err && Is(*err, kDeadlineExceeded) ? kDeadlineExceeded : kCancelled);
      }
    });
  }
  return child;
}

std::pair<ContextPtr, CancelFunc> Context::WithCancel(const ContextPtr& parent) {
  ContextPtr child = MakeChild(parent);
  std::weak_ptr<Context> weak = child;
  return {child, [weak] {
            if (auto c = weak.lock()) c->Cancel();
          }};
}

std::pair<ContextPtr, CancelFunc> Context::WithDeadline(const ContextPtr& parent, Clock::time_point deadline) {
  ContextPtr child = MakeChild(parent);
  // The earlier deadline wins: with the parent at now+5s and now+10s asked, the child ends at
  // now+5s.
  if (!child->deadline_ || deadline < *child->deadline_) child->deadline_ = deadline;
  Context* raw = child.get();
  Clock::time_point when = *child->deadline_;
  // A deadline already past cancels at once and starts no thread.
  if (when <= Clock::now()) {
    child->Cancel(kDeadlineExceeded);
  } else {
    std::weak_ptr<Context> self = child;
    // raw is used only until the destructor returns, because the destructor requests stop and
    // joins this thread, or detaches it when the thread itself drops the last reference.
    child->timer_ = std::jthread([raw, self, when](std::stop_token st) {
      std::unique_lock lock(raw->mu_);
      // Returns the predicate's value, so true means another Cancel came first; a stop request
      // wakes it too.
      bool stopped = raw->cv_.wait_until(lock, st, when, [raw] { return raw->err_ != nullptr; });
      if (stopped || st.stop_requested()) return;
      lock.unlock();
      // Hold a reference while cancelling: a callback may drop the last outside one.
      if (auto c = self.lock()) c->Cancel(kDeadlineExceeded);
    });
  }
  std::weak_ptr<Context> weak = child;
  return {child, [weak] {
            if (auto c = weak.lock()) c->Cancel();
          }};
}

std::pair<ContextPtr, CancelFunc> Context::WithTimeout(const ContextPtr& parent, std::chrono::milliseconds timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

bool Context::Done() const {
  std::lock_guard lock(mu_);
  return err_ != nullptr;
}

std::optional<Error> Context::Err() const {
  std::lock_guard lock(mu_);
  if (!err_) return std::nullopt;
  return Error::Of(*err_);
}

uint64_t Context::OnDone(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    if (!err_) {
      // Ids start at 1, so 0 can mean "already ran".
      uint64_t id = nextId_++;
      callbacks_.emplace(id, std::move(fn));
      return id;
    }
  }
  // Runs without the lock, so fn may call back into this context.
  fn();
  return 0;
}

void Context::RemoveCallback(uint64_t id) {
  std::unique_lock lock(mu_);
  // A callback found in pending_ was taken by Cancel but has not started, so dropping it is
  // enough.
  if (callbacks_.erase(id) > 0 || pending_.erase(id) > 0) return;
  // A callback that removes itself on Cancel's own thread must not wait for itself, or it would
  // block forever.
  if (runningId_ == id && runningThread_ != std::this_thread::get_id()) {
    cv_.wait(lock, [&] { return runningId_ != id; });
  }
}

bool Context::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [this] { return err_ != nullptr; });
}

void Context::Wait() const {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return err_ != nullptr; });
}

void Context::Cancel(const ErrorKind& kind) {
  std::unique_lock lock(mu_);
  if (err_) return;
  err_ = &kind;
  // The moved-from map is left in an unspecified state, so it is cleared explicitly.
  pending_ = std::move(callbacks_);
  callbacks_.clear();
  runningThread_ = std::this_thread::get_id();
  lock.unlock();
  cv_.notify_all();
  // Run the callbacks one by one without the lock; RemoveCallback can still drop those not yet
  // started and waits for the one in flight.
  for (;;) {
    lock.lock();
    if (pending_.empty()) break;
    // Taken one at a time in id order, so each is removable right up to the moment it starts.
    auto node = pending_.extract(pending_.begin());
    runningId_ = node.key();
    lock.unlock();
    node.mapped()();
    lock.lock();
    runningId_ = 0;
    lock.unlock();
    // Wakes RemoveCallback waiters once runningId_ no longer names the finished callback.
    cv_.notify_all();
  }
  lock.unlock();
}

}  // namespace brisklet
