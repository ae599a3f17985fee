#pragma once
// The flat settings view handed to the settings screen: the effective configuration with display
// defaults filled in and the language-model key masked.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/config.h"

namespace brisklet::views {

// What the view needs besides the configuration itself.
struct SettingsViewEnv {
  bool envOverridesOpenAIKey = false;    // OPENAI_API_KEY set and not empty
  bool envOverridesOpenAIModel = false;  // OPENAI_MODEL set and not empty
  std::string defaultOutputPath;         // empty when the home folder is unknown
  std::vector<std::string> defaultFontDirs;
};

// Empty for no key; four dots and the last four bytes for a longer key; one dot per byte otherwise.
std::string MaskAPIKey(const std::string& key);

nlohmann::ordered_json BuildSettingsView(const config::Config& cfg, const SettingsViewEnv& env);

// Members of the subtitle style as the view names them ("subtitleFontFamily", ...), defaults applied.
nlohmann::ordered_json BuildSubtitleStyleView(const config::SubtitleStyleConfig& s);

}  // namespace brisklet::views
