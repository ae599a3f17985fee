/*
 * Drives the settings methods through the method table as the interface calls them, over a
 * temporary folder holding two configuration files: a machine file at the app config path and a
 * user file from the workspace for user local. The services' loadConfig merges the two files, so
 * the tests check both what GetSettings reports and which file each saved value lands in. Fixture
 * members unset HOME and the OpenAI variables for every test, and tests that need one set it again
 * in a narrower scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/settings/methods.h"
#include "app/settings/views/settings_view.h"

namespace brisklet::app {
namespace {

namespace fs = std::filesystem;
using bridge::json;
using bridge::ojson;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Sets (or unsets) an environment variable for the life of the object.
class ScopedEnv {
 public:
  // name is kept only as a pointer, so it must outlive the object; the earlier value, if any, is
  // copied so the destructor can restore it or unset the variable again.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name holds the process id and the test name so two tests do not share a folder,
    // and a folder left by an earlier run is removed first.
    root_ = fs::temp_directory_path() / ("brisklet-settings-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    services_.appConfigPath = root_ / "brisklet" / "config.json";
    services_.ws = std::make_shared<userdata::Workspace>(root_ / "brisklet", "local");
    services_.loadConfig = [this] { return config::LoadEffective(MachineFile(), UserFile()); };
    Rebuild();
  }
  // A new App on the current services, its methods in the table.
  void Rebuild() {
    // Called again after services_ changes so a new App works on the changed services.
    app_ = std::make_unique<App>(services_);
    RegisterSettingsMethods(*app_, table_);
  }
  void TearDown() override { fs::remove_all(root_); }

  Result<ojson> Call(const std::string& method, const json& args = json::array()) {
    auto h = table_.Find(method);
    // An unknown name becomes a failed result instead of a call through a missing handler.
    if (!h) return Fail("unknown method " + method);
    return (*h)(args);
  }
  ojson Settings() {
    auto v = Call("GetSettings");
    // On failure the test is marked failed and an empty value is returned so the test can go on.
    EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().Text());
    return v ? *v : ojson();
  }
  fs::path MachineFile() const { return services_.appConfigPath; }
  fs::path UserFile() const { return services_.ws->ConfigPath(); }
  json ReadJson(const fs::path& p) const { return json::parse(readAll(p)); }

  fs::path root_;
  // Constructed before SetUp runs and destroyed after the test, these unset each variable and
  // restore the outer value, so the caller's environment cannot change what the settings report.
  ScopedEnv home_{"HOME", nullptr};
  ScopedEnv key_{"OPENAI_API_KEY", nullptr};
  ScopedEnv model_{"OPENAI_MODEL", nullptr};
  ScopedEnv base_{"OPENAI_BASE_URL", nullptr};
  Services services_;
  bridge::MethodTable table_;
  std::unique_ptr<App> app_;
};

TEST_F(SettingsTest, FreshConfigurationShowsTheDocumentedDefaults) {
  // HOME points into the test folder so the default output folder and the user font folder are
  // known paths.
  ScopedEnv home("HOME", (root_ / "home").c_str());
  const ojson v = Settings();
  const std::string defaultOut = (root_ / "home" / "Videos" / "Brisklet").string();
  const ojson expected = {
      {"openAIAPIKeyMasked", ""},
      {"hasOpenAIAPIKey", false},
      {"openAIModel", "gpt-4o-mini"},
      {"openAIBaseURL", ""},
      {"envOverridesOpenAIKey", false},
      {"envOverridesOpenAIModel", false},
      {"locale", "pt-BR"},
      {"theme", "system"},
      {"whisperCLIPath", ""},
      {"whisperModelPath", ""},
      {"ffmpegPath", ""},
      {"ffprobePath", ""},
      {"fcMatchPath", ""},
      {"subtitleFontFamily", "Impact"},
      {"subtitleFontColor", "yellow"},
      {"subtitleFontSize", 58},
      {"subtitleFontBold", false},
      {"subtitleBorderColor", "black"},
      {"subtitleBorderWidth", 6},
      {"subtitleShadowColor", ""},
      {"subtitleShadowX", 0},
      {"subtitleShadowY", 0},
      {"subtitleBottomMargin", 120},
      {"subtitleUppercase", false},
      {"subtitleLineSpacing", 8},
      {"subtitleMaxLineChars", 22},
      {"subtitleWordsPerCue", 0},
      {"subtitleAnimationEffect", "none"},
      {"subtitleAnimationInMs", 200},
      {"subtitleAnimationOutMs", 150},
      {"subtitleBoxEnabled", false},
      {"subtitleBoxColor", "black@0.6"},
      {"subtitleBoxBorderW", 10},
      {"subtitleVerticalPosition", "bottom"},
      {"subtitleTopMargin", 40},
      {"subtitlePositionMode", ""},
      {"subtitleCustomX", 0.0},
      {"subtitleCustomY", 0.0},
      {"subtitleCaptionMode", "classic"},
      {"subtitleHighlightColor", "cyan"},
      {"subtitleHighlightBoxColor", ""},
      {"subtitleWordsOnScreen", 3},
      {"fontsDir", ""},
      {"defaultFontDirs", {"/usr/share/fonts", (root_ / "home" / ".local/share/fonts").string()}},
      {"watermarkImagePath", ""},
      {"watermarkPosition", "top_right"},
      {"offlineSegmentation", false},
      {"ollamaPath", ""},
      {"ollamaEmbedModel", ""},
      {"outputPath", defaultOut},
      {"defaultOutputPath", defaultOut},
      {"whisperModelsBaseURL", ""},
      {"keepFillerWords", true},
      {"evenLoudness", "-14"},
  };
  // Comparing dumps checks member order too, which ojson keeps as inserted; reading settings
  // creates neither file.
  EXPECT_EQ(v.dump(), expected.dump());  // members and their order
  EXPECT_FALSE(fs::exists(MachineFile()));
  EXPECT_FALSE(fs::exists(UserFile()));
}

TEST(SettingsViewTest, MasksTheKeyByLength) {
  const std::string dot = "\u2022";
  const struct {
    std::string key, masked;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"abc", dot + dot + dot},
      {"abcd", dot + dot + dot + dot},
      {" sk-secret-1234 ", dot + dot + dot + dot + "1234"},
  };
  // Keys are trimmed first; up to four characters become one dot each, and a longer key shows four
  // dots and its last four characters, so the 14 characters of sk-secret-1234 give four dots then
  // 1234.
  for (const auto& c : cases) EXPECT_EQ(views::MaskAPIKey(c.key), c.masked) << c.key;
}

TEST_F(SettingsTest, InvalidChoicesAreRejectedWithTheirTextAndChangeNoFile) {
  // This save creates both files, so each rejected save below can be checked to leave their bytes
  // unchanged, even when its input also holds a valid new key.
  ASSERT_TRUE(Call("SaveSettings", json::array({{{"locale", "en-GB"}, {"openAIAPIKey", "sk-old-9999"}}})));
  const std::string machineBefore = readAll(MachineFile()), userBefore = readAll(UserFile());

  const struct {
    json input;
    std::string error;
  } cases[] = {
      {{{"locale", "fr-FR"}}, "invalid locale: fr-FR (use pt-BR or en-GB)"},
      {{{"locale", " en-gb "}}, "invalid locale: en-gb (use pt-BR or en-GB)"},
      {{{"theme", "Dark"}}, "invalid theme: Dark (use light, dark, or system)"},
      {{{"watermarkPosition", "topright"}},
       "watermark position: use top_right, top_left, bottom_right, or bottom_left"},
      {{{"watermarkPosition", "top right"}, {"openAIAPIKey", "sk-new-0000"}},
       "watermark position: use top_right, top_left, bottom_right, or bottom_left"},
      {{{"whisperModelsBaseURL", " file:///etc "}},
       "speech models address: use an http:// or https:// address (got file:///etc)"},
      {{{"evenLoudness", "-23"}}, "even loudness: use -14, -16 or off (got -23)"},
  };
  for (const auto& c : cases) {
    auto r = Call("SaveSettings", json::array({c.input}));
    ASSERT_FALSE(r.has_value()) << c.input.dump();
    EXPECT_EQ(r.error().Text(), c.error);
    EXPECT_EQ(readAll(MachineFile()), machineBefore) << c.input.dump();
    EXPECT_EQ(readAll(UserFile()), userBefore) << c.input.dump();
  }
}

TEST_F(SettingsTest, KeyAndWatermarkImageAreKeptClearedOrReplaced) {
  const std::string dot = "\u2022";
  ASSERT_TRUE(
      Call("SaveSettings", json::array({{{"openAIAPIKey", "  sk-first-1234 "}, {"watermarkImagePath", "/w.png"}}})));
  // The key is stored trimmed, and the mask shows four dots and its last four characters.
  EXPECT_EQ(Settings()["openAIAPIKeyMasked"], dot + dot + dot + dot + "1234");

  // Blank inputs keep what is stored.
  ASSERT_TRUE(Call("SaveSettings", json::array({json::object()})));
  EXPECT_EQ(ReadJson(UserFile())["openai_api_key"], "sk-first-1234");
  EXPECT_EQ(Settings()["watermarkImagePath"], "/w.png");

  // Clearing wins over a typed value.
  ASSERT_TRUE(Call("SaveSettings", json::array({{{"openAIAPIKey", "sk-typed-5678"},
                                                 {"clearOpenAIAPIKey", true},
                                                 {"watermarkImagePath", "/other.png"},
                                                 {"clearWatermarkImage", true}}})));
  // Both clear flags win over the typed values, and the stored key becomes an empty string rather
  // than being removed.
  const ojson v = Settings();
  EXPECT_EQ(v["openAIAPIKeyMasked"], "");
  EXPECT_EQ(v["hasOpenAIAPIKey"], false);
  EXPECT_EQ(v["watermarkImagePath"], "");
  EXPECT_EQ(ReadJson(UserFile())["openai_api_key"], "");
}

TEST_F(SettingsTest, SavedValuesLandInTheirOwnFile) {
  EXPECT_EQ(Settings()["keepFillerWords"], true) << "filler words are kept unless turned off";
  // Values are trimmed on save, and the models address also loses its trailing slash.
  ASSERT_TRUE(Call("SaveSettings", json::array({{{"ffmpegPath", " /opt/ff/ffmpeg "},
                                                 {"keepFillerWords", false},
                                                 {"evenLoudness", "off"},
                                                 {"openAIModel", "gpt-x"},
                                                 {"locale", "en-GB"},
                                                 {"theme", "dark"},
                                                 {"watermarkPosition", "bottom_left"},
                                                 {"offlineSegmentation", true},
                                                 {"ollamaEmbedModel", " nomic "},
                                                 {"whisperModelsBaseURL", " https://mirror.lan/models/ "}}})));
  // Tool paths, the models address and the filler-word choice go to the machine file, whose
  // openai_model is written empty; the model, language, theme, watermark position, offline
  // segmentation, embed model and loudness go to the user file.
  const json machine = ReadJson(MachineFile()), user = ReadJson(UserFile());
  EXPECT_EQ(machine["ffmpeg_path"], "/opt/ff/ffmpeg");
  EXPECT_EQ(machine["whisper_models_base_url"], "https://mirror.lan/models");
  EXPECT_FALSE(user.contains("whisper_models_base_url"));
  EXPECT_EQ(machine["keep_filler_words"], false);
  EXPECT_FALSE(user.contains("keep_filler_words"));
  EXPECT_EQ(machine["openai_model"], "");
  EXPECT_FALSE(machine.contains("locale"));
  EXPECT_FALSE(user.contains("ffmpeg_path"));
  EXPECT_EQ(user["openai_model"], "gpt-x");
  EXPECT_EQ(user["locale"], "en-GB");
  EXPECT_EQ(user["theme"], "dark");
  EXPECT_EQ(user["watermark_position"], "bottom_left");
  EXPECT_EQ(user["offline_segmentation"], true);
  EXPECT_EQ(user["ollama_embed_model"], "nomic");
  EXPECT_EQ(user["even_loudness"], "off") << "a per-user choice";
  EXPECT_FALSE(machine.contains("even_loudness"));

  // Blank choices keep the stored ones; paths are always replaced (blank clears).
  ASSERT_TRUE(Call("SaveSettings", json::array({json::object()})));
  const ojson v = Settings();
  EXPECT_EQ(v["locale"], "en-GB");
  EXPECT_EQ(v["theme"], "dark");
  EXPECT_EQ(v["watermarkPosition"], "bottom_left");
  EXPECT_EQ(v["openAIModel"], "gpt-x");
  EXPECT_EQ(v["ffmpegPath"], "");
  EXPECT_EQ(v["whisperModelsBaseURL"], "https://mirror.lan/models") << "an input without the member keeps it";
  EXPECT_EQ(v["keepFillerWords"], false) << "an input without the member keeps it";
  EXPECT_EQ(v["evenLoudness"], "off") << "an input without the member keeps it";
}

TEST_F(SettingsTest, ASaveWithoutALanguageStoresNoneTheUserNeverChose) {
  // A save that names no language leaves the user file with none or an empty one, so no default is
  // fixed as the user's choice; once chosen, saves without the member keep it.
  ASSERT_TRUE(Call("SaveSettings", json::array({{{"offlineSegmentation", true}}})));
  const json user = ReadJson(UserFile());
  EXPECT_TRUE(!user.contains("locale") || user["locale"] == "") << user.dump();
  ASSERT_TRUE(Call("SaveSettings", json::array({{{"locale", "en-GB"}}})));
  ASSERT_TRUE(Call("SaveSettings", json::array({{{"offlineSegmentation", false}}})));
  EXPECT_EQ(ReadJson(UserFile())["locale"], "en-GB");
}

TEST_F(SettingsTest, TheDefaultOutputFolderIsStoredEmpty) {
  ScopedEnv home("HOME", (root_ / "home").c_str());
  const std::string defaultOut = (root_ / "home" / "Videos" / "Brisklet").string();
  // Saving exactly the default folder stores nothing, so the value keeps following HOME; any other
  // folder is stored as given.
  ASSERT_TRUE(Call("SaveSettings", json::array({{{"outputPath", defaultOut}}})));
  EXPECT_FALSE(ReadJson(UserFile()).contains("output_path"));
  EXPECT_EQ(Settings()["outputPath"], defaultOut);

  ASSERT_TRUE(Call("SaveSettings", json::array({{{"outputPath", "/srv/cuts"}}})));
  EXPECT_EQ(ReadJson(UserFile())["output_path"], "/srv/cuts");
  EXPECT_EQ(Settings()["outputPath"], "/srv/cuts");
}

TEST_F(SettingsTest, EnvironmentKeyIsShownMaskedButNeverWritten) {
  // The file key is saved before the environment variables are set, so it is the value that must
  // survive the saves below.
  ASSERT_TRUE(Call("SaveSettings", json::array({{{"openAIAPIKey", "sk-file-1111"}}})));
  ScopedEnv key("OPENAI_API_KEY", "sk-from-env-2222");
  ScopedEnv model("OPENAI_MODEL", "env-model");
  const std::string dot = "\u2022";

  ojson v = Settings();
  EXPECT_EQ(v["envOverridesOpenAIKey"], true);
  EXPECT_EQ(v["envOverridesOpenAIModel"], true);
  // With OPENAI_API_KEY set, the mask is built from the environment key, not the file key.
  EXPECT_EQ(v["openAIAPIKeyMasked"], dot + dot + dot + dot + "2222");
  EXPECT_EQ(v["openAIModel"], "env-model");

  ASSERT_TRUE(Call("SaveSettings", json::array({{{"theme", "light"}}})));
  ASSERT_TRUE(Call("SaveSubtitleStyle", json::array({{{"subtitleFontSize", 40}}})));
  ASSERT_TRUE(Call("SetHardwareAcceleration", json::array({true})));
  // None of the three saves may copy the environment values into either file.
  for (const auto& f : {MachineFile(), UserFile()}) {
    const std::string text = readAll(f);
    EXPECT_EQ(text.find("sk-from-env"), std::string::npos) << f;
    EXPECT_EQ(text.find("env-model"), std::string::npos) << f;
  }
  EXPECT_EQ(ReadJson(UserFile())["openai_api_key"], "sk-file-1111");
}

TEST_F(SettingsTest, SubtitleStyleReplacesTheWholeBlock) {
  // Family, size, uppercase and custom X go to the user file only; no machine file is created.
  ASSERT_TRUE(Call("SaveSubtitleStyle", json::array({{{"subtitleFontFamily", " Arial "},
                                                      {"subtitleFontSize", 72},
                                                      {"subtitleUppercase", true},
                                                      {"subtitleCustomX", 0.25}}})));
  EXPECT_FALSE(fs::exists(MachineFile()));
  ojson v = Settings();
  EXPECT_EQ(v["subtitleFontFamily"], "Arial");
  EXPECT_EQ(v["subtitleFontSize"], 72);
  EXPECT_EQ(v["subtitleUppercase"], true);
  EXPECT_EQ(v["subtitleCustomX"], 0.25);

  // A size of 0 is stored as given and reads back as the default.
  ASSERT_TRUE(Call("SaveSubtitleStyle", json::array({{{"subtitleFontSize", 0}}})));
  v = Settings();
  EXPECT_EQ(v["subtitleFontSize"], 58);
  EXPECT_EQ(v["subtitleFontFamily"], "Impact");
  // The whole block is replaced, so the earlier family, uppercase and custom X are gone, and a
  // size of 0 leaves the stored block empty.
  EXPECT_EQ(ReadJson(UserFile())["subtitle_style"], json::object());

  // Word-by-word captions are stored with the block and read back.
  ASSERT_TRUE(Call("SaveSubtitleStyle", json::array({{{"subtitleCaptionMode", " pop "},
                                                      {"subtitleHighlightColor", "#ffd400"},
                                                      {"subtitleWordsOnScreen", 2}}})));
  v = Settings();
  EXPECT_EQ(v["subtitleCaptionMode"], "pop");
  EXPECT_EQ(v["subtitleHighlightColor"], "#ffd400");
  EXPECT_EQ(v["subtitleWordsOnScreen"], 2);
  // Only the given members are stored, under snake_case names, with the caption mode trimmed.
  EXPECT_EQ(ReadJson(UserFile())["subtitle_style"],
            (json{{"words_on_screen", 2}, {"caption_mode", "pop"}, {"highlight_color", "#ffd400"}}));

  auto bad = Call("SaveSubtitleStyle", json::array({{{"subtitleFontSize", "big"}}}));
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().Text().find("subtitleFontSize"), std::string::npos);
}

TEST_F(SettingsTest, HardwareAccelerationIsStoredInTheMachineFile) {
  auto status = Call("GetHardwareAccelStatus");
  ASSERT_TRUE(status.has_value());
  // With no codec on this platform acceleration is unavailable; the dump also fixes the member
  // order.
  EXPECT_EQ(status->dump(), R"({"platform":"linux","codec":"","available":false,"enabled":false,"active":false})");

  ASSERT_TRUE(Call("SetHardwareAcceleration", json::array({true})));
  EXPECT_EQ(ReadJson(MachineFile())["hardware_acceleration"], true);
  // The choice goes to the machine file only; the user file is not created.
  EXPECT_FALSE(fs::exists(UserFile()));
  EXPECT_EQ((*Call("GetHardwareAccelStatus"))["enabled"], true);
  // Enabled follows the saved choice while active stays false, as available is false here.
  EXPECT_EQ((*Call("GetHardwareAccelStatus"))["active"], false);

  ASSERT_TRUE(Call("SetHardwareAcceleration", json::array({false})));
  EXPECT_EQ(ReadJson(MachineFile())["hardware_acceleration"], false);
}

TEST_F(SettingsTest, EveryMethodNeedsTheConfigurationPath) {
  // A path of only spaces counts as not set, and the App rebuilt on it fails every method with the
  // same text.
  services_.appConfigPath = "  ";
  Rebuild();
  for (const auto& [method, args] :
       std::vector<std::pair<std::string, json>>{{"GetSettings", json::array()},
                                                 {"SaveSettings", json::array({json::object()})},
                                                 {"SaveSubtitleStyle", json::array({json::object()})},
                                                 {"GetHardwareAccelStatus", json::array()},
                                                 {"SetHardwareAcceleration", json::array({true})}}) {
    auto r = Call(method, args);
    ASSERT_FALSE(r.has_value()) << method;
    EXPECT_EQ(r.error().Text(), "app config path not set") << method;
  }
}

TEST_F(SettingsTest, ConcurrentSavesKeepEachOthersChanges) {
  // Each round three threads save different parts at once, with values that change every round, so
  // a save that wrote back another's older data would show as a wrong value.
  for (int round = 0; round < 15; ++round) {
    const bool on = round % 2 == 0;
    const std::string locale = on ? "en-GB" : "pt-BR";
    const int size = 30 + round;
    std::thread a([&] { EXPECT_TRUE(Call("SaveSettings", json::array({{{"locale", locale}}}))); });
    std::thread b([&] { EXPECT_TRUE(Call("SetHardwareAcceleration", json::array({on}))); });
    std::thread c([&] { EXPECT_TRUE(Call("SaveSubtitleStyle", json::array({{{"subtitleFontSize", size}}}))); });
    a.join();
    b.join();
    c.join();
    // All three saves of this round must be present together.
    const ojson v = Settings();
    ASSERT_EQ(v["locale"], locale) << "round " << round;
    ASSERT_EQ(v["subtitleFontSize"], size) << "round " << round;
    ASSERT_EQ(ReadJson(MachineFile())["hardware_acceleration"], on) << "round " << round;
  }
}

}  // namespace
}  // namespace brisklet::app
