#pragma once
// The loopback HTTP server the interface talks to: the embedded interface files, the bridge
// (POST /__bridge/call/<Method>, GET /__bridge/events as Server-Sent Events) and a middleware hook
// in front of the files. Every route needs the per-launch token; requests whose Host is not this
// loopback address are refused.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/bridge.h"
#include "platform/error.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace brisklet {

// 32 random bytes as lower-case hex.
std::string NewLaunchToken();

// True when the request carries the token: header X-Brisklet-Token, query parameter "token", or
// the cookie the index page sets.
bool RequestHasToken(const httplib::Request& req, const std::string& token);
// True when the Host header names the loopback address (127.0.0.1 or localhost) and this port.
bool HostIsLoopback(const httplib::Request& req, int port);

class WebServer {
 public:
  using Middleware = std::function<bool(const httplib::Request&, httplib::Response&)>;

  WebServer(std::shared_ptr<bridge::MethodTable> methods, std::shared_ptr<bridge::EventHub> events,
            std::string token);
  ~WebServer();

  void SetMiddleware(Middleware middleware) { middleware_ = std::move(middleware); }
  // Binds 127.0.0.1:port (0 picks a free port) and serves on a background thread.
  Result<int> Start(int port);
  void Stop();
  int Port() const { return port_; }
  const std::string& Token() const { return token_; }
  std::string Url() const;

 private:
  void Routes();
  bool Authorize(const httplib::Request& req, httplib::Response& res) const;

  std::shared_ptr<bridge::MethodTable> methods_;
  std::shared_ptr<bridge::EventHub> events_;
  std::string token_;
  Middleware middleware_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<int> port_{0};
};

}  // namespace brisklet
