#pragma once
// Reading and writing the settings: the input records of the settings screen, their validation,
// and the stored configuration (files only, no environment values) that every save starts from.
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "config/config.h"

namespace brisklet::app {

struct SettingsInput {
  std::string openAIAPIKey;
  bool clearOpenAIAPIKey = false;
  std::string openAIModel;
  std::string openAIBaseURL;
  std::string locale;
  std::string theme;
  std::string whisperCLIPath;
  std::string whisperModelPath;
  std::string ffmpegPath;
  std::string ffprobePath;
  std::string fcMatchPath;
  std::string fontsDir;
  std::string watermarkImagePath;
  bool clearWatermarkImage = false;
  std::string watermarkPosition;
  bool offlineSegmentation = false;
  std::string ollamaPath;
  std::string ollamaEmbedModel;
  std::string outputPath;
  // Address the speech models are downloaded from; absent keeps the stored one.
  std::optional<std::string> whisperModelsBaseURL;
  // "Keep filler words in transcripts"; absent keeps the stored choice.
  std::optional<bool> keepFillerWords;
  // "Even loudness": "-14", "-16" or "off"; absent keeps the stored choice.
  std::optional<std::string> evenLoudness;
};

// Missing or null members read as empty; a member of the wrong type is an error.
Result<SettingsInput> ParseSettingsInput(const nlohmann::json& v);
// The "subtitle*" members of the settings view; strings are trimmed, numbers and flags kept as given.
Result<config::SubtitleStyleConfig> ParseSubtitleStyleInput(const nlohmann::json& v);

struct SettingsChange {
  bool fontSettingsChanged = false;  // font matcher or fonts folder differ from before
};
// Applies the input to the stored record; a validation failure leaves cfg untouched.
Result<SettingsChange> ApplySettingsInput(config::Config& cfg, const SettingsInput& in,
                                          const std::string& defaultOutputPath);

// The machine file with the user fields of the user file, exactly as stored: the environment
// overrides and the locale/theme normalisation of the effective loader are not applied.
Result<config::Config> LoadStoredConfig(const std::filesystem::path& machinePath,
                                        const std::filesystem::path& userPath);

}  // namespace brisklet::app
