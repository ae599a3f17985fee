/*
 * Tests the caption font code: listing a fonts folder by file extension and leading bytes, reusing
 * a folder's scan until the folder itself changes, resolving families through a built-in table
 * against a system fonts folder or through an external matcher program whose answers are cached,
 * and the font methods bound to an App. Each test works in its own temporary folder, named by
 * process id and test name. The resolve cache is cleared before and after every test, so no cached
 * path outlives its test. Matchers are small shell scripts written into that folder; they log
 * every pattern they get so tests can count calls.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/settings/methods.h"
#include "fakes/captured_log.h"
#include "infrastructure/ffmpeg/captions/fonts.h"

namespace brisklet::ffmpeg {
namespace {

namespace fs = std::filesystem;

// The leading bytes each font kind starts with, padded with filler; kTrueType needs the explicit
// length 8 because its NUL bytes would end a plain C-string constructor early.
const std::string kTrueType("\x00\x01\x00\x00rest", 8);
const std::string kOpenType = "OTTOrest";
const std::string kAppleTrue = "truerest";
// These leading bytes fail the scan's magic check: the Family.ttc.ttf case below expects a skip
// for them.
const std::string kCollection = "ttcfrest";

class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFontResolveCache();
    // Process id plus test name keeps parallel runs and separate tests apart, and remove_all
    // clears anything left by a run that crashed.
    root_ = fs::temp_directory_path() / ("brisklet-fonts-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "fonts");
  }
  // Clearing the cache after the files are gone keeps a later test from being handed a path that
  // no longer exists.
  void TearDown() override {
    fs::remove_all(root_);
    ClearFontResolveCache();
  }
  // Parent folders are created first, so nested paths such as sub.ttf/Inner.ttf can be written;
  // binary mode keeps the NUL bytes intact.
  void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Expected paths are built as this string plus "/" and a file name, so the scan must join paths
  // the same way.
  std::string Dir() const { return (root_ / "fonts").string(); }
  // A stand-in font matcher that appends each pattern it is asked for to a log and answers file.
  std::string FakeFcMatch(const fs::path& answer) {
    // `for last; do :; done` leaves $last holding the final argument, the pattern; it is appended
    // as one line to fc-calls and the answer is printed with no trailing newline.
    const fs::path p = root_ / "fc-match";
    std::ofstream(p) << "#!/bin/sh\n"
                     << "for last; do :; done\n"
                     << "echo \"$last\" >> '" << (root_ / "fc-calls").string() << "'\n"
                     << "printf '%s' '" << answer.string() << "'\n";
    ::chmod(p.c_str(), 0755);
    return p.string();
  }
  // Each line of fc-calls is one matcher run; before the first run the file is missing, the stream
  // fails and the count is 0.
  int FcCalls() const {
    std::ifstream in(root_ / "fc-calls");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  fs::path root_;
};

// Only regular files whose extension is .ttf or .otf in any case and whose leading bytes pass are
// listed. Entries are sorted by name, and each name is the file name without its extension. Other
// extensions are dropped, and the sub.ttf folder is neither listed nor entered.
TEST_F(FontsTest, ScanListsSafeFontFilesByNameInOrder) {
  Write(root_ / "fonts" / "Zeta.ttf", kTrueType);
  Write(root_ / "fonts" / "Alpha Bold.otf", kOpenType);
  Write(root_ / "fonts" / "Caps.TTF", kAppleTrue);
  Write(root_ / "fonts" / "Family.ttc.ttf", kCollection);  // a collection in disguise
  Write(root_ / "fonts" / "Old.ttf.bak", kTrueType);
  Write(root_ / "fonts" / "notes.txt", kTrueType);
  Write(root_ / "fonts" / "short.ttf", "tr");
  Write(root_ / "fonts" / "sub.ttf" / "Inner.ttf", kTrueType);  // a folder named like a font

  // The log capture is set up before the scan so that the skip messages the scan writes land in
  // it.
  fakes::CapturedLog log;
  auto entries = ScanFontsDir(Dir());
  ASSERT_TRUE(entries.has_value()) << entries.error().Text();
  const std::vector<FontEntry> expected = {
      {"Alpha Bold", Dir() + "/Alpha Bold.otf"},
      {"Caps", Dir() + "/Caps.TTF"},
      {"Zeta", Dir() + "/Zeta.ttf"},
  };
  EXPECT_EQ(*entries, expected);
  EXPECT_EQ(log.Count("[font scan] skipping \"" + Dir() + "/Family.ttc.ttf\": failed magic bytes check"), 1)
      << log.All();
  EXPECT_EQ(log.Count("short.ttf\": failed magic bytes check"), 1);

  // Lookups match the listed name exactly, including case, and an empty folder setting resolves
  // nothing.
  EXPECT_EQ(resolveCustomFontPath(Dir(), "Caps"), Dir() + "/Caps.TTF");
  EXPECT_EQ(resolveCustomFontPath(Dir(), "caps"), "");  // exact name only
  EXPECT_EQ(resolveCustomFontPath("", "Caps"), "");
}

// For each bad folder, ScanFontsDir and CheckFontsDir give the same error text, the count is 0 and
// no family is offered.
TEST_F(FontsTest, ScanErrorsAndFolderStatus) {
  Write(root_ / "plain-file", "x");
  fs::create_directories(root_ / "empty");
  Write(root_ / "bad" / "only.ttf", kCollection);
  const struct {
    std::string dir;
    std::string error;
  } cases[] = {
      {(root_ / "missing").string(),
       "fonts directory not accessible: stat " + (root_ / "missing").string() + ": no such file or directory"},
      {(root_ / "plain-file").string(), "fonts path is not a directory: " + (root_ / "plain-file").string()},
      {(root_ / "empty").string(), "no valid .ttf/.otf fonts found in directory: " + (root_ / "empty").string()},
      {(root_ / "bad").string(), "no valid .ttf/.otf fonts found in directory: " + (root_ / "bad").string()},
  };
  for (const auto& c : cases) {
    auto r = ScanFontsDir(c.dir);
    ASSERT_FALSE(r.has_value()) << c.dir;
    EXPECT_EQ(r.error().Text(), c.error);
    const FontsDirCheck check = CheckFontsDir(c.dir);
    EXPECT_FALSE(check.valid);
    EXPECT_EQ(check.count, 0);
    EXPECT_EQ(check.error, c.error);
    EXPECT_TRUE(AvailableFontFamilies(c.dir, "").empty());
  }

  // An empty folder setting counts as valid and reports -1 rather than a count, since there is
  // nothing to scan.
  const FontsDirCheck none = CheckFontsDir("");
  EXPECT_TRUE(none.valid);
  EXPECT_EQ(none.count, -1);
  EXPECT_EQ(none.dir, "");

  Write(root_ / "fonts" / "A.ttf", kTrueType);
  const FontsDirCheck ok = CheckFontsDir(Dir());
  EXPECT_TRUE(ok.valid);
  EXPECT_EQ(ok.count, 1);
  EXPECT_EQ(ok.error, "");
}

// The second scan returns one entry even though A.ttf now fails its check, which shows the first
// list was reused.
TEST_F(FontsTest, ScanIsReusedUntilTheFolderChanges) {
  Write(root_ / "fonts" / "A.ttf", kTrueType);
  ASSERT_EQ(ScanFontsDir(Dir())->size(), 1u);

  // Rewriting a file in place leaves the folder's time alone: the remembered list stands.
  Write(root_ / "fonts" / "A.ttf", kCollection);
  ASSERT_EQ(ScanFontsDir(Dir())->size(), 1u);

  // Adding a file changes the folder: the next scan sees both the new file and the rewrite.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // past the file system's clock tick
  Write(root_ / "fonts" / "B.otf", kOpenType);
  auto after = ScanFontsDir(Dir());
  ASSERT_TRUE(after.has_value());
  ASSERT_EQ(after->size(), 1u);
  EXPECT_EQ((*after)[0].Name, "B");

  // An empty result is remembered with its error until the folder changes too.
  fs::create_directories(root_ / "later");
  EXPECT_FALSE(ScanFontsDir((root_ / "later").string()).has_value());
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // past the file system's clock tick
  Write(root_ / "later" / "C.ttf", kTrueType);
  EXPECT_EQ(ScanFontsDir((root_ / "later").string())->size(), 1u);
}

// The pattern is trimmed and its ":Bold" style picks the bold file. Generic, missing and unknown
// families fall back to arial.ttf, then to verdana.ttf, and resolve to "" when neither exists.
TEST_F(FontsTest, BuiltInTableAgainstASystemFontsFolder) {
  const fs::path sys = root_ / "Windows-Fonts";
  Write(sys / "arial.ttf", kTrueType);
  Write(sys / "arialbd.ttf", kTrueType);
  Write(sys / "verdana.ttf", kTrueType);
  const struct {
    std::string pattern;
    std::string file;
  } cases[] = {
      {"  Arial:Bold ", "arialbd.ttf"},
      {"sans-serif", "arial.ttf"},
      {"Impact", "arial.ttf"},      // table file missing
      {"Comic Sans", "arial.ttf"},  // not in the table
  };
  for (const auto& c : cases) EXPECT_EQ(resolveFontFileWindows(c.pattern, sys), (sys / c.file).string()) << c.pattern;

  fs::remove(sys / "arial.ttf");
  EXPECT_EQ(resolveFontFileWindows("Comic Sans", sys), (sys / "verdana.ttf").string());
  fs::remove(sys / "verdana.ttf");
  EXPECT_EQ(resolveFontFileWindows("Comic Sans", sys), "");
}

// The matcher runs once per pattern; later calls reuse its answer, even after the answer file is
// deleted, until the cache is cleared.
TEST_F(FontsTest, PatternsResolveThroughTheMatcherOnceUntilCleared) {
  const fs::path answer = root_ / "matched.ttf";
  Write(answer, kTrueType);
  const std::string fc = FakeFcMatch(answer);

  EXPECT_EQ(resolveFontFileForDrawtext("Impact:bold", fc), answer.string());
  EXPECT_EQ(resolveFontFileForDrawtext("Impact:bold", fc), answer.string());
  EXPECT_EQ(FcCalls(), 1);

  // The file vanishes: the cached answer stands until the cache is cleared, then nothing resolves.
  fs::remove(answer);
  EXPECT_EQ(resolveFontFileForDrawtext("Impact:bold", fc), answer.string());
  ClearFontResolveCache();
  EXPECT_EQ(resolveFontFileForDrawtext("Impact:bold", fc), "");
  EXPECT_EQ(FcCalls(), 2);
  // After the cache is cleared the file is gone and the result is "", and that empty result is
  // cached as well: the call count stays at 2.
  EXPECT_EQ(resolveFontFileForDrawtext("Impact:bold", fc), "");  // an empty answer is cached too
  EXPECT_EQ(FcCalls(), 2);

  // A matcher path that names no program resolves to "" instead of failing.
  EXPECT_EQ(resolveFontFileForDrawtext("Arial", (root_ / "no-fc-match").string()), "");
}

// With no fonts folder, the families come from the built-in table, in sorted order, provided the
// matcher resolves them. If no matcher runs, nothing is offered; with a folder, only its names are
// offered and the matcher is not needed.
TEST_F(FontsTest, FamiliesWithoutAFontsFolderComeFromTheTable) {
  const fs::path answer = root_ / "any.ttf";
  Write(answer, kTrueType);
  const std::vector<std::string> expected = {"Arial",  "Courier New",     "Georgia",      "Impact", "Sans-Serif",
                                             "Tahoma", "Times New Roman", "Trebuchet Ms", "Verdana"};
  EXPECT_EQ(AvailableFontFamilies("", FakeFcMatch(answer)), expected);
  EXPECT_TRUE(AvailableFontFamilies("", (root_ / "no-fc-match").string()).empty());

  Write(root_ / "fonts" / "Mine.ttf", kTrueType);
  EXPECT_EQ(AvailableFontFamilies(Dir(), ""), std::vector<std::string>{"Mine"});
}

// Config is loaded on every call, so changes to cfg between calls take effect. A bad folder makes
// GetAvailableFonts return null. A config load failure is logged and treated as having no fonts
// folder.
TEST_F(FontsTest, BoundFontMethods) {
  config::Config cfg;
  bool broken = false;
  app::Services services;
  services.loadConfig = [&]() -> Result<config::Config> {
    if (broken) return Fail("broken file");
    return cfg;
  };
  app::App app(std::move(services));
  bridge::MethodTable table;
  app::RegisterFontMethods(app, table);
  // Each method is called with an empty JSON argument array.
  auto call = [&](const char* m) { return (*table.Find(m))(bridge::json::array()); };

  EXPECT_EQ(call("GetFontsDirStatus")->dump(), R"({"dir":"","valid":true,"count":-1})");

  cfg.FontsDir = (root_ / "missing").string();
  EXPECT_EQ(call("GetAvailableFonts")->dump(), "null");
  const auto bad = *call("GetFontsDirStatus");
  EXPECT_EQ(bad["valid"], false);
  EXPECT_EQ(bad["count"], 0);
  EXPECT_EQ(bad["error"].get<std::string>().rfind("fonts directory not accessible: ", 0), 0u);

  Write(root_ / "fonts" / "Mine.otf", kOpenType);
  cfg.FontsDir = Dir();
  EXPECT_EQ(call("GetAvailableFonts")->dump(), R"(["Mine"])");
  EXPECT_EQ(call("GetFontsDirStatus")->dump(), R"({"dir":")" + Dir() + R"(","valid":true,"count":1})");

  fakes::CapturedLog log;
  broken = true;
  EXPECT_EQ(call("GetFontsDirStatus")->dump(), R"({"dir":"","valid":true,"count":-1})");
  EXPECT_EQ(log.Count("get fonts dir status: load config: broken file"), 1) << log.All();
}

}  // namespace
// The matcher's answer gives a family line, where the first name before a comma counts, and then a
// file. A family counts as installed when the answer's family equals the request after trimming,
// regardless of case.
TEST_F(FontsTest, FontResolutionSaysWhenAFamilyFallsBack) {
  config::Config cfg;
  app::Services services;
  services.loadConfig = [&]() -> Result<config::Config> { return cfg; };
  app::App app(std::move(services));
  bridge::MethodTable table;
  app::RegisterFontMethods(app, table);
  auto resolve = [&](const std::string& family) {
    return (*table.Find("GetFontResolution"))(bridge::json::array({family}));
  };
  // A matcher that knows "Anton" (under two names) and answers anything else with DejaVu Sans.
  const fs::path matcher = root_ / "fc-match";
  // Output format: family names on the first line and the font file path on the second.
  std::ofstream(matcher) << "#!/bin/sh\n"
                         << "for last; do :; done\n"
                         << "case \"$last\" in\n"
                         << "  anton|Anton) printf 'Anton,Anton Regular\\n/fonts/Anton.ttf' ;;\n"
                         << "  *) printf 'DejaVu Sans\\n/fonts/DejaVuSans.ttf' ;;\n"
                         << "esac\n";
  ::chmod(matcher.c_str(), 0755);
  cfg.FcMatchPath = matcher.string();

  const struct {
    const char* family;
    const char* resolvedFamily;
    bool installed;
  } cases[] = {
      {"Impact", "DejaVu Sans", false},
      {"Anton", "Anton", true},
      {" anton ", "Anton", true},
  };
  for (const auto& c : cases) {
    auto got = resolve(c.family);
    ASSERT_TRUE(got) << c.family;
    EXPECT_EQ((*got)["resolvedFamily"], c.resolvedFamily) << c.family;
    EXPECT_EQ((*got)["installed"], c.installed) << c.family;
    EXPECT_FALSE((*got)["file"].get<std::string>().empty()) << c.family;
  }

  // The fonts folder's own file wins, by its exact name.
  Write(root_ / "fonts" / "Impact.ttf", kTrueType);
  cfg.FontsDir = Dir();
  auto own = *resolve("Impact");
  EXPECT_EQ(own["installed"], true);
  EXPECT_EQ(own["file"], (root_ / "fonts" / "Impact.ttf").string());

  // No matcher: nothing can be told, which is not an error of the screen.
  cfg.FontsDir.clear();
  cfg.FcMatchPath = (root_ / "no-fc-match").string();
  auto unknown = *resolve("Impact");
  EXPECT_EQ(unknown["installed"], false);
  EXPECT_EQ(unknown["file"], "");

  // A family of only blanks trims to nothing and is rejected with an error.
  ASSERT_FALSE(resolve("  "));
  EXPECT_EQ(resolve("  ").error().Text(), "get font resolution: no font family given");
}

}  // namespace brisklet::ffmpeg
