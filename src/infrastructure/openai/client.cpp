/*
 * Asks a chat-completions endpoint to suggest short cuts from transcript phrases. SuggestShorts
 * checks the key and input, then splits the phrases into chunks by a byte budget. It either sends
 * one request or walks the chunks in order through callAPIForChunks, which continues past failed
 * chunks and deduplicates the merged cuts. Each chunk passes through callAPIForChunk (prompts and
 * token limit), doAPICall (request body, URL check, send, status check) and
 * extractCompletionContent (response decoding), then is parsed and normalized. Each failure is
 * logged with its stage and chunk label.
 */
#include "infrastructure/openai/client.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "infrastructure/openai/cuts.h"
#include "infrastructure/openai/prompts.h"
#include "infrastructure/openai/text.h"
#include "text/text.h"

namespace brisklet::openai {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using entity::Phrase;

// Preview caps passed to truncateForLog: the larger one for log lines, the smaller one for text
// returned inside errors.
constexpr long long kLogPreviewBytes = 2048;
constexpr long long kErrorPreviewBytes = 512;

int64_t ElapsedMs(Clock::time_point started) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
}

// There is no separator before the first reason, and an empty list gives "".
std::string JoinReasons(const std::vector<std::string>& reasons, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < reasons.size(); ++i) {
    if (i) out += sep;
    out += reasons[i];
  }
  return out;
}

// %q of a list of texts: ["a" "b"] with each element quoted and escaped.
std::string QuoteList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ' ';
    // Each item is dumped as a JSON string, so quotes and control bytes are escaped. Invalid UTF-8
    // is replaced instead of throwing.
    out += json(items[i]).dump(-1, ' ', false, json::error_handler_t::replace);
  }
  return out + "]";
}

// The URL must name an http or https host; anything else cannot become a request.
Status CheckURL(const std::string& url) {
  auto scheme = url.find("://");
  // A position of 0 means the URL starts with "://", which has no scheme.
  if (scheme == std::string::npos || scheme == 0) return Failf("parse \"{}\": missing protocol scheme", url);
  std::string s = text::ToLowerAscii(std::string_view(url).substr(0, scheme));
  if (s != "http" && s != "https") return Failf("unsupported protocol scheme \"{}\"", s);
  if (scheme + 3 >= url.size() || url[scheme + 3] == '/') return Failf("parse \"{}\": missing host", url);
  return Ok();
}

}  // namespace

Client NewClientWithHTTP(std::string_view apiKey, std::string_view model, std::string_view baseURL,
                         std::string_view locale, std::optional<HttpClient> http) {
  Client c;
  // Key, model, base URL and locale are trimmed; an empty model, base or locale takes its default.
  c.apiKey_ = std::string(text::TrimDecodedSpace(apiKey));
  c.model_ = std::string(text::TrimDecodedSpace(model));
  if (c.model_.empty()) c.model_ = kDefaultModel;
  std::string base(text::TrimDecodedSpace(baseURL));
  if (base.empty()) base = kDefaultBaseURL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  c.baseURL_ = base;
  c.locale_ = std::string(text::TrimDecodedSpace(locale));
  if (c.locale_.empty()) c.locale_ = kDefaultLocale;
  c.http_ = http ? *http : HttpClient{};
  // A supplied HttpClient with no send function still gets HttpDo, while keeping its own timeout.
  if (!c.http_.send) c.http_.send = HttpDo;
  return c;
}

Result<std::vector<ShortCandidate>> Client::SuggestShorts(const ContextPtr& ctx, std::span<const Phrase> phrases,
                                                          int64_t totalDurationMs) const {
  // These prechecks log and fail before any request is made.
  if (apiKey_.empty()) {
    log::Printf("openai failure: stage=precheck err=empty_api_key model={}", model_);
    return Fail("openai: empty API key");
  }
  if (phrases.empty()) {
    log::Printf("openai failure: stage=precheck err=empty_phrases_input model={}", model_);
    return Fail("openai: empty phrases input");
  }
  auto chunks = partitionPhrases(phrases, kTranscriptBudgetBytes);
  // A single chunk sends every phrase with the label 1/1. This also enables the "no valid cuts"
  // error in callAPIForChunk.
  if (chunks.size() == 1) return callAPIForChunk(ctx, phrases, totalDurationMs, {1, 1});
  return callAPIForChunks(ctx, phrases, chunks, totalDurationMs);
}

Result<std::vector<ShortCandidate>> Client::callAPIForChunks(const ContextPtr& ctx, std::span<const Phrase> phrases,
                                                             const std::vector<ChunkRange>& chunks,
                                                             int64_t totalDurationMs) const {
  const size_t n = chunks.size();
  log::Printf("openai: long transcript, splitting into {} sequential chunks (model={})", n, model_);
  std::vector<ShortCandidate> collected;
  std::optional<Error> lastErr;
  size_t succeeded = 0;
  for (size_t i = 0; i < n; ++i) {
    // The context is checked before each chunk. A cancellation therefore returns the context's
    // error, even after some chunks succeeded.
    if (auto err = ctx->Err()) return Fail(*err);
    auto part = phrases.subspan(chunks[i].begin, chunks[i].end - chunks[i].begin);
    auto cuts = callAPIForChunk(ctx, part, totalDurationMs, {i + 1, n});
    if (!cuts) {
      log::Printf("openai: chunk {}/{} failed: {} (continuing)", i + 1, n, cuts.error().Text());
      // Only the last failure is kept; it supplies the error returned when every chunk fails.
      lastErr = cuts.error();
      continue;
    }
    ++succeeded;
    collected.insert(collected.end(), cuts->begin(), cuts->end());
  }
  if (succeeded == 0) {
    const Error& last = *lastErr;
    // The last error's kind is kept, and its text is replaced with a summary that includes the
    // chunk count.
    return Fail(last.WithText(fmt::format("openai: all {} chunks failed; last error: {}", n, last.Text())));
  }
  const size_t before = collected.size();
  // Chunks run in order, so the collected cuts arrive in chunk order before deduplication.
  auto merged = deduplicateCuts(std::move(collected));
  log::Printf("openai: {}/{} chunks succeeded; merged {} → {} cuts after dedup", succeeded, n, before, merged.size());
  return merged;
}

Result<std::vector<ShortCandidate>> Client::callAPIForChunk(const ContextPtr& ctx, std::span<const Phrase> phrases,
                                                            int64_t totalDurationMs, ChunkLabel chunk) const {
  const auto started = Clock::now();
  const std::string url = baseURL_ + "/v1/chat/completions";
  // The duration given to the prompt is the chunk's own span: phrases from 60000 to 180000 ms give
  // 120000. A zero or negative span falls back to the whole transcript's duration.
  int64_t effective = phrases.empty() ? 0 : phrases.back().EndMs - phrases.front().StartMs;
  if (effective <= 0) effective = totalDurationMs;

  UserPrompt user = buildUserPrompt(locale_, phrases, effective);
  if (user.truncated) {
    log::Printf("openai note: chunk {}/{} transcript truncated (locale={} effective_duration_ms={} max_cuts={})",
                chunk.k, chunk.n, locale_, user.durationMs, user.maxCuts);
  }
  const std::string system = buildSystemPrompt(locale_);
  // Room for each cut's title, caption, bounds, score and one-sentence reason.
  constexpr int64_t kTokensPerCut = 125;
  // Fewer than 2 cuts count as 2. For example, 8 cuts give 8×125+600 = 1600 tokens, 1 cut gives
  // 850 and is raised to 1200, and 30 cuts give 4350 and are capped at 4096.
  const int64_t maxTokens = std::clamp<int64_t>(std::max<int64_t>(2, user.maxCuts) * kTokensPerCut + 600, 1200, 4096);

  auto content = doAPICall(ctx, url, system, user.text, maxTokens, chunk, started);
  if (!content) return Fail(content.error());

  auto parsed = parseShortCandidates(*content);
  if (!parsed) {
    log::Printf("openai failure: stage=parse_cuts chunk={}/{} model={} err={} content_preview={}", chunk.k, chunk.n,
                model_, parsed.error().Text(), truncateForLog(*content, kLogPreviewBytes));
    return FailWrap("openai: parse suggested cuts", parsed.error());
  }
  const size_t llmCuts = parsed->size();
  auto norm = normalizeShorts(std::move(*parsed));
  log::Printf("openai cuts: chunk={}/{} llm_cuts={} kept={} discarded_reasons={}", chunk.k, chunk.n, llmCuts,
              norm.kept.size(), QuoteList(norm.reasons));
  // Having no surviving cuts is an error only for a one-chunk run. In a chunked run, such a chunk
  // counts as succeeded and adds nothing.
  if (norm.kept.empty() && chunk.n == 1) {
    log::Printf("openai failure: stage=no_valid_cuts model={} llm_cuts={}", model_, llmCuts);
    std::string reasons = norm.reasons.empty() ? "(no reasons recorded)" : JoinReasons(norm.reasons, "; ");
    return Failf("openai: LLM returned {} cuts, 0 survived validation. Reasons: {}", llmCuts, reasons);
  }
  return std::move(norm.kept);
}

Result<std::string> Client::doAPICall(const ContextPtr& ctx, const std::string& url, const std::string& systemPrompt,
                                      const std::string& userPrompt, int64_t maxTokens, ChunkLabel chunk,
                                      Clock::time_point started) const {
  std::string body;
  try {
    // ordered_json keeps the keys in the order they are set below when the body is written.
    ojson req;
    req["model"] = model_;
    req["messages"] = ojson::array(
        {ojson{{"role", "system"}, {"content", systemPrompt}}, ojson{{"role", "user"}, {"content", userPrompt}}});
    req["temperature"] = 0.2;
    // A zero limit leaves max_tokens out of the body; callAPIForChunk always passes at least 1200.
    if (maxTokens != 0) req["max_tokens"] = maxTokens;
    req["response_format"] = ojson{{"type", "json_object"}};
    // Invalid UTF-8 in a transcript becomes U+FFFD rather than failing the whole request.
    body = req.dump(-1, ' ', false, ojson::error_handler_t::replace);
  } catch (const std::exception& e) {
    log::Printf("openai failure: chunk={}/{} stage=encode_request model={} err={}", chunk.k, chunk.n, model_, e.what());
    return Failf("openai: encode request: {}", e.what());
  }

  // The URL is checked after the body is built, so an encoding failure is reported first.
  if (auto ok = CheckURL(url); !ok) {
    log::Printf("openai failure: chunk={}/{} stage=build_request model={} err={}", chunk.k, chunk.n, model_,
                ok.error().Text());
    return FailWrap("openai: build request", ok.error());
  }
  HttpRequest req;
  req.method = "POST";
  req.url = url;
  req.headers = {
      {"Content-Type", "application/json"}, {"Authorization", "Bearer " + apiKey_}, {"Accept", "application/json"}};
  req.body = body;
  req.timeout = http_.timeout;
  std::string received;
  bool bodyStarted = false;
  // Body parts that the sender streams through on_body are collected here. bodyStarted separates a
  // failure while reading the body from one before any answer arrived.
  req.on_body = [&](std::string_view part) {
    bodyStarted = true;
    received.append(part);
    return true;
  };

  log::Printf("openai request: chunk={}/{} POST {} model={} locale={} authz={} req_bytes={} body_preview={}", chunk.k,
              chunk.n, url, model_, locale_, maskBearer(apiKey_), body.size(), truncateForLog(body, kLogPreviewBytes));

  auto resp = http_.send(ctx, req);
  if (!resp) {
    if (bodyStarted) {
      // The answer began but its body could not be read to the end.
      log::Printf("openai failure: chunk={}/{} stage=read_body model={} status={} elapsed_ms={} err={}", chunk.k,
                  chunk.n, model_, 0, ElapsedMs(started), resp.error().Text());
      return FailWrap("openai: read body", resp.error());
    }
    log::Printf("openai failure: chunk={}/{} stage=http_do model={} elapsed_ms={} err={}", chunk.k, chunk.n, model_,
                ElapsedMs(started), resp.error().Text());
    return FailWrap("openai: request failed", resp.error());
  }
  // The streamed parts are used when any arrived; otherwise the response's own body is used.
  const std::string& text = received.empty() ? resp->body : received;
  if (resp->status < 200 || resp->status > 299) {
    log::Printf("openai failure: chunk={}/{} stage=http_status model={} status={} body_preview={}", chunk.k, chunk.n,
                model_, resp->status, truncateForLog(text, kLogPreviewBytes));
    // A non-2xx answer puts the shorter preview of its body in the error, while the log line
    // carries the longer one.
    return Failf("openai: status {}: {}", resp->status, truncateForLog(text, kErrorPreviewBytes));
  }
  return extractCompletionContent(text, chunk, started);
}

Result<std::string> Client::extractCompletionContent(const std::string& body, ChunkLabel chunk,
                                                     Clock::time_point started) const {
  struct Choice {
    std::string content;
    std::string finishReason;
  };
  std::vector<Choice> choices;
  int64_t promptTokens = 0, completionTokens = 0, totalTokens = 0;
  std::string decodeErr;
  // Parse errors and shape errors are all thrown inside this block and caught into decodeErr.
  // Every decode failure therefore produces one log line and one error.
  try {
    json doc = json::parse(body);
    if (!doc.is_object()) throw std::runtime_error("expected a JSON object");
    // A missing or null key reads as "". Any other non-string value throws through get and becomes
    // a decode error.
    auto str = [](const json& obj, const char* key) -> std::string {
      auto it = obj.find(key);
      if (it == obj.end() || it->is_null()) return "";
      return it->get<std::string>();
    };
    // A missing or null count reads as 0. Non-integer values, including floats, are decode errors.
    auto num = [](const json& obj, const char* key) -> int64_t {
      auto it = obj.find(key);
      if (it == obj.end() || it->is_null()) return 0;
      if (!it->is_number_integer() && !it->is_number_unsigned())
        throw std::runtime_error(fmt::format("{}: expected an integer", key));
      return it->get<int64_t>();
    };
    if (auto it = doc.find("choices"); it != doc.end() && !it->is_null()) {
      if (!it->is_array()) throw std::runtime_error("choices: expected an array");
      for (const auto& c : *it) {
        Choice choice;
        // A null choice is kept as an empty choice, so it still counts as the first one and then
        // fails as empty content.
        if (!c.is_null()) {
          if (!c.is_object()) throw std::runtime_error("choices: expected objects");
          if (auto m = c.find("message"); m != c.end() && !m->is_null()) {
            if (!m->is_object()) throw std::runtime_error("message: expected an object");
            choice.content = str(*m, "content");
          }
          choice.finishReason = str(c, "finish_reason");
        }
        choices.push_back(std::move(choice));
      }
    }
    if (auto u = doc.find("usage"); u != doc.end() && !u->is_null()) {
      if (!u->is_object()) throw std::runtime_error("usage: expected an object");
      promptTokens = num(*u, "prompt_tokens");
      completionTokens = num(*u, "completion_tokens");
      totalTokens = num(*u, "total_tokens");
    }
  } catch (const std::exception& e) {
    decodeErr = e.what();
  }
  if (!decodeErr.empty()) {
    log::Printf("openai failure: chunk={}/{} stage=decode_response model={} elapsed_ms={} err={} body_preview={}",
                chunk.k, chunk.n, model_, ElapsedMs(started), decodeErr, truncateForLog(body, kLogPreviewBytes));
    return Failf("openai: decode response: {}", decodeErr);
  }
  // The response is logged before the checks below, so a rejected answer still shows its token
  // counts.
  log::Printf("openai response: chunk={}/{} elapsed_ms={} finish_reason={} tokens=p={}/c={}/t={} body_preview={}",
              chunk.k, chunk.n, ElapsedMs(started), choices.empty() ? "" : choices.front().finishReason, promptTokens,
              completionTokens, totalTokens, truncateForLog(body, kLogPreviewBytes));
  if (choices.empty()) {
    log::Printf("openai failure: chunk={}/{} stage=empty_choices model={}", chunk.k, chunk.n, model_);
    return Fail("openai: empty choices");
  }
  // Only the first choice is used.
  std::string content(text::TrimDecodedSpace(choices.front().content));
  if (content.empty()) {
    log::Printf("openai failure: chunk={}/{} stage=empty_content model={}", chunk.k, chunk.n, model_);
    return Fail("openai: empty completion content");
  }
  // finish_reason "length", in any letter case, is rejected even when content is present.
  if (text::ToLowerAscii(choices.front().finishReason) == "length") {
    log::Printf("openai failure: chunk={}/{} stage=finish_length model={}", chunk.k, chunk.n, model_);
    return Fail(
        "openai: resposta truncada (finish_reason=length). Reduza o tamanho do transcript ou aumente max_tokens");
  }
  return content;
}

}  // namespace brisklet::openai
