#include "app/settings/settings.h"

#include <string_view>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/text.h"


namespace brisklet::desktopapp {

namespace {

using json = nlohmann::json;

// Reads typed members of an input object; the first type error is kept and reported.
class Reader {
 public:
  Reader(const json& obj, std::string what) : obj_(obj), what_(std::move(what)) {}

  std::string Str(const char* key) {
    const json* v = find(key);
    if (v == nullptr) return "";
    if (!v->is_string()) return bad(key, "a string"), "";
    return v->get<std::string>();
  }
  bool Bool(const char* key) {
    const json* v = find(key);
    if (v == nullptr) return false;
    if (!v->is_boolean()) return bad(key, "a boolean"), false;
    return v->get<bool>();
  }
  int64_t Int(const char* key) {
    const json* v = find(key);
    if (v == nullptr) return 0;
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_float()) {
      const double d = v->get<double>();
      if (d == static_cast<double>(static_cast<int64_t>(d))) return static_cast<int64_t>(d);
    }
    return bad(key, "an integer"), 0;
  }
  double Float(const char* key) {
    const json* v = find(key);
    if (v == nullptr) return 0;
    if (!v->is_number()) return bad(key, "a number"), 0;
    return v->get<double>();
  }
  Status Done() const {
    if (err_.empty()) return Ok();
    return Fail(err_);
  }

 private:
  const json* find(const char* key) const {
    auto it = obj_.find(key);
    if (it == obj_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  void bad(const char* key, const char* want) {
    if (err_.empty()) err_ = fmt::format("{}: {} must be {}", what_, key, want);
  }
  const json& obj_;
  std::string what_;
  std::string err_;
};

bool oneOf(const std::string& v, std::initializer_list<const char*> allowed) {
  for (const char* a : allowed) {
    if (v == a) return true;
  }
  return false;
}

}  // namespace

Result<SettingsInput> ParseSettingsInput(const json& v) {
  if (!v.is_object()) return Fail("settings input: expected an object");
  Reader r(v, "settings input");
  SettingsInput in;
  in.openAIAPIKey = r.Str("openAIAPIKey");
  in.clearOpenAIAPIKey = r.Bool("clearOpenAIAPIKey");
  in.openAIModel = r.Str("openAIModel");
  in.openAIBaseURL = r.Str("openAIBaseURL");
  in.locale = r.Str("locale");
  in.theme = r.Str("theme");
  in.whisperCLIPath = r.Str("whisperCLIPath");
  in.whisperModelPath = r.Str("whisperModelPath");
  in.ffmpegPath = r.Str("ffmpegPath");
  in.ffprobePath = r.Str("ffprobePath");
  in.fcMatchPath = r.Str("fcMatchPath");
  in.fontsDir = r.Str("fontsDir");
  in.watermarkImagePath = r.Str("watermarkImagePath");
  in.clearWatermarkImage = r.Bool("clearWatermarkImage");
  in.watermarkPosition = r.Str("watermarkPosition");
  in.offlineSegmentation = r.Bool("offlineSegmentation");
  in.ollamaPath = r.Str("ollamaPath");
  in.ollamaEmbedModel = r.Str("ollamaEmbedModel");
  in.outputPath = r.Str("outputPath");
  if (auto it = v.find("whisperModelsBaseURL"); it != v.end() && !it->is_null()) {
    in.whisperModelsBaseURL = r.Str("whisperModelsBaseURL");
  }
  if (auto st = r.Done(); !st) return Fail(st.error());
  return in;
}

Result<config::SubtitleStyleConfig> ParseSubtitleStyleInput(const json& v) {
  if (!v.is_object()) return Fail("subtitle style input: expected an object");
  Reader r(v, "subtitle style input");
  config::SubtitleStyleConfig s;
  s.FontFamily = text::Trimmed(r.Str("subtitleFontFamily"));
  s.FontColor = text::Trimmed(r.Str("subtitleFontColor"));
  s.FontSize = r.Int("subtitleFontSize");
  s.FontBold = r.Bool("subtitleFontBold");
  s.BorderColor = text::Trimmed(r.Str("subtitleBorderColor"));
  s.BorderWidth = r.Int("subtitleBorderWidth");
  s.ShadowColor = text::Trimmed(r.Str("subtitleShadowColor"));
  s.ShadowX = r.Int("subtitleShadowX");
  s.ShadowY = r.Int("subtitleShadowY");
  s.BottomMargin = r.Int("subtitleBottomMargin");
  s.Uppercase = r.Bool("subtitleUppercase");
  s.LineSpacing = r.Int("subtitleLineSpacing");
  s.MaxLineChars = r.Int("subtitleMaxLineChars");
  s.WordsPerCue = r.Int("subtitleWordsPerCue");
  s.AnimationEffect = text::Trimmed(r.Str("subtitleAnimationEffect"));
  s.AnimationInMs = r.Int("subtitleAnimationInMs");
  s.AnimationOutMs = r.Int("subtitleAnimationOutMs");
  s.BoxEnabled = r.Bool("subtitleBoxEnabled");
  s.BoxColor = text::Trimmed(r.Str("subtitleBoxColor"));
  s.BoxBorderW = r.Int("subtitleBoxBorderW");
  s.VerticalPosition = text::Trimmed(r.Str("subtitleVerticalPosition"));
  s.TopMargin = r.Int("subtitleTopMargin");
  s.PositionMode = text::Trimmed(r.Str("subtitlePositionMode"));
  s.CustomX = r.Float("subtitleCustomX");
  s.CustomY = r.Float("subtitleCustomY");
  if (auto st = r.Done(); !st) return Fail(st.error());
  return s;
}

Result<SettingsChange> ApplySettingsInput(config::Config& cfg, const SettingsInput& in,
                                          const std::string& defaultOutputPath) {
  config::Config c = cfg;
  SettingsChange change;

  if (in.clearOpenAIAPIKey) {
    c.OpenAIAPIKey.clear();
  } else if (auto key = text::Trimmed(in.openAIAPIKey); !key.empty()) {
    c.OpenAIAPIKey = key;
  }
  if (auto model = text::Trimmed(in.openAIModel); !model.empty()) c.OpenAIModel = model;

  c.OpenAIBaseURL = text::Trimmed(in.openAIBaseURL);
  c.WhisperCLIPath = text::Trimmed(in.whisperCLIPath);
  c.WhisperModelPath = text::Trimmed(in.whisperModelPath);
  c.FFmpegPath = text::Trimmed(in.ffmpegPath);
  c.FFprobePath = text::Trimmed(in.ffprobePath);
  if (in.whisperModelsBaseURL) {
    std::string base = text::Trimmed(*in.whisperModelsBaseURL);
    if (!base.empty() && !base.starts_with("http://") && !base.starts_with("https://")) {
      return Failf("speech models address: use an http:// or https:// address (got {})", base);
    }
    while (base.ends_with('/')) base.pop_back();
    c.WhisperModelsBaseURL = base;
  }

  const std::string fcMatch = text::Trimmed(in.fcMatchPath), fontsDir = text::Trimmed(in.fontsDir);
  change.fontSettingsChanged = fcMatch != text::Trimmed(c.FcMatchPath) || fontsDir != text::Trimmed(c.FontsDir);
  c.FcMatchPath = fcMatch;
  c.FontsDir = fontsDir;

  if (in.clearWatermarkImage) {
    c.WatermarkImagePath.clear();
  } else if (auto img = text::Trimmed(in.watermarkImagePath); !img.empty()) {
    c.WatermarkImagePath = img;
  }

  if (auto pos = text::Trimmed(in.watermarkPosition); !pos.empty()) {
    if (!oneOf(pos, {"top_left", "top_right", "bottom_left", "bottom_right"})) {
      return Fail("watermark position: use top_right, top_left, bottom_right, or bottom_left");
    }
    c.WatermarkPosition = pos;
  }

  if (auto locale = text::Trimmed(in.locale); !locale.empty()) {
    if (!oneOf(locale, {"en-GB", "pt-BR"})) {
      return Failf("invalid locale: {} (use {} or {})", locale, "pt-BR", "en-GB");
    }
    c.Locale = locale;
  } else if (!oneOf(c.Locale, {"en-GB", "pt-BR"})) {
    c.Locale = "pt-BR";
  }

  if (auto theme = text::Trimmed(in.theme); !theme.empty()) {
    if (!oneOf(theme, {"dark", "light", "system"})) {
      return Failf("invalid theme: {} (use {}, {}, or {})", theme, "light", "dark", "system");
    }
    c.Theme = theme;
  } else if (!oneOf(c.Theme, {"dark", "light", "system"})) {
    c.Theme = "system";
  }

  c.OfflineSegmentation = in.offlineSegmentation;
  c.OllamaPath = text::Trimmed(in.ollamaPath);
  c.OllamaEmbedModel = text::Trimmed(in.ollamaEmbedModel);

  // The default folder is stored as empty so that it keeps following the home folder.
  const std::string out = text::Trimmed(in.outputPath);
  c.OutputPath = out == defaultOutputPath ? std::string() : out;

  cfg = std::move(c);
  return change;
}

namespace {
// One file exactly as stored; a missing file is an empty record.
Result<config::Config> readStoredFile(const std::filesystem::path& path) {
  auto text = ReadFile(path);
  if (!text) {
    if (Is(text.error(), kNotExist)) return config::Config{};
    return Fail(text.error());
  }
  return config::DecodeConfig(*text);
}
}  // namespace

Result<config::Config> LoadStoredConfig(const std::filesystem::path& machinePath,
                                        const std::filesystem::path& userPath) {
  // The files as stored: the effective loader would let the environment win, and a save must
  // never write an environment value to disk.
  auto cfg = readStoredFile(machinePath);
  if (!cfg) return FailWrap("config: load machine", cfg.error());
  if (userPath.empty()) return cfg;
  auto user = readStoredFile(userPath);
  if (!user) return FailWrap("config: load user", user.error());
  cfg->OpenAIAPIKey = user->OpenAIAPIKey;
  cfg->OpenAIModel = user->OpenAIModel;
  cfg->OpenAIBaseURL = user->OpenAIBaseURL;
  cfg->Locale = user->Locale;
  cfg->Theme = user->Theme;
  cfg->SubtitleStyle = user->SubtitleStyle;
  cfg->WatermarkImagePath = user->WatermarkImagePath;
  cfg->WatermarkPosition = user->WatermarkPosition;
  cfg->OfflineSegmentation = user->OfflineSegmentation;
  cfg->OllamaEmbedModel = user->OllamaEmbedModel;
  cfg->OutputPath = user->OutputPath;
  return cfg;
}

}  // namespace brisklet::desktopapp
