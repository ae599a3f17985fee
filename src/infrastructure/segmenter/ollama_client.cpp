/*
 * Talks to a local Ollama server over HTTP. It checks that the server answers, starts the binary
 * in the background when it does not, checks whether the configured model is listed, fetches
 * embeddings and streams a model download. Every request reads the base URL, model name and binary
 * path that NewOllamaClient fixed; trailing slashes are removed from the base URL so paths can be
 * appended. Embedding first tries one batch request and falls back to one request per text
 * whenever the batch fails.
 */
#include "infrastructure/segmenter/ollama_client.h"

#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/process.h"
#include "infrastructure/segmenter/words.h"
#include "net/http_client.h"
#include "text/text.h"

namespace brisklet::segmenter {

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Short timeout for liveness checks.
constexpr std::chrono::milliseconds kPingTimeout{2000};
// Pulls can take very long, so they get two hours.
constexpr std::chrono::milliseconds kPullTimeout{std::chrono::hours(2)};
// Longest unfinished line kept while streaming a pull (1 MiB).
constexpr size_t kPullLineLimit = 1 << 20;

// Quoted, escaped JSON string for messages; invalid UTF-8 is replaced instead of throwing.
std::string Quote(std::string_view s) {
  return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Uses the same options as Quote, so invalid UTF-8 in texts is replaced instead of raising an
// error.
std::string Encode(const json& body) { return body.dump(-1, ' ', false, json::error_handler_t::replace); }

// Lowercases and removes a trailing ":latest", so "Nomic-Embed-Text:latest" matches
// "nomic-embed-text"; other tags stay as they are.
std::string BaseModelName(std::string_view name) {
  std::string n = text::ToLowerAscii(name);
  if (n.ends_with(":latest")) n.resize(n.size() - 7);
  return n;
}

// Follows symlinks; any existing entry that is not a directory counts, and a failed status check
// counts as false.
bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  auto st = fs::status(p, ec);
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

Result<Embedding> DecodeVector(const json& v) {
  // A null vector decodes as empty instead of failing.
  if (v.is_null()) return Embedding{};
  if (!v.is_array()) return Fail("expected an array of numbers");
  Embedding out;
  out.reserve(v.size());
  for (const auto& x : v) {
    if (!x.is_number()) return Fail("expected an array of numbers");
    // Numbers are narrowed to float.
    out.push_back(x.get<float>());
  }
  return out;
}

HttpRequest JsonPost(const std::string& url, std::string body, std::chrono::milliseconds timeout) {
  HttpRequest req;
  req.method = "POST";
  req.url = url;
  req.headers = {{"Content-Type", "application/json"}};
  req.body = std::move(body);
  req.timeout = timeout;
  return req;
}

}  // namespace

OllamaClient NewOllamaClient(std::string_view programPath, std::string_view model, std::string_view baseURL) {
  OllamaClient c;
  // The program path is trimmed, but the base URL is not.
  c.programPath_ = std::string(text::TrimDecodedSpace(programPath));
  c.baseURL_ = std::string(baseURL);
  while (!c.baseURL_.empty() && c.baseURL_.back() == '/') c.baseURL_.pop_back();
  c.model_ = text::TrimDecodedSpace(model).empty() ? std::string(kDefaultEmbedModel) : std::string(model);
  return c;
}

Status OllamaClient::ping(const ContextPtr& ctx) const {
  HttpRequest req;
  req.url = baseURL_ + "/api/tags";
  req.timeout = kPingTimeout;
  auto resp = HttpDo(ctx, req);
  if (!resp) return Fail(resp.error());
  // Any answer other than 200 counts as not reachable.
  if (resp->status != 200) return Failf("status {}", resp->status);
  return Ok();
}

std::optional<fs::path> OllamaClient::resolveBinary() const {
  // A configured path is tried as a file, then as a directory containing "ollama", then as a name
  // for LookPath; without one, "ollama" is looked up.
  if (!programPath_.empty()) {
    const fs::path configured(programPath_);
    if (IsRegularFile(configured)) return configured;
    if (IsRegularFile(configured / "ollama")) return configured / "ollama";
    if (auto found = LookPath(programPath_)) return found;
    // A configured path that resolves to nothing does not fall back to the default name.
    return std::nullopt;
  }
  return LookPath("ollama");
}

Status OllamaClient::startServer() const {
  auto bin = resolveBinary();
  if (!bin) {
    return Failf("ollama binary not found (configured path: {}); install Ollama or set OllamaPath in Settings",
                 Quote(programPath_));
  }
  log::Printf("ollama: starting {} serve", bin->string());
  // Returns once the process is launched; EnsureRunning then polls until the server is ready.
  return StartDetached({bin->string(), "serve"});
}

Status OllamaClient::EnsureRunning(const ContextPtr& ctx) const {
  // A server that already answers is never started again.
  if (ping(ctx)) return Ok();
  log::Line("ollama: server not reachable, attempting to start");
  if (auto started = startServer(); !started) return FailWrap("ollama: cannot start server", started.error());
  // startupWait bounds the whole wait; pollInterval spaces the checks.
  const auto deadline = Clock::now() + startupWait;
  while (Clock::now() < deadline) {
    // A deadline on ctx makes every check below fail at once; the wait still runs to its end so
    // a slow server gets its time. An explicit cancel ends the wait.
    std::this_thread::sleep_for(std::min<Clock::duration>(pollInterval, deadline - Clock::now()));
    if (auto err = ctx->Err(); err && Is(*err, kCancelled)) return Fail(*err);
    if (ping(ctx)) {
      log::Line("ollama: server ready");
      return Ok();
    }
  }
  return Failf("ollama: server did not become ready within {}s",
               std::chrono::duration_cast<std::chrono::seconds>(startupWait).count());
}

Result<bool> OllamaClient::ModelAvailable(const ContextPtr& ctx) const {
  HttpRequest req;
  req.url = baseURL_ + "/api/tags";
  req.timeout = timeout_;
  auto resp = HttpDo(ctx, req);
  // Transport errors are returned as errors, not as "model missing".
  if (!resp) return Fail(resp.error());
  // An error answer says nothing about the model; it must not look like "missing".
  if (resp->status != 200) return Failf("status {}", resp->status);
  json doc = json::parse(resp->body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Fail("decode tags: invalid JSON");
  const std::string want = BaseModelName(model_);
  auto models = doc.find("models");
  // A valid object without a models array means no model is listed, not an error.
  if (models == doc.end() || !models->is_array()) return false;
  for (const auto& m : *models) {
    if (!m.is_object()) continue;
    auto name = m.find("name");
    // Names are compared in their base form on both sides, so tag case and ":latest" do not
    // matter.
    if (name != m.end() && name->is_string() && BaseModelName(name->get<std::string>()) == want) return true;
  }
  return false;
}

Result<std::vector<Embedding>> OllamaClient::EmbedBatch(const ContextPtr& ctx,
                                                        const std::vector<std::string>& texts) const {
  // Empty input sends no request.
  if (texts.empty()) return std::vector<Embedding>{};
  auto batch = embedBatchAPI(ctx, texts);
  if (batch) return batch;
  log::Printf("ollama: batch embed error ({}) — trying sequential fallback", batch.error().Text());
  // Any batch failure, including a wrong count of vectors, retries every text one by one.
  return embedSequential(ctx, texts);
}

Result<std::vector<Embedding>> OllamaClient::embedBatchAPI(const ContextPtr& ctx,
                                                           const std::vector<std::string>& texts) const {
  auto resp =
      HttpDo(ctx, JsonPost(baseURL_ + "/api/embed", Encode(json{{"model", model_}, {"input", texts}}), timeout_));
  if (!resp) return Fail(resp.error());
  // At most the first 200 bytes of the body go into the error.
  if (resp->status != 200) return Failf("status {}: {}", resp->status, std::string_view(resp->body).substr(0, 200));
  json doc = json::parse(resp->body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Fail("decode: invalid JSON");
  std::vector<Embedding> out;
  // A missing or null "embeddings" field leaves out empty, which then fails the count check.
  if (auto it = doc.find("embeddings"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) return Fail("decode: embeddings: expected an array");
    for (const auto& v : *it) {
      auto vec = DecodeVector(v);
      if (!vec) return FailWrap("decode", vec.error());
      out.push_back(std::move(*vec));
    }
  }
  // A count mismatch fails the batch, so EmbedBatch retries every text one by one.
  if (out.size() != texts.size()) return Failf("expected {} embeddings, got {}", texts.size(), out.size());
  return out;
}

Result<std::vector<Embedding>> OllamaClient::embedSequential(const ContextPtr& ctx,
                                                             const std::vector<std::string>& texts) const {
  std::vector<Embedding> out;
  out.reserve(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    auto resp = HttpDo(
        ctx, JsonPost(baseURL_ + "/api/embeddings", Encode(json{{"model", model_}, {"prompt", texts[i]}}), timeout_));
    // The first failure stops the loop, discards the vectors already fetched, and names the
    // failing phrase index.
    if (!resp) return FailWrap(fmt::format("phrase {}", i), resp.error());
    if (resp->status != 200) return Failf("phrase {}: status {}", i, resp->status);
    json doc = json::parse(resp->body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return Failf("phrase {}: decode: invalid JSON", i);
    auto it = doc.find("embedding");
    // A missing "embedding" key is decoded as null and gives an empty vector for that phrase, not
    // an error.
    auto vec = DecodeVector(it == doc.end() ? json() : *it);
    if (!vec) return FailWrap(fmt::format("phrase {}: decode", i), vec.error());
    out.push_back(std::move(*vec));
  }
  return out;
}

Status OllamaClient::PullModel(const ContextPtr& ctx, const PullProgressFunc& progress) const {
  std::string body;
  try {
    body = json{{"model", model_}, {"stream", true}}.dump(-1, ' ', false, json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return Failf("ollama pull: marshal request: {}", e.what());
  }
  HttpRequest req = JsonPost(baseURL_ + "/api/pull", std::move(body), kPullTimeout);

  std::string raw;      // the whole answer, for an error status
  std::string pending;  // the current unfinished line
  bool bodyStarted = false;
  bool done = false;
  std::optional<Error> failure;

  // Each complete line is one JSON object; blank or unparsable lines are skipped.
  auto handleLine = [&](std::string_view line) {
    if (text::TrimDecodedSpace(line).empty()) return;
    json doc = json::parse(line, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return;
    auto str = [&doc](const char* key) {
      auto it = doc.find(key);
      return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto num = [&doc](const char* key) -> double {
      auto it = doc.find(key);
      return it != doc.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    // An "error" field records the failure and marks the stream as finished.
    if (std::string err = str("error"); !err.empty()) {
      failure = Error(fmt::format("ollama pull: {}", err));
      done = true;
      return;
    }
    const std::string status = str("status");
    const double total = num("total");
    const double completed = num("completed");
    if (progress) {
      // With a known total, progress gets the percentage and megabytes, e.g. 50e6 of 200e6 bytes
      // gives 25, 50 and 200; otherwise it gets -1, 0 and 0.
      if (total > 0) {
        progress(status, completed / total * 100.0, completed / 1e6, total / 1e6);
      } else {
        progress(status, -1, 0, 0);
      }
    }
    if (status == "success") done = true;
  };

  // Chunks can split lines anywhere, so the unfinished tail waits in pending for the next chunk.
  req.on_body = [&](std::string_view chunk) {
    bodyStarted = true;
    raw.append(chunk);
    pending.append(chunk);
    size_t start = 0;
    // Handling stops at the first line that sets done, and later lines in the chunk are ignored.
    for (size_t nl; !done && (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      handleLine(std::string_view(pending).substr(start, nl - start));
    }
    // start is the offset just after the last handled newline, so only consumed lines are erased.
    pending.erase(0, start);
    // A tail that grows past the limit without a newline ends the stream with an error.
    if (!done && pending.size() > kPullLineLimit) {
      failure = Error("ollama pull: read stream: line longer than 1 MiB");
      done = true;
    }
    return !done;
  };

  auto resp = HttpDo(ctx, req);
  if (!resp) {
    // The wording shows whether the failure came before or after data began arriving.
    if (bodyStarted) return FailWrap("ollama pull: read stream", resp.error());
    return FailWrap("ollama pull", resp.error());
  }
  // An error status reports the streamed body if any arrived, otherwise the response body.
  if (resp->status != 200) return Failf("ollama pull: status {}: {}", resp->status, raw.empty() ? resp->body : raw);
  // A final line without a trailing newline is handled here.
  if (!done && !pending.empty()) handleLine(pending);
  // An error line or an overlong line overrides the 200 status.
  if (failure) return Fail(*failure);
  // The stream ending without "success" counts as success as well.
  return Ok();
}

}  // namespace brisklet::segmenter
