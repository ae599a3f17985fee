#pragma once
// The home screen's statistics: how many transcriptions and how long, an estimate of the time
// saved, how many clips were delivered, and when anything last happened.
#include <cstdint>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "domain/entity/timestamp.h"
#include "domain/repository/transcription_history.h"

namespace brisklet::dashboard {

struct Stats {
  int64_t TranscriptionCount = 0;
  int64_t DeliveredCutCount = 0;   // cuts rendered, whatever the number of platforms
  int64_t DeliveredFileCount = 0;  // clip files, one per cut and platform
  int64_t TotalDurationMs = 0;
  int64_t EstimatedMsSaved = 0;
  entity::Timestamp LastActivityAt;  // zero when nothing happened yet
};

// Counts delivered clips; LatestAt is the newest one's RFC 3339 time (may be empty).
struct CutAggregate {
  int64_t Count = 0;
  int64_t FileCount = 0;
  std::string LatestAt;
};
class CutAggregator {
 public:
  virtual ~CutAggregator() = default;
  virtual Result<CutAggregate> Aggregate() = 0;
};

class ComputeStatsUseCase {
 public:
  ComputeStatsUseCase(std::shared_ptr<repository::TranscriptionHistory> history, std::shared_ptr<CutAggregator> cuts)
      : history_(std::move(history)), cuts_(std::move(cuts)) {}
  Result<Stats> Execute(const ContextPtr& ctx) const;

 private:
  std::shared_ptr<repository::TranscriptionHistory> history_;
  std::shared_ptr<CutAggregator> cuts_;
};

}  // namespace brisklet::dashboard
