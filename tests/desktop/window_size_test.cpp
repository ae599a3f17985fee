/*
 * Tests that a saved window size is kept on screen and survives a round trip through its file. The
 * first test runs each case through ClampToWorkArea, which caps width and height at the work area
 * and raises them to the minimum, except that a work area smaller than the minimum wins and a zero
 * area leaves the size unchanged. The second saves, loads, checks the file's mode and leftovers,
 * then feeds malformed content.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/fs.h"
#include "shell/window_size.h"

namespace brisklet {
namespace {

namespace fs = std::filesystem;

TEST(WindowSizeTest, SizesAreKeptWithinTheWorkAreaAndAboveTheMinimum) {
  const struct {
    const char* name;
    WindowSize size;
    WorkArea area;
    WindowSize want;
  } cases[] = {
      {"fits", {1280, 800, false}, {1920, 1050}, {1280, 800, false}},
      {"laptop screen", {1280, 800, false}, {1366, 738}, {1280, 738, false}},
      {"larger than the screen", {4000, 3000, true}, {1920, 1050}, {1920, 1050, true}},
      {"below the minimum", {300, 200, false}, {1920, 1050}, {kMinWindowWidth, kMinWindowHeight, false}},
      {"screen below the minimum", {1280, 800, false}, {640, 480}, {640, 480, false}},
      {"unknown work area", {1280, 800, false}, {0, 0}, {1280, 800, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClampToWorkArea(c.size, c.area), c.want) << c.name;
  }
}

TEST(WindowSizeTest, TheFileIsReadBackAndBadContentFallsBackToTheDefault) {
  // The process id keeps parallel runs apart, and removing the directory first clears leftovers
  // from an earlier run.
  const fs::path dir = fs::temp_directory_path() / ("brisklet-window-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / "users" / "local" / "window.json";
  const WorkArea area{1920, 1050};

  EXPECT_EQ(LoadWindowSize(file, area), kDefaultWindowSize) << "no file yet";
  EXPECT_EQ(LoadWindowSize(file, {1366, 738}), (WindowSize{1280, 738, false})) << "the default is clamped too";

  // The parent directories were just removed, so the save must create them.
  ASSERT_TRUE(SaveWindowSize(file, {1500, 900, true}).has_value());
  EXPECT_EQ(LoadWindowSize(file, area), (WindowSize{1500, 900, true}));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    EXPECT_EQ(entry.path().filename(), "window.json") << "no temporary file is left";
  }

  // Content that is empty, not an object, missing a field, wrongly typed or negative is rejected
  // by both the parser and the loader.
  for (const char* bad : {"", "[]", "{\"width\": 1500}", "{\"width\": \"1500\", \"height\": 900}",
                          "{\"width\": -4, \"height\": 900}", "{\"width\": 1500, \"height\": 900, \"maximised\": 1}"}) {
    std::ofstream(file, std::ios::trunc) << bad;
    EXPECT_FALSE(ParseWindowSize(bad).has_value()) << bad;
    EXPECT_EQ(LoadWindowSize(file, area), kDefaultWindowSize) << bad;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace brisklet
