/*
 * Keeps a fixed number of byte blobs under string keys, searching them linearly under mu_. Each
 * Get hit or Store stamps the entry through touchTime, whose stamps strictly increase. When the
 * cache is full, Store drops the entry with the oldest stamp before appending.
 */
#include "app/preview/frame_cache.h"

namespace brisklet::app {

FrameLRUCache::TimePoint FrameLRUCache::touchTime() {
  TimePoint now = std::chrono::system_clock::now();
  // Equal or backward clock readings step one tick past the last stamp: two touches in the same
  // tick get t and t+1.
  if (now <= lastTouch_) now = lastTouch_ + TimePoint::duration(1);
  lastTouch_ = now;
  return now;
}

FrameLRUCache::Bytes FrameLRUCache::Get(const std::string& key) {
  MutexLock lock(mu_);
  for (auto& e : entries_) {
    if (e.key == key) {
      e.accessedAt = touchTime();
      return e.data;
    }
  }
  return nullptr;
}

void FrameLRUCache::Store(const std::string& key, std::string data) {
  // The shared buffer is built before taking the lock.
  auto bytes = std::make_shared<const std::string>(std::move(data));
  MutexLock lock(mu_);
  for (auto& e : entries_) {
    if (e.key == key) {
      e.data = std::move(bytes);
      e.accessedAt = touchTime();
      return;
    }
  }
  while (!entries_.empty() && entries_.size() >= maxEntries_) evictLRU();
  entries_.push_back(Entry{key, std::move(bytes), touchTime()});
}

size_t FrameLRUCache::Size() const {
  MutexLock lock(mu_);
  return entries_.size();
}

void FrameLRUCache::evictLRU() {
  size_t oldest = 0;
  for (size_t i = 1; i < entries_.size(); ++i) {
    if (entries_[i].accessedAt < entries_[oldest].accessedAt) oldest = i;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(oldest));
}

}  // namespace brisklet::app
