/*
 * Counts the held calls under mu_ against holding_, then takes a running_ turn. Leave undoes both,
 * and Explained adds the deadline to a timeout.
 */
#include "app/core/media_calls.h"

namespace brisklet::app {

Status MediaCalls::Enter(const ContextPtr& ctx) {
  {
    MutexLock lock(mu_);
    // Refused at once rather than made to wait.
    if (held_ >= holding_) return Fail(Error::Of(kMediaCallsBusy));
    ++held_;
  }
  if (Status st = running_.Acquire(ctx, 1); !st) {
    MutexLock lock(mu_);
    // No turn was had (deadline or cancel), so the held place is given back.
    --held_;
    return st;
  }
  return Ok();
}

void MediaCalls::Leave() {
  running_.Release(1);
  MutexLock lock(mu_);
  --held_;
}

int MediaCalls::Held() {
  MutexLock lock(mu_);
  return held_;
}

Error MediaCalls::Explained(const Error& cause) const {
  if (!Is(cause, kDeadlineExceeded)) return cause;
  // For example, 30000 ms prints as "30 s".
  const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(deadline_).count();
  return cause.WithText(fmt::format("{} (no answer within {:g} s)", cause.Text(), seconds));
}

}  // namespace brisklet::app
