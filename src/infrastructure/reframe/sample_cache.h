#pragma once
// Samples already analysed, per source file (path, size and modification time, so an edited
// file is analysed again), for the few sources used last. A proposal over a range that overlaps
// an earlier one decodes only the grid points it does not have yet. Thread-safe.
#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "infrastructure/reframe/frame_sampler.h"
#include "infrastructure/reframe/samples.h"

namespace brisklet::reframe {

struct SourceKey {
  std::string path;
  uintmax_t size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const SourceKey&) const = default;
};

// The key of a file as it is now; empty when it cannot be read.
std::optional<SourceKey> KeyOf(const std::filesystem::path& path);

class SampleCache {
 public:
  explicit SampleCache(size_t maxSources = 4) : maxSources_(maxSources) {}

  // The cached samples of the source at grid times in [fromMs, toMs), by time.
  std::map<int64_t, FrameSample> Find(const SourceKey& key, int64_t fromMs, int64_t toMs);
  void Add(const SourceKey& key, const std::vector<FrameSample>& samples);
  std::optional<VideoSize> Size(const SourceKey& key);
  void SetSize(const SourceKey& key, VideoSize size);

 private:
  struct Entry {
    SourceKey key;
    std::optional<VideoSize> size;
    std::map<int64_t, FrameSample> samples;
  };
  // Moves the source's entry to the front (creating it), dropping the oldest beyond the limit.
  Entry& touch(const SourceKey& key);

  const size_t maxSources_;
  std::mutex mu_;
  std::list<Entry> entries_;  // guarded by mu_; most recently used first
};

}  // namespace brisklet::reframe
