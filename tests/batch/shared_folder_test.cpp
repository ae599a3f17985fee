// Processes sharing a user folder: start-up cleans up only after processes that have ended, never
// under one that is still working there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/render/render_journal.h"
#include "infrastructure/userdata/leftovers.h"

namespace brisklet {
namespace {

namespace fs = std::filesystem;

class SharedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-shared-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(SharedFolderTest, OnlyAProcessAloneInTheFolderMaySweepIt) {
  // Each claim opens the lock file anew, as another process would.
  auto first = userdata::ClaimUserFolder(dir);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->sole);
  ASSERT_TRUE(first->lock.Downgrade());
  auto second = userdata::ClaimUserFolder(dir);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->sole);
  first.value().lock = std::move(second->lock);  // the second process is the only one left
  auto third = userdata::ClaimUserFolder(dir);
  ASSERT_TRUE(third);
  EXPECT_FALSE(third->sole);
  first = std::unexpected(Error("ended"));
  third = std::unexpected(Error("ended"));
  auto alone = userdata::ClaimUserFolder(dir);
  ASSERT_TRUE(alone);
  EXPECT_TRUE(alone->sole);
}

TEST_F(SharedFolderTest, ARenderStillRunningKeepsItsClipsAndNote) {
  const fs::path journal = dir / "rendering", jobDir = dir / "out" / "talk";
  fs::create_directories(jobDir);
  std::ofstream(jobDir / ".brisklet-part-91e41edf.mp4") << "half a clip";
  auto never = [](const std::string&, const std::string&) { return false; };

  ASSERT_TRUE(app::NoteRenderStarted(journal, "job-live", "h1", jobDir.string()));
  EXPECT_EQ(app::RecoverUnfinishedRenders(journal, never), 0);
  EXPECT_TRUE(fs::exists(journal / "job-live.json"));
  EXPECT_TRUE(fs::exists(jobDir / ".brisklet-part-91e41edf.mp4"));

  // The same note without its lock: the job's process has ended without finishing it.
  const std::string note = [&] {
    std::ifstream in(journal / "job-live.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  app::NoteRenderEnded(journal, "job-live");
  std::ofstream(journal / "job-dead.json") << note;
  EXPECT_EQ(app::RecoverUnfinishedRenders(journal, never), 1);
  EXPECT_FALSE(fs::exists(journal / "job-dead.json"));
  EXPECT_FALSE(fs::exists(jobDir / ".brisklet-part-91e41edf.mp4"));
}

}  // namespace
}  // namespace brisklet
