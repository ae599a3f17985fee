#include "app/preview/preview_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>
#include <httplib.h>

#include "app/preview/media_sniff.h"
#include "app/preview/preview_path.h"
#include "base/context.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/scoped_file.h"
#include "infrastructure/ffmpeg/media/thumbnail.h"
#include "net/file_response.h"
#include "net/peer_watch.h"
#include "net/web_server.h"
#include "text/text.h"

namespace brisklet::app {

using net::WriteHTTPError;
namespace {

constexpr auto kFrameDeadline = std::chrono::seconds(15);

std::string BaseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A decimal integer with an optional sign, the whole text.
std::optional<int64_t> ParseDecimal(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return neg ? -v : v;
}

void SetCORSHeaders(httplib::Response& res, const std::string& origin) {
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Vary", "Origin");
  res.set_header("Access-Control-Allow-Methods", "GET, HEAD");
  res.set_header("Access-Control-Allow-Headers", "Range");
  res.set_header("Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length");
}

void SendFrame(httplib::Response& res, const std::string& bytes) {
  res.status = 200;
  res.set_header("Cache-Control", "public, max-age=3600");
  res.set_content(bytes, "image/jpeg");
}

// The first bytes of an open file, read without moving its offset; "" when it has none to give.
std::string Head(int fd) {
  std::string head(kSniffBytes, '\0');
  ssize_t n = ::pread(fd, head.data(), head.size(), 0);
  head.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return head;
}

// Opens a resolved media path for reading: a regular file whose first bytes pass fits(head).
// 404 when it cannot be opened, 403 when it is not such a file; the descriptor otherwise.
template <typename Fits>
std::optional<int> OpenMedia(httplib::Response& res, const std::string& resolved, struct stat& st, Fits fits) {
  // Non-blocking so a named pipe cannot hold the worker; regular files read the same either way.
  int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    log::Printf("preview server: open: {}", PathErrorText("open", resolved, errno));
    WriteHTTPError(res, 404, "file not found");
    return std::nullopt;
  }
  if (::fstat(fd, &st) != 0) {
    log::Printf("preview server: stat: {}", PathErrorText("stat", resolved, errno));
    ::close(fd);
    WriteHTTPError(res, 404, "file not found");
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    WriteHTTPError(res, 404, "file not found");
    return std::nullopt;
  }
  // The name only chose the content type: what is served is what the file holds.
  if (!S_ISREG(st.st_mode) || !fits(Head(fd))) {
    ::close(fd);
    WriteHTTPError(res, 403, "file type not allowed");
    return std::nullopt;
  }
  return fd;
}

}  // namespace

std::string PreviewContentType(const std::string& extension) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".mp4", "video/mp4"},
      {".mov", "video/quicktime"},
      {".webm", "video/webm"},
      {".mkv", "video/x-matroska"},
      {".avi", "video/x-msvideo"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".aac", "audio/aac"},
      {".flac", "audio/flac"},
      {".m4a", "audio/mp4"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".ogg", "audio/ogg"},
      {".srt", "application/x-subrip"},
      {".vtt", "text/vtt; charset=utf-8"},  // subtitle files beside clips
  };
  for (const auto& [ext, type] : kTypes) {
    if (extension == ext) return type;
  }
  return "";
}

bool isSPARoute(const std::string& method, const std::string& path) {
  if (method != "GET" && method != "HEAD") return false;
  if (path.starts_with("/@") || path.starts_with("/__")) return false;
  size_t slash = path.rfind('/');
  std::string_view last =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  return last.find('.') == std::string_view::npos;
}

PreviewServer::PreviewServer(std::shared_ptr<FrameLRUCache> cache, FFmpegPathFn ffmpegPath, std::string token,
                             ScratchDirFn scratchDir)
    : cache_(std::move(cache)),
      ffmpegPath_(std::move(ffmpegPath)),
      scratchDir_(std::move(scratchDir)),
      token_(std::move(token)),
      server_(std::make_unique<httplib::Server>()) {
  // Media elements keep connections open and frame thumbnails come in bursts: plenty of workers.
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  // A paused player stops reading for a long time; the connection must survive it. A request's
  // header, though, must arrive promptly: half-sent requests must not hold the workers.
  server_->set_read_timeout(5, 0);
  server_->set_write_timeout(3600, 0);
  server_->set_keep_alive_max_count(1000);
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    Route(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
}

PreviewServer::~PreviewServer() { Stop(); }

Result<int> PreviewServer::Start() {
  int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) return Fail("listen tcp 127.0.0.1:0: bind failed");
  port_ = port;
  thread_ = std::thread([this] {
    if (!server_->listen_after_bind() && port_ != 0) log::Printf("preview server: stopped unexpectedly");
  });
  return port;
}

void PreviewServer::Stop() {
  port_ = 0;
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

void PreviewServer::Route(const httplib::Request& req, httplib::Response& res) const {
  if (!HostIsLoopback(req, port_)) {
    WriteHTTPError(res, 403, "forbidden host");
    return;
  }
  // CORS is only offered to requests that prove they come from this launch's interface.
  if (!RequestHasToken(req, token_)) {
    WriteHTTPError(res, 401, "missing or invalid token");
    return;
  }
  // Only the interface's own page may read these answers from script; no Origin (a media
  // element's plain request) gets no CORS header.
  if (req.has_header("Origin")) {
    const std::string origin = req.get_header_value("Origin");
    if (!IsAppOrigin(origin)) {
      WriteHTTPError(res, 403, "forbidden origin");
      return;
    }
    SetCORSHeaders(res, origin);
  }
  if (req.method == "OPTIONS") {
    res.status = 204;
    return;
  }
  if (req.path == "/preview") {
    ServePreview(req, res);
  } else if (req.path == "/frame") {
    ServeFrame(req, res);
  } else {
    WriteHTTPError(res, 404, "404 page not found");
  }
}

bool PreviewServer::IsAppOrigin(const std::string& origin) const {
  const int port = appPort_.load();
  if (port <= 0) return false;
  const std::string p = ":" + std::to_string(port);
  return origin == "http://127.0.0.1" + p || origin == "http://localhost" + p;
}

bool PreviewServer::AssetMiddleware(const httplib::Request& req, httplib::Response& res) const {
  // The interface's server checked Host against its own loopback address before calling here:
  // its port is the interface's origin, the one this server's CORS answers.
  if (appPort_.load() <= 0) {
    const std::string host = req.get_header_value("Host");
    const size_t colon = host.rfind(':');
    int port = 0;
    if (colon != std::string::npos) {
      auto [p, ec] = std::from_chars(host.data() + colon + 1, host.data() + host.size(), port);
      if (ec != std::errc() || p != host.data() + host.size()) port = 0;
    }
    if (port > 0) appPort_.store(port);
  }
  const bool getOrHead = req.method == "GET" || req.method == "HEAD";
  if (req.path == "/frame" || req.path == "/preview") {
    if (!RequestHasToken(req, token_)) {
      WriteHTTPError(res, 401, "missing or invalid token");
    } else if (!getOrHead) {
      WriteHTTPError(res, 405, "method not allowed");
    } else if (req.path == "/frame") {
      ServeFrame(req, res);
    } else {
      ServePreview(req, res);
    }
    return true;
  }
  if (req.path.starts_with("/preview/") || req.path.starts_with("/frame/")) {
    WriteHTTPError(res, 404, "404 page not found");
    return true;
  }
  if (isSPARoute(req.method, req.path)) {
    // A deep link of the interface: let the file server answer it as "/" (the index page). The
    // request is the server's own mutable value, routed after this hook returns.
    const_cast<httplib::Request&>(req).path.assign(1, '/');
  }
  return false;
}

void PreviewServer::ServePreview(const httplib::Request& req, httplib::Response& res) const {
  std::string path = req.get_param_value("path");
  if (path.empty()) return WriteHTTPError(res, 400, "missing path");
  std::string contentType = PreviewContentType(text::ToLowerAscii(ffmpeg::PathExtension(path)));
  if (contentType.empty()) return WriteHTTPError(res, 403, "file type not allowed");

  auto resolved = resolvePreviewPath(path);
  if (!resolved) {
    log::Printf("preview server: resolve path: {}", resolved.error().Text());
    return WriteHTTPError(res, 404, "file not found");
  }
  struct stat st {};
  const std::string extension = text::ToLowerAscii(ffmpeg::PathExtension(path));
  auto fd = OpenMedia(res, *resolved, st, [&](std::string_view head) { return ContentFitsExtension(extension, head); });
  if (!fd) return;
  // "download=1" asks the browser to save the file (the clip download link in serve mode).
  if (req.get_param_value("download") == "1") {
    res.set_header("Content-Disposition", net::AttachmentDisposition(BaseName(*resolved)));
  }
  net::ServeFileContent(req, res, *fd, st, contentType);
}

void PreviewServer::ServeFrame(const httplib::Request& req, httplib::Response& res) const {
  std::string path = req.get_param_value("path");
  std::string msText = req.get_param_value("ms");
  if (path.empty() || msText.empty()) return WriteHTTPError(res, 400, "missing path or ms");
  if (!ffmpeg::IsVideoThumbnailPath(path)) return WriteHTTPError(res, 403, "file type not allowed");
  auto resolved = resolvePreviewPath(path);
  if (!resolved) return WriteHTTPError(res, 404, "file not found");
  auto ms = ParseDecimal(msText);
  if (!ms || *ms < 0) return WriteHTTPError(res, 400, "invalid ms");
  {
    struct stat st {};
    auto fd = OpenMedia(res, *resolved, st, IsVideoContent);
    if (!fd) return;
    ::close(*fd);
  }

  const std::string key = fmt::format("{}:{}", *resolved, msText);
  if (auto hit = cache_->Get(key)) return SendFrame(res, *hit);

  std::string ffmpegPath = ffmpegPath_ ? ffmpegPath_() : "";
  auto tmp =
      ffmpeg::CreateEmptyTempFile(scratchDir_ ? scratchDir_() : std::filesystem::path(), "brisklet_frame_", ".jpg");
  if (!tmp) return WriteHTTPError(res, 500, "temp file error");
  const ScopedFile removeTmp{*tmp};

  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), kFrameDeadline);
  std::atomic<bool> abandoned = false;
  Status extracted = [&] {
    // A page that seeks on drops its earlier frame requests: their ffmpeg runs stop with them.
    net::PeerWatch watch(req.remote_addr, req.remote_port, [&] {
      abandoned = true;
      cancel();
    });
    return ffmpeg::ExtractFrameAtMs(ctx, *resolved, *tmp, *ms, {ffmpegPath});
  }();
  cancel();
  if (abandoned) return WriteHTTPError(res, 499, "client closed request");
  if (!extracted) {
    log::Printf("preview: frame extraction failed file={} ms={} err={}", BaseName(*resolved), msText,
                extracted.error().Text());
    return WriteHTTPError(res, 500, "frame extraction failed");
  }
  auto bytes = ReadFile(*tmp);
  if (!bytes || bytes->empty()) return WriteHTTPError(res, 500, "frame read error");
  cache_->Store(key, *bytes);
  SendFrame(res, *bytes);
}

}  // namespace brisklet::app
