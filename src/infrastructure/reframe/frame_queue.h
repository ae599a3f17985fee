#pragma once
// A bounded hand-over of decoded frames from the thread reading ffmpeg's output to the thread
// that detects faces, so decoding and detection run at the same time. Thread-safe.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include <opencv2/core.hpp>

namespace brisklet::reframe {

struct QueuedFrame {
  int index = 0;
  cv::Mat gray;  // owns its pixels
};

class FrameQueue {
 public:
  explicit FrameQueue(size_t capacity) : capacity_(capacity) {}
  // Waits while the queue is full; a frame pushed after Finish or Abort is dropped.
  void Push(QueuedFrame frame);
  // The next frame; empty once finished and drained, or at once after Abort.
  std::optional<QueuedFrame> Pop();
  // No more frames will come; those queued are still handed out.
  void Finish();
  // Stops both sides now; queued frames are dropped.
  void Abort();

 private:
  const size_t capacity_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<QueuedFrame> frames_;  // guarded by mu_
  bool finished_ = false;           // guarded by mu_
  bool aborted_ = false;            // guarded by mu_
};

}  // namespace brisklet::reframe
