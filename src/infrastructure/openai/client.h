#pragma once
// Asks an OpenAI-compatible chat-completions endpoint for self-contained segments of a transcript
// that work as short vertical videos. One Client serves one suggestion request on one thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "domain/entity/short_candidate.h"
#include "domain/entity/transcription.h"
#include "infrastructure/openai/prompts.h"
#include "net/http_client.h"

namespace brisklet::openai {

inline constexpr std::string_view kDefaultModel = "gpt-4o-mini";
inline constexpr std::string_view kDefaultBaseURL = "https://api.openai.com";
inline constexpr std::string_view kDefaultLocale = "pt-BR";
inline constexpr std::chrono::milliseconds kRequestTimeout{45000};

// How requests are sent: a whole-request time-out and the transport (libcurl unless replaced).
struct HttpClient {
  std::chrono::milliseconds timeout = kRequestTimeout;
  std::function<Result<HttpResponse>(const ContextPtr&, const HttpRequest&)> send;
};

class Client {
 public:
  // Cuts for the phrases; totalDurationMs may be 0 when unknown.
  Result<std::vector<entity::ShortCandidate>> SuggestShorts(const ContextPtr& ctx,
                                                            std::span<const entity::Phrase> phrases,
                                                            int64_t totalDurationMs) const;

  const std::string& Model() const { return model_; }
  const std::string& BaseURL() const { return baseURL_; }
  const std::string& Locale() const { return locale_; }
  std::chrono::milliseconds Timeout() const { return http_.timeout; }

 private:
  friend Client NewClientWithHTTP(std::string_view, std::string_view, std::string_view, std::string_view,
                                  std::optional<HttpClient>);
  struct ChunkLabel {
    size_t k = 1, n = 1;
  };
  Result<std::vector<entity::ShortCandidate>> callAPIForChunks(const ContextPtr& ctx,
                                                               std::span<const entity::Phrase> phrases,
                                                               const std::vector<ChunkRange>& chunks,
                                                               int64_t totalDurationMs) const;
  Result<std::vector<entity::ShortCandidate>> callAPIForChunk(const ContextPtr& ctx,
                                                              std::span<const entity::Phrase> phrases,
                                                              int64_t totalDurationMs, ChunkLabel chunk) const;
  Result<std::string> doAPICall(const ContextPtr& ctx, const std::string& url, const std::string& systemPrompt,
                                const std::string& userPrompt, int64_t maxTokens, ChunkLabel chunk,
                                Clock::time_point started) const;
  Result<std::string> extractCompletionContent(const std::string& body, ChunkLabel chunk,
                                               Clock::time_point started) const;

  std::string apiKey_;
  std::string model_;
  std::string baseURL_;
  std::string locale_;
  HttpClient http_;
};

// All inputs are trimmed; empty ones take the defaults above, and trailing "/" are removed from
// the base URL.
Client NewClientWithHTTP(std::string_view apiKey, std::string_view model, std::string_view baseURL,
                         std::string_view locale, std::optional<HttpClient> http = std::nullopt);

}  // namespace brisklet::openai
