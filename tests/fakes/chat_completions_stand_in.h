#pragma once
// An OpenAI-compatible chat-completions server on the loopback address for tests. It records
// every request and answers from a script: status, body, delay, or a body cut off mid-way.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/wait_until.h"

namespace brisklet::fakes {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string body;
  std::multimap<std::string, std::string> headers;
  std::string Header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
      if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    }
    return "";
  }
};

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};
  // When > 0, only this many bytes of the body are sent before the connection is dropped.
  size_t cutAfterBytes = 0;
};

// A chat-completions answer whose first choice carries content and finish reason.
inline std::string CompletionBody(const std::string& content, const std::string& finishReason = "stop") {
  nlohmann::ordered_json body = {
      {"id", "chatcmpl-test"},
      {"object", "chat.completion"},
      {"choices", nlohmann::ordered_json::array({{{"index", 0},
                                                  {"message", {{"role", "assistant"}, {"content", content}}},
                                                  {"finish_reason", finishReason}}})},
      {"usage", {{"prompt_tokens", 11}, {"completion_tokens", 7}, {"total_tokens", 18}}},
  };
  return body.dump();
}

class ChatCompletionsStandIn {
 public:
  ChatCompletionsStandIn() {
    server_.Post(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
    server_.Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    (void)tests::WaitUntil([this] { return server_.is_running(); });  // a server that never starts fails the calls
  }
  ~ChatCompletionsStandIn() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  std::string BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Replies used in order; once used up, the fallback answers.
  void Script(std::vector<ScriptedReply> replies) {
    std::lock_guard lock(mu_);
    script_.assign(replies.begin(), replies.end());
  }
  void SetFallback(ScriptedReply reply) {
    std::lock_guard lock(mu_);
    fallback_ = std::move(reply);
  }
  // Computes the reply from the request (takes precedence over the script).
  void SetResponder(std::function<ScriptedReply(const RecordedRequest&)> fn) {
    std::lock_guard lock(mu_);
    responder_ = std::move(fn);
  }

  std::vector<RecordedRequest> Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  // The most requests ever handled at the same time.
  int MaxConcurrent() const { return maxConcurrent_; }

 private:
  void Handle(const httplib::Request& req, httplib::Response& res) {
    int now = ++inFlight_;
    for (int seen = maxConcurrent_; now > seen && !maxConcurrent_.compare_exchange_weak(seen, now);) {
    }
    RecordedRequest rec{req.method, req.path, req.body, {req.headers.begin(), req.headers.end()}};
    ScriptedReply reply;
    {
      std::lock_guard lock(mu_);
      requests_.push_back(rec);
      if (responder_) {
        reply = responder_(rec);
      } else if (!script_.empty()) {
        reply = script_.front();
        script_.pop_front();
      } else {
        reply = fallback_;
      }
    }
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    res.status = reply.status;
    if (reply.cutAfterBytes > 0 && reply.cutAfterBytes < reply.body.size()) {
      auto body = std::make_shared<std::string>(reply.body);
      size_t cut = reply.cutAfterBytes;
      res.set_content_provider(body->size(), "application/json",
                               [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset >= cut) return false;  // drop the connection mid-body
                                 sink.write(body->data() + offset, cut - offset);
                                 return true;
                               });
    } else {
      res.set_content(reply.body, "application/json");
    }
    --inFlight_;
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::deque<ScriptedReply> script_;
  ScriptedReply fallback_{500, R"({"error":{"message":"no scripted reply"}})"};
  std::function<ScriptedReply(const RecordedRequest&)> responder_;
  std::vector<RecordedRequest> requests_;
  std::atomic<int> inFlight_{0};
  std::atomic<int> maxConcurrent_{0};
};

}  // namespace brisklet::fakes
