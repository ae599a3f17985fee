#include <string>

#include "app/preview/frame_cache.h"
#include "app/preview/methods.h"
#include "app/preview/preview_server.h"
#include "app/preview/preview_sessions.h"
#include "base/json_fields.h"
#include "base/log.h"
#include "infrastructure/ffmpeg/media/thumbnail.h"
#include "net/bind.h"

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

Result<std::string> openPreviewSession(App& app, const std::string& path) {
  if (path.empty()) return Fail("preview session: empty video path");
  return app.sessions->Open(path);
}

// Never rejects: a missing, unknown or malformed id simply closes nothing.
void closePreviewSession(App& app, const json* id) {
  if (id == nullptr) return;
  auto text = jsonfield::AsString(*id);
  if (text && !text->empty()) app.sessions->Close(*text);
}

Result<std::string> generateThumbnailBase64(App& app, const std::string& path) {
  std::string ffmpegPath = configuredFFmpegPath(app, "generate thumbnail: load config");
  return ffmpeg::GenerateThumbnailBase64(app.BackgroundContext(), path, {ffmpegPath});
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
  bridge::Bind(table, "GetPreviewBaseURL", [&app] { return getPreviewBaseURL(app); });
  bridge::Bind(table, "OpenPreviewSession", [&app](const std::string& path) { return openPreviewSession(app, path); });
  bridge::Bind(table, "ClosePreviewSession", [&app](const json* id) { closePreviewSession(app, id); });
  bridge::Bind(table, "GetThumbnailBase64",
               [&app](const std::string& path) { return ffmpeg::GetThumbnailBase64(app.BackgroundContext(), path); });
  bridge::Bind(table, "GenerateThumbnailBase64",
               [&app](const std::string& path) { return generateThumbnailBase64(app, path); });
}

}  // namespace brisklet::desktopapp
