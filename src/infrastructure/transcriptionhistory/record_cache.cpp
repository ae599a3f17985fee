/*
 * Caches decoded history records and their summaries by path, valid only while the file's
 * FileStamp still matches. records_ is a most-recent-first list capped at kRecords. summaries_ is
 * a map with one entry per path. Keep stores both, Forget drops both, and RetainSummaries prunes
 * summaries of vanished files.
 */
#include "infrastructure/transcriptionhistory/record_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "infrastructure/transcriptionhistory/store.h"

namespace brisklet::transcriptionhistory {

namespace fs = std::filesystem;
using entity::TranscriptionHistoryRecord;
using entity::TranscriptionHistorySummary;

std::optional<FileStamp> StampOf(const fs::path& p) {
  struct stat st {};
  // A failed stat or a file that is not regular gives no stamp. Times are combined to nanoseconds
  // from st_mtim and st_ctim.
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  return FileStamp{st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

std::optional<TranscriptionHistoryRecord> RecordCache::Record(const fs::path& p, const FileStamp& s) const {
  for (const Kept& k : records_) {
    // Both path and stamp must match. A stale entry returns nothing but stays until Keep or Forget
    // replaces it.
    if (k.path == p && k.stamp == s) return k.rec;
  }
  return std::nullopt;
}

std::optional<TranscriptionHistorySummary> RecordCache::Summary(const fs::path& p, const FileStamp& s) const {
  auto it = summaries_.find(p);
  if (it == summaries_.end() || it->second.first != s) return std::nullopt;
  return it->second.second;
}

void RecordCache::Keep(const fs::path& p, const FileStamp& s, const TranscriptionHistoryRecord& rec) {
  // Forgetting first means a path never appears twice. The new record goes to the front, and
  // beyond two entries the oldest is dropped.
  Forget(p);
  records_.push_front({p, s, rec});
  if (records_.size() > kRecords) records_.pop_back();
  KeepSummary(p, s, SummaryOf(rec));
}

void RecordCache::KeepSummary(const fs::path& p, const FileStamp& s, TranscriptionHistorySummary sum) {
  summaries_[p] = {s, std::move(sum)};
}

void RecordCache::Forget(const fs::path& p) {
  records_.remove_if([&p](const Kept& k) { return k.path == p; });
  summaries_.erase(p);
}

void RecordCache::RetainSummaries(const std::vector<fs::path>& present) {
  const std::set<fs::path> keep(present.begin(), present.end());
  // Only summaries are pruned; records_ is left as it is.
  std::erase_if(summaries_, [&keep](const auto& entry) { return !keep.contains(entry.first); });
}

void RecordCache::Clear() {
  records_.clear();
  summaries_.clear();
}

}  // namespace brisklet::transcriptionhistory
