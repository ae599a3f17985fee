#include <chrono>
#include <string_view>

#include "app/settings/methods.h"
#include "base/context.h"
#include "base/log.h"
#include "base/process.h"
#include "infrastructure/ffmpeg/captions/fonts.h"
#include "net/bind.h"
#include "text/text.h"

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

constexpr auto kMatchTimeout = std::chrono::seconds(10);

// True when one of the matcher's family names (a comma-separated list: a font may carry its
// name in several languages) is the requested family, letter case aside.
bool namesFamily(std::string_view families, std::string_view requested) {
  while (!families.empty()) {
    const size_t comma = families.find(',');
    if (text::EqualFoldAscii(text::TrimSpace(families.substr(0, comma)), requested)) return true;
    if (comma == std::string_view::npos) break;
    families.remove_prefix(comma + 1);
  }
  return false;
}

// Which font a caption family is drawn with: the fonts folder's file of that name, else what
// fontconfig matches. A family that is not installed still gets a file (fontconfig's fallback);
// "installed" is false then, and "resolvedFamily" names the fallback, so the interface can say so.
Result<ojson> getFontResolution(const Services& s, const std::string& family) {
  const std::string wanted = text::Trimmed(family);
  if (wanted.empty()) return Fail("get font resolution: no font family given");
  if (wanted.find('\0') != std::string::npos) return Fail("get font resolution: font family holds a NUL character");
  const config::Config cfg = loadOrEmpty(s, "get font resolution");
  ojson v{{"family", wanted}, {"file", ""}, {"resolvedFamily", ""}, {"installed", false}};
  if (!cfg.FontsDir.empty()) {
    if (std::string file = ffmpeg::resolveCustomFontPath(cfg.FontsDir, wanted); !file.empty()) {
      v["file"] = file;
      v["resolvedFamily"] = wanted;
      v["installed"] = true;
      return v;
    }
  }
  const std::string bin =
      text::TrimSpace(cfg.FcMatchPath).empty() ? std::string("fc-match") : text::Trimmed(cfg.FcMatchPath);
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), kMatchTimeout);
  ProcessOptions opts;
  // "--" keeps a family that starts with '-' from being read as an option.
  opts.argv = {bin, "-f", "%{family}\n%{file}", "--", wanted};
  ProcessResult res = RunProcess(ctx, opts);
  cancel();
  if (!res.status) {
    // Without a matcher nothing can be told; the render names the font by pattern then.
    log::Printf("get font resolution: {}: {}", bin, res.status.error().Text());
    return v;
  }
  const std::string_view out = res.stdout_text;
  const size_t nl = out.find('\n');
  const std::string_view families = out.substr(0, nl);
  const std::string file = nl == std::string_view::npos ? std::string() : text::Trimmed(out.substr(nl + 1));
  const size_t comma = families.find(',');
  v["file"] = file;
  v["resolvedFamily"] = text::Trimmed(families.substr(0, comma));
  v["installed"] = !file.empty() && namesFamily(families, wanted);
  return v;
}

}  // namespace

void RegisterFontMethods(App& app, bridge::MethodTable& table) {
  const Services& s = app.services();
  bridge::Bind(table, "GetAvailableFonts", [&s] { return getAvailableFonts(s); });
  bridge::Bind(table, "GetFontsDirStatus", [&s] { return getFontsDirStatus(s); });
  bridge::Bind(table, "GetFontResolution", [&s](const std::string& family) { return getFontResolution(s, family); });
}

}  // namespace brisklet::app
