/*
 * Tests configuration handling: the JSON layout EncodeConfig writes, DecodeConfig's
 * case-insensitive member match and exact error texts, and how LoadEffective merges a machine
 * file, a user file and the OPENAI_* environment variables. It also covers owner-only saves,
 * detection of bundled tools, and folders taken from the environment. ConfigTest gives each test a
 * fresh temporary folder and clears the three OpenAI variables through an EnvGuard, so the host
 * environment cannot leak in. The guard restores every variable it touched when the fixture is
 * destroyed.
 */
#include "config/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/fs.h"

namespace brisklet::config {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one test and restores them afterwards.
class EnvGuard {
 public:
  // Records the old value before changing it. A null value unsets the variable instead of setting
  // it empty.
  void Set(const char* name, const char* value) {
    Remember(name);
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Restores in reverse order. A variable set twice therefore ends with the value it had before
  // the first Set, because the earliest saved entry is applied last.
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  // nullopt marks a variable that was unset, so it is unset again rather than restored as an empty
  // string.
  void Remember(const char* name) {
    const char* v = std::getenv(name);
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-config-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in the buffer itself and returns null on failure.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // Clearing these makes every expectation independent of the developer's shell.
    for (const char* v : {"OPENAI_API_KEY", "OPENAI_MODEL", "OPENAI_BASE_URL"}) env_.Set(v, nullptr);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p;
  }
  fs::path dir_;
  EnvGuard env_;
};

TEST(EncodeConfig, MemberOrderOmitRulesAndLayout) {
  // An empty Config still writes the API key, the model and subtitle_style; every other member is
  // left out.
  EXPECT_EQ(EncodeConfig(Config{}),
            "{\n  \"openai_api_key\": \"\",\n  \"openai_model\": \"\",\n  \"subtitle_style\": {}\n}");

  Config c;
  c.HardwareAcceleration = true;
  c.RenderTelemetry = false;  // present even though false: it is an explicit choice
  // EnablePprof false is left out of the output, unlike RenderTelemetry false.
  c.EnablePprof = false;
  c.OutputPath = "/v";
  c.Locale = "en-GB";
  c.FFmpegPath = "/bin/ffmpeg";
  c.OpenAIModel = "m";
  c.SubtitleStyle.CustomX = 0.5;
  c.SubtitleStyle.FontSize = 48;
  c.SubtitleStyle.CustomY = 1;
  c.SubtitleStyle.FontFamily = "Inter";
  // Members come out in the encoder's fixed order, not the order they were set. For example,
  // custom_x is set before font_size but written after it.
  EXPECT_EQ(EncodeConfig(c),
            R"({
  "openai_api_key": "",
  "openai_model": "m",
  "locale": "en-GB",
  "ffmpeg_path": "/bin/ffmpeg",
  "subtitle_style": {
    "font_family": "Inter",
    "font_size": 48,
    "custom_x": 0.5,
    "custom_y": 1
  },
  "output_path": "/v",
  "render_telemetry": false,
  "hardware_acceleration": true
})");
}

TEST(DecodeConfig, MembersMatchWithoutCaseAndUnknownOnesAreIgnored) {
  auto c = DecodeConfig(R"({"OpenAI_Model": "gpt", "LOCALE": "en-GB", "unknown": [1, 2],
    "Subtitle_Style": {"FONT_SIZE": 40, "custom_x": 0.25, "Uppercase": true, "extra": "x"},
    "render_telemetry": null, "Hardware_Acceleration": false, "ffmpeg_path": "/a", "FFMPEG_PATH": "/b"})");
  ASSERT_TRUE(c) << c.error().Text();
  EXPECT_EQ(c->OpenAIModel, "gpt");
  EXPECT_EQ(c->Locale, "en-GB");
  EXPECT_EQ(c->SubtitleStyle.FontSize, 40);
  EXPECT_EQ(c->SubtitleStyle.CustomX, 0.25);
  EXPECT_TRUE(c->SubtitleStyle.Uppercase);
  EXPECT_FALSE(c->RenderTelemetry.has_value());
  EXPECT_EQ(c->HardwareAcceleration, std::optional<bool>(false));
  EXPECT_EQ(c->FFmpegPath, "/b");  // the later member wins

  // Every field survives a round trip.
  Config full = *c;
  full.OpenAIAPIKey = "k";
  full.Theme = "dark";
  full.WatermarkPosition = "top-left";
  full.OfflineSegmentation = true;
  full.EnablePprof = true;
  full.RenderTelemetry = true;
  // A negative value and, below, non-ASCII glossary text must both survive encode and decode.
  full.SubtitleStyle.BoxBorderW = -3;
  full.SubtitleStyle.CustomY = 0.125;
  full.TranscriptGlossary = {"Brisklet", "São Paulo"};
  auto back = DecodeConfig(EncodeConfig(full));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, full);
}

TEST(DecodeConfig, BadInputIsAnError) {
  const char* cases[] = {
      "{\"locale\": ",          // truncated
      "not json",               //
      "",                       // empty file
      "[1]",                    // not an object
      "{\"openai_model\": 5}",  // wrong type
      "{\"subtitle_style\": {\"font_size\": 1.5}}",
      "{\"subtitle_style\": \"big\"}",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto c = DecodeConfig(text);
    ASSERT_FALSE(c);
    EXPECT_FALSE(c.error().Text().empty());
  }
  // The error texts are fixed strings, not just non-empty.
  EXPECT_EQ(DecodeConfig("").error().Text(), "unexpected end of JSON input");
  EXPECT_EQ(DecodeConfig("{\"openai_model\": 5}").error().Text(),
            "json: cannot unmarshal number into Config field openai_model of type string");
}

TEST_F(ConfigTest, LocaleAndThemeAreNormalised) {
  struct Case {
    std::string locale, theme, wantLocale, wantTheme;
  };
  // Only exact en-GB or pt-BR and dark, light or system are kept. Anything else, including en-gb
  // or Dark in other case, falls back to pt-BR and system.
  const Case cases[] = {
      {"en-GB", "dark", "en-GB", "dark"},   {"pt-BR", "light", "pt-BR", "light"}, {"", "system", "pt-BR", "system"},
      {"en-gb", "Dark", "pt-BR", "system"}, {"fr-FR", "", "pt-BR", "system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale + "/" + c.theme);
    auto p = Write("m.json", R"({"locale": ")" + c.locale + R"(", "theme": ")" + c.theme + R"("})");
    auto cfg = LoadFromFile(p);
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->Locale, c.wantLocale);
    EXPECT_EQ(cfg->Theme, c.wantTheme);
  }
  // A missing file is not an error; it yields the defaults.
  auto missing = LoadFromFile(dir_ / "none.json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->Locale, "pt-BR");
  EXPECT_EQ(missing->Theme, "system");
}

TEST_F(ConfigTest, EnvironmentOverridesBothFilesUnlessEmpty) {
  auto machine = Write("m.json", R"({"openai_model": "machine-model", "openai_api_key": "mk"})");
  auto user = Write("u/config.json",
                    R"({"openai_model": "user-model", "openai_api_key": "uk", "openai_base_url": "http://u"})");
  // An empty OPENAI_API_KEY does not override, so the user file's key "uk" stays, while the other
  // two variables win over both files.
  env_.Set("OPENAI_MODEL", "env-model");
  env_.Set("OPENAI_API_KEY", "");
  env_.Set("OPENAI_BASE_URL", "http://env");
  auto cfg = LoadEffective(machine, user);
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->OpenAIModel, "env-model");
  EXPECT_EQ(cfg->OpenAIAPIKey, "uk");
  EXPECT_EQ(cfg->OpenAIBaseURL, "http://env");
  // LoadFromFile applies the environment too, so the model comes from it while the key comes from
  // the file.
  auto single = LoadFromFile(machine);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->OpenAIModel, "env-model");
  EXPECT_EQ(single->OpenAIAPIKey, "mk");
  // The stored content alone (what start-up writes back) carries no environment values.
  auto raw = LoadFileContent(machine);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->OpenAIModel, "machine-model");
  EXPECT_EQ(raw->OpenAIBaseURL, "");
  EXPECT_EQ(raw->Locale, "");
}

TEST_F(ConfigTest, EffectiveRecordTakesUserFieldsFromTheUserFileOnly) {
  auto machine = Write("m.json", R"({"openai_model": "stale", "locale": "en-GB", "theme": "dark",
    "ffmpeg_path": "/opt/ffmpeg", "output_path": "/machine/out", "subtitle_style": {"font_size": 9},
    "render_telemetry": false})");
  // No user file: user fields are blanked and take their defaults; machine fields stay.
  auto cfg = LoadEffective(machine, dir_ / "users" / "local" / "config.json");
  // The machine file's user fields (model, locale, theme, output path, subtitle style) are
  // blanked, and locale and theme then take their defaults.
  ASSERT_TRUE(cfg) << cfg.error().Text();
  EXPECT_EQ(cfg->OpenAIModel, "");
  EXPECT_EQ(cfg->OpenAIAPIKey, "");
  EXPECT_EQ(cfg->Locale, "pt-BR");
  EXPECT_EQ(cfg->Theme, "system");
  EXPECT_EQ(cfg->OutputPath, "");
  EXPECT_EQ(cfg->SubtitleStyle, SubtitleStyleConfig{});
  // Machine fields such as ffmpeg_path and render_telemetry are kept from the machine file.
  EXPECT_EQ(cfg->FFmpegPath, "/opt/ffmpeg");
  EXPECT_EQ(cfg->RenderTelemetry, std::optional<bool>(false));

  // A user file's machine fields are ignored; its user fields win.
  auto user = Write("u.json", R"({"theme": "light", "ffmpeg_path": "/user/ffmpeg", "output_path": "/user/out"})");
  cfg = LoadEffective(machine, user);
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->Theme, "light");
  EXPECT_EQ(cfg->OutputPath, "/user/out");
  // The user file's ffmpeg_path is ignored; the machine value stands.
  EXPECT_EQ(cfg->FFmpegPath, "/opt/ffmpeg");

  // An empty user path means: machine file only.
  cfg = LoadEffective(machine, "");
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->OpenAIModel, "stale");
}

TEST_F(ConfigTest, LoadErrorsNameTheFile) {
  auto good = Write("good.json", "{}");
  auto bad = Write("bad.json", "{nope");
  auto a = LoadEffective(bad, good);
  ASSERT_FALSE(a);
  // Each load error is prefixed with which file, machine or user, failed.
  EXPECT_TRUE(a.error().Text().starts_with("config: load machine: ")) << a.error().Text();
  auto b = LoadEffective(good, bad);
  ASSERT_FALSE(b);
  EXPECT_TRUE(b.error().Text().starts_with("config: load user: ")) << b.error().Text();
  auto c = LoadEffective(dir_, good);  // a folder cannot be read as a file
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Text(), "config: load machine: read " + dir_.string() + ": is a directory");
}

TEST_F(ConfigTest, SavesAreOwnerOnlyWholeFilesInACreatedFolder) {
  Config c;
  c.OpenAIAPIKey = "secret";
  c.Theme = "dark";
  c.FFmpegPath = "/opt/ffmpeg";
  c.EnablePprof = true;
  c.OutputPath = "/out";
  c.TranscriptGlossary = {"Brisklet"};

  auto path = dir_ / "brisklet" / "nested" / "config.json";
  // Both missing parent folders are created by the save.
  ASSERT_TRUE(SaveToFile(path, c));
  EXPECT_EQ(*ReadFile(path), EncodeConfig(c));
  // Mode 0600: only the owner may read or write the file, which holds the API key.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0600));
  auto dirPerms = fs::status(path.parent_path()).permissions() & fs::perms::all;
  // The folder must give its owner full access and let neither group nor others write.
  EXPECT_EQ(dirPerms & fs::perms(0700), fs::perms(0700));
  EXPECT_EQ(dirPerms & fs::perms(0022), fs::perms::none);
  // Rewritten through a rename: only the file itself is left in the folder.
  ASSERT_TRUE(SaveToFile(path, Config{}));
  // One entry left means no temporary file from the rewrite stayed behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);

  auto machinePath = dir_ / "m.json";
  // A machine save drops the user fields and keeps machine ones such as FFmpegPath and
  // EnablePprof.
  ASSERT_TRUE(SaveMachineConfig(machinePath, c));
  Config machine = *DecodeConfig(*ReadFile(machinePath));
  EXPECT_EQ(machine.OpenAIAPIKey, "");
  EXPECT_EQ(machine.Theme, "");
  EXPECT_EQ(machine.OutputPath, "");
  EXPECT_TRUE(machine.TranscriptGlossary.empty()) << "the glossary belongs to the user file";
  EXPECT_EQ(machine.FFmpegPath, "/opt/ffmpeg");
  EXPECT_TRUE(machine.EnablePprof);

  auto userPath = dir_ / "users" / "local" / "config.json";
  ASSERT_TRUE(SaveUserConfig(userPath, c));
  // The user file holds only user fields, plus the three members that are always written.
  EXPECT_EQ(*ReadFile(userPath),
            "{\n  \"openai_api_key\": \"secret\",\n  \"openai_model\": \"\",\n  \"theme\": \"dark\",\n"
            "  \"subtitle_style\": {},\n  \"output_path\": \"/out\",\n  \"transcript_glossary\": [\n    \"Brisklet\"\n "
            " ]\n}");

  ASSERT_TRUE(SaveUserConfig("", c));  // nothing to write, no error

  std::ofstream(dir_ / "blocker") << "";
  // A regular file sits where a folder is needed, so creating the folder fails with the system's
  // "not a directory" text.
  auto st = SaveToFile(dir_ / "blocker" / "config.json", c);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "mkdir " + (dir_ / "blocker").string() + ": not a directory");
}

TEST_F(ConfigTest, BundledToolsFillOnlyEmptyPaths) {
  auto exe = dir_ / "app";
  // ffmpeg is a file and is picked up. ffprobe is a folder and whisper-cli is absent, so both stay
  // empty.
  Write("app/ffmpeg", "");
  fs::create_directories(exe / "ffprobe");  // a folder is no program
  Write("app/ollama", "");
  Write("app/models/A.BIN", "");
  Write("app/models/b.bin", "");
  Write("app/models/c.bin", "");
  // A.BIN and the a.bin folder are passed over, and b.bin is chosen ahead of c.bin.
  fs::create_directories(exe / "models" / "a.bin");

  Config in;
  in.OllamaPath = "/missing/ollama";  // set, even to a missing file: kept
  Config out = AutodetectBundledPathsFrom(in, exe);
  EXPECT_EQ(out.FFmpegPath, (exe / "ffmpeg").string());
  EXPECT_EQ(out.FFprobePath, "");
  EXPECT_EQ(out.WhisperCLIPath, "");
  EXPECT_EQ(out.WhisperModelPath, (exe / "models" / "b.bin").string());
  EXPECT_EQ(out.OllamaPath, "/missing/ollama");

  // No models folder: no model.
  EXPECT_EQ(AutodetectBundledPathsFrom(Config{}, dir_ / "nowhere").WhisperModelPath, "");
  // Detection on the real executable never fails and never touches set fields.
  Config set;
  set.FFmpegPath = "x";
  EXPECT_EQ(AutodetectBundledPaths(set).FFmpegPath, "x");
}

TEST(Switches, HardwareAccelerationAndTelemetryDefaults) {
  struct Case {
    std::optional<bool> stored;
    std::string goos;
    bool want;
  };
  // An unset value means on only for darwin; a stored value always wins over the platform.
  const Case cases[] = {
      {std::nullopt, "darwin", true}, {std::nullopt, "windows", false},
      {std::nullopt, "linux", false}, {false, "darwin", false},
      {true, "linux", true},
  };
  for (const auto& c : cases) {
    Config cfg;
    cfg.HardwareAcceleration = c.stored;
    EXPECT_EQ(HardwareAccelerationEnabled(cfg, c.goos), c.want) << c.goos;
  }
  Config cfg;
  // Telemetry is on unless explicitly set to false.
  EXPECT_TRUE(RenderTelemetryEnabled(cfg));
  cfg.RenderTelemetry = false;
  EXPECT_FALSE(RenderTelemetryEnabled(cfg));
}

TEST_F(ConfigTest, FoldersFromTheEnvironment) {
  env_.Set("HOME", "/home/ana");
  EXPECT_EQ(DefaultCutsOutputPath(), fs::path("/home/ana/Videos/Brisklet"));
  // A HOME of only spaces counts as unset and gives an empty path.
  env_.Set("HOME", "  ");
  EXPECT_EQ(DefaultCutsOutputPath(), fs::path());
  env_.Set("HOME", nullptr);
  EXPECT_EQ(DefaultCutsOutputPath(), fs::path());

  env_.Set("HOME", "/home/ana");
  env_.Set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(UserConfigDir(), fs::path("/home/ana/.config"));
  // A relative XDG_CONFIG_HOME is refused and gives an empty folder.
  env_.Set("XDG_CONFIG_HOME", "relative/dir");
  EXPECT_EQ(UserConfigDir(), fs::path());
  env_.Set("XDG_CONFIG_HOME", dir_.c_str());
  EXPECT_EQ(UserConfigDir(), dir_);

  // The machine file: config.local.json in the working folder when present, else the user folder.
  auto old = fs::current_path();
  auto work = dir_ / "work";
  fs::create_directories(work);
  fs::current_path(work);
  EXPECT_EQ(ChooseMachineConfigPath(), dir_ / "brisklet" / "config.json");
  std::ofstream(work / "config.local.json") << "{}";
  EXPECT_EQ(ChooseMachineConfigPath(), fs::path("config.local.json"));
  fs::remove(work / "config.local.json");
  env_.Set("XDG_CONFIG_HOME", "relative/dir");
  // The refused relative XDG folder leaves the fallback as a bare relative path.
  EXPECT_EQ(ChooseMachineConfigPath(), fs::path("brisklet/config.json"));
  // Restores the working folder so later tests resolve relative paths as before.
  fs::current_path(old);

  auto made = dir_ / "a" / "b" / "config.json";
  // EnsureAppConfig creates the parent folders but not the file itself.
  ASSERT_TRUE(EnsureAppConfig(made));
  EXPECT_TRUE(fs::is_directory(made.parent_path()));
  EXPECT_FALSE(fs::exists(made));
  // A bare file name with no parent folder needs nothing created and succeeds.
  EXPECT_TRUE(EnsureAppConfig("config.local.json"));
}

}  // namespace
}  // namespace brisklet::config
