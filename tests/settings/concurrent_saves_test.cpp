// Settings saved by several processes at once (the app beside batch runs): each save reads both
// configuration files, changes its part and writes them back, so without a lock between processes
// one save could write back what another had just replaced.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/app.h"
#include "app/settings/methods.h"
#include "app/transcription/methods.h"

namespace brisklet::desktopapp {
namespace {

namespace fs = std::filesystem;
using bridge::json;

constexpr int kWriters = 10;
constexpr int kSaves = 20;

// One writer process's saves over the shared configuration folder: writer 0 saves the glossary
// (its last entry "w0-19" must survive), the others save caption styles, all in the user file.
void RunWriter(const fs::path& root, int writer) {
  Services services;
  services.appConfigPath = root / "config.json";
  services.ws = std::make_shared<workspace::Workspace>(root, "local");
  services.loadConfig = [&services] {
    return config::LoadEffective(services.appConfigPath, services.ws->ConfigPath());
  };
  App app(services);
  bridge::MethodTable table;
  RegisterSettingsMethods(app, table);
  RegisterTranscriptEditMethods(app, table);
  for (int i = 0; i < kSaves; ++i) {
    Result<bridge::ojson> r =
        writer == 0 ? (*table.Find("SaveTranscriptGlossary"))(json::array({json::array({"w0-" + std::to_string(i)})}))
                    : (*table.Find("SaveSubtitleStyle"))(json::array({{{"subtitleFontSize", 20 + writer}}}));
    ASSERT_TRUE(r) << r.error().Text();
  }
}

TEST(ConcurrentSettingsSaves, ProcessesSavingAtOnceLoseNoChange) {
  std::string tmpl = (fs::temp_directory_path() / "brisklet-settings-writers-XXXXXX").string();
  const fs::path root = ::mkdtemp(tmpl.data());
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    std::string filter = "--gtest_filter=ConcurrentSettingsWriter.Saves";
    std::string rootEnv = "BRISKLET_WRITER_ROOT=" + root.string();
    std::string idEnv = "BRISKLET_WRITER_ID=" + std::to_string(w);
    std::vector<char*> argv = {const_cast<char*>("/proc/self/exe"), filter.data(), nullptr};
    std::vector<char*> env = {rootEnv.data(), idEnv.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), env.data()), 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer process failed";
  }
  std::stringstream user;
  user << std::ifstream(root / "users" / "local" / "config.json").rdbuf();
  const json stored = json::parse(user.str());
  EXPECT_EQ(stored.value("transcript_glossary", json()), json::array({"w0-" + std::to_string(kSaves - 1)}));
  const int fontSize = stored["subtitle_style"].value("font_size", 0);
  EXPECT_TRUE(fontSize > 20 && fontSize < 20 + kWriters) << stored.dump();
  fs::remove_all(root);
}

// The body of one writer process; skipped unless started by the test above.
TEST(ConcurrentSettingsWriter, Saves) {
  const char* root = std::getenv("BRISKLET_WRITER_ROOT");
  const char* id = std::getenv("BRISKLET_WRITER_ID");
  if (root == nullptr || id == nullptr) GTEST_SKIP() << "runs only as a writer process";
  RunWriter(root, std::atoi(id));
}

}  // namespace
}  // namespace brisklet::desktopapp
