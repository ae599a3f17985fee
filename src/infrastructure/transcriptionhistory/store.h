#pragma once
// The transcription history: one JSON file per transcription, "<id>.json" in the workspace's
// "history" folder. One mutex serialises every operation, reads included. A file unchanged since
// it was last read is not decoded again.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"
#include "domain/entity/transcription_history.h"
#include "domain/repository/transcription_history.h"
#include "infrastructure/storedir/storedir.h"
#include "infrastructure/transcriptionhistory/record_cache.h"

namespace brisklet::transcriptionhistory {

class Store : public repository::TranscriptionHistory {
 public:
  explicit Store(std::shared_ptr<const storedir::DirProvider> dirs) : dirs_(std::move(dirs)) {}

  // Also gives the record a new Revision; a failed write leaves the file as it was.
  Status Save(const ContextPtr& ctx, entity::TranscriptionHistoryRecord* rec) override;
  Result<std::vector<entity::TranscriptionHistorySummary>> List(const ContextPtr& ctx) override;
  Result<entity::TranscriptionHistoryRecord> Get(const ContextPtr& ctx, const std::string& id) override;
  Status Delete(const ContextPtr& ctx, const std::string& id) override;
  Status DeleteAll(const ContextPtr& ctx) override;

 private:
  Result<std::filesystem::path> dir() const;
  Result<std::filesystem::path> recordPath(const std::string& id) const;

  std::shared_ptr<const storedir::DirProvider> dirs_;
  Mutex mu_;
  RecordCache cache_ GUARDED_BY(mu_);
};

// Not empty, no backslash, no "..".
bool ValidID(std::string_view id);

// The file format: members in a fixed order, two-space indentation, a final line break, empty
// optional members left out, and <, >, & written as \u003c, \u003e, \u0026.
std::string EncodeRecord(const entity::TranscriptionHistoryRecord& rec);
// Accepts members in any order (names matched without regard to case) and ignores unknown ones.
// A record stored without a revision gets ContentRevision of the text.
Result<entity::TranscriptionHistoryRecord> DecodeRecord(std::string_view text);
// A revision derived from a file's text: "c" and 16 hexadecimal digits.
std::string ContentRevision(std::string_view fileText);

// The full text cut to 160 code points plus "…" when longer.
std::string PreviewText(std::string_view fullText);
// A record's entry in the list: identity, source, date, preview and length.
entity::TranscriptionHistorySummary SummaryOf(const entity::TranscriptionHistoryRecord& rec);

}  // namespace brisklet::transcriptionhistory
