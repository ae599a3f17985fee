/*
 * Tests the file helpers and the log output. Atomic writes must replace a file whole with the
 * requested permissions and leave no temporary behind, and failures must read like OS errors.
 * MkdirAll must name the path that blocks it, LocalMediaFile must accept only regular local files,
 * and log lines must keep a fixed shape. Each file test runs in a fresh folder made by the TempDir
 * fixture, and Names shows what a test left there. The log test swaps in a capturing sink and
 * restores the previous one before asserting.
 */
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
    // mkdtemp replaces the trailing six X characters in place, which is why the template is a
    // mutable std::string handed over through data().
    std::string tmpl = (fs::temp_directory_path() / "brisklet-fs-XXXXXX").string();
    // A fatal failure here stops the test before its body runs, so no test ever works in an unset
    // dir_.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  // remove_all takes the folder and everything a test left in it, files and subfolders alike.
  void TearDown() override { fs::remove_all(dir_); }
  // Lists top-level entries only, in directory order, which is unspecified; callers compare
  // against a single name or sort first.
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
  // Masking with perms::all keeps only the rwx bits, so set-id and sticky bits cannot upset the
  // comparison.
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_EQ(Names(), std::vector<std::string>{"config.json"});  // no temporary file left

  // With default options and an empty content, an empty file is still written, with mode 0644.
  ASSERT_TRUE(WriteFileAtomic(dir_ / "index.json", ""));
  EXPECT_EQ(fs::status(dir_ / "index.json").permissions() & fs::perms::all, fs::perms(0644));
  EXPECT_EQ(*ReadFile(dir_ / "index.json"), "");
}

TEST_F(FileTest, FailuresReadLikeOsErrors) {
  // The folder "no" does not exist, so both the write and the read fail with "no such file or
  // directory".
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
  // The text starts with "read" rather than "open", so this failure is reported at the read step.
  EXPECT_EQ(dir_read.error().Text(), "read " + dir_.string() + ": is a directory");
  // Neither failed call left anything in the folder.
  EXPECT_EQ(Names().size(), 0u);
}

// Where the temporary file goes, what errors name, and that a failed write leaves nothing behind.
TEST_F(FileTest, AtomicWriteTemporaryNamesAndErrors) {
  // These store options give the temporary a ".idx-" prefix, skip the folder sync and the
  // permission requirement, and make errors name the temporary instead of the target.
  const AtomicWriteOptions store{
      .tempPrefix = ".idx-", .syncFolder = false, .requirePerms = false, .errorsNameTempFile = true};
  ASSERT_TRUE(WriteFileAtomic(dir_ / "a.json", "first", store));
  ASSERT_TRUE(WriteFileAtomic(dir_ / "a.json", "second", store));
  EXPECT_EQ(*ReadFile(dir_ / "a.json"), "second");
  EXPECT_EQ(fs::status(dir_ / "a.json").permissions() & fs::perms::all, fs::perms(0644));

  fs::create_directory(dir_ / "busy");  // renaming a file over a folder fails
  // Escapes regex metacharacters in the folder path so it matches literally inside the patterns;
  // "$&" is the whole match, so "." becomes "\.".
  const std::string d = std::regex_replace(dir_.string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  struct Case {
    AtomicWriteOptions options;
    std::string target;
    std::string error;  // a pattern
  };
  // Default temporaries are "." + target name + ".tmp-" plus six alphanumerics, and store
  // temporaries are the prefix plus six. A rename error names both files, while an open error
  // names the target by default and the temporary with errorsNameTempFile.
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
  // Only the two expected entries remain, so no failed write left a temporary beside its target.
  EXPECT_EQ(names, (std::vector<std::string>{"a.json", "busy"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "busy"));
}

TEST_F(FileTest, MkdirAllCreatesParentsAndReportsBlockingFile) {
  ASSERT_TRUE(MkdirAll(dir_ / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
  ASSERT_TRUE(MkdirAll(dir_ / "a" / "b" / "c"));  // already there
  // A regular file named "users" stands where a folder is needed.
  std::ofstream(dir_ / "users") << "";
  auto st = MkdirAll(dir_ / "users" / "local" / "history");
  ASSERT_FALSE(st);
  // The error names the first component that is a file, not the full path that was asked for.
  EXPECT_EQ(st.error().Text(), "mkdir " + (dir_ / "users").string() + ": not a directory");
}

std::vector<std::string> g_lines;
// Appends every line the log sink hands over to g_lines, which the log test clears before use.
void Capture(std::string_view line) { g_lines.emplace_back(line); }

// Media tools are handed regular local files only: what would block them (a named pipe, a
// device), mislead them (a folder) or make them connect somewhere (an address) is refused with a
// text that says what it is.
TEST_F(FileTest, LocalMediaFileRefusesWhatIsNoRegularLocalFile) {
  { std::ofstream(dir_ / "clip.mp4") << "x"; }
  // A named pipe looks like a file by name, but opening it for reading waits for a writer.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.mp4").c_str(), 0600), 0);
  // A symlink to a regular file is accepted, and its own path is returned unresolved (see
  // wantPath).
  fs::create_symlink(dir_ / "clip.mp4", dir_ / "link.mp4");
  const std::string clip = (dir_ / "clip.mp4").string();
  struct Case {
    std::string path;
    std::string wantPath;  // the answer when accepted
    std::string wantError;
  };
  // The second case shows surrounding spaces trimmed and "sub/.." folded lexically, although "sub"
  // does not exist. Device and address errors quote the path, and an empty string is refused.
  const std::vector<Case> cases = {
      {clip, clip, ""},
      {"  " + (dir_ / "sub" / ".." / "clip.mp4").string() + " ", clip, ""},
      {(dir_ / "link.mp4").string(), (dir_ / "link.mp4").string(), ""},
      {(dir_ / "pipe.mp4").string(), "", "is a named pipe, not a regular file"},
      {"/dev/zero", "", "\"/dev/zero\" is a device, not a regular file"},
      {dir_.string(), "", "is a folder, not a regular file"},
      {"http://127.0.0.1:9/a.mp3", "",
       "\"http://127.0.0.1:9/a.mp3\" is a network address; only local files can be read"},
      {"rtmp:live", "", "is a network address"},
      {(dir_ / "missing.mp4").string(), "", "no such file or directory"},
      {"", "", "empty path"},
  };
  for (const auto& c : cases) {
    auto got = LocalMediaFile(c.path);
    // An empty wantError means success is expected; otherwise only a substring of the error text
    // has to match.
    if (c.wantError.empty()) {
      ASSERT_TRUE(got) << c.path << ": " << got.error().Text();
      EXPECT_EQ(*got, c.wantPath);
    } else {
      ASSERT_FALSE(got) << c.path;
      EXPECT_NE(got.error().Text().find(c.wantError), std::string::npos) << got.error().Text();
    }
  }
  // A relative name is made absolute, so no tool reads "-x" as an option or "http:x" as an address.
  fs::path cwd = fs::current_path();
  // The working directory belongs to the whole process, so it is restored before any ASSERT can
  // return early and leave the process inside a folder TearDown deletes.
  fs::current_path(dir_);
  { std::ofstream("http:x.mp4") << "x"; }
  auto relative = LocalMediaFile("http:x.mp4");
  fs::current_path(cwd);
  ASSERT_TRUE(relative);
  // The existing local file "http:x.mp4" is accepted as a file, not treated as an address, and
  // comes back prefixed with dir_.
  EXPECT_EQ(*relative, (dir_ / "http:x.mp4").string());
}

TEST(Log, PlainLinesCarryLocalTimeAndRecordsAreKeyValue) {
  g_lines.clear();
  auto prev = log::SetSinkForTesting(Capture);
  log::Printf("whisper: started {}", 3);
  log::Structured("INFO", "render.stage", {{"job", "job-1"}, {"note", "two words"}, {"empty", ""}, {"q", "a\"b"}});
  log::SetSinkForTesting(prev);
  ASSERT_EQ(g_lines.size(), 2u);
  // Plain lines carry a slash-separated local date, the time to the second, and the message with
  // its {} filled.
  EXPECT_TRUE(std::regex_match(g_lines[0], std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} whisper: started 3)")))
      << g_lines[0];
  // Records carry an ISO-style time with milliseconds and a Z or offset, then level, msg and the
  // fields in order. A value with a space, an empty value or one with a quote is quoted, and inner
  // quotes are backslash-escaped.
  EXPECT_TRUE(std::regex_match(
      g_lines[1],
      std::regex(R"(time=\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(Z|[+-]\d{2}:\d{2}) level=INFO msg=render\.stage )"
                 R"(job=job-1 note="two words" empty="" q="a\\"b")")))
      << g_lines[1];
}

}  // namespace
}  // namespace brisklet
