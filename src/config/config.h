#pragma once
// The settings record, stored as JSON in the machine file and the per-user file.
// Every reader loads the files at the moment of use; nothing caches the record.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brisklet::config {

struct SubtitleStyleConfig {
  std::string FontFamily;
  std::string FontColor;
  int64_t FontSize = 0;
  bool FontBold = false;
  std::string BorderColor;
  int64_t BorderWidth = 0;
  std::string ShadowColor;
  int64_t ShadowX = 0;
  int64_t ShadowY = 0;
  int64_t BottomMargin = 0;
  bool Uppercase = false;
  int64_t LineSpacing = 0;
  int64_t MaxLineChars = 0;
  int64_t WordsPerCue = 0;
  std::string AnimationEffect;
  int64_t AnimationInMs = 0;
  int64_t AnimationOutMs = 0;
  bool BoxEnabled = false;
  std::string BoxColor;
  int64_t BoxBorderW = 0;
  std::string VerticalPosition;
  int64_t TopMargin = 0;
  std::string PositionMode;
  double CustomX = 0;
  double CustomY = 0;
  std::string CaptionMode;  // empty or "classic": whole cues; "highlight", "karaoke", "pop": word by word
  std::string HighlightColor;
  std::string HighlightBoxColor;  // empty: no box behind the active word
  int64_t WordsOnScreen = 0;      // pop mode; 0 means 3
  bool operator==(const SubtitleStyleConfig&) const = default;
};

struct Config {
  std::string OpenAIAPIKey;
  std::string OpenAIModel;
  std::string OpenAIBaseURL;
  std::string Locale;
  std::string Theme;
  std::string WhisperCLIPath;
  std::string WhisperModelPath;
  std::string FFmpegPath;
  std::string FFprobePath;
  std::string FcMatchPath;
  std::string FontsDir;
  SubtitleStyleConfig SubtitleStyle;
  std::string WatermarkImagePath;
  std::string WatermarkPosition;
  bool OfflineSegmentation = false;
  std::string OllamaPath;
  std::string OllamaEmbedModel;
  std::string OutputPath;
  std::optional<bool> RenderTelemetry;
  bool EnablePprof = false;
  std::optional<bool> HardwareAcceleration;
  // Where speech models are downloaded from; empty means the public whisper.cpp model address.
  std::string WhisperModelsBaseURL;
  // Prompt the recogniser to write filler words ("um", "é") instead of dropping them; absent means on.
  std::optional<bool> KeepFillerWords;
  // Per-user preferred spellings ("Brisklet", "OpenCV"): applied to every new transcript and
  // offered to the recogniser as prompt words.
  std::vector<std::string> TranscriptGlossary;
  // Loudness every clip's mix is evened to: "-14" or "-16" (LUFS), "off"; empty means "-14".
  std::string EvenLoudness;
  bool operator==(const Config&) const = default;
};

// Returns the effective configuration (machine file, user file, environment).
using EffectiveLoader = std::function<Result<Config>()>;

Status EnsureAppConfig(const std::filesystem::path& path);
Result<Config> LoadFromFile(const std::filesystem::path& path);
// One file as stored: no environment overrides, no normalisation (what start-up may write back).
Result<Config> LoadFileContent(const std::filesystem::path& path);
Result<Config> LoadEffective(const std::filesystem::path& machinePath, const std::filesystem::path& userPath);
Status SaveToFile(const std::filesystem::path& path, const Config& cfg);
Status SaveMachineConfig(const std::filesystem::path& path, const Config& cfg);
Status SaveUserConfig(const std::filesystem::path& path, const Config& cfg);
Config AutodetectBundledPaths(Config cfg);
std::filesystem::path DefaultCutsOutputPath();
// Stored hardware_acceleration when present, otherwise true only for goos "darwin".
bool HardwareAccelerationEnabled(const Config& cfg, const std::string& goos);
// Stored value when present, otherwise true.
bool RenderTelemetryEnabled(const Config& cfg);
// The stored loudness setting when it is one of its words, otherwise "-14".
std::string EvenLoudnessSetting(const Config& cfg);
// Stored value when present, otherwise true.
bool KeepFillerWordsEnabled(const Config& cfg);

// Encoding used by SaveToFile (member order, omit rules, two-space indent, no final newline).
std::string EncodeConfig(const Config& cfg);
// Decoding of one file's text: member names match without regard to case, unknown members are
// ignored, missing ones stay empty. No environment overrides or normalisation.
Result<Config> DecodeConfig(std::string_view text);
// Environment overrides of the language-model settings, then Locale and Theme normalisation.
void MergeEnv(Config& cfg);
// AutodetectBundledPaths with the executable's folder given (the tool folder; models beside it).
Config AutodetectBundledPathsFrom(Config cfg, const std::filesystem::path& exeDir);

// The per-user configuration folder: $XDG_CONFIG_HOME (when absolute) or ~/.config; empty when unknown.
std::filesystem::path UserConfigDir();
// The machine configuration file: "config.local.json" in the working directory unless asking for
// it reports that it does not exist, else <UserConfigDir or ".">/brisklet/config.json.
std::filesystem::path ChooseMachineConfigPath();

}  // namespace brisklet::config
