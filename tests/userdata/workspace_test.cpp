/*
 * Tests Workspace, which lays out each user's files under base/users/<key>. Paths are computed
 * without touching disk, and folders are created when first asked for. Failures come back as a
 * Result whose error wraps the mkdir cause. The fixture gives each test its own mkdtemp folder and
 * removes it afterwards.
 */
#include "infrastructure/userdata/workspace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <vector>

namespace brisklet::userdata {
namespace {

namespace fs = std::filesystem;

class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-ws-XXXXXX").string();
    // mkdtemp rewrites the X's inside tmpl, so tmpl names the created folder afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    base_ = tmpl;
  }
  void TearDown() override { fs::remove_all(base_); }
  fs::path base_;
};

TEST_F(WorkspaceTest, FoldersLiveUnderUsersKeyAndAreMadeOnDemand) {
  Workspace ws(base_, "local");
  EXPECT_EQ(ws.CurrentUserKey(), "local");
  const fs::path key = base_ / "users" / "local";

  EXPECT_EQ(ws.ConfigPath(), key / "config.json");
  EXPECT_FALSE(fs::exists(base_ / "users"));  // asking for the config path creates nothing

  for (const char* name : {"history", "history-drafts", "history-rendered-cuts"}) {
    auto dir = ws.Subdir(name);
    ASSERT_TRUE(dir) << dir.error().Text();
    EXPECT_EQ(*dir, key / name);
    EXPECT_TRUE(fs::is_directory(*dir));
  }
  auto root = ws.UserRoot();
  ASSERT_TRUE(root);
  EXPECT_EQ(*root, key);
  // TempDir returns a Result, while TempDirOrEmpty returns a plain path that is empty on failure,
  // as the blocked-folder test checks.
  EXPECT_EQ(*ws.TempDir(), key / "temp");
  EXPECT_EQ(ws.TempDirOrEmpty(), key / "temp");
  EXPECT_TRUE(fs::is_directory(key / "temp"));
}

TEST_F(WorkspaceTest, RelativeBaseGivesCleanRelativePaths) {
  // The machine file "config.local.json" has the folder "." as its base.
  auto old = fs::current_path();
  // This changes the working directory of the whole process. It is restored before the first
  // ASSERT, because a failing ASSERT returns early and would leave later tests in the wrong
  // folder.
  fs::current_path(base_);
  Workspace ws(".", "local");
  EXPECT_EQ(ws.ConfigPath(), fs::path("users/local/config.json"));
  auto dir = ws.Subdir("history");
  fs::current_path(old);
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, fs::path("users/local/history"));
  EXPECT_TRUE(fs::is_directory(base_ / "users" / "local" / "history"));
}

TEST_F(WorkspaceTest, BlockedKeyFolderReportsTheCause) {
  // A regular file named "users" stands where the key folder's parent should be, so every folder
  // request fails with the same mkdir cause.
  std::ofstream(base_ / "users") << "not a folder";
  Workspace ws(base_, "local");
  const std::string cause = "mkdir " + (base_ / "users").string() + ": not a directory";

  auto dir = ws.Subdir("history");
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().Text(), "workspace: subdir \"history\": " + cause);
  ASSERT_NE(dir.error().Cause(), nullptr);
  EXPECT_EQ(dir.error().Cause()->Text(), cause);

  // Quotes and backslashes in the folder name are escaped inside the quoted name of the error
  // text.
  auto quoted = ws.Subdir("a\"b\\c");
  ASSERT_FALSE(quoted);
  EXPECT_EQ(quoted.error().Text(), "workspace: subdir \"a\\\"b\\\\c\": " + cause);

  auto root = ws.UserRoot();
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().Text(), "workspace: user root: " + cause);

  EXPECT_FALSE(ws.TempDir());
  EXPECT_EQ(ws.TempDirOrEmpty(), fs::path());
}

// Eight threads request the same folder at once, and every one must succeed with the same path, so
// finding the folder already made by another thread is not an error.
TEST_F(WorkspaceTest, ConcurrentCreationOfTheSameFolderSucceeds) {
  Workspace ws(base_, "local");
  std::vector<std::future<Result<fs::path>>> futs;
  for (int i = 0; i < 8; ++i) {
    futs.push_back(std::async(std::launch::async, [&] { return ws.Subdir("history"); }));
  }
  for (auto& f : futs) {
    auto r = f.get();
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(*r, base_ / "users" / "local" / "history");
  }
}

}  // namespace
}  // namespace brisklet::userdata
