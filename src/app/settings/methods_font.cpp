#include "app/settings/methods.h"
#include "base/log.h"
#include "infrastructure/ffmpeg/captions/fonts.h"
#include "net/bind.h"

namespace brisklet::app {

namespace {

using bridge::json;
using bridge::ojson;

config::Config loadOrEmpty(const Services& s, const char* area) {
  Result<config::Config> loaded =
      s.loadConfig ? s.loadConfig()
                   : config::LoadEffective(s.appConfigPath, s.ws ? s.ws->ConfigPath() : std::filesystem::path());
  if (loaded) return *loaded;
  log::Printf("{}: load config: {}", area, loaded.error().Text());
  return {};
}

Result<ojson> getAvailableFonts(const Services& s) {
  const config::Config cfg = loadOrEmpty(s, "get available fonts");
  const auto families = ffmpeg::AvailableFontFamilies(cfg.FontsDir, cfg.FcMatchPath);
  if (families.empty()) return ojson(nullptr);
  return ojson(families);
}

Result<ojson> getFontsDirStatus(const Services& s) {
  const config::Config cfg = loadOrEmpty(s, "get fonts dir status");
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
  const Services& s = app.services();
  bridge::Bind(table, "GetAvailableFonts", [&s] { return getAvailableFonts(s); });
  bridge::Bind(table, "GetFontsDirStatus", [&s] { return getFontsDirStatus(s); });
}

}  // namespace brisklet::app
