// GetDashboardStats: the home screen's statistics from the history and the rendered-cut index.
#include "app/render/dashboard/stats.h"
#include "app/render/methods.h"
#include "infrastructure/cuthistory/store.h"
#include "net/bind.h"

namespace brisklet::app {

namespace {

// The rendered-cut index as the statistics' clip counter.
class IndexAggregator : public dashboard::CutAggregator {
 public:
  // Adapts the cut index store to the aggregator interface, passing its errors through unchanged
  // and its newest creation time as LatestAt.
  explicit IndexAggregator(std::shared_ptr<cuthistory::Store> store) : store_(std::move(store)) {}
  Result<dashboard::CutAggregate> Aggregate() override {
    auto agg = store_->Aggregate();
    if (!agg) return std::unexpected(agg.error());
    return dashboard::CutAggregate{agg->Count, agg->FileCount, agg->LatestCreatedAt};
  }

 private:
  std::shared_ptr<cuthistory::Store> store_;
};

bridge::ojson statsView(const dashboard::Stats& s) {
  // A zero LastActivityAt, meaning nothing happened yet, is sent as an empty string rather than a
  // formatted time.
  return bridge::ojson{{"transcriptionCount", s.TranscriptionCount},
                       {"deliveredCutCount", s.DeliveredCutCount},
                       {"deliveredFileCount", s.DeliveredFileCount},
                       {"totalDurationMs", s.TotalDurationMs},
                       {"estimatedMsSaved", s.EstimatedMsSaved},
                       {"lastActivityAt", s.LastActivityAt.IsZero() ? "" : s.LastActivityAt.RFC3339UTC()}};
}

}  // namespace

void RegisterDashboardMethods(App& app, bridge::MethodTable& table) {
  // The handler captures this services reference, which must stay valid while the method table can
  // call it.
  const Services& s = app.services();
  bridge::Bind(table, "GetDashboardStats", [&s]() -> Result<bridge::ojson> {
    std::shared_ptr<dashboard::CutAggregator> cuts;
    // Without a cut index the use case gets no aggregator and reports zero delivered clips.
    if (s.cutHistory) cuts = std::make_shared<IndexAggregator>(s.cutHistory);
    // A fresh use case is built on every call, so each request reads the history and index anew.
    dashboard::ComputeStatsUseCase uc(s.history, cuts);
    auto stats = uc.Execute(Context::Background());
    if (!stats) return std::unexpected(stats.error());
    return statsView(*stats);
  });
}

}  // namespace brisklet::app
