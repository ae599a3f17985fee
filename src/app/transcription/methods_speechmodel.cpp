// The speech-model manager: lists the downloadable whisper.cpp models beside the ones present in
// the models folder (beside the machine file), downloads one at a time in the background with
// "whisper:model:*" progress events, and records the finished file as whisper_model_path.
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "app/settings/settings.h"
#include "app/transcription/methods.h"
#include "base/log.h"
#include "config/config_lock.h"
#include "infrastructure/speechmodel/catalog.h"
#include "infrastructure/speechmodel/downloader.h"
#include "infrastructure/speechmodel/ggml_header.h"
#include "net/bind.h"

namespace brisklet::app {

namespace {

namespace fs = std::filesystem;
using bridge::json;
using bridge::ojson;

// Decimal megabytes: 1500000 bytes reads as 1.5.
constexpr double kMB = 1000.0 * 1000.0;
// Kind and id of the download job: at most one runs.
constexpr const char* kSpeechModelJob = "speech-model";

Status requireConfigPath(const App& app) {
  const std::string p = app.services().appConfigPath.string();
  // A path made only of whitespace counts as unset, since the models folder is derived from it.
  if (p.find_first_not_of(" \t\r\n") == std::string::npos) return Fail("app config path not set");
  return Ok();
}

// An empty path when there is no workspace; it is passed on as the user config file.
fs::path userConfigPath(const App& app) { return app.services().ws ? app.services().ws->ConfigPath() : fs::path(); }

// Absolute, so the recorded model path does not depend on the working directory
// ("config.local.json" is a relative machine file).
fs::path modelsDir(const App& app) {
  std::error_code ec;
  fs::path machine = fs::absolute(app.services().appConfigPath, ec);
  // If the absolute path cannot be formed, the configured path is used as given.
  if (ec) machine = app.services().appConfigPath;
  return machine.parent_path() / "models";
}

// A load failure is logged and treated as an empty config, so listing and downloading go on with
// defaults.
config::Config loadOrEmpty(const App& app, const char* what) {
  auto cfg = app.services().loadConfig ? app.services().loadConfig()
                                       : config::LoadEffective(app.services().appConfigPath, userConfigPath(app));
  if (cfg) return *cfg;
  log::Printf("{}: load config: {}", what, cfg.error().Text());
  return {};
}

// A missing or unreadable file counts as 0 bytes.
int64_t sizeOrZero(const fs::path& p) {
  std::error_code ec;
  auto n = fs::file_size(p, ec);
  return ec ? 0 : static_cast<int64_t>(n);
}

bool samePath(const std::string& configured, const fs::path& p) {
  if (configured.empty()) return false;
  std::error_code ec;
  // The error-code overload of std::filesystem::equivalent gives false on error, for example when
  // either file is missing.
  return fs::equivalent(configured, p, ec);
}

Result<ojson> listSpeechModels(App& app) {
  if (auto st = requireConfigPath(app); !st) return Fail(st.error());
  const auto cfg = loadOrEmpty(app, "list speech models");
  const fs::path dir = modelsDir(app);
  // Only the first listed job's label is reported, which is the model name given when the download
  // started.
  const auto running = app.jobs().List(kSpeechModelJob);
  const std::string downloading = running.empty() ? "" : running.front().label;
  ojson models = ojson::array();
  for (const auto& m : speechmodel::Catalog()) {
    const fs::path path = dir / m.FileName();
    // Present means the ggml header could be read, so a file that exists but is not a valid model
    // shows as absent.
    const bool present = speechmodel::ReadGgmlHeader(path).has_value();
    ojson v = ojson::object();
    v["name"] = m.name;
    v["fileName"] = m.FileName();
    v["sizeBytes"] = m.approxBytes;
    v["englishOnly"] = m.englishOnly;
    v["present"] = present;
    v["path"] = path.string();
    v["fileBytes"] = present ? sizeOrZero(path) : 0;
    // Bytes in the partial file of a running or interrupted download; 0 when there is none.
    v["partialBytes"] = sizeOrZero(speechmodel::PartialPath(path));
    // Active only when the file is present and is the same file as the configured model path.
    v["active"] = present && samePath(cfg.WhisperModelPath, path);
    models.push_back(std::move(v));
  }
  ojson out = ojson::object();
  out["baseURL"] = speechmodel::BaseURLOrDefault(cfg.WhisperModelsBaseURL);
  out["modelsDir"] = dir.string();
  out["modelPath"] = cfg.WhisperModelPath;
  out["downloading"] = downloading;
  out["models"] = std::move(models);
  return out;
}

// Records the downloaded file as the speech model in the machine file.
Status rememberModelPath(App& app, const fs::path& path) {
  // The in-process mutex is taken before the file lock, and the stored config is reloaded under
  // both. A change saved while the download ran is then kept, with only the model path replaced.
  std::lock_guard lock(app.configWriteMu);
  auto fileLock = config::LockConfigFiles(app.services().appConfigPath);
  if (!fileLock) return Fail(fileLock.error());
  auto cfg = LoadStoredConfig(app.services().appConfigPath, userConfigPath(app));
  if (!cfg) return Fail(cfg.error());
  cfg->WhisperModelPath = path.string();
  return config::SaveMachineConfig(app.services().appConfigPath, *cfg);
}

ojson progressPayload(const std::string& model, const speechmodel::DownloadProgress& p) {
  ojson v = ojson::object();
  v["model"] = model;
  v["percent"] =
      p.totalBytes > 0 ? static_cast<double>(p.downloadedBytes) * 100.0 / static_cast<double>(p.totalBytes) : -1.0;
  v["downloadedBytes"] = p.downloadedBytes;
  v["totalBytes"] = p.totalBytes;
  v["downloadedMB"] = static_cast<double>(p.downloadedBytes) / kMB;
  v["totalMB"] = static_cast<double>(p.totalBytes) / kMB;
  v["bytesPerSecond"] = p.bytesPerSecond;
  v["secondsLeft"] = p.secondsLeft;
  return v;
}

void download(App& app, const ContextPtr& ctx, const speechmodel::ModelInfo& model,
              const speechmodel::DownloadRequest& req) {
  log::Printf("speech model: starting download of \"{}\" from {}", model.name, req.url);
  app.Emit("whisper:model:start", ojson{{"model", model.name}, {"totalBytes", model.approxBytes}});
  // Each progress report becomes one progress event carrying the model name.
  auto done = speechmodel::DownloadModelFile(ctx, req, [&](const speechmodel::DownloadProgress& p) {
    app.Emit("whisper:model:progress", progressPayload(model.name, p));
  });
  // A finished download whose path cannot be recorded is reported as an error, like a failed
  // download.
  Status st = done ? rememberModelPath(app, *done) : Status(std::unexpected(done.error()));
  // Off the list before the final event: a list asked for on that event shows no download.
  app.jobs().Unlist(kSpeechModelJob);
  if (st) {
    log::Printf("speech model: \"{}\" downloaded to {}", model.name, done->string());
    app.Emit("whisper:model:complete", ojson{{"model", model.name}, {"path", done->string()}});
    return;
  }
  // A cancellation gets its own message and cancelled=true, so the interface can tell it from a
  // failure.
  const bool cancelled = Is(st.error(), kCancelled);
  const std::string message = cancelled ? fmt::format("download of {} cancelled", model.name)
                                        : fmt::format("download {}: {}", model.name, st.error().Text());
  log::Printf("speech model: {}", message);
  app.Emit("whisper:model:error", ojson{{"model", model.name}, {"message", message}, {"cancelled", cancelled}});
}

Result<ojson> downloadSpeechModel(App& app, const std::string& name) {
  if (auto st = requireConfigPath(app); !st) return Fail(st.error());
  auto model = speechmodel::FindModel(name);
  if (!model) return Failf("download speech model: unknown model \"{}\"", name);

  const auto cfg = loadOrEmpty(app, "download speech model");
  speechmodel::DownloadRequest req;
  req.url = speechmodel::ModelURL(cfg.WhisperModelsBaseURL, *model);
  // The full model address is checked, but the message shows the base address the user can change.
  if (!req.url.starts_with("https://") && !req.url.starts_with("http://")) {
    return Failf("download speech model: the models address must start with http:// or https:// (got {})",
                 speechmodel::BaseURLOrDefault(cfg.WhisperModelsBaseURL));
  }
  req.finalPath = modelsDir(app) / model->FileName();

  // The job lambda copies the model and the request because this function returns before the
  // download ends. Its label is what listSpeechModels and the busy message show.
  auto started = app.jobs().Start(JobInfo{kSpeechModelJob, kSpeechModelJob, model->name},
                                  [&app, m = *model, req](const ContextPtr& ctx) { download(app, ctx, m, req); });
  if (started.busyWith) {
    return Failf("download speech model: {} is already downloading; wait for it or cancel it", started.busyWith->label);
  }
  // Not started and not busy means the job runner refused the job.
  if (!started.started) return Fail("download speech model: the application is shutting down");
  // Returns at once with the target path; the outcome arrives only through the whisper:model
  // events.
  return ojson{{"model", model->name}, {"path", req.finalPath.string()}};
}

// The answer is Cancel's own result, passed on as JSON.
Result<ojson> cancelSpeechModelDownload(App& app) { return ojson(app.jobs().Cancel(kSpeechModelJob, kSpeechModelJob)); }

}  // namespace

void RegisterSpeechModelMethods(App& app, bridge::MethodTable& table) {
  bridge::Bind(table, "ListSpeechModels", [&app] { return listSpeechModels(app); });
  bridge::Bind(table, "DownloadSpeechModel",
               [&app](const std::string& name) { return downloadSpeechModel(app, name); });
  bridge::Bind(table, "CancelSpeechModelDownload", [&app] { return cancelSpeechModelDownload(app); });
}

}  // namespace brisklet::app
