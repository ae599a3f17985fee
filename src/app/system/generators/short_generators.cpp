/*
 * Two ShortGenerator implementations that call their configuration loader on every Suggest and
 * build a fresh client from the result. ReloadableOpenAIShortGenerator builds the OpenAI client,
 * and OfflineShortGenerator builds the embedding segmenter with the heuristic one as its fallback.
 * The segmenter and OllamaClientFor both go through BaseURLOrDefault, so an empty base URL means
 * the default local server address in each.
 */
#include "app/system/generators/short_generators.h"

#include <fmt/format.h>

#include "infrastructure/segmenter/embed_segmenter.h"
#include "infrastructure/segmenter/words.h"
#include "text/text.h"

namespace brisklet::generators {

namespace {

std::string_view BaseURLOrDefault(const std::string& baseURL) {
  return baseURL.empty() ? segmenter::kDefaultOllamaBaseURL : std::string_view(baseURL);
}

}  // namespace

Result<std::vector<entity::ShortCandidate>> ReloadableOpenAIShortGenerator::Suggest(
    const ContextPtr& ctx, std::span<const entity::Phrase> phrases, int64_t durationMs) {
  auto cfg = load_();
  // A load failure stops the request here, unlike the offline path, which goes on with empty
  // settings.
  if (!cfg) return FailWrap("load app config", cfg.error());
  // The key is checked after trimming, so a key of only spaces counts as missing; the error text
  // starts with kOpenAIKeyMissing so the interface can match it.
  if (text::TrimDecodedSpace(cfg->OpenAIAPIKey).empty()) {
    return Failf("{}: OpenAI API key is not configured: open Settings and save your key, or set OPENAI_API_KEY",
                 kOpenAIKeyMissing);
  }
  // The optional injected HTTP client is passed on, and the client receives the key untrimmed.
  auto client = openai::NewClientWithHTTP(cfg->OpenAIAPIKey, cfg->OpenAIModel, cfg->OpenAIBaseURL, cfg->Locale, http_);
  return client.SuggestShorts(ctx, phrases, durationMs);
}

Result<std::vector<entity::ShortCandidate>> OfflineShortGenerator::Suggest(const ContextPtr& ctx,
                                                                           std::span<const entity::Phrase> phrases,
                                                                           int64_t durationMs) {
  // A configuration that cannot be read leaves the settings empty; the segmenter still works.
  config::Config cfg = load_ ? load_().value_or(config::Config{}) : config::Config{};
  // The same heuristic segmenter is handed over on every request as the fallback.
  auto seg = segmenter::NewEmbedSegmenter(cfg.OllamaPath, cfg.OllamaEmbedModel, heuristic_, BaseURLOrDefault(baseURL_));
  return seg.Segment(ctx, phrases, durationMs);
}

segmenter::OllamaClient OllamaClientFor(const config::Config& cfg, const std::string& baseURL) {
  return segmenter::NewOllamaClient(cfg.OllamaPath, cfg.OllamaEmbedModel, BaseURLOrDefault(baseURL));
}

}  // namespace brisklet::generators
