#pragma once
// An Ollama-like embedding server on the loopback address for tests and for the stand-in program.
// It serves /api/tags, /api/embed, /api/embeddings and a streamed /api/pull, records every request,
// and can be told to fail the way a real server does (missing model, no batch endpoint, short
// vector lists, pull errors).
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/wait_until.h"

namespace brisklet::fakes {

struct OllamaRequest {
  std::string method;
  std::string path;
  std::string body;
};

// What the stand-in does; change it between or during tests through Configure.
struct OllamaBehaviour {
  std::vector<std::string> models = {"nomic-embed-text:latest"};
  int tagsStatus = 200;
  std::string tagsBody;         // when set, answered as is (status 200) instead of the model list
  int embedStatus = 200;        // 404: a server without the batch endpoint
  int missingBatchVectors = 0;  // the batch answer leaves out this many vectors
  int embeddingsStatus = 200;   // the one-text endpoint
  // Text to vector; the default puts every text on one of a few directions by its first letter.
  std::function<std::vector<float>(const std::string&)> embed;
  // Pull stream lines (JSON each); sent one by one with pullLineDelay between them.
  std::vector<std::string> pullLines = {
      R"({"status":"pulling manifest"})",
      R"({"status":"pulling 970aa74c","total":2000000,"completed":500000})",
      R"({"status":"pulling 970aa74c","total":2000000,"completed":2000000})",
      R"({"status":"success"})",
  };
  int pullStatus = 200;
  std::chrono::milliseconds pullLineDelay{0};
  bool pullWaitsForRelease = false;  // the stream holds after its first line until ReleasePull
  bool addModelAfterPull = true;     // a stream that reports success makes the model listed
};

inline std::vector<float> DefaultEmbedding(const std::string& text) {
  std::vector<float> v(4, 0.0f);
  unsigned char c = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
  v[c % 4] = 1.0f;
  v[(c + 1) % 4] = 0.1f;
  return v;
}

class OllamaStandIn {
 public:
  explicit OllamaStandIn(std::string host = "127.0.0.1", int port = 0) {
    server_.Get("/api/tags", [this](const httplib::Request& req, httplib::Response& res) { Tags(req, res); });
    server_.Post("/api/embed", [this](const httplib::Request& req, httplib::Response& res) { Embed(req, res); });
    server_.Post("/api/embeddings",
                 [this](const httplib::Request& req, httplib::Response& res) { Embeddings(req, res); });
    server_.Post("/api/pull", [this](const httplib::Request& req, httplib::Response& res) { Pull(req, res); });
    if (port == 0) {
      port_ = server_.bind_to_any_port(host);
    } else {
      port_ = server_.bind_to_port(host, port) ? port : -1;
    }
    if (port_ > 0) {
      thread_ = std::thread([this] { server_.listen_after_bind(); });
      (void)tests::WaitUntil([this] { return server_.is_running(); });  // a server that never starts fails the calls
    }
  }
  ~OllamaStandIn() {
    ReleasePull();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  bool Listening() const { return port_ > 0; }
  int Port() const { return port_; }
  std::string BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void Configure(const std::function<void(OllamaBehaviour&)>& change) {
    std::lock_guard lock(mu_);
    change(behaviour_);
  }
  std::vector<OllamaRequest> Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  int CountRequests(const std::string& path) const {
    std::lock_guard lock(mu_);
    int n = 0;
    for (const auto& r : requests_) n += r.path == path;
    return n;
  }
  // Lets a held pull stream go on.
  void ReleasePull() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }
  // Waits until a pull request has arrived (or the timeout passes).
  bool WaitForPull(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [this] { return pullsStarted_ > 0; });
  }

 private:
  OllamaBehaviour Snapshot(const httplib::Request& req) {
    std::lock_guard lock(mu_);
    requests_.push_back({req.method, req.path, req.body});
    return behaviour_;
  }

  static std::vector<float> Vector(const OllamaBehaviour& b, const std::string& text) {
    return b.embed ? b.embed(text) : DefaultEmbedding(text);
  }

  void Tags(const httplib::Request& req, httplib::Response& res) {
    auto b = Snapshot(req);
    res.status = b.tagsStatus;
    if (!b.tagsBody.empty()) {
      res.status = 200;
      res.set_content(b.tagsBody, "application/json");
      return;
    }
    if (b.tagsStatus != 200) {
      res.set_content(R"({"error":"internal"})", "application/json");
      return;
    }
    nlohmann::json models = nlohmann::json::array();
    for (const auto& m : b.models) models.push_back({{"name", m}, {"model", m}, {"size", 274302450}});
    res.set_content(nlohmann::json{{"models", models}}.dump(), "application/json");
  }

  void Embed(const httplib::Request& req, httplib::Response& res) {
    auto b = Snapshot(req);
    if (b.embedStatus != 200) {
      res.status = b.embedStatus;
      res.set_content("404 page not found", "text/plain");
      return;
    }
    auto doc = nlohmann::json::parse(req.body, nullptr, false);
    if (doc.is_discarded() || !doc.contains("input")) {
      res.status = 400;
      res.set_content(R"({"error":"invalid input"})", "application/json");
      return;
    }
    nlohmann::json out = nlohmann::json::array();
    const auto& input = doc["input"];
    int keep = static_cast<int>(input.size()) - b.missingBatchVectors;
    for (int i = 0; i < keep; ++i) out.push_back(Vector(b, input[i].get<std::string>()));
    res.set_content(nlohmann::json{{"model", doc.value("model", "")}, {"embeddings", out}}.dump(), "application/json");
  }

  void Embeddings(const httplib::Request& req, httplib::Response& res) {
    auto b = Snapshot(req);
    res.status = b.embeddingsStatus;
    if (b.embeddingsStatus != 200) {
      res.set_content(R"({"error":"failed"})", "application/json");
      return;
    }
    auto doc = nlohmann::json::parse(req.body, nullptr, false);
    std::string prompt = doc.is_discarded() ? "" : doc.value("prompt", "");
    res.set_content(nlohmann::json{{"embedding", Vector(b, prompt)}}.dump(), "application/json");
  }

  void Pull(const httplib::Request& req, httplib::Response& res) {
    auto b = Snapshot(req);
    std::string model;
    if (auto doc = nlohmann::json::parse(req.body, nullptr, false); !doc.is_discarded()) model = doc.value("model", "");
    {
      std::lock_guard lock(mu_);
      ++pullsStarted_;
      released_ = !b.pullWaitsForRelease;
      cv_.notify_all();
    }
    res.status = b.pullStatus;
    if (b.pullStatus != 200) {
      res.set_content(R"({"error":"pull model manifest: file does not exist"})", "application/json");
      return;
    }
    auto lines = std::make_shared<std::vector<std::string>>(b.pullLines);
    auto next = std::make_shared<size_t>(0);
    res.set_chunked_content_provider("application/x-ndjson",
                                     [this, lines, next, b, model](size_t, httplib::DataSink& sink) {
                                       if (*next >= lines->size()) {
                                         sink.done();
                                         return true;
                                       }
                                       if (*next == 1) {
                                         std::unique_lock lock(mu_);
                                         cv_.wait(lock, [this] { return released_; });
                                       }
                                       if (*next > 0 && b.pullLineDelay.count() > 0)
                                         std::this_thread::sleep_for(b.pullLineDelay);
                                       std::string line = (*lines)[(*next)++] + "\n";
                                       // Like a real server, the model is listed before the stream says "success".
                                       if (b.addModelAfterPull && line.find("\"success\"") != std::string::npos) {
                                         std::lock_guard lock(mu_);
                                         behaviour_.models.push_back(model);
                                       }
                                       return sink.write(line.data(), line.size());
                                     });
  }

  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  OllamaBehaviour behaviour_;
  std::vector<OllamaRequest> requests_;
  int pullsStarted_ = 0;
  bool released_ = true;
};

}  // namespace brisklet::fakes
