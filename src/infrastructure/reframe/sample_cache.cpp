/*
 * Caches analysed samples and the video size per source file, kept in a list ordered by recent
 * use. Each public method locks mu_ and then calls touch, which finds, moves or creates the
 * source's entry, so any call counts as a use. A key whose size or modification time differs from
 * the cached one replaces that path's entry.
 */
#include "infrastructure/reframe/sample_cache.h"

#include <chrono>
#include <system_error>

namespace brisklet::reframe {

std::optional<SourceKey> KeyOf(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  const auto modified = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  // Nanoseconds since the file clock's epoch, so a rewrite that keeps the size still changes the
  // key.
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
  return SourceKey{path.string(), size, ns};
}

SampleCache::Entry& SampleCache::touch(const SourceKey& key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key.path != key.path) continue;
    if (it->key != key) {
      // The break is needed because erase invalidates it; an empty entry is then pushed below.
      entries_.erase(it);  // the file changed: its samples are stale
      break;
    }
    entries_.splice(entries_.begin(), entries_, it);
    return entries_.front();
  }
  entries_.push_front(Entry{key, std::nullopt, {}});
  while (entries_.size() > maxSources_) entries_.pop_back();
  return entries_.front();
}

std::map<int64_t, FrameSample> SampleCache::Find(const SourceKey& key, int64_t fromMs, int64_t toMs) {
  std::lock_guard lock(mu_);
  const Entry& e = touch(key);
  // Both bounds use lower_bound, so the range is half-open: from 0 to 500 yields the samples at 0
  // and 250, not the one at 500.
  return {e.samples.lower_bound(fromMs), e.samples.lower_bound(toMs)};
}

void SampleCache::Add(const SourceKey& key, const std::vector<FrameSample>& samples) {
  std::lock_guard lock(mu_);
  Entry& e = touch(key);
  // A sample at a time already cached overwrites the old one.
  for (const FrameSample& s : samples) e.samples[s.atMs] = s;
}

std::optional<VideoSize> SampleCache::Size(const SourceKey& key) {
  std::lock_guard lock(mu_);
  return touch(key).size;
}

void SampleCache::SetSize(const SourceKey& key, VideoSize size) {
  std::lock_guard lock(mu_);
  touch(key).size = size;
}

}  // namespace brisklet::reframe
