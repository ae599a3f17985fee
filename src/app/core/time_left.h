#pragma once
// Time left of a long job from timed reports of the share of the whole job done (0 to 1).
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace brisklet::app {

struct TimeLeft {
  // Milliseconds still to go; nothing while a guess would be noise.
  std::optional<int64_t> leftMs;
  // The estimate has run out (or every share is reported done) but the job goes on: say so
  // instead of a time.
  bool finishing = false;
};

// Not thread-safe: one owner feeds and asks it. Times are milliseconds since the job started,
// passed in by the caller.
class TimeLeftEstimator {
 public:
  // Recent reports within this span give the current pace.
  static constexpr int64_t kRecentMs = 15000;

  // Records the share done at a moment; a share that does not rise adds nothing (a stall shows
  // as time passing without progress).
  void Report(int64_t elapsedMs, double fraction);

  // What is left at `nowMs`. Unknown before 2 % or half a second. Otherwise the slower of two
  // paces, so a late slowdown is not hidden by a fast start: the whole job's so far, and the
  // last kRecentMs's. The projected end counts down between reports; once it has passed, or the
  // share reached 1, the job is "finishing".
  TimeLeft At(int64_t nowMs) const;

 private:
  std::deque<std::pair<int64_t, double>> recent_;  // (ms, share), rising; the newest last
};

}  // namespace brisklet::app
