/*
 * Serves the settings screen's bridge methods: reading the settings view, saving settings or the
 * subtitle style, and reading or setting hardware acceleration. Reads use the effective
 * configuration, so the view reflects environment overrides. Each write follows one order: parse
 * the input, take the in-process mutex, then the config file lock, load the stored files with
 * LoadStoredConfig, change the record, and save. The machine file and the user file are written
 * separately, and each method saves only the file whose fields it changes.
 */
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "app/settings/methods.h"
#include "app/settings/settings.h"
#include "app/settings/views/settings_view.h"
#include "base/log.h"
#include "config/config_lock.h"
#include "infrastructure/ffmpeg/captions/fonts.h"
#include "infrastructure/ffmpeg/invocation/render_encoders.h"
#include "net/bind.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

using bridge::json;
using bridge::ojson;

// An unset variable and one set to the empty string both count as not set.
bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// A path made only of spaces, tabs or line breaks counts as unset, so every method refuses to run
// before touching any file.
Status requireConfigPath(const App& app) {
  const std::string p = app.services().appConfigPath.string();
  if (p.find_first_not_of(" \t\r\n") == std::string::npos) return Fail("app config path not set");
  return Ok();
}

// Without a workspace the user path is empty, and LoadStoredConfig then reads the machine file
// alone.
std::filesystem::path userConfigPath(const App& app) {
  return app.services().ws ? app.services().ws->ConfigPath() : std::filesystem::path();
}

// An injected loader, when present, replaces the file-based effective loader entirely.
Result<config::Config> loadEffective(const App& app) {
  if (app.services().loadConfig) return app.services().loadConfig();
  return config::LoadEffective(app.services().appConfigPath, userConfigPath(app));
}

// Reads the effective configuration, so environment values show through; the view gets flags
// telling it which values the environment overrides.
Result<ojson> getSettings(App& app) {
  if (auto st = requireConfigPath(app); !st) return Fail(st.error());
  auto cfg = loadEffective(app);
  if (!cfg) return Fail(cfg.error());
  views::SettingsViewEnv env;
  env.envOverridesOpenAIKey = envSet("OPENAI_API_KEY");
  env.envOverridesOpenAIModel = envSet("OPENAI_MODEL");
  env.defaultOutputPath = config::DefaultCutsOutputPath().string();
  env.defaultFontDirs = ffmpeg::DefaultFontDirs();
  return views::BuildSettingsView(*cfg, env);
}

// Input is parsed before any lock is taken, so malformed input never waits on or holds the config
// files.
Result<ojson> saveSettings(App& app, const json& settings) {
  if (auto st = requireConfigPath(app); !st) return Fail(st.error());
  auto in = ParseSettingsInput(settings);
  if (!in) return Fail(in.error());

  // The mutex orders saves within this process and the file lock orders them against other
  // processes; both stay held until the second save returns.
  std::lock_guard lock(app.configWriteMu);
  auto fileLock = config::LockConfigFiles(app.services().appConfigPath);
  if (!fileLock) return Fail(fileLock.error());
  auto cfg = LoadStoredConfig(app.services().appConfigPath, userConfigPath(app));
  if (!cfg) return Fail(cfg.error());
  auto change = ApplySettingsInput(*cfg, *in, config::DefaultCutsOutputPath().string());
  if (!change) return Fail(change.error());
  // The font resolve cache is cleared before the files are written, so a later font lookup uses
  // the new matcher and folder even if a save then fails.
  if (change->fontSettingsChanged) ffmpeg::ClearFontResolveCache();
  // The machine file is written before the user file, so a user-file failure is reported after the
  // machine file already holds the new values.
  if (auto st = config::SaveMachineConfig(app.services().appConfigPath, *cfg); !st) return Fail(st.error());
  if (auto st = config::SaveUserConfig(userConfigPath(app), *cfg); !st) return Fail(st.error());
  return nullptr;
}

// Only the user file is written, because LoadStoredConfig takes SubtitleStyle from the user file.
Result<ojson> saveSubtitleStyle(App& app, const json& styleInput) {
  if (auto st = requireConfigPath(app); !st) return Fail(st.error());
  auto style = ParseSubtitleStyleInput(styleInput);
  if (!style) return Fail(style.error());

  std::lock_guard lock(app.configWriteMu);
  auto fileLock = config::LockConfigFiles(app.services().appConfigPath);
  if (!fileLock) return Fail(fileLock.error());
  auto cfg = LoadStoredConfig(app.services().appConfigPath, userConfigPath(app));
  if (!cfg) return Fail(cfg.error());
  cfg->SubtitleStyle = *style;
  if (auto st = config::SaveUserConfig(userConfigPath(app), *cfg); !st) return Fail(st.error());
  return nullptr;
}

Result<ojson> getHardwareAccelStatus(App& app) {
  if (auto st = requireConfigPath(app); !st) return Fail(st.error());
  config::Config cfg;
  // A failed load is logged and the status is still answered from a default record, where enabled
  // reads false.
  if (auto loaded = loadEffective(app)) {
    cfg = *loaded;
  } else {
    log::Printf("hwaccel status: load config: {}", loaded.error().Text());
  }
  // Probing fills the encoder cache the renderer uses. Hardware encoding is only ever chosen on
  // macOS, so on this platform it is never available nor active.
  const std::string ffmpegPath(text::TrimChars(cfg.FFmpegPath, " \t\r\n"));
  ffmpeg::DetectAvailableEncoders(app.BackgroundContext(), ffmpegPath);
  ojson v = ojson::object();
  v["platform"] = std::string(ffmpeg::kRenderPlatform);
  v["codec"] = "";
  v["available"] = false;
  v["enabled"] = cfg.HardwareAcceleration.value_or(false);
  v["active"] = false;
  return v;
}

// Only the machine file is written; HardwareAcceleration is not among the fields LoadStoredConfig
// takes from the user file.
Result<ojson> setHardwareAcceleration(App& app, bool enabled) {
  if (auto st = requireConfigPath(app); !st) return Fail(st.error());

  std::lock_guard lock(app.configWriteMu);
  auto fileLock = config::LockConfigFiles(app.services().appConfigPath);
  if (!fileLock) return Fail(fileLock.error());
  auto cfg = LoadStoredConfig(app.services().appConfigPath, userConfigPath(app));
  if (!cfg) return Fail(cfg.error());
  cfg->HardwareAcceleration = enabled;
  if (auto st = config::SaveMachineConfig(app.services().appConfigPath, *cfg); !st) return Fail(st.error());
  return nullptr;
}

}  // namespace

// Each handler captures app by reference, so the App must outlive the method table.
void RegisterSettingsMethods(App& app, bridge::MethodTable& table) {
  bridge::Bind(table, "GetSettings", [&app] { return getSettings(app); });
  bridge::Bind(table, "SaveSettings", [&app](const json& settings) { return saveSettings(app, settings); });
  bridge::Bind(table, "SaveSubtitleStyle", [&app](const json& style) { return saveSubtitleStyle(app, style); });
  bridge::Bind(table, "GetHardwareAccelStatus", [&app] { return getHardwareAccelStatus(app); });
  bridge::Bind(table, "SetHardwareAcceleration",
               [&app](bool enabled) { return setHardwareAcceleration(app, enabled); });
}

}  // namespace brisklet::app
