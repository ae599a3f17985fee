/*
 * Implements the loopback server on an httplib server: the token maker, the request checks and the
 * routes. Every request first passes the pre-routing handler, which refuses a wrong Host with 403
 * and a missing token with 401, then offers non-bridge paths to the middleware. Bridge calls run a
 * method from the table on a JSON array of arguments; the events route subscribes to the hub and
 * streams Server-Sent Events through a per-connection queue; every other path serves embedded
 * files. Start binds and listens on a background thread, and Stop ends it.
 */
#include "platform/web_server.h"

#include <openssl/rand.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <fmt/format.h>
#include <httplib.h>

#include "platform/embedded_assets.h"
#include "platform/log.h"

namespace brisklet {

namespace {

constexpr const char* kCookieName = "brisklet_token";

// The loop always runs the full length so the time does not show where a difference is; only
// unequal lengths return early.
bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Example: "a=1; brisklet_token=abc" with that name gives "abc"; an absent name gives an empty
// string.
std::string CookieValue(const std::string& header, const std::string& name) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(pos, end - pos);
    size_t start = part.find_first_not_of(' ');
    if (start != std::string::npos) part = part.substr(start);
    if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
    pos = end + 1;
  }
  return {};
}

// Suffixes are matched case-sensitively; anything unknown is sent as binary data.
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

// A linear search over the embedded list; paths carry no leading slash.
const assets::EmbeddedFile* FindAsset(const std::string& path) {
  for (const auto& f : assets::Files()) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

// One event-stream connection: a queue the hub fills and the chunked provider drains.
struct EventQueue {
  // closed is set by the stream's done callback, and the content provider then returns false to
  // end the stream.
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> items;
  bool closed = false;
};

}  // namespace

std::string NewLaunchToken() {
  unsigned char buf[32];
  // OpenSSL's RAND_bytes fills the 32 bytes; each byte becomes two hex digits, high nibble first,
  // giving 64 characters.
  if (RAND_bytes(buf, sizeof buf) != 1) std::abort();  // no secure randomness: refuse to run unsafely
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : buf) {
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  return out;
}

bool RequestHasToken(const httplib::Request& req, const std::string& token) {
  // An empty token matches nothing, so such a server refuses every request.
  if (token.empty()) return false;
  if (req.has_header("X-Brisklet-Token") && ConstantTimeEqual(req.get_header_value("X-Brisklet-Token"), token)) return true;
  if (req.has_param("token") && ConstantTimeEqual(req.get_param_value("token"), token)) return true;
  // A missing cookie yields an empty value, which never equals a non-empty token.
  if (req.has_header("Cookie") && ConstantTimeEqual(CookieValue(req.get_header_value("Cookie"), kCookieName), token)) return true;
  return false;
}

bool HostIsLoopback(const httplib::Request& req, int port) {
  std::string host = req.get_header_value("Host");
  std::string p = ":" + std::to_string(port);
  return host == "127.0.0.1" + p || host == "localhost" + p;
}

WebServer::WebServer(std::shared_ptr<bridge::MethodTable> methods, std::shared_ptr<bridge::EventHub> events,
                     std::string token)
    : methods_(std::move(methods)), events_(std::move(events)), token_(std::move(token)),
      server_(std::make_unique<httplib::Server>()) {
  // Event streams and slow methods each hold a worker; keep plenty so none blocks the others.
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  // Lets one keep-alive connection carry up to 1000 requests before httplib closes it.
  server_->set_keep_alive_max_count(1000);
  Routes();
}

WebServer::~WebServer() { Stop(); }

std::string WebServer::Url() const {
  // The token goes in the query, so the first request for the index passes RequestHasToken and
  // receives the cookie.
  return "http://127.0.0.1:" + std::to_string(port_.load()) + "/?token=" + token_;
}

bool WebServer::Authorize(const httplib::Request& req, httplib::Response& res) const {
  // Host is checked first, so a wrong Host gets 403 even when it carries the right token.
  if (!HostIsLoopback(req, port_)) {
    res.status = 403;
    res.set_content("forbidden host", "text/plain");
    return false;
  }
  if (!RequestHasToken(req, token_)) {
    res.status = 401;
    if (req.path.starts_with("/__bridge/")) {
      res.set_content("missing or invalid token", "text/plain");
    } else {
      // A person opened the bare address: tell them which one to use.
      res.set_content(fmt::format("Brisklet needs the address with its access token.\n"
                                  "Open the address printed when Brisklet started:\n"
                                  "Brisklet listening on http://127.0.0.1:{}/?token=...\n",
                                  port_.load()),
                      "text/plain; charset=utf-8");
    }
    return false;
  }
  return true;
}

void WebServer::Routes() {
  using httplib::Request;
  using httplib::Response;
  using HR = httplib::Server::HandlerResponse;

  // Host and token are checked before any route, the middleware included.
  server_->set_pre_routing_handler([this](const Request& req, Response& res) {
    // Runs before route matching for every request; the middleware sees only non-bridge paths, and
    // its true return means it wrote the response.
    if (!Authorize(req, res)) return HR::Handled;
    if (!req.path.starts_with("/__bridge/") && middleware_ && middleware_(req, res)) return HR::Handled;
    return HR::Unhandled;
  });

  server_->Post(R"(/__bridge/call/([A-Za-z0-9_]+))", [this](const Request& req, Response& res) {
    // The route's pattern allows only letters, digits and underscores in the name.
    const std::string name = req.matches[1];
    auto handler = methods_->Find(name);
    if (!handler) {
      res.status = 404;
      res.set_content(bridge::ojson{{"error", "unknown method " + name}}.dump(), "application/json");
      return;
    }
    // Parsing with exceptions off yields a discarded value on bad input; an empty body counts as
    // no arguments.
    bridge::json args = bridge::json::parse(req.body.empty() ? "[]" : req.body, nullptr, false);
    if (args.is_discarded() || !args.is_array()) {
      res.status = 400;
      res.set_content(bridge::ojson{{"error", "body must be a JSON array of arguments"}}.dump(), "application/json");
      return;
    }
    // Starts as a failure so that a handler exception not derived from std::exception still leaves
    // a value here.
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
      body["error"] = out.error().Text();
    }
    res.set_header("Cache-Control", "no-store");
    // The replace handler turns invalid UTF-8 into U+FFFD instead of throwing while dumping.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
  });

  server_->Get("/__bridge/events", [this](const Request&, Response& res) {
    // The subscriber callback, the content provider and the done callback share this queue.
    auto queue = std::make_shared<EventQueue>();
    int id = events_->Subscribe([queue](const std::string& name, const bridge::ojson& data) {
      bridge::ojson msg = bridge::ojson::object();
      msg["name"] = name;
      msg["data"] = data;
      // A compact dump holds no newline, so each event is one "data:" line ended by a blank line.
      std::string line = "data: " + msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
      std::lock_guard lock(queue->mu);
      queue->items.push_back(std::move(line));
      queue->cv.notify_one();
    });
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [queue](size_t, httplib::DataSink& sink) {
          // httplib calls the provider repeatedly; each call waits up to 15 seconds for events.
          std::unique_lock lock(queue->mu);
          if (!queue->cv.wait_for(lock, std::chrono::seconds(15), [&] { return !queue->items.empty() || queue->closed; })) {
            lock.unlock();
            static const std::string ping = ": ping\n\n";
            // On timeout a comment line is written; it keeps the connection in use, and a failed
            // write ends the stream.
            return sink.write(ping.data(), ping.size());
          }
          if (queue->closed) return false;
          std::deque<std::string> batch;
          // The swap takes every queued item under the lock, and the writes happen outside it so a
          // slow socket does not block the hub.
          batch.swap(queue->items);
          lock.unlock();
          for (const auto& item : batch) {
            if (!sink.write(item.data(), item.size())) return false;
          }
          return true;
        },
        [this, id, queue](bool) {
          // Unsubscribes so the hub stops filling a queue nobody drains.
          events_->Unsubscribe(id);
          std::lock_guard lock(queue->mu);
          queue->closed = true;
        });
  });

  // The interface files; unknown paths fall back to index.html so client routes survive a reload.
  server_->Get(R"(/.*)", [this](const Request& req, Response& res) {
    // "/" maps to index.html; any other path loses its leading slash.
    std::string path = req.path == "/" ? "index.html" : req.path.substr(1);
    const assets::EmbeddedFile* file = FindAsset(path);
    bool isIndex = false;
    // Example: "/settings" has no file, so index.html is served with the cookie, while a missing
    // "/assets/x.js" gets 404.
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
    if (isIndex) {
      // Index responses carry the token cookie and are never cached; other files are cached for a
      // year.
      res.set_header("Set-Cookie", std::string(kCookieName) + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
      res.set_header("Cache-Control", "no-store");
    } else {
      res.set_header("Cache-Control", "public, max-age=31536000, immutable");
    }
    res.set_content(std::string(file->data), MimeType(std::string(file->path)));
  });
}

Result<int> WebServer::Start(int port) {
  // bind_to_any_port returns the chosen port or -1, and bind_to_port returns a bool mapped to port
  // or -1.
  int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return Failf("listen tcp 127.0.0.1:{}: bind: address already in use", port);
  port_ = bound;
  thread_ = std::thread([this] {
    // listen_after_bind blocks until stop; a false return is only logged.
    if (!server_->listen_after_bind()) log::Printf("web server stopped");
  });
  return bound;
}

void WebServer::Stop() {
  // stop makes listen_after_bind return so the join can finish; after the first join the thread is
  // no longer joinable, so the destructor's second call only stops the server again.
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace brisklet
