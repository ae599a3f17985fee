#include <chrono>
#include <future>

#include "app/system/methods.h"
#include "base/fs.h"
#include "base/log.h"
#include "infrastructure/systemcheck/systemcheck.h"
#include "net/bind.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

using bridge::json;
using bridge::ojson;

// A tool that neither answers nor exits must not hold the settings screen forever.
constexpr auto kCheckTimeout = std::chrono::seconds(30);

Result<config::Config> loadEffective(const Services& s) {
  if (s.loadConfig) return s.loadConfig();
  return config::LoadEffective(s.appConfigPath, s.ws ? s.ws->ConfigPath() : std::filesystem::path());
}

ojson dependencyState(const char* name, const std::string& configuredPath, const systemcheck::ToolCheck& c) {
  ojson v = ojson::object();
  v["name"] = name;
  v["ok"] = !c.err.has_value();
  if (!c.err) v["version"] = c.version;
  v["configuredPath"] = configuredPath;
  if (!c.resolvedPath.empty()) v["resolvedPath"] = c.resolvedPath;
  if (c.err) {
    v["error"] = c.err->Text();
    v["errorKind"] = systemcheck::ErrorKindOf(*c.err);
  }
  return v;
}

Result<ojson> checkSystemDependencies(const Services& s) {
  config::Config cfg;
  if (auto loaded = loadEffective(s)) {
    cfg = *loaded;
  } else {
    log::Printf("check dependencies: load config: {}", loaded.error().Text());
  }
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), kCheckTimeout);
  // The three programs start at once: each start loads its libraries, which is most of the wait.
  auto ffmpegCheck = std::async(std::launch::async, [&] { return systemcheck::CheckFFmpeg(ctx, cfg.FFmpegPath); });
  auto ffprobeCheck = std::async(std::launch::async, [&] { return systemcheck::CheckFFprobe(ctx, cfg.FFprobePath); });
  const auto whisperCLI = systemcheck::CheckWhisperCLI(ctx, cfg.WhisperCLIPath);
  const auto whisperModel = systemcheck::CheckWhisperModel(cfg.WhisperModelPath);
  const auto ffmpeg = ffmpegCheck.get();
  const auto ffprobe = ffprobeCheck.get();
  cancel();

  if (!ffmpeg.err && !ffprobe.err) {
    log::Printf("system dependencies ok: {} | {}", ffmpeg.version, ffprobe.version);
  } else {
    log::Printf("system dependencies check: ffmpeg err={}, ffprobe err={}", ffmpeg.err ? ffmpeg.err->Text() : "<nil>",
                ffprobe.err ? ffprobe.err->Text() : "<nil>");
  }

  ojson report = ojson::object();
  report["ffmpegVersion"] = ffmpeg.version;
  report["ffprobeVersion"] = ffprobe.version;
  report["dependencies"] = ojson::array(
      {dependencyState("ffmpeg", cfg.FFmpegPath, ffmpeg), dependencyState("ffprobe", cfg.FFprobePath, ffprobe)});
  // Speech recognition: the program and its model, reported apart from the media tools so the
  // interface can guide a first run to the model download.
  if (whisperCLI.err || whisperModel.err) {
    log::Printf("speech recognition check: whisper-cli err={}, model err={}",
                whisperCLI.err ? whisperCLI.err->Text() : "<nil>",
                whisperModel.err ? whisperModel.err->Text() : "<nil>");
  }
  report["speech"] = ojson::array({dependencyState("whisper-cli", cfg.WhisperCLIPath, whisperCLI),
                                   dependencyState("whisper-model", cfg.WhisperModelPath, whisperModel)});
  // The window's engine decodes video itself; in serve mode the browser does, so there is
  // nothing of ours to check.
  if (!s.serveMode) {
    const auto decoder = systemcheck::CheckVideoDecoder();
    if (decoder.err) log::Printf("window video check: {}", decoder.err->Text());
    report["window"] = ojson::array({dependencyState("gstreamer-libav", "", decoder)});
  }
  return report;
}

Result<ojson> probeAudioDuration(const App& app, const std::string& path) {
  if (text::TrimSpace(path).empty()) {
    return Fail("probe audio duration: empty path");
  }
  // Only a regular local file: a named pipe or an address would never answer.
  auto file = LocalMediaFile(path);
  if (!file) return FailWrap("probe audio duration", file.error());
  std::string ffprobe;
  if (auto loaded = loadEffective(app.services())) {
    ffprobe = loaded->FFprobePath;
  } else {
    log::Printf("probe audio duration: load config: {}", loaded.error().Text());
  }
  return app.mediaCalls->Run("probe audio duration", [&](const ContextPtr& ctx) -> Result<ojson> {
    auto seconds = systemcheck::ProbeDurationSeconds(ctx, ffprobe, *file);
    if (!seconds) return Fail(seconds.error());
    return ojson(*seconds);
  });
}

}  // namespace

void RegisterSystemMethods(App& app, bridge::MethodTable& table) {
  const Services& s = app.services();
  bridge::Bind(table, "CheckSystemDependencies", [&s] { return checkSystemDependencies(s); });
  bridge::Bind(table, "ProbeAudioDuration", [&app](const std::string& path) { return probeAudioDuration(app, path); });
}

}  // namespace brisklet::app
