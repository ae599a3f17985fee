/*
 * A single mutex and condition variable serve both sides. Every change notifies all waiters, so a
 * blocked Push wakes on room or a stop, and a blocked Pop wakes on a frame or a stop.
 */
#include "infrastructure/reframe/frame_queue.h"

#include <utility>

namespace brisklet::reframe {

void FrameQueue::Push(QueuedFrame frame) {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return aborted_ || finished_ || frames_.size() < capacity_; });
  if (aborted_ || finished_) return;
  frames_.push_back(std::move(frame));
  changed_.notify_all();
}

std::optional<QueuedFrame> FrameQueue::Pop() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return aborted_ || finished_ || !frames_.empty(); });
  // After Finish, Pop keeps handing out queued frames until the queue is empty. After Abort, it
  // returns nothing at once.
  if (aborted_ || frames_.empty()) return std::nullopt;
  QueuedFrame f = std::move(frames_.front());
  frames_.pop_front();
  changed_.notify_all();
  return f;
}

void FrameQueue::Finish() {
  std::lock_guard lock(mu_);
  finished_ = true;
  changed_.notify_all();
}

void FrameQueue::Abort() {
  std::lock_guard lock(mu_);
  aborted_ = true;
  frames_.clear();
  changed_.notify_all();
}

}  // namespace brisklet::reframe
