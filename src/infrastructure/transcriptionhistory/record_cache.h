#pragma once
// Records as they were last decoded, kept while their file is unchanged (the same file, size,
// modification and change times): a long transcript takes tens of milliseconds to decode and the
// workspace reads it often. List entries are kept for every file, whole records for the few read
// last. Not locked: the store's mutex guards it.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "domain/entity/transcription_history.h"

namespace brisklet::transcriptionhistory {

// Which version of a file a path holds now: a rename or a rewrite changes it.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;  // also moves on a rename, which a reused inode number would not show
  bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file; none when it cannot be examined.
std::optional<FileStamp> StampOf(const std::filesystem::path& p);

class RecordCache {
 public:
  std::optional<entity::TranscriptionHistoryRecord> Record(const std::filesystem::path& p, const FileStamp& s) const;
  std::optional<entity::TranscriptionHistorySummary> Summary(const std::filesystem::path& p, const FileStamp& s) const;
  // Keeps the record and its list entry; the oldest kept record makes way.
  void Keep(const std::filesystem::path& p, const FileStamp& s, const entity::TranscriptionHistoryRecord& rec);
  void KeepSummary(const std::filesystem::path& p, const FileStamp& s, entity::TranscriptionHistorySummary sum);
  void Forget(const std::filesystem::path& p);
  // Drops the list entries of files no longer present.
  void RetainSummaries(const std::vector<std::filesystem::path>& present);
  void Clear();

 private:
  static constexpr size_t kRecords = 2;
  struct Kept {
    std::filesystem::path path;
    FileStamp stamp;
    entity::TranscriptionHistoryRecord rec;
  };
  std::list<Kept> records_;  // most recently kept first
  std::map<std::filesystem::path, std::pair<FileStamp, entity::TranscriptionHistorySummary>> summaries_;
};

}  // namespace brisklet::transcriptionhistory
