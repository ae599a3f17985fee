#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "base/fs.h"
#include "base/log.h"

namespace brisklet {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    return out;
  }
  fs::path dir_;
};

using FileTest = TempDir;

TEST_F(FileTest, AtomicWriteReplacesWholeFileWithRequestedPermissions) {
  fs::path p = dir_ / "config.json";
  { std::ofstream(p) << "an older and much longer content that must not survive"; }
  fs::permissions(p, fs::perms(0644));
  ASSERT_TRUE(WriteFileAtomic(p, "{\n  \"a\": 1\n}", {.perms = fs::perms(0600)}));
  EXPECT_EQ(*ReadFile(p), "{\n  \"a\": 1\n}");
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_EQ(Names(), std::vector<std::string>{"config.json"});  // no temporary file left

  ASSERT_TRUE(WriteFileAtomic(dir_ / "index.json", ""));
  EXPECT_EQ(fs::status(dir_ / "index.json").permissions() & fs::perms::all, fs::perms(0644));
  EXPECT_EQ(*ReadFile(dir_ / "index.json"), "");
}

TEST_F(FileTest, FailuresReadLikeOsErrors) {
  auto missing = dir_ / "no" / "file.json";
  auto st = WriteFileAtomic(missing, "x");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "open " + missing.string() + ": no such file or directory");

  auto rd = ReadFile(missing);
  ASSERT_FALSE(rd);
  EXPECT_TRUE(Is(rd.error(), kNotExist));
  EXPECT_EQ(rd.error().Text(), "open " + missing.string() + ": no such file or directory");

  auto dir_read = ReadFile(dir_);
  ASSERT_FALSE(dir_read);
  EXPECT_FALSE(Is(dir_read.error(), kNotExist));
  EXPECT_EQ(dir_read.error().Text(), "read " + dir_.string() + ": is a directory");
  EXPECT_EQ(Names().size(), 0u);
}

// Where the temporary file goes, what errors name, and that a failed write leaves nothing behind.
TEST_F(FileTest, AtomicWriteTemporaryNamesAndErrors) {
  const AtomicWriteOptions store{
      .tempPrefix = ".idx-", .syncFolder = false, .requirePerms = false, .errorsNameTempFile = true};
  ASSERT_TRUE(WriteFileAtomic(dir_ / "a.json", "first", store));
  ASSERT_TRUE(WriteFileAtomic(dir_ / "a.json", "second", store));
  EXPECT_EQ(*ReadFile(dir_ / "a.json"), "second");
  EXPECT_EQ(fs::status(dir_ / "a.json").permissions() & fs::perms::all, fs::perms(0644));

  fs::create_directory(dir_ / "busy");  // renaming a file over a folder fails
  const std::string d = std::regex_replace(dir_.string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  struct Case {
    AtomicWriteOptions options;
    std::string target;
    std::string error;  // a pattern
  };
  const std::vector<Case> cases = {
      {{}, "busy", "rename " + d + R"(/\.busy\.tmp-[A-Za-z0-9]{6} )" + d + "/busy: is a directory"},
      {store, "busy", "rename " + d + R"(/\.idx-[A-Za-z0-9]{6} )" + d + "/busy: is a directory"},
      {{}, "no/b.json", "open " + d + R"(/no/b\.json: no such file or directory)"},
      {store, "no/b.json", "open " + d + R"(/no/\.idx-[A-Za-z0-9]{6}: no such file or directory)"},
  };
  for (const auto& c : cases) {
    auto st = WriteFileAtomic(dir_ / c.target, "x", c.options);
    ASSERT_FALSE(st) << c.target;
    EXPECT_TRUE(std::regex_match(st.error().Text(), std::regex(c.error))) << st.error().Text();
  }
  std::vector<std::string> names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.json", "busy"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "busy"));
}

TEST_F(FileTest, MkdirAllCreatesParentsAndReportsBlockingFile) {
  ASSERT_TRUE(MkdirAll(dir_ / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
  ASSERT_TRUE(MkdirAll(dir_ / "a" / "b" / "c"));  // already there
  std::ofstream(dir_ / "users") << "";
  auto st = MkdirAll(dir_ / "users" / "local" / "history");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "mkdir " + (dir_ / "users").string() + ": not a directory");
}

std::vector<std::string> g_lines;
void Capture(std::string_view line) { g_lines.emplace_back(line); }

TEST(Log, PlainLinesCarryLocalTimeAndRecordsAreKeyValue) {
  g_lines.clear();
  auto prev = log::SetSinkForTesting(Capture);
  log::Printf("whisper: started {}", 3);
  log::Structured("INFO", "render.stage", {{"job", "job-1"}, {"note", "two words"}, {"empty", ""}, {"q", "a\"b"}});
  log::SetSinkForTesting(prev);
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(g_lines[0], std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} whisper: started 3)")))
      << g_lines[0];
  EXPECT_TRUE(std::regex_match(
      g_lines[1],
      std::regex(R"(time=\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(Z|[+-]\d{2}:\d{2}) level=INFO msg=render\.stage )"
                 R"(job=job-1 note="two words" empty="" q="a\\"b")")))
      << g_lines[1];
}

}  // namespace
}  // namespace brisklet
