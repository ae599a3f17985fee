#pragma once
// The transcription history as the use cases and bound methods see it.
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "domain/entity/transcription_history.h"

namespace brisklet::repository {

class TranscriptionHistory {
 public:
  virtual ~TranscriptionHistory() = default;
  // Fills an empty ID and a zero CreatedAt in the record before writing it; null fails.
  virtual Status Save(const ContextPtr& ctx, entity::TranscriptionHistoryRecord* rec) = 0;
  // Newest first.
  virtual Result<std::vector<entity::TranscriptionHistorySummary>> List(const ContextPtr& ctx) = 0;
  virtual Result<entity::TranscriptionHistoryRecord> Get(const ContextPtr& ctx, const std::string& id) = 0;
  virtual Status Delete(const ContextPtr& ctx, const std::string& id) = 0;
  virtual Status DeleteAll(const ContextPtr& ctx) = 0;
};

}  // namespace brisklet::repository
