#pragma once
// A loopback file server standing in for the address speech models are published at. It serves
// "/<name>" from memory with byte ranges ("Range: bytes=N-" answered 206 with Content-Range), and
// can misbehave the ways a real download does: drop the connection part-way, ignore ranges, or
// trickle the body slowly enough for a test to cancel it.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/wait_until.h"

namespace brisklet::fakes {

struct ModelFileBehaviour {
  int64_t dropAfterBytes = -1;  // the next answer closes the connection after this many body bytes
  bool ignoreRange = false;     // always answer 200 with the whole file
  size_t chunkBytes = 64 * 1024;
  std::chrono::milliseconds chunkDelay{0};
};

class ModelFileStandIn {
 public:
  ModelFileStandIn() {
    server_.Get(R"(/(.+))", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    (void)tests::WaitUntil([this] { return server_.is_running(); });  // a server that never starts fails the calls
  }
  ~ModelFileStandIn() {
    stopping_ = true;
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  std::string BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void Put(const std::string& name, std::string content) {
    std::lock_guard lock(mu_);
    files_[name] = std::move(content);
  }
  void Configure(const ModelFileBehaviour& b) {
    std::lock_guard lock(mu_);
    behaviour_ = b;
  }
  // The Range header of every request, "" when there was none.
  std::vector<std::string> Ranges() const {
    std::lock_guard lock(mu_);
    return ranges_;
  }

 private:
  void Serve(const httplib::Request& req, httplib::Response& res) {
    std::string content;
    ModelFileBehaviour b;
    {
      std::lock_guard lock(mu_);
      ranges_.push_back(req.get_header_value("Range"));
      auto it = files_.find(req.matches[1].str());
      if (it == files_.end()) {
        res.status = 404;
        res.set_content("Entry not found", "text/plain");
        return;
      }
      content = it->second;
      b = behaviour_;
      behaviour_.dropAfterBytes = -1;  // one dropped answer, then normal service
    }
    const int64_t size = static_cast<int64_t>(content.size());
    int64_t from = 0;
    const std::string range = req.get_header_value("Range");
    // This server answers ranges itself (or ignores them on purpose); the library must not
    // slice the answer a second time.
    const_cast<httplib::Request&>(req).ranges.clear();
    if (!b.ignoreRange && range.starts_with("bytes=") && range.ends_with("-")) {
      from = std::stoll(range.substr(6, range.size() - 7));
      if (from >= size) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
      }
      res.status = 206;
      res.set_header("Content-Range",
                     "bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
    } else {
      res.status = 200;
    }
    auto body = std::make_shared<std::string>(content.substr(static_cast<size_t>(from)));
    res.set_content_provider(body->size(), "application/octet-stream",
                             [this, body, b](size_t offset, size_t length, httplib::DataSink& sink) {
                               if (stopping_) return false;
                               if (b.dropAfterBytes >= 0 && static_cast<int64_t>(offset) >= b.dropAfterBytes)
                                 return false;
                               size_t n = std::min({length, b.chunkBytes, body->size() - offset});
                               if (b.dropAfterBytes >= 0)
                                 n = std::min<size_t>(n, static_cast<size_t>(b.dropAfterBytes) - offset);
                               if (b.chunkDelay.count() > 0) std::this_thread::sleep_for(b.chunkDelay);
                               return sink.write(body->data() + offset, n);
                             });
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::map<std::string, std::string> files_;
  ModelFileBehaviour behaviour_;
  std::vector<std::string> ranges_;
};

// Bytes shaped like a small whisper ggml model: the magic, base-model hyper-parameters, then
// filler up to the given size.
inline std::string FakeGgmlModel(size_t size) {
  std::string s(size, '\0');
  const int32_t fields[] = {0x67676d6c, 51865, 1500, 512, 8, 6, 448, 512, 8, 6, 80, 1};
  for (size_t i = 0; i < std::size(fields); ++i) {
    for (int k = 0; k < 4; ++k) s[i * 4 + k] = static_cast<char>((static_cast<uint32_t>(fields[i]) >> (8 * k)) & 0xFF);
  }
  for (size_t i = 48; i < size; ++i) s[i] = static_cast<char>((i * 131) & 0xFF);
  return s;
}

}  // namespace brisklet::fakes
