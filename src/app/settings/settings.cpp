/*
 * Turns settings-screen JSON into input records and applies them to a stored configuration record.
 * ParseSettingsInput and ParseSubtitleStyleInput only read and type-check members;
 * ApplySettingsInput trims, validates and merges them into a copy of the record, which replaces
 * the caller's record only when every check passes. LoadStoredConfig builds the record each save
 * starts from: the machine file as stored, overlaid with the user-owned fields of the user file,
 * with no environment values mixed in.
 */
#include "app/settings/settings.h"

#include <string_view>

#include "base/fs.h"
#include "base/json_fields.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

using json = nlohmann::json;

// Exact, case-sensitive comparison: "Dark" is not accepted where "dark" is.
bool oneOf(const std::string& v, std::initializer_list<const char*> allowed) {
  for (const char* a : allowed) {
    if (v == a) return true;
  }
  return false;
}

}  // namespace

Result<SettingsInput> ParseSettingsInput(const json& v) {
  if (!v.is_object()) return Fail("settings input: expected an object");
  // The reader collects type errors as it goes; they are reported together by Done, so every
  // member is read before any failure returns.
  jsonfield::Reader r(v, "settings input: {key} must be {want}");
  SettingsInput in;
  in.openAIAPIKey = r.String("openAIAPIKey");
  in.clearOpenAIAPIKey = r.Bool("clearOpenAIAPIKey");
  in.openAIModel = r.String("openAIModel");
  in.openAIBaseURL = r.String("openAIBaseURL");
  in.locale = r.String("locale");
  in.theme = r.String("theme");
  in.whisperCLIPath = r.String("whisperCLIPath");
  in.whisperModelPath = r.String("whisperModelPath");
  in.ffmpegPath = r.String("ffmpegPath");
  in.ffprobePath = r.String("ffprobePath");
  in.fcMatchPath = r.String("fcMatchPath");
  in.fontsDir = r.String("fontsDir");
  in.watermarkImagePath = r.String("watermarkImagePath");
  in.clearWatermarkImage = r.Bool("clearWatermarkImage");
  in.watermarkPosition = r.String("watermarkPosition");
  in.offlineSegmentation = r.Bool("offlineSegmentation");
  in.ollamaPath = r.String("ollamaPath");
  in.ollamaEmbedModel = r.String("ollamaEmbedModel");
  in.outputPath = r.String("outputPath");
  // These three members are read only when present, leaving the optional empty so the stored value
  // survives; every other member is always read, and a missing one reads as empty or false.
  if (r.Member("whisperModelsBaseURL") != nullptr) {
    in.whisperModelsBaseURL = r.String("whisperModelsBaseURL");
  }
  if (r.Member("keepFillerWords") != nullptr) in.keepFillerWords = r.Bool("keepFillerWords");
  // Trimmed here so that " -14 " passes the exact match in ApplySettingsInput.
  if (r.Member("evenLoudness") != nullptr) in.evenLoudness = text::Trimmed(r.String("evenLoudness"));
  if (auto st = r.Done(); !st) return Fail(st.error());
  return in;
}

Result<config::SubtitleStyleConfig> ParseSubtitleStyleInput(const json& v) {
  if (!v.is_object()) return Fail("subtitle style input: expected an object");
  jsonfield::Reader r(v, "subtitle style input: {key} must be {want}");
  config::SubtitleStyleConfig s;
  s.FontFamily = text::Trimmed(r.String("subtitleFontFamily"));
  s.FontColor = text::Trimmed(r.String("subtitleFontColor"));
  // WholeNumber and Number values are stored as given; zero is later shown as the display default
  // by the settings view.
  s.FontSize = r.WholeNumber("subtitleFontSize");
  s.FontBold = r.Bool("subtitleFontBold");
  s.BorderColor = text::Trimmed(r.String("subtitleBorderColor"));
  s.BorderWidth = r.WholeNumber("subtitleBorderWidth");
  s.ShadowColor = text::Trimmed(r.String("subtitleShadowColor"));
  s.ShadowX = r.WholeNumber("subtitleShadowX");
  s.ShadowY = r.WholeNumber("subtitleShadowY");
  s.BottomMargin = r.WholeNumber("subtitleBottomMargin");
  s.Uppercase = r.Bool("subtitleUppercase");
  s.LineSpacing = r.WholeNumber("subtitleLineSpacing");
  s.MaxLineChars = r.WholeNumber("subtitleMaxLineChars");
  s.WordsPerCue = r.WholeNumber("subtitleWordsPerCue");
  s.AnimationEffect = text::Trimmed(r.String("subtitleAnimationEffect"));
  s.AnimationInMs = r.WholeNumber("subtitleAnimationInMs");
  s.AnimationOutMs = r.WholeNumber("subtitleAnimationOutMs");
  s.BoxEnabled = r.Bool("subtitleBoxEnabled");
  s.BoxColor = text::Trimmed(r.String("subtitleBoxColor"));
  s.BoxBorderW = r.WholeNumber("subtitleBoxBorderW");
  s.VerticalPosition = text::Trimmed(r.String("subtitleVerticalPosition"));
  s.TopMargin = r.WholeNumber("subtitleTopMargin");
  s.PositionMode = text::Trimmed(r.String("subtitlePositionMode"));
  s.CustomX = r.Number("subtitleCustomX");
  s.CustomY = r.Number("subtitleCustomY");
  s.CaptionMode = text::Trimmed(r.String("subtitleCaptionMode"));
  s.HighlightColor = text::Trimmed(r.String("subtitleHighlightColor"));
  s.HighlightBoxColor = text::Trimmed(r.String("subtitleHighlightBoxColor"));
  s.WordsOnScreen = r.WholeNumber("subtitleWordsOnScreen");
  if (auto st = r.Done(); !st) return Fail(st.error());
  return s;
}

Result<SettingsChange> ApplySettingsInput(config::Config& cfg, const SettingsInput& in,
                                          const std::string& defaultOutputPath) {
  // All changes go to the copy c; each early return below discards it, and cfg is replaced only at
  // the end.
  config::Config c = cfg;
  SettingsChange change;

  // The clear flag wins over a new key; a blank key with no clear flag keeps the stored key, so
  // the screen can send an empty field without erasing it.
  if (in.clearOpenAIAPIKey) {
    c.OpenAIAPIKey.clear();
  } else if (auto key = text::Trimmed(in.openAIAPIKey); !key.empty()) {
    c.OpenAIAPIKey = key;
  }
  if (auto model = text::Trimmed(in.openAIModel); !model.empty()) c.OpenAIModel = model;

  // Unlike the key and model, these paths are always overwritten, so an empty field clears the
  // stored value.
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
  if (in.keepFillerWords) c.KeepFillerWords = *in.keepFillerWords;
  if (in.evenLoudness) {
    // Only these three exact strings pass; "-15" or "OFF" is refused and nothing is changed.
    if (!oneOf(*in.evenLoudness, {"-14", "-16", "off"})) {
      return Failf("even loudness: use -14, -16 or off (got {})", *in.evenLoudness);
    }
    c.EvenLoudness = *in.evenLoudness;
  }

  const std::string fcMatch = text::Trimmed(in.fcMatchPath), fontsDir = text::Trimmed(in.fontsDir);
  // Both sides are trimmed before comparing, so a stored " /fonts" against an input "/fonts" does
  // not count as a change and keeps the font cache.
  change.fontSettingsChanged = fcMatch != text::Trimmed(c.FcMatchPath) || fontsDir != text::Trimmed(c.FontsDir);
  c.FcMatchPath = fcMatch;
  c.FontsDir = fontsDir;

  // Same rule as the API key: the clear flag wins, and an empty path keeps the stored image.
  if (in.clearWatermarkImage) {
    c.WatermarkImagePath.clear();
  } else if (auto img = text::Trimmed(in.watermarkImagePath); !img.empty()) {
    c.WatermarkImagePath = img;
  }

  // An empty position keeps the stored one; any other value must be one of the four corners.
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
  } else if (!c.Locale.empty() && !oneOf(c.Locale, {"en-GB", "pt-BR"})) {
    // A language the user never chose stays unset, so the next start still follows the system's.
    c.Locale = "pt-BR";
  }

  // With no theme given, a stored value outside the three accepted ones is reset to "system"; a
  // valid stored theme is kept.
  if (auto theme = text::Trimmed(in.theme); !theme.empty()) {
    if (!oneOf(theme, {"dark", "light", "system"})) {
      return Failf("invalid theme: {} (use {}, {}, or {})", theme, "light", "dark", "system");
    }
    c.Theme = theme;
  } else if (!oneOf(c.Theme, {"dark", "light", "system"})) {
    c.Theme = "system";
  }

  // Always taken from the input, so an absent member reads false and turns offline segmentation
  // off.
  c.OfflineSegmentation = in.offlineSegmentation;
  c.OllamaPath = text::Trimmed(in.ollamaPath);
  c.OllamaEmbedModel = text::Trimmed(in.ollamaEmbedModel);

  // The default folder is stored as empty so that it keeps following the home folder.
  const std::string out = text::Trimmed(in.outputPath);
  // The comparison is an exact string match after trimming the input only.
  c.OutputPath = out == defaultOutputPath ? std::string() : out;

  cfg = std::move(c);
  return change;
}

namespace {
// One file exactly as stored; a missing file is an empty record.
Result<config::Config> readStoredFile(const std::filesystem::path& path) {
  // A missing file reads as an empty record; any other read error, and any decode error, is
  // returned to the caller.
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
  // With no user path the machine file alone is the result.
  if (userPath.empty()) return cfg;
  auto user = readStoredFile(userPath);
  if (!user) return FailWrap("config: load user", user.error());
  // These fields are always taken from the user file, replacing the machine file's values; when
  // the user file is missing they come from an empty record.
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
  cfg->TranscriptGlossary = user->TranscriptGlossary;
  cfg->EvenLoudness = user->EvenLoudness;
  return cfg;
}

}  // namespace brisklet::app
