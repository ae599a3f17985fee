#include <string>

#include "app/preview/frame_cache.h"
#include "app/preview/methods.h"
#include "app/preview/preview_server.h"
#include "app/preview/preview_sessions.h"
#include "base/log.h"
#include "infrastructure/ffmpeg/media/thumbnail.h"

namespace brisklet::desktopapp {

namespace {

using bridge::json;
using bridge::ojson;

constexpr size_t kFrameCacheEntries = 100;

// The configured ffmpeg program, read now. When the configuration cannot be loaded the failure is
// logged under logContext and the machine file alone (where tool paths live) is tried; "" means
// the bare name "ffmpeg".
std::string configuredFFmpegPath(const App& app, std::string_view logContext) {
  Result<config::Config> cfg = app.loadConfig ? app.loadConfig() : config::LoadFromFile(app.appConfigPath);
  if (cfg) return cfg->FFmpegPath;
  log::Printf("{}: {}", logContext, cfg.error().Text());
  if (app.loadConfig && !app.appConfigPath.empty()) {
    if (auto machine = config::LoadFromFile(app.appConfigPath)) return machine->FFmpegPath;
  }
  return "";
}

void startPreviewServer(App& app) {
  auto port = app.previewServer->Start();
  if (!port) {
    log::Printf("preview server: listen failed: {}", port.error().Text());
    return;
  }
  app.previewPort = *port;
  log::Printf("preview server: started port={}", *port);
}

Result<ojson> getPreviewBaseURL(const App& app) {
  int port = app.previewPort;
  if (port <= 0) return ojson("");
  return ojson("http://127.0.0.1:" + std::to_string(port));
}

Result<ojson> openPreviewSession(App& app, const json& args) {
  auto path = bridge::ArgString(args, 0);
  if (!path) return Fail(path.error());
  if (path->empty()) return Fail("preview session: empty video path");
  auto id = app.sessions->Open(*path);
  if (!id) return Fail(id.error());
  return ojson(*id);
}

Result<ojson> closePreviewSession(App& app, const json& args) {
  // Never rejects: a missing or unknown id simply closes nothing.
  auto id = bridge::ArgString(args, 0);
  if (id && !id->empty()) app.sessions->Close(*id);
  return ojson(nullptr);
}

Result<ojson> getThumbnailBase64(App& app, const json& args) {
  auto path = bridge::ArgString(args, 0);
  if (!path) return Fail(path.error());
  auto b64 = ffmpeg::GetThumbnailBase64(app.BackgroundContext(), *path);
  if (!b64) return Fail(b64.error());
  return ojson(*b64);
}

Result<ojson> generateThumbnailBase64(App& app, const json& args) {
  auto path = bridge::ArgString(args, 0);
  if (!path) return Fail(path.error());
  std::string ffmpegPath = configuredFFmpegPath(app, "generate thumbnail: load config");
  auto b64 = ffmpeg::GenerateThumbnailBase64(app.BackgroundContext(), *path, {ffmpegPath});
  if (!b64) return Fail(b64.error());
  return ojson(*b64);
}

}  // namespace

void WirePreview(App& app) {
  app.frameCache = std::make_shared<FrameLRUCache>(kFrameCacheEntries);
  app.sessions = std::make_shared<PreviewSessionManager>();
  App* self = &app;
  app.previewServer = std::make_shared<PreviewServer>(
      app.frameCache, [self] { return configuredFFmpegPath(*self, "preview: load config for frame extraction"); },
      app.bridgeToken);
  app.assetMiddleware = [server = app.previewServer](const httplib::Request& req, httplib::Response& res) {
    return server->AssetMiddleware(req, res);
  };
  app.onStartup.push_back([self] { startPreviewServer(*self); });
  app.onShutdown.push_back([self] { self->sessions->Cleanup(); });
}

void RegisterPreviewMethods(App& app, bridge::MethodTable& table) {
  table.Register("GetPreviewBaseURL", [&app](const json&) { return getPreviewBaseURL(app); });
  table.Register("OpenPreviewSession", [&app](const json& args) { return openPreviewSession(app, args); });
  table.Register("ClosePreviewSession", [&app](const json& args) { return closePreviewSession(app, args); });
  table.Register("GetThumbnailBase64", [&app](const json& args) { return getThumbnailBase64(app, args); });
  table.Register("GenerateThumbnailBase64", [&app](const json& args) { return generateThumbnailBase64(app, args); });
}

}  // namespace brisklet::desktopapp
