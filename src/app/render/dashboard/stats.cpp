/*
 * Builds the dashboard statistics by summing the transcription history. When a cut aggregator is
 * present, it then adds the delivered-clip counts, and moves the last activity time forward to the
 * newest clip if that is later.
 */
#include "app/render/dashboard/stats.h"

namespace brisklet::dashboard {

// The home screen shows three times the transcribed length as the time saved.
constexpr int64_t kSavedFactor = 3;

Result<Stats> ComputeStatsUseCase::Execute(const ContextPtr& ctx) const {
  Stats st;
  if (!history_) return st;
  auto list = history_->List(ctx);
  if (!list) return FailWrap("dashboard stats: list history", list.error());
  st.TranscriptionCount = static_cast<int64_t>(list->size());
  for (const auto& rec : *list) {
    st.TotalDurationMs += rec.DurationMs;
    if (rec.CreatedAt > st.LastActivityAt) st.LastActivityAt = rec.CreatedAt;
  }
  // With the factor of 3, 90000 ms transcribed gives 270000 ms saved.
  st.EstimatedMsSaved = st.TotalDurationMs * kSavedFactor;
  if (cuts_) {
    auto agg = cuts_->Aggregate();
    if (!agg) return FailWrap("dashboard stats: aggregate cuts", agg.error());
    st.DeliveredCutCount = agg->Count;
    st.DeliveredFileCount = agg->FileCount;
    if (auto at = entity::Timestamp::Parse(agg->LatestAt); at && *at > st.LastActivityAt) st.LastActivityAt = *at;
  }
  return st;
}

}  // namespace brisklet::dashboard
