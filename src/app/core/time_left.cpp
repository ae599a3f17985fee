#include "app/core/time_left.h"

#include <algorithm>
#include <cmath>

namespace brisklet::app {

namespace {
constexpr double kMinFraction = 0.02;
constexpr int64_t kMinElapsedMs = 500;
// A recent pace needs reports this far apart, or a burst of quick ones would swing it.
constexpr int64_t kMinPaceSpanMs = 2000;
}  // namespace

void TimeLeftEstimator::Report(int64_t elapsedMs, double fraction) {
  if (!std::isfinite(fraction)) return;
  fraction = std::clamp(fraction, 0.0, 1.0);
  if (!recent_.empty() && (fraction <= recent_.back().second || elapsedMs < recent_.back().first)) return;
  recent_.emplace_back(elapsedMs, fraction);
  // Keep one report older than the window, so the window's pace spans all of it.
  while (recent_.size() > 2 && recent_[1].first <= elapsedMs - kRecentMs) recent_.pop_front();
}

TimeLeft TimeLeftEstimator::At(int64_t nowMs) const {
  if (recent_.empty()) return {};
  const auto [lastMs, f] = recent_.back();
  if (f >= 1.0) return {0, true};
  if (f < kMinFraction || lastMs < kMinElapsedMs) return {};

  double leftAtReport = static_cast<double>(lastMs) * (1.0 - f) / f;
  const auto [firstMs, firstF] = recent_.front();
  if (lastMs - firstMs >= kMinPaceSpanMs && f > firstF) {
    const double perMs = (f - firstF) / static_cast<double>(lastMs - firstMs);
    leftAtReport = std::max(leftAtReport, (1.0 - f) / perMs);
  }
  const int64_t left = std::llround(static_cast<double>(lastMs) + leftAtReport) - nowMs;
  if (left <= 0) return {0, true};
  return {left, false};
}

}  // namespace brisklet::app
