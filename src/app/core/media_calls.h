#pragma once
// Bound methods that run ffmpeg or ffprobe for their answer (probes, thumbnails) go through one
// gate: each call gets a deadline counted from its arrival, at most `running` of them run at
// once and at most `holding` keep a server worker (running or waiting for a turn). A call beyond
// that is refused at once, so slow media (a file on a stalled disk, a tool that never answers)
// never take the workers every other call needs.
#include <chrono>
#include <mutex>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "base/context.h"
#include "base/error.h"
#include "base/mutex.h"
#include "base/sync.h"

namespace brisklet::app {

inline constexpr int kMediaCallsRunning = 4;
inline constexpr int kMediaCallsHolding = 32;
inline constexpr std::chrono::milliseconds kMediaCallDeadline = std::chrono::seconds(30);

// Kind of the refusal when every place is taken.
inline constexpr ErrorKind kMediaCallsBusy{"too many media calls at once, try again"};

class MediaCalls {
 public:
  MediaCalls(int running = kMediaCallsRunning, int holding = kMediaCallsHolding,
             std::chrono::milliseconds deadline = kMediaCallDeadline)
      : running_(running), holding_(holding), deadline_(deadline) {}

  // fn(ctx) once a turn is free, ctx ending at the call's deadline. A refusal reads
  // "<what>: <reason>"; fn's own failure is returned as is, naming the deadline when it ran out.
  template <typename Fn>
  auto Run(std::string_view what, Fn&& fn) -> std::invoke_result_t<Fn&, const ContextPtr&> {
    auto [ctx, cancel] = Context::WithTimeout(Context::Background(), deadline_);
    if (Status in = Enter(ctx); !in) {
      cancel();
      return FailWrap(what, Explained(in.error()));
    }
    auto out = fn(ctx);
    Leave();
    const bool late = ctx->Done();
    cancel();
    if (!out && late) return Fail(Explained(out.error()));
    return out;
  }

  // Calls running or waiting for a turn now; for observing a blocked caller (tests, diagnostics).
  int Held();

 private:
  // A turn, or why there is none.
  Status Enter(const ContextPtr& ctx);
  void Leave();
  // The cause with the deadline named when it ran out.
  Error Explained(const Error& cause) const;

  WeightedSemaphore running_;
  Mutex mu_;
  int held_ GUARDED_BY(mu_) = 0;  // calls running or waiting
  const int holding_;
  const std::chrono::milliseconds deadline_;
};

}  // namespace brisklet::app
