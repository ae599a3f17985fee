/*
 * Builds the JSON view the settings screen displays from a configuration record. Empty or zero
 * fields are shown as display defaults, locale, theme and watermark position are forced into their
 * accepted values, and the API key appears only masked. The view uses ordered JSON, so members
 * appear in the order they are set, with the subtitle members placed between fcMatchPath and
 * fontsDir.
 */
#include "app/settings/views/settings_view.h"

#include <string_view>

#include "text/text.h"

namespace brisklet::views {

namespace {

using ojson = nlohmann::ordered_json;

// Whitespace-only counts as empty, but a non-empty value is returned untrimmed.
std::string orDefault(const std::string& v, const char* def) {
  return text::TrimSpace(v).empty() ? std::string(def) : v;
}
// Zero stands for unset, so a stored 0 is shown as the default: a BorderWidth of 0 reads as 6.
int64_t orDefault(int64_t v, int64_t def) { return v == 0 ? def : v; }

// Locale and theme are matched exactly without trimming, while the watermark position below is
// trimmed first.
std::string normalisedLocale(const std::string& v) { return v == "en-GB" || v == "pt-BR" ? v : "pt-BR"; }
std::string normalisedTheme(const std::string& v) {
  return v == "dark" || v == "light" || v == "system" ? v : "system";
}
std::string normalisedWatermarkPosition(const std::string& v) {
  const std::string t = text::Trimmed(v);
  return t == "top_left" || t == "top_right" || t == "bottom_left" || t == "bottom_right" ? t : "top_right";
}

void addSubtitleMembers(ojson& v, const config::SubtitleStyleConfig& s) {
  // Display defaults: those of the built-in caption style.
  v["subtitleFontFamily"] = text::TrimSpace(s.FontFamily).empty() ? std::string("Impact") : text::Trimmed(s.FontFamily);
  v["subtitleFontColor"] = orDefault(s.FontColor, "yellow");
  v["subtitleFontSize"] = orDefault(s.FontSize, 58);
  v["subtitleFontBold"] = s.FontBold;
  v["subtitleBorderColor"] = orDefault(s.BorderColor, "black");
  v["subtitleBorderWidth"] = orDefault(s.BorderWidth, 6);
  // Shadow, words-per-cue, position mode, custom position and highlight box colour have no default
  // and are shown exactly as stored.
  v["subtitleShadowColor"] = s.ShadowColor;
  v["subtitleShadowX"] = s.ShadowX;
  v["subtitleShadowY"] = s.ShadowY;
  v["subtitleBottomMargin"] = orDefault(s.BottomMargin, 120);
  v["subtitleUppercase"] = s.Uppercase;
  v["subtitleLineSpacing"] = orDefault(s.LineSpacing, 8);
  v["subtitleMaxLineChars"] = orDefault(s.MaxLineChars, 22);
  v["subtitleWordsPerCue"] = s.WordsPerCue;
  v["subtitleAnimationEffect"] = orDefault(s.AnimationEffect, "none");
  v["subtitleAnimationInMs"] = orDefault(s.AnimationInMs, 200);
  v["subtitleAnimationOutMs"] = orDefault(s.AnimationOutMs, 150);
  v["subtitleBoxEnabled"] = s.BoxEnabled;
  v["subtitleBoxColor"] = orDefault(s.BoxColor, "black@0.6");
  v["subtitleBoxBorderW"] = orDefault(s.BoxBorderW, 10);
  v["subtitleVerticalPosition"] = orDefault(s.VerticalPosition, "bottom");
  v["subtitleTopMargin"] = orDefault(s.TopMargin, 40);
  v["subtitlePositionMode"] = s.PositionMode;
  v["subtitleCustomX"] = s.CustomX;
  v["subtitleCustomY"] = s.CustomY;
  v["subtitleCaptionMode"] = orDefault(s.CaptionMode, "classic");
  v["subtitleHighlightColor"] = orDefault(s.HighlightColor, "cyan");
  v["subtitleHighlightBoxColor"] = s.HighlightBoxColor;
  v["subtitleWordsOnScreen"] = orDefault(s.WordsOnScreen, 3);
}

}  // namespace

// Keys longer than four characters show four bullets and the last four characters: "sk-abcd1234"
// becomes "••••1234". Shorter keys show one bullet per character, so "abc" becomes "•••".
std::string MaskAPIKey(const std::string& key) {
  static const std::string kDot = "\u2022";
  const std::string k = text::Trimmed(key);
  if (k.empty()) return "";
  if (k.size() > 4) return kDot + kDot + kDot + kDot + k.substr(k.size() - 4);
  std::string out;
  for (size_t i = 0; i < k.size(); ++i) out += kDot;
  return out;
}

ojson BuildSubtitleStyleView(const config::SubtitleStyleConfig& s) {
  ojson v = ojson::object();
  addSubtitleMembers(v, s);
  return v;
}

ojson BuildSettingsView(const config::Config& cfg, const SettingsViewEnv& env) {
  ojson v = ojson::object();
  // Only the mask leaves this function; the key itself is never part of the view.
  v["openAIAPIKeyMasked"] = MaskAPIKey(cfg.OpenAIAPIKey);
  v["hasOpenAIAPIKey"] = !text::TrimSpace(cfg.OpenAIAPIKey).empty();
  v["openAIModel"] =
      text::TrimSpace(cfg.OpenAIModel).empty() ? std::string("gpt-4o-mini") : text::Trimmed(cfg.OpenAIModel);
  v["openAIBaseURL"] = text::Trimmed(cfg.OpenAIBaseURL);
  v["envOverridesOpenAIKey"] = env.envOverridesOpenAIKey;
  v["envOverridesOpenAIModel"] = env.envOverridesOpenAIModel;
  v["locale"] = normalisedLocale(cfg.Locale);
  v["theme"] = normalisedTheme(cfg.Theme);
  v["whisperCLIPath"] = text::Trimmed(cfg.WhisperCLIPath);
  v["whisperModelPath"] = text::Trimmed(cfg.WhisperModelPath);
  v["ffmpegPath"] = text::Trimmed(cfg.FFmpegPath);
  v["ffprobePath"] = text::Trimmed(cfg.FFprobePath);
  v["fcMatchPath"] = text::Trimmed(cfg.FcMatchPath);
  addSubtitleMembers(v, cfg.SubtitleStyle);
  v["fontsDir"] = text::Trimmed(cfg.FontsDir);
  v["defaultFontDirs"] = env.defaultFontDirs;
  v["watermarkImagePath"] = text::Trimmed(cfg.WatermarkImagePath);
  v["watermarkPosition"] = normalisedWatermarkPosition(cfg.WatermarkPosition);
  v["offlineSegmentation"] = cfg.OfflineSegmentation;
  v["ollamaPath"] = text::Trimmed(cfg.OllamaPath);
  v["ollamaEmbedModel"] = text::Trimmed(cfg.OllamaEmbedModel);
  const std::string out = text::Trimmed(cfg.OutputPath);
  // A stored empty output path means the default folder, so the view shows the default path in its
  // place.
  v["outputPath"] = out.empty() ? env.defaultOutputPath : out;
  v["defaultOutputPath"] = env.defaultOutputPath;
  v["whisperModelsBaseURL"] = text::Trimmed(cfg.WhisperModelsBaseURL);
  v["keepFillerWords"] = config::KeepFillerWordsEnabled(cfg);
  v["evenLoudness"] = config::EvenLoudnessSetting(cfg);
  return v;
}

}  // namespace brisklet::views
