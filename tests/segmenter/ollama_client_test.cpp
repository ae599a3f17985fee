#include "infrastructure/segmenter/ollama_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "fakes/captured_log.h"
#include "fakes/ollama_stand_in.h"

using namespace brisklet;
using namespace brisklet::segmenter;
namespace fs = std::filesystem;

namespace {

const fs::path kFakeOllama = fs::path(BRISKLET_BINARY_DIR) / "tests/fakes/fake_ollama";

// A loopback port nobody listens on right now.
int FreePort() {
  // The probe holds the port while it runs, so the number is free when chosen; the probe closes on
  // return, leaving the port for the helper to take.
  fakes::OllamaStandIn probe;
  return probe.Port();
}

// Runs the stand-in program through EnsureRunning and stops it by its process id afterwards.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kFakeOllama)) << kFakeOllama;
    dir = fs::temp_directory_path() / ("ollama-program-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    pidfile = dir / "pid";
    // The environment set below is read by the started program: OLLAMA_HOST carries this port, and
    // the pid file tells TearDown which process to kill.
    port = FreePort();
    ::setenv("OLLAMA_HOST", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    ::setenv("FAKE_OLLAMA_PIDFILE", pidfile.c_str(), 1);
    ::setenv("FAKE_OLLAMA_LIFETIME_MS", "15000", 1);
  }
  void TearDown() override {
    std::ifstream in(pidfile);
    pid_t pid = 0;
    // The pid > 0 guard matters: with no file the value stays 0, and kill(0, ...) would signal the
    // whole process group, the test runner included.
    if (in >> pid && pid > 0) ::kill(pid, SIGKILL);
    for (const char* name :
         {"OLLAMA_HOST", "FAKE_OLLAMA_PIDFILE", "FAKE_OLLAMA_LIFETIME_MS", "FAKE_OLLAMA_START_DELAY_MS"}) {
      ::unsetenv(name);
    }
    fs::remove_all(dir);
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port); }

  fs::path dir, pidfile;
  int port = 0;
  fakes::CapturedLog logs;
};

TEST_F(ProgramTest, StartsTheConfiguredProgramAndWaitsForIt) {
  // The configured path may name the program's folder.
  fs::create_symlink(kFakeOllama, dir / "ollama");
  // Spaces around the path are trimmed, and a folder resolves to the ollama program inside it,
  // here the symlink to the helper.
  auto client = NewOllamaClient("  " + dir.string() + "  ", "nomic-embed-text", URL());
  EXPECT_EQ(client.resolveBinary(), dir / "ollama");
  ASSERT_TRUE(client.EnsureRunning(Context::Background()).has_value()) << logs.All();
  EXPECT_EQ(logs.Count("ollama: server not reachable, attempting to start"), 1);
  EXPECT_EQ(logs.Count("ollama: starting " + (dir / "ollama").string() + " serve"), 1);
  EXPECT_EQ(logs.Count("ollama: server ready"), 1);
  EXPECT_TRUE(client.ModelAvailable(Context::Background()).value());

  // Already running: a second call starts nothing.
  ASSERT_TRUE(client.EnsureRunning(Context::Background()).has_value());
  // This shorter text also matches the earlier start line, so a count still at 1 means the second
  // call launched nothing.
  EXPECT_EQ(logs.Count("ollama: starting "), 1);
}

TEST_F(ProgramTest, ServerThatNeverAnswersInTime) {
  ::setenv("FAKE_OLLAMA_START_DELAY_MS", "5000", 1);
  auto client = NewOllamaClient(kFakeOllama.string(), "", URL());
  // The helper waits 5000 ms before answering, longer than the 1200 ms allowed; polling every 200
  // ms gives about six tries, and the limit shows as whole seconds, 1s, in the error.
  client.startupWait = std::chrono::milliseconds(1200);
  client.pollInterval = std::chrono::milliseconds(200);
  auto st = client.EnsureRunning(Context::Background());
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "ollama: server did not become ready within 1s");
}

TEST(ResolveBinary, ConfiguredPathForms) {
  EXPECT_EQ(NewOllamaClient(kFakeOllama.string(), "").resolveBinary(), kFakeOllama);
  // An absolute path must name an existing file, otherwise no value is returned; startServer then
  // fails with the configured path quoted in its text.
  EXPECT_FALSE(NewOllamaClient("/nonexistent/ollama", "").resolveBinary().has_value());
  // A bare name is looked up on the search path.
  EXPECT_EQ(NewOllamaClient("sh", "").resolveBinary().value().filename(), "sh");
  auto missing = NewOllamaClient("/nonexistent/ollama", "", "http://127.0.0.1:9").startServer();
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Text(),
            "ollama binary not found (configured path: \"/nonexistent/ollama\"); install Ollama or set OllamaPath in "
            "Settings");
}

using Progress = std::tuple<std::string, double, double, double>;

TEST(PullModel, ReportsEveryStatusLine) {
  fakes::OllamaStandIn server;
  server.Configure([](fakes::OllamaBehaviour& b) {
    // Of these seven lines the client skips the blank one and the non-JSON one and stops after
    // success, so four are reported.
    b.pullLines = {
        R"({"status":"pulling manifest"})",
        "",
        "not json at all",
        R"({"status":"pulling 970aa74c","digest":"sha256:970aa74c","total":274290656,"completed":68572664})",
        R"({"status":"verifying sha256 digest"})",
        R"({"status":"success"})",
        R"({"status":"after success"})",
    };
  });
  std::vector<Progress> seen;
  auto client = NewOllamaClient("", "nomic-embed-text", server.BaseURL());
  auto st = client.PullModel(Context::Background(), [&](const std::string& s, double p, double d, double t) {
    seen.emplace_back(s, p, d, t);
  });
  ASSERT_TRUE(st.has_value()) << st.error().Text();
  ASSERT_EQ(seen.size(), 4u);
  // A line with no total gives percent -1 and zeros for done and total.
  EXPECT_EQ(seen[0], (Progress{"pulling manifest", -1, 0, 0}));
  EXPECT_EQ(std::get<0>(seen[1]), "pulling 970aa74c");
  // 68572664 of 274290656 bytes is 25 percent; both sizes are reported divided by 1,000,000.
  EXPECT_NEAR(std::get<1>(seen[1]), 25.0, 0.01);
  EXPECT_NEAR(std::get<2>(seen[1]), 68.572664, 1e-9);
  EXPECT_NEAR(std::get<3>(seen[1]), 274.290656, 1e-9);
  EXPECT_EQ(std::get<0>(seen[3]), "success");

  auto req = nlohmann::json::parse(server.Requests().back().body);
  EXPECT_EQ(req, nlohmann::json({{"model", "nomic-embed-text"}, {"stream", true}}));
}

TEST(PullModel, Failures) {
  fakes::OllamaStandIn server;
  auto client = NewOllamaClient("", "nomic-embed-text", server.BaseURL());

  server.Configure([](fakes::OllamaBehaviour& b) {
    b.pullLines = {R"({"status":"pulling manifest"})", R"({"error":"pull model manifest: file does not exist"})",
                   R"({"status":"success"})"};
  });
  int calls = 0;
  // An error member ends the pull at once with its text after "ollama pull:", so only the manifest
  // line reached the callback and the success line after it is never reported.
  auto errLine = client.PullModel(Context::Background(), [&](auto&&...) { ++calls; });
  ASSERT_FALSE(errLine.has_value());
  EXPECT_EQ(errLine.error().Text(), "ollama pull: pull model manifest: file does not exist");
  EXPECT_EQ(calls, 1);

  // A stream that simply ends counts as done.
  server.Configure([](fakes::OllamaBehaviour& b) { b.pullLines = {R"({"status":"pulling manifest"})"}; });
  EXPECT_TRUE(client.PullModel(Context::Background(), nullptr).has_value());

  server.Configure([](fakes::OllamaBehaviour& b) { b.pullStatus = 404; });
  auto status = client.PullModel(Context::Background(), nullptr);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().Text(), R"(ollama pull: status 404: {"error":"pull model manifest: file does not exist"})");

  std::string dead;
  {
    fakes::OllamaStandIn gone;
    dead = gone.BaseURL();
  }
  auto refused = NewOllamaClient("", "", dead).PullModel(Context::Background(), nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().Text().starts_with("ollama pull: Post \"" + dead + "/api/pull\": "))
      << refused.error().Text();
}

}  // namespace
