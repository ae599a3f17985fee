#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/system/methods.h"
#include "base/process.h"
#include "fakes/captured_log.h"

namespace brisklet::app {
namespace {

namespace fs = std::filesystem;
using bridge::json;
using bridge::ojson;

// Sets an environment variable for one scope. On destruction it puts back the earlier value, or
// removes the variable if it was unset. name_ keeps the pointer it was given, so that string must
// outlive the object; every caller here passes a literal.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, because a later setenv may invalidate the
    // pointer that getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // old_ being empty rather than holding "" is what tells "was unset" apart from "was set to the
  // empty string".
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

class SystemCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep parallel runs and different tests out of each other's
    // folders. The remove_all below clears whatever an aborted earlier run left behind.
    root_ = fs::temp_directory_path() / ("brisklet-syscheck-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    Services services;
    services.appConfigPath = root_ / "config.json";
    // The lambda captures this and hands back the current cfg_ on every call, which is how a
    // test's edits to cfg_ reach the next check.
    services.loadConfig = [this]() -> Result<config::Config> { return cfg_; };
    app_ = std::make_unique<App>(std::move(services));
    // Must run before any Call: Call dereferences Find's result without checking it, so a name
    // that was never registered is not caught.
    RegisterSystemMethods(*app_, table_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A stand-in program: a shell script with the given body.
  std::string Script(const std::string& name, const std::string& body) {
    const fs::path p = root_ / name;
    // The temporary stream is flushed and closed at the end of this statement, before chmod. The
    // script is therefore complete on disk before it can be run.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    ::chmod(p.c_str(), 0755);
    return p.string();
  }

  Result<ojson> Call(const std::string& method, const json& args = json::array()) {
    return (*table_.Find(method))(args);
  }

  fs::path root_;
  config::Config cfg_;
  std::unique_ptr<App> app_;
  bridge::MethodTable table_;
};

// Needs real ffmpeg and ffprobe on PATH. With empty configured paths, each entry must be ok, carry
// a version line and resolve to the same file a PATH lookup finds. It must also have no error
// members.
TEST_F(SystemCheckTest, RealToolsReportTheirVersionLines) {
  fakes::CapturedLog log;
  auto r = Call("CheckSystemDependencies");
  ASSERT_TRUE(r.has_value());
  const ojson& deps = (*r)["dependencies"];
  ASSERT_EQ(deps.size(), 2u);
  EXPECT_EQ(deps[0]["name"], "ffmpeg");
  EXPECT_EQ(deps[1]["name"], "ffprobe");
  for (const auto& [i, tool] : {std::pair{0, "ffmpeg"}, std::pair{1, "ffprobe"}}) {
    const ojson& d = deps[i];
    EXPECT_EQ(d["ok"], true) << d.dump();
    // rfind with position 0 can only match at the start, so comparing it to 0 is a starts-with
    // test on "<tool> version ".
    EXPECT_EQ(d["version"].get<std::string>().rfind(std::string(tool) + " version ", 0), 0u) << d.dump();
    EXPECT_EQ(d["configuredPath"], "");
    EXPECT_EQ(d["resolvedPath"], LookPath(tool)->string());
    EXPECT_FALSE(d.contains("error"));
    EXPECT_FALSE(d.contains("errorKind"));
  }
  EXPECT_EQ((*r)["ffmpegVersion"], deps[0]["version"]);
  EXPECT_EQ((*r)["ffprobeVersion"], deps[1]["version"]);
  // The log capture is created before the call, so it holds the one summary line the call writes.
  EXPECT_EQ(log.Count("system dependencies ok: ffmpeg version "), 1) << log.All();
}

TEST_F(SystemCheckTest, FailuresAreClassifiedAndTheOtherToolStillChecked) {
  // Its first output line is not "ffmpeg version ...". The later line that is does not rescue it,
  // and the error quotes only the first line.
  const std::string liar = Script("liar", "echo 'GNU bash, version 5.2'\necho 'ffmpeg version 9'");
  // Writes to stderr and exits with 3, so the check reports run_failed with the exit status and
  // that output.
  const std::string crasher = Script("crasher", "echo 'cannot load libavcodec.so' >&2\nexit 3");
  const std::string nowhere = (root_ / "missing" / "ffmpeg").string();

  // One case per failure class. The padded liar path shows that configuredPath echoes the setting
  // untouched, while the error and resolvedPath use the trimmed path.
  const struct {
    std::string configured;
    std::string kind;
    std::string error;
    std::string resolved;  // empty: left out
  } cases[] = {
      {nowhere, "not_installed", nowhere + ": binary not installed or not on PATH", ""},
      {" " + liar + " ", "invalid_output",
       liar + " at \"" + liar + "\": invalid version output (got \"GNU bash, version 5.2\")", liar},
      {crasher, "run_failed",
       crasher + " at \"" + crasher + "\" failed to run: exit status 3 (output: cannot load libavcodec.so)", crasher},
  };
  for (const auto& c : cases) {
    // FFprobePath is cleared each time so ffprobe comes from PATH and must still pass. A failing
    // ffmpeg neither stops the second check nor fills ffmpegVersion.
    cfg_.FFmpegPath = c.configured;
    cfg_.FFprobePath = "";
    auto r = Call("CheckSystemDependencies");
    ASSERT_TRUE(r.has_value());
    const ojson& ff = (*r)["dependencies"][0];
    EXPECT_EQ(ff["ok"], false) << c.configured;
    EXPECT_FALSE(ff.contains("version"));
    EXPECT_EQ(ff["configuredPath"], c.configured);
    EXPECT_EQ(ff["errorKind"], c.kind) << c.configured;
    EXPECT_EQ(ff["error"], c.error);
    // resolvedPath appears only when the configured path led to a file; the missing path gives
    // none.
    EXPECT_EQ(ff.contains("resolvedPath"), !c.resolved.empty()) << c.configured;
    if (!c.resolved.empty()) {
      EXPECT_EQ(ff["resolvedPath"], c.resolved);
    }
    EXPECT_EQ((*r)["ffmpegVersion"], "");
    EXPECT_EQ((*r)["dependencies"][1]["ok"], true) << "ffprobe must still be checked";
  }
}

TEST_F(SystemCheckTest, ToolsMissingFromTheSearchPath) {
  fs::create_directories(root_ / "empty-bin");
  // An empty folder as the whole PATH makes both lookups fail, whatever is installed on the
  // machine.
  ScopedEnv path("PATH", (root_ / "empty-bin").string());
  fakes::CapturedLog log;
  auto r = Call("CheckSystemDependencies");
  ASSERT_TRUE(r.has_value());
  const ojson expected = {{"name", "ffmpeg"},
                          {"ok", false},
                          {"configuredPath", ""},
                          {"error", "ffmpeg: binary not installed or not on PATH"},
                          {"errorKind", "not_installed"}};
  // Comparing dump() strings checks member order as well as content, and it proves that no version
  // or resolvedPath member is present.
  EXPECT_EQ((*r)["dependencies"][0].dump(), expected.dump());
  EXPECT_EQ((*r)["dependencies"][1]["error"], "ffprobe: binary not installed or not on PATH");
  // Both failures are reported together in one log line, joined with ", ", rather than one line
  // per tool.
  EXPECT_EQ(log.Count("system dependencies check: ffmpeg err=ffmpeg: binary not installed or not on PATH, "
                      "ffprobe err=ffprobe: binary not installed or not on PATH"),
            1)
      << log.All();
}

TEST_F(SystemCheckTest, SpeechRecognitionProgramAndModelAreReportedApart) {
  // Prints a blank line and then a usage line to stderr, and exits 0. The reported version is the
  // usage line, so the blank first line is skipped.
  const std::string usage = Script("whisper-cli", "echo >&2\necho 'usage: whisper-cli [options] file0.wav' >&2");
  const std::string broken = Script("broken-cli", "echo 'error while loading shared libraries' >&2\nexit 127");
  const fs::path model = root_ / "ggml-base.bin", notModel = root_ / "page.bin";
  {
    std::ofstream out(model, std::ios::binary);
    // The written file is twelve 32-bit integers plus 1000 zero bytes, 1048 bytes in all. That
    // size is why the expected summary reads 0.00 MB.
    const int32_t header[] = {0x67676d6c, 51865, 1500, 512, 8, 6, 448, 512, 8, 6, 80, 1};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out << std::string(1000, '\0');
  }
  // An existing file without the header is invalid_output, not not_installed.
  std::ofstream(notModel) << "<html>Entry not found</html>" << std::string(40, ' ');
  const std::string nowhere = (root_ / "nowhere.bin").string();

  const struct {
    std::string cli, model;
    ojson wantCLI, wantModel;  // the members checked of each state
    std::string cliErrorHas;
  } cases[] = {
      {"",
       "",
       {{"ok", false}, {"error", "whisper-cli: binary not installed or not on PATH"}, {"errorKind", "not_installed"}},
       {{"ok", false}, {"error", "speech model: no model file configured"}, {"errorKind", "not_installed"}},
       ""},
      {usage,
       model.string(),
       {{"ok", true}, {"version", "usage: whisper-cli [options] file0.wav"}, {"resolvedPath", usage}},
       {{"ok", true}, {"version", "ggml model, 0.00 MB, 6 audio layers"}, {"resolvedPath", model.string()}},
       ""},
      {broken,
       nowhere,
       {{"ok", false}, {"errorKind", "run_failed"}},
       {{"ok", false}, {"error", "speech model: \"" + nowhere + "\" not found"}, {"errorKind", "not_installed"}},
       "failed to run: exit status 127 (output: error while loading shared libraries)"},
      {usage,
       notModel.string(),
       {{"ok", true}},
       {{"ok", false},
        {"errorKind", "invalid_output"},
        {"error", "speech model: not a ggml speech model: " + notModel.string() + " has no ggml header"}},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cli + " | " + c.model);
    cfg_.WhisperCLIPath = c.cli;
    cfg_.WhisperModelPath = c.model;
    auto r = Call("CheckSystemDependencies");
    ASSERT_TRUE(r.has_value());
    // The speech entries go under their own member, so the two-entry media list must stay as it is
    // in every case.
    ASSERT_EQ((*r)["dependencies"].size(), 2u) << "the media tools' list is unchanged";
    const ojson& speech = (*r)["speech"];
    ASSERT_EQ(speech.size(), 2u);
    EXPECT_EQ(speech[0]["name"], "whisper-cli");
    EXPECT_EQ(speech[1]["name"], "whisper-model");
    EXPECT_EQ(speech[0]["configuredPath"], c.cli);
    EXPECT_EQ(speech[1]["configuredPath"], c.model);
    // Only the members a case lists are compared, so for example the broken program's full error
    // text is checked by substring below instead.
    for (const auto& [key, value] : c.wantCLI.items())
      EXPECT_EQ(speech[0][key], value) << key << " " << speech[0].dump();
    for (const auto& [key, value] : c.wantModel.items())
      EXPECT_EQ(speech[1][key], value) << key << " " << speech[1].dump();
    if (!c.cliErrorHas.empty()) {
      // value with a default of "" turns a missing error member into a failed find rather than an
      // exception.
      EXPECT_NE(speech[0].value("error", "").find(c.cliErrorHas), std::string::npos) << speech[0].dump();
    }
  }
}

TEST_F(SystemCheckTest, WindowVideoDecoderIsReportedOnlyOutsideServeMode) {
  const fs::path plugins = root_ / "plugins";
  fs::create_directories(plugins);
  // Both extra plugin-path variables are emptied and the system path names two folders. The search
  // therefore covers only folders this test controls.
  ScopedEnv extra("GST_PLUGIN_PATH_1_0", "");
  ScopedEnv extraOld("GST_PLUGIN_PATH", "");
  ScopedEnv system("GST_PLUGIN_SYSTEM_PATH_1_0", (root_ / "elsewhere").string() + ":" + plugins.string());

  auto missing = Call("CheckSystemDependencies");
  ASSERT_TRUE(missing.has_value());
  ASSERT_EQ((*missing)["window"].size(), 1u);
  const ojson& absent = (*missing)["window"][0];
  EXPECT_EQ(absent["name"], "gstreamer-libav");
  EXPECT_EQ(absent["ok"], false);
  EXPECT_EQ(absent["errorKind"], "not_installed");
  EXPECT_NE(absent["error"].get<std::string>().find("install the package gstreamer1.0-libav"), std::string::npos)
      << absent.dump();
  EXPECT_EQ((*missing)["dependencies"].size(), 2u) << "the media tools are judged apart";

  // A folder named like the plugin is not the plugin; the file in the second folder is found.
  fs::create_directories(root_ / "elsewhere" / "libgstlibav.so");
  std::ofstream(plugins / "libgstlibav.so") << "ELF";
  auto found = Call("CheckSystemDependencies");
  ASSERT_TRUE(found.has_value());
  const ojson& present = (*found)["window"][0];
  EXPECT_EQ(present["ok"], true) << present.dump();
  EXPECT_EQ(present["resolvedPath"], (plugins / "libgstlibav.so").string());

  // A second App with serveMode set and no appConfigPath. Its result must lack the window member
  // entirely.
  Services serve;
  serve.serveMode = true;
  serve.loadConfig = [this]() -> Result<config::Config> { return cfg_; };
  App serveApp(std::move(serve));
  bridge::MethodTable serveTable;
  RegisterSystemMethods(serveApp, serveTable);
  auto browser = (*serveTable.Find("CheckSystemDependencies"))(json::array());
  ASSERT_TRUE(browser.has_value());
  EXPECT_FALSE(browser->contains("window")) << "in serve mode the browser decodes";
}

TEST_F(SystemCheckTest, ProbeAudioDurationOfGeneratedMedia) {
  const fs::path wav = root_ / "tone.wav", png = root_ / "still.png";
  ProcessOptions gen;
  // Real ffmpeg generates a 1.5 s sine tone as WAV, and then a single red 32x32 frame as PNG, so
  // there is media with and without an audio duration.
  gen.argv = {"ffmpeg",    "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5",
              wav.string()};
  ASSERT_TRUE(RunProcess(Context::Background(), gen).status);
  gen.argv = {"ffmpeg", "-hide_banner",        "-loglevel", "error", "-f",        "lavfi",
              "-i",     "color=c=red:s=32x32", "-frames:v", "1",     png.string()};
  ASSERT_TRUE(RunProcess(Context::Background(), gen).status);

  // The surrounding spaces are trimmed before probing. The result is in seconds and must land
  // within 10 ms of 1.5.
  auto seconds = Call("ProbeAudioDuration", json::array({"  " + wav.string() + " "}));
  ASSERT_TRUE(seconds.has_value()) << seconds.error().Text();
  EXPECT_NEAR(seconds->get<double>(), 1.5, 0.01);

  auto image = Call("ProbeAudioDuration", json::array({png.string()}));
  ASSERT_FALSE(image.has_value());
  // ffprobe reports N/A for a still image, and that text is quoted back in the error.
  EXPECT_EQ(image.error().Text(), "probe audio duration: unparseable output \"N/A\"");

  // A blank path fails before any program runs, even a broken one.
  cfg_.FFprobePath = (root_ / "no-such-ffprobe").string();
  // The configured ffprobe does not exist, yet the error is "empty path": the blank argument is
  // rejected before any program is looked up or run.
  auto blank = Call("ProbeAudioDuration", json::array({"   "}));
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error().Text(), "probe audio duration: empty path");

  auto broken = Call("ProbeAudioDuration", json::array({wav.string()}));
  ASSERT_FALSE(broken.has_value());
  // With a usable path, the failure to run the missing ffprobe is prefixed with the quoted media
  // path.
  EXPECT_EQ(broken.error().Text().rfind("probe audio duration \"" + wav.string() + "\": ", 0), 0u)
      << broken.error().Text();
}

}  // namespace
}  // namespace brisklet::app
