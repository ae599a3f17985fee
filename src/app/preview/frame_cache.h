#pragma once
// A small in-memory cache of extracted JPEG frames, keyed by "<resolved path>:<ms text>", that
// evicts the least recently read or stored entry once it holds its maximum.
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"

namespace brisklet::app {

class FrameLRUCache {
 public:
  using Bytes = std::shared_ptr<const std::string>;

  explicit FrameLRUCache(size_t maxEntries = 100) : maxEntries_(maxEntries) {}

  // The bytes stored under key (refreshing the entry), or nullptr on a miss.
  Bytes Get(const std::string& key);
  // Replaces the bytes under key, or appends a new entry after evicting as needed.
  void Store(const std::string& key, std::string data);
  size_t Size() const;

 private:
  using TimePoint = std::chrono::system_clock::time_point;
  struct Entry {
    std::string key;
    Bytes data;
    TimePoint accessedAt;
  };
  void evictLRU() REQUIRES(mu_);
  // Wall-clock now, nudged forward so two touches never share a time (keeps the order exact
  // when the clock is coarse).
  TimePoint touchTime() REQUIRES(mu_);

  mutable Mutex mu_;
  std::vector<Entry> entries_ GUARDED_BY(mu_);
  size_t maxEntries_;
  TimePoint lastTouch_ GUARDED_BY(mu_){};
};

}  // namespace brisklet::app
