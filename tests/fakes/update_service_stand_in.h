#pragma once
// The vendor's update-check service on the loopback address for tests: answers
// GET /api/check-update with a scripted status, body and delay, and records every request.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/wait_until.h"

namespace brisklet::fakes {

struct UpdateServiceRequest {
  std::string path;
  std::map<std::string, std::string> query;
  std::string accept;
  std::string userAgent;
};

class UpdateServiceStandIn {
 public:
  struct Reply {
    int status = 200;
    std::string body = R"({"hasUpdate":false})";
    std::chrono::milliseconds delay{0};
  };

  UpdateServiceStandIn() {
    server_.Get("/api/check-update", [this](const httplib::Request& req, httplib::Response& res) {
      Reply reply;
      {
        std::unique_lock lock(mu_);
        UpdateServiceRequest r{req.path, {}, req.get_header_value("Accept"), req.get_header_value("User-Agent")};
        for (const auto& [k, v] : req.params) r.query[k] = v;
        requests_.push_back(std::move(r));
        reply = reply_;
        // A slow answer ends early only when the stand-in shuts down.
        cv_.wait_for(lock, reply.delay, [this] { return stopping_; });
      }
      res.status = reply.status;
      if (reply.status != 304) res.set_content(reply.body, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    (void)tests::WaitUntil([this] { return server_.is_running(); });  // a server that never starts fails the calls
  }
  ~UpdateServiceStandIn() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    server_.stop();
    thread_.join();
  }

  std::string BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void SetReply(Reply r) {
    std::lock_guard lock(mu_);
    reply_ = std::move(r);
  }
  std::vector<UpdateServiceRequest> Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  Reply reply_;
  std::vector<UpdateServiceRequest> requests_;
};

}  // namespace brisklet::fakes
