#pragma once
// Client of the local Ollama embedding server: starting it when it is not running, checking and
// pulling the embedding model, and requesting sentence embeddings.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace brisklet::segmenter {

inline constexpr std::string_view kDefaultOllamaBaseURL = "http://localhost:11434";
inline constexpr std::string_view kDefaultEmbedModel = "nomic-embed-text";

using Embedding = std::vector<float>;

// status, percent (−1 when the size is unknown), downloaded MB, total MB.
using PullProgressFunc =
    std::function<void(const std::string& status, double percent, double downloadedMB, double totalMB)>;

class OllamaClient {
 public:
  // Pings the server; when it does not answer, starts the configured program with "serve" and waits
  // for it to answer.
  Status EnsureRunning(const ContextPtr& ctx) const;
  // Whether the server lists the model (letter case and a ":latest" tag ignored).
  Result<bool> ModelAvailable(const ContextPtr& ctx) const;
  // One vector per text, in order; falls back to one request per text when the batch call fails.
  Result<std::vector<Embedding>> EmbedBatch(const ContextPtr& ctx, const std::vector<std::string>& texts) const;
  // Downloads the model, reporting each status line of the stream.
  Status PullModel(const ContextPtr& ctx, const PullProgressFunc& progress) const;

  const std::string& ProgramPath() const { return programPath_; }
  const std::string& BaseURL() const { return baseURL_; }
  const std::string& Model() const { return model_; }

  // Waiting for a started server; shortened by tests.
  std::chrono::milliseconds startupWait{10000};
  std::chrono::milliseconds pollInterval{500};

  Status ping(const ContextPtr& ctx) const;
  Status startServer() const;
  std::optional<std::filesystem::path> resolveBinary() const;
  Result<std::vector<Embedding>> embedBatchAPI(const ContextPtr& ctx, const std::vector<std::string>& texts) const;
  Result<std::vector<Embedding>> embedSequential(const ContextPtr& ctx, const std::vector<std::string>& texts) const;

 private:
  friend OllamaClient NewOllamaClient(std::string_view, std::string_view, std::string_view);
  std::string programPath_;
  std::string baseURL_;
  std::string model_;
  std::chrono::milliseconds timeout_{60000};
};

// A blank model becomes "nomic-embed-text"; the base URL is the server's standard local address
// unless given.
OllamaClient NewOllamaClient(std::string_view programPath, std::string_view model,
                             std::string_view baseURL = kDefaultOllamaBaseURL);

}  // namespace brisklet::segmenter
