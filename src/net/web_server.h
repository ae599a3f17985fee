#pragma once
// The loopback HTTP server the interface talks to: the embedded interface files, the bridge
// (POST /__bridge/call/<Method>, GET /__bridge/events as Server-Sent Events) and a middleware hook
// in front of the files. Bridge calls need the per-launch token in the X-Brisklet-Token header,
// the event stream the header or the "token" query; the interface files hold no secret and need
// none. Requests whose Host is not this loopback address, or whose Origin is another site, are
// refused. No cookie is ever set: browsers send cookies to every port of 127.0.0.1.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "base/error.h"
#include "base/mutex.h"
#include "net/bridge.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace brisklet {

// 32 random bytes as lower-case hex.
std::string NewLaunchToken();

// Request limits of the bridge.
inline constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;  // larger bodies: 413
inline constexpr size_t kMaxJSONNesting = 512;             // deeper bodies: 400, never parsed
inline constexpr size_t kMaxEventStreams = 16;             // more at once: 503
inline constexpr size_t kMaxErrorTextBytes = 64 * 1024;    // longer error texts are cut
// Connections: an idle one is closed after kIdleSeconds (before its first request too, so the
// interval must suit a browser's pre-opened connections); kListenBacklog connections may wait
// to be accepted, so a burst of calls is queued rather than refused; kWorkers requests are
// served at once.
inline constexpr int kIdleSeconds = 5;
inline constexpr int kListenBacklog = 512;
inline constexpr size_t kWorkers = 96;

// True when the X-Brisklet-Token header holds the token (the only proof a bridge call accepts).
bool RequestHasTokenHeader(const httplib::Request& req, const std::string& token);
// True when the request carries the token in the header or in the "token" query parameter
// (media and event-stream addresses, which elements fetch without custom headers).
bool RequestHasToken(const httplib::Request& req, const std::string& token);
// True when the Host header names the loopback address (127.0.0.1 or localhost) and this port.
bool HostIsLoopback(const httplib::Request& req, int port);
// True when the request has no Origin header or its Origin is this loopback address and port.
bool OriginIsLoopback(const httplib::Request& req, int port);
// text, cut to at most max bytes on a UTF-8 boundary with "…" appended when it was longer.
std::string CutText(std::string_view text, size_t max);

class EventStream;

class WebServer {
 public:
  using Middleware = std::function<bool(const httplib::Request&, httplib::Response&)>;

  WebServer(std::shared_ptr<bridge::MethodTable> methods, std::shared_ptr<bridge::EventHub> events, std::string token);
  ~WebServer();

  void SetMiddleware(Middleware middleware) { middleware_ = std::move(middleware); }
  // Binds 127.0.0.1:port (0 picks a free port) and serves on a background thread.
  Result<int> Start(int port);
  // Ends every event stream at once, then stops listening and waits for the workers.
  void Stop();
  int Port() const { return port_; }
  const std::string& Token() const { return token_; }
  std::string Url() const;

 private:
  void Routes();
  bool CheckHostAndOrigin(const httplib::Request& req, httplib::Response& res) const;
  void ServeCall(const httplib::Request& req, httplib::Response& res, const std::string& bodyText) const;
  void ServeEvents(const httplib::Request& req, httplib::Response& res);
  void ServeFile(const httplib::Request& req, httplib::Response& res) const;

  std::shared_ptr<bridge::MethodTable> methods_;
  std::shared_ptr<bridge::EventHub> events_;
  std::string token_;
  Middleware middleware_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<int> port_{0};
  int listenFd_ = -1;  // the listening socket, seen while it is set up by Start

  Mutex streamsMu_;
  std::set<std::shared_ptr<EventStream>> streams_ GUARDED_BY(streamsMu_);
  bool stopping_ GUARDED_BY(streamsMu_) = false;
};

}  // namespace brisklet
