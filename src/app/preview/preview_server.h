#pragma once
// Local media for the interface: "/preview" streams a file with byte ranges, "/frame" answers one
// JPEG frame of a video at a millisecond (cached). Both are served by a private loopback server
// and, through the asset middleware, on the interface's own origin. Every request needs the
// per-launch token.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/preview/frame_cache.h"
#include "base/error.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace brisklet::app {

class App;
struct Services;

class PreviewServer {
 public:
  // Returns the configured ffmpeg program ("" means "ffmpeg"); read at every extraction.
  using FFmpegPathFn = std::function<std::string()>;

  using ScratchDirFn = std::function<std::filesystem::path()>;
  // scratchDir names the folder for frame files (start-up cleans it); empty: the system's.
  PreviewServer(std::shared_ptr<FrameLRUCache> cache, FFmpegPathFn ffmpegPath, std::string token,
                ScratchDirFn scratchDir = {});
  ~PreviewServer();
  PreviewServer(const PreviewServer&) = delete;
  PreviewServer& operator=(const PreviewServer&) = delete;

  // Listens on 127.0.0.1 with a port the system picks and serves on a background thread.
  Result<int> Start();
  void Stop();
  int Port() const { return port_; }

  // The middleware in front of the interface files; true when it answered the request.
  bool AssetMiddleware(const httplib::Request& req, httplib::Response& res) const;

  void ServePreview(const httplib::Request& req, httplib::Response& res) const;
  void ServeFrame(const httplib::Request& req, httplib::Response& res) const;

 private:
  void Route(const httplib::Request& req, httplib::Response& res) const;
  // "http://127.0.0.1:<port>" or "http://localhost:<port>" of the interface's server.
  bool IsAppOrigin(const std::string& origin) const;

  std::shared_ptr<FrameLRUCache> cache_;
  FFmpegPathFn ffmpegPath_;
  ScratchDirFn scratchDir_;
  std::string token_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<int> port_{0};
  // The interface's server port, learned from the first request it hands to AssetMiddleware.
  mutable std::atomic<int> appPort_{0};
};

// True for GET/HEAD paths of the interface's own routes (no "." in the last element, not "/@…" or "/__…").
bool isSPARoute(const std::string& method, const std::string& path);

// Content type served by "/preview" for a lower-cased extension; "" when the type is not allowed.
std::string PreviewContentType(const std::string& extension);

// Builds the frame cache, the sessions, the preview server and the asset middleware in front of
// the interface files.
void WirePreview(Services& services);
// Registers the start-up (listen) and shutdown (release sessions) hooks of the preview server.
void AddPreviewHooks(App& app);

}  // namespace brisklet::app
