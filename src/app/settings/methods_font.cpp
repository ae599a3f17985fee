#include "app/settings/methods.h"
#include "base/log.h"
#include "infrastructure/ffmpeg/captions/fonts.h"
#include "net/bind.h"

namespace brisklet::desktopapp {

namespace {

using bridge::json;
using bridge::ojson;

config::Config loadOrEmpty(const App& app, const char* area) {
  Result<config::Config> loaded =
      app.loadConfig
          ? app.loadConfig()
          : config::LoadEffective(app.appConfigPath, app.ws ? app.ws->ConfigPath() : std::filesystem::path());
  if (loaded) return *loaded;
  log::Printf("{}: load config: {}", area, loaded.error().Text());
  return {};
}

Result<ojson> getAvailableFonts(App& app) {
  const config::Config cfg = loadOrEmpty(app, "get available fonts");
  const auto families = ffmpeg::AvailableFontFamilies(cfg.FontsDir, cfg.FcMatchPath);
  if (families.empty()) return ojson(nullptr);
  return ojson(families);
}

Result<ojson> getFontsDirStatus(App& app) {
  const config::Config cfg = loadOrEmpty(app, "get fonts dir status");
  const ffmpeg::FontsDirCheck check = ffmpeg::CheckFontsDir(cfg.FontsDir);
  ojson v = ojson::object();
  v["dir"] = check.dir;
  v["valid"] = check.valid;
  if (!check.error.empty()) v["error"] = check.error;
  v["count"] = check.count;
  return v;
}

}  // namespace

void RegisterFontMethods(App& app, bridge::MethodTable& table) {
  bridge::Bind(table, "GetAvailableFonts", [&app] { return getAvailableFonts(app); });
  bridge::Bind(table, "GetFontsDirStatus", [&app] { return getFontsDirStatus(app); });
}

}  // namespace brisklet::desktopapp
