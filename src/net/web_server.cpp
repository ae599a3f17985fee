#include "net/web_server.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <deque>
#include <memory>
#include <string_view>

#include <httplib.h>

#include "base/log.h"
#include "net/embedded_assets.h"
#include "net/event_stream.h"

namespace brisklet {

namespace {

// An idle event stream gets a comment line this often, so proxies and clients see it alive.
constexpr auto kEventPing = std::chrono::seconds(15);

bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string MimeType(const std::string& path) {
  auto ends = [&](const char* ext) { return path.ends_with(ext); };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js") || ends(".mjs")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".json")) return "application/json";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".ico")) return "image/x-icon";
  if (ends(".woff2")) return "font/woff2";
  if (ends(".woff")) return "font/woff";
  if (ends(".ttf")) return "font/ttf";
  return "application/octet-stream";
}

// Methods whose requests may carry a body: the server would read it before routing.
bool MayCarryBody(const httplib::Request& req) {
  return req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "DELETE" ||
         req.method == "PRI";
}

// True when the request announces a Content-Length above the cap (or one that does not parse).
bool AnnouncesTooMuch(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return false;
  const std::string text = req.get_header_value("Content-Length");
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec != std::errc() || end != text.data() + text.size() || n > kMaxBodyBytes;
}

// Marks an answer after which the connection ends (see EndConnection): whatever the client still
// sends is never read, where it would otherwise be parsed as the next request.
void CloseAfterAnswer(httplib::Response& res) { res.set_header("Connection", "close"); }

// Ends the request's connection once its answer is written: the sending side is closed (the
// client sees the answer, then the end), and the descriptor the server reads is swapped for one
// at end of file, so the server's loop on it ends without reading another byte.
void EndConnection(const httplib::Request& req) {
  const int fd = FindLoopbackConnection(req.local_port, req.remote_port);
  if (fd < 0) return;
  ::shutdown(fd, SHUT_WR);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  ::close(ends[1]);
  ::dup2(ends[0], fd);  // closes the socket; the server closes the pipe in its place
  ::close(ends[0]);
}

void RefuseAndClose(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "text/plain");
  CloseAfterAnswer(res);
}

// Sends `body` as it is; `keep` holds whatever owns its bytes until they are written. The library
// would compress a text or JSON body for a client that accepts it, with brotli where offered, whose
// default quality spends seconds on the interface bundle or a long transcript; on the loopback
// connection this server answers, the bytes saved are worth nothing. A sized content provider is
// always sent unchanged.
void SetUncompressed(httplib::Response& res, std::string_view body, const std::string& type,
                     std::shared_ptr<const void> keep = nullptr) {
  if (body.empty()) {
    res.set_content("", type);
    return;
  }
  res.set_content_provider(body.size(), type,
                           [body, keep = std::move(keep)](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(body.data() + offset, length);
                           });
}

const assets::EmbeddedFile* FindAsset(const std::string& path) {
  for (const auto& f : assets::Files()) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

}  // namespace

std::string NewLaunchToken() {
  unsigned char buf[32];
  if (RAND_bytes(buf, sizeof buf) != 1) std::abort();  // no secure randomness: refuse to run unsafely
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : buf) {
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  return out;
}

bool RequestHasTokenHeader(const httplib::Request& req, const std::string& token) {
  return !token.empty() && req.has_header("X-Brisklet-Token") &&
         ConstantTimeEqual(req.get_header_value("X-Brisklet-Token"), token);
}

bool RequestHasToken(const httplib::Request& req, const std::string& token) {
  if (RequestHasTokenHeader(req, token)) return true;
  return !token.empty() && req.has_param("token") && ConstantTimeEqual(req.get_param_value("token"), token);
}

bool HostIsLoopback(const httplib::Request& req, int port) {
  std::string host = req.get_header_value("Host");
  std::string p = ":" + std::to_string(port);
  return host == "127.0.0.1" + p || host == "localhost" + p;
}

bool OriginIsLoopback(const httplib::Request& req, int port) {
  if (!req.has_header("Origin")) return true;
  std::string origin = req.get_header_value("Origin");
  std::string p = ":" + std::to_string(port);
  return origin == "http://127.0.0.1" + p || origin == "http://localhost" + p;
}

std::string CutText(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  size_t end = max;
  // Step back over continuation bytes so no character is cut in half.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "…";
}

WebServer::WebServer(std::shared_ptr<bridge::MethodTable> methods, std::shared_ptr<bridge::EventHub> events,
                     std::string token)
    : methods_(std::move(methods)),
      events_(std::move(events)),
      token_(std::move(token)),
      server_(std::make_unique<httplib::Server>()) {
  // Slow methods each hold a worker; event streams and media calls are capped so they never take
  // them all.
  server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  server_->set_keep_alive_max_count(1000);
  // An idle connection gives its worker back after a few seconds: long enough for the
  // connections a browser opens ahead of its requests, short enough that idle ones cannot hold
  // the workers for long.
  server_->set_keep_alive_timeout(kIdleSeconds);
  server_->set_read_timeout(5, 0);
  server_->set_payload_max_length(kMaxBodyBytes);
  // A body announced above the cap is refused before the client sends it.
  server_->set_expect_100_continue_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!AnnouncesTooMuch(req)) return 100;
    RefuseAndClose(res, 413, "request body too large");
    return 413;
  });
  // Runs once an answer is written.
  server_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
    if (res.get_header_value("Connection") == "close") EndConnection(req);
  });
  // The library listens with a backlog of 5; the listening socket is noted here so Start can
  // widen it.
  server_->set_socket_options([this](int sock) {
    httplib::default_socket_options(sock);
    if (listenFd_ < 0) listenFd_ = sock;
  });
  Routes();
}

WebServer::~WebServer() { Stop(); }

std::string WebServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_.load()) + "/?token=" + token_; }

bool WebServer::CheckHostAndOrigin(const httplib::Request& req, httplib::Response& res) const {
  if (!HostIsLoopback(req, port_)) {
    res.status = 403;
    res.set_content("forbidden host", "text/plain");
    return false;
  }
  if (!OriginIsLoopback(req, port_)) {
    res.status = 403;
    res.set_content("forbidden origin", "text/plain");
    return false;
  }
  return true;
}

void WebServer::Routes() {
  using httplib::Request;
  using httplib::Response;
  using HR = httplib::Server::HandlerResponse;

  // Host and Origin are checked before any route, the middleware included; the bridge routes
  // then need the token. The middleware checks the token of the media routes it serves.
  // A request with a body is answered before its body is read only when it is refused, and then
  // its connection ends with the answer; a bridge call reads its body itself, up to the cap.
  server_->set_pre_routing_handler([this](const Request& req, Response& res) {
    if (!CheckHostAndOrigin(req, res)) {
      if (MayCarryBody(req)) CloseAfterAnswer(res);
      return HR::Handled;
    }
    const bool call = req.path.starts_with("/__bridge/call/");
    if (req.path.starts_with("/__bridge/")) {
      if (call ? !RequestHasTokenHeader(req, token_) : !RequestHasToken(req, token_)) {
        res.status = 401;
        res.set_content("missing or invalid token", "text/plain");
        if (MayCarryBody(req)) CloseAfterAnswer(res);
        return HR::Handled;
      }
    }
    if (MayCarryBody(req)) {
      if (!call || req.method != "POST") {
        RefuseAndClose(res, 405, "method not allowed");
      } else if (AnnouncesTooMuch(req)) {
        RefuseAndClose(res, 413, "request body too large");
      } else if (req.is_multipart_form_data()) {
        RefuseAndClose(res, 415, "body must be a JSON array of arguments");
      } else {
        return HR::Unhandled;
      }
      return HR::Handled;
    }
    if (req.path.starts_with("/__bridge/")) return HR::Unhandled;
    if (middleware_ && middleware_(req, res)) return HR::Handled;
    return HR::Unhandled;
  });

  // The body is read here, whatever its framing (length, chunks, until the connection ends), and
  // reading stops at the cap: a larger body is refused without being held.
  server_->Post(R"(/__bridge/call/([A-Za-z0-9_]+))",
                [this](const Request& req, Response& res, const httplib::ContentReader& read) {
                  std::string body;
                  bool tooLarge = false;
                  const bool complete = read([&](const char* data, size_t n) {
                    if (body.size() + n > kMaxBodyBytes) {
                      tooLarge = true;
                      return false;
                    }
                    body.append(data, n);
                    return true;
                  });
                  if (tooLarge) return RefuseAndClose(res, 413, "request body too large");
                  if (!complete) return RefuseAndClose(res, 400, "incomplete request body");
                  ServeCall(req, res, body);
                });
  server_->Get("/__bridge/events", [this](const Request& req, Response& res) { ServeEvents(req, res); });
  // The interface files; unknown paths fall back to index.html so client routes survive a reload.
  server_->Get(R"(/.*)", [this](const Request& req, Response& res) { ServeFile(req, res); });
}

void WebServer::ServeCall(const httplib::Request& req, httplib::Response& res, const std::string& bodyText) const {
  const std::string name = req.matches[1];
  auto handler = methods_->Find(name);
  if (!handler) {
    res.status = 404;
    res.set_content(bridge::ojson{{"error", "unknown method " + name}}.dump(), "application/json");
    return;
  }
  std::string_view text = bodyText.empty() ? std::string_view("[]") : std::string_view(bodyText);
  if (!bridge::NestingWithin(text, kMaxJSONNesting)) {
    res.status = 400;
    res.set_content(bridge::ojson{{"error", fmt::format("body nested deeper than {} levels", kMaxJSONNesting)}}.dump(),
                    "application/json");
    return;
  }
  bridge::json args = bridge::json::parse(text, nullptr, false);
  if (args.is_discarded() || !args.is_array()) {
    res.status = 400;
    res.set_content(bridge::ojson{{"error", "body must be a JSON array of arguments"}}.dump(), "application/json");
    return;
  }
  Result<bridge::ojson> out = Fail("internal error");
  try {
    out = (*handler)(args);
  } catch (const std::exception& e) {
    out = Fail(std::string("internal error: ") + e.what());
  }
  bridge::ojson body = bridge::ojson::object();
  if (out) {
    body["result"] = std::move(*out);
  } else {
    // Errors may echo an argument; a huge one is not sent back whole.
    body["error"] = CutText(out.error().Text(), kMaxErrorTextBytes);
  }
  res.set_header("Cache-Control", "no-store");
  auto reply = std::make_shared<const std::string>(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  SetUncompressed(res, *reply, "application/json", reply);
}

void WebServer::ServeEvents(const httplib::Request& req, httplib::Response& res) {
  auto stream = std::make_shared<EventStream>();
  {
    MutexLock lock(streamsMu_);
    if (stopping_ || streams_.size() >= kMaxEventStreams) {
      res.status = 503;
      res.set_header("Connection", "close");
      res.set_content(stopping_ ? "shutting down" : "too many event streams", "text/plain");
      return;
    }
    streams_.insert(stream);
  }
  int id = events_->Subscribe([stream](const std::string& name, const bridge::ojson& data) {
    bridge::ojson msg = bridge::ojson::object();
    msg["name"] = name;
    msg["data"] = data;
    stream->Push("data: " + msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n");
  });
  // Watching the connection's own socket notices a client that went away without waiting for
  // the next write to fail.
  int peerFd = FindLoopbackConnection(req.local_port, req.remote_port);
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Accel-Buffering", "no");
  res.set_chunked_content_provider(
      "text/event-stream",
      [stream, peerFd](size_t, httplib::DataSink& sink) {
        std::deque<std::string> batch;
        switch (stream->Wait(peerFd, kEventPing, batch)) {
          case EventStream::Wake::Ended:
            return false;
          case EventStream::Wake::Idle: {
            static const std::string ping = ": ping\n\n";
            return sink.write(ping.data(), ping.size());
          }
          case EventStream::Wake::Items:
            for (const auto& item : batch) {
              if (!sink.write(item.data(), item.size())) return false;
            }
            return true;
        }
        return false;
      },
      [this, id, stream](bool) {
        events_->Unsubscribe(id);
        stream->Close();
        MutexLock lock(streamsMu_);
        streams_.erase(stream);
      });
}

void WebServer::ServeFile(const httplib::Request& req, httplib::Response& res) const {
  std::string path = req.path == "/" ? "index.html" : req.path.substr(1);
  const assets::EmbeddedFile* file = FindAsset(path);
  bool isIndex = false;
  if (!file && !path.starts_with("assets/")) {
    file = FindAsset("index.html");
    isIndex = true;
  }
  if (!file) {
    res.status = 404;
    res.set_content("not found", "text/plain");
    return;
  }
  isIndex = isIndex || path == "index.html";
  res.set_header("Cache-Control", isIndex ? "no-store" : "public, max-age=31536000, immutable");
  // The page's address and its media addresses carry the token: no Referer may take it elsewhere.
  res.set_header("Referrer-Policy", "no-referrer");
  SetUncompressed(res, file->data, MimeType(std::string(file->path)));
}

Result<int> WebServer::Start(int port) {
  int bound =
      port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return Failf("listen tcp 127.0.0.1:{}: bind: address already in use", port);
  // Listening again only changes the backlog (the kernel caps it at net.core.somaxconn).
  if (listenFd_ >= 0 && ::listen(listenFd_, kListenBacklog) != 0) log::Printf("web server: listen backlog unchanged");
  port_ = bound;
  thread_ = std::thread([this] {
    if (!server_->listen_after_bind()) log::Printf("web server stopped");
  });
  return bound;
}

void WebServer::Stop() {
  {
    MutexLock lock(streamsMu_);
    stopping_ = true;
    for (const auto& stream : streams_) stream->Close();
  }
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace brisklet
