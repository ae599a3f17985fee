/*
 * Builds the preview services and binds the bridge methods that expose them. WirePreview must run
 * first, because AddPreviewHooks and RegisterPreviewMethods read the sessions and server pointers
 * it fills. The start-up hook listens and records the port in app.previewPort. GetPreviewBaseURL
 * reads that port on each call, so before start-up or after a failed listen it answers "". Frame
 * extraction and thumbnail generation read the ffmpeg path afresh on every call.
 */
#include <string>

#include "app/preview/frame_cache.h"
#include "app/preview/methods.h"
#include "app/preview/preview_server.h"
#include "app/preview/preview_sessions.h"
#include "base/json_fields.h"
#include "base/log.h"
#include "infrastructure/ffmpeg/media/thumbnail.h"
#include "net/bind.h"

namespace brisklet::app {

namespace {

using bridge::json;
using bridge::ojson;

constexpr size_t kFrameCacheEntries = 100;

// The configured ffmpeg program, read now. When the configuration cannot be loaded the failure is
// logged under logContext and the machine file alone (where tool paths live) is tried; "" means
// the bare name "ffmpeg".
std::string configuredFFmpegPath(const config::EffectiveLoader& loadConfig, const std::filesystem::path& appConfigPath,
                                 std::string_view logContext) {
  // An effective loader, when set, wins over reading the machine file directly.
  Result<config::Config> cfg = loadConfig ? loadConfig() : config::LoadFromFile(appConfigPath);
  if (cfg) return cfg->FFmpegPath;
  log::Printf("{}: {}", logContext, cfg.error().Text());
  // The machine file is retried only after a loader failed; without a loader, the first attempt
  // already read that file.
  if (loadConfig && !appConfigPath.empty()) {
    if (auto machine = config::LoadFromFile(appConfigPath)) return machine->FFmpegPath;
  }
  return "";
}

void startPreviewServer(App& app) {
  if (!app.services().previewServer) return;
  auto port = app.services().previewServer->Start();
  if (!port) {
    log::Printf("preview server: listen failed: {}", port.error().Text());
    return;
  }
  app.previewPort = *port;
  log::Printf("preview server: started port={}", *port);
}

Result<ojson> getPreviewBaseURL(const App& app) {
  int port = app.previewPort;
  // A port of 0 or less means the server is not listening, so callers get an empty base URL rather
  // than an unusable one.
  if (port <= 0) return ojson("");
  return ojson("http://127.0.0.1:" + std::to_string(port));
}

Result<std::string> openPreviewSession(PreviewSessionManager& sessions, const std::string& path) {
  if (path.empty()) return Fail("preview session: empty video path");
  return sessions.Open(path);
}

// Never rejects: a missing, unknown or malformed id simply closes nothing.
void closePreviewSession(PreviewSessionManager& sessions, const json* id) {
  if (id == nullptr) return;
  auto text = jsonfield::AsString(*id);
  if (text && !text->empty()) sessions.Close(*text);
}

// Through the media-call gate: a deadline, and a bounded share of the server's workers.
Result<std::string> generateThumbnailBase64(const App& app, const std::string& path) {
  const Services& s = app.services();
  // The path is read before entering the gate and captured by reference in the job.
  std::string ffmpegPath = configuredFFmpegPath(s.loadConfig, s.appConfigPath, "generate thumbnail: load config");
  return app.mediaCalls->Run("generate thumbnail base64", [&](const ContextPtr& ctx) {
    return ffmpeg::GenerateThumbnailBase64(ctx, path, {ffmpegPath});
  });
}

}  // namespace

void WirePreview(Services& s) {
  s.frameCache = std::make_shared<FrameLRUCache>(kFrameCacheEntries);
  s.sessions = std::make_shared<PreviewSessionManager>();
  s.previewServer = std::make_shared<PreviewServer>(
      s.frameCache,
      [loadConfig = s.loadConfig, appConfigPath = s.appConfigPath] {
        return configuredFFmpegPath(loadConfig, appConfigPath, "preview: load config for frame extraction");
      },
      s.bridgeToken, [ws = s.ws] { return ws ? ws->TempDirOrEmpty() : std::filesystem::path(); });
  s.assetMiddleware = [server = s.previewServer](const httplib::Request& req, httplib::Response& res) {
    return server->AssetMiddleware(req, res);
  };
}

void AddPreviewHooks(App& app) {
  App* self = &app;
  // The hooks hold a raw pointer, so the App must outlive them.
  app.onStartup.push_back([self] { startPreviewServer(*self); });
  app.onShutdown.push_back([self] {
    // On shutdown every open session is taken out and cancelled.
    if (self->services().sessions) self->services().sessions->Cleanup();
  });
}

void RegisterPreviewMethods(App& app, bridge::MethodTable& table) {
  // The app is captured by reference, and its port is read when the method is called, not at
  // registration.
  bridge::Bind(table, "GetPreviewBaseURL", [&app] { return getPreviewBaseURL(app); });
  const Services& s = app.services();
  bridge::Bind(table, "OpenPreviewSession",
               [sessions = s.sessions](const std::string& path) { return openPreviewSession(*sessions, path); });
  bridge::Bind(table, "ClosePreviewSession",
               [sessions = s.sessions](const json* id) { closePreviewSession(*sessions, id); });
  bridge::Bind(table, "GetThumbnailBase64",
               [](const std::string& path) { return ffmpeg::GetThumbnailBase64(Context::Background(), path); });
  bridge::Bind(table, "GenerateThumbnailBase64",
               [&app](const std::string& path) { return generateThumbnailBase64(app, path); });
}

}  // namespace brisklet::app
