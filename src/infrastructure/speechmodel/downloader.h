#pragma once
// Streams a model file into "<final>.part", resuming a partial file with an HTTP range request,
// verifies the finished file (announced and published size, ggml header, SHA-256 when known) and
// only then renames it atomically to its final name. A rejected file is deleted; an interrupted or
// cancelled one keeps its partial file so the next download continues where it stopped.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/context.h"
#include "base/error.h"

namespace brisklet::speechmodel {

struct DownloadProgress {
  int64_t downloadedBytes = 0;
  int64_t totalBytes = 0;     // 0 when the server announces no size
  double bytesPerSecond = 0;  // over this transfer so far
  double secondsLeft = -1;    // -1 when unknown
};
using ProgressFunc = std::function<void(const DownloadProgress&)>;

struct DownloadRequest {
  std::string url;
  std::filesystem::path finalPath;
  int64_t expectedBytes = 0;   // exact published size; 0 when unknown
  std::string expectedSha256;  // lower-case hex; empty when unknown
  std::chrono::milliseconds progressInterval{250};
  std::chrono::seconds stallTimeout{60};
};

// Kind of the error a rejected (corrupted) file gives.
inline constexpr ErrorKind kModelRejected{"downloaded file rejected"};

std::filesystem::path PartialPath(const std::filesystem::path& finalPath);

// Returns the final path. The progress callback runs on the calling thread, at most once per
// progressInterval and once more when the file is complete.
Result<std::filesystem::path> DownloadModelFile(const ContextPtr& ctx, const DownloadRequest& req,
                                                const ProgressFunc& progress);

}  // namespace brisklet::speechmodel
