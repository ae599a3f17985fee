#pragma once
// Suggestion generators behind the two suggestion entry points. Both read the configuration afresh
// on every request, so saved settings apply without a restart.
#include <memory>
#include <optional>
#include <string>

#include "config/config.h"
#include "domain/repository/short_generator.h"
#include "infrastructure/openai/client.h"
#include "infrastructure/segmenter/heuristic.h"
#include "infrastructure/segmenter/ollama_client.h"

namespace brisklet::generators {

// Code in the error text when no language-model key is configured; the interface opens the key dialog.
inline constexpr const char* kOpenAIKeyMissing = "BRISKLET_OPENAI_KEY_MISSING";

// The language-model suggester, rebuilt from the current configuration for every request.
class ReloadableOpenAIShortGenerator : public repository::ShortGenerator {
 public:
  explicit ReloadableOpenAIShortGenerator(config::EffectiveLoader load,
                                          std::optional<openai::HttpClient> http = std::nullopt)
      : load_(std::move(load)), http_(std::move(http)) {}
  Result<std::vector<entity::ShortCandidate>> Suggest(const ContextPtr& ctx, std::span<const entity::Phrase> phrases,
                                                      int64_t durationMs) override;

 private:
  config::EffectiveLoader load_;
  std::optional<openai::HttpClient> http_;
};

// The embedding segmenter with the heuristic segmenter as its fallback.
class OfflineShortGenerator : public repository::ShortGenerator {
 public:
  // An empty ollamaBaseURL means the server's standard local address.
  OfflineShortGenerator(config::EffectiveLoader load, segmenter::Segmenter heuristic, std::string ollamaBaseURL = "")
      : load_(std::move(load)), heuristic_(heuristic), baseURL_(std::move(ollamaBaseURL)) {}
  Result<std::vector<entity::ShortCandidate>> Suggest(const ContextPtr& ctx, std::span<const entity::Phrase> phrases,
                                                      int64_t durationMs) override;

 private:
  config::EffectiveLoader load_;
  segmenter::Segmenter heuristic_;
  std::string baseURL_;
};

// The local embedding server's client for the configured program and model.
segmenter::OllamaClient OllamaClientFor(const config::Config& cfg, const std::string& baseURL = "");

}  // namespace brisklet::generators
