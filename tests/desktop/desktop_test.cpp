#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/system/desktop_open.h"
#include "app/system/methods.h"
#include "fakes/captured_log.h"
#include "infrastructure/filebrowser/start_folders.h"
#include "shell/dialogs_gtk.h"
#include "support/wait_until.h"

namespace brisklet::app {
namespace {

namespace fs = std::filesystem;
using bridge::json;
using bridge::ojson;

// Records what each picker asked for and answers from a script.
class FakeDialogs : public Dialogs {
 public:
  // Records the title and filters, marks the call as a file pick, and returns the scripted answer:
  // a path, an empty string for a cancel, or a failure.
  Result<std::string> OpenFile(const std::string& title, const std::vector<FileFilter>& filters) override {
    lastTitle = title;
    lastFilters = filters;
    lastWasFolder = false;
    return answer;
  }
  Result<std::string> OpenDirectory(const std::string& title) override {
    lastTitle = title;
    // The filters are cleared so a folder pick never seems to carry filters left over from an
    // earlier file pick.
    lastFilters.clear();
    lastWasFolder = true;
    return answer;
  }
  Result<std::string> answer = std::string("/videos/picked.mp4");
  std::string lastTitle;
  std::vector<FileFilter> lastFilters;
  bool lastWasFolder = false;
};

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name includes the process id and the test name, so concurrent runs and tests do
    // not share folders. Leftovers are removed first.
    root_ = fs::temp_directory_path() / ("brisklet-desktop-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    if (const char* p = std::getenv("PATH")) oldPath_ = p;
    ::setenv("PATH", ((root_ / "bin").string() + ":" + oldPath_).c_str(), 1);
    // Each test starts with no dialog service; picker tests put in their own fake.
    UseDialogs(nullptr);
  }
  // A new App whose services hold these dialogs, its methods in the table.
  void UseDialogs(std::shared_ptr<Dialogs> dialogs) {
    Services services;
    services.dialogs = std::move(dialogs);
    app_ = std::make_unique<App>(std::move(services));
    RegisterDesktopMethods(*app_, table_);
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(root_);
  }

  // Find is dereferenced without a check, so the method name must be registered.
  Result<ojson> Call(const std::string& method, const json& args = json::array()) {
    return (*table_.Find(method))(args);
  }

  // A stand-in desktop program that writes its arguments, one per line, then exits with `code`.
  void StandIn(const std::string& name, int code) {
    // The script appends each argument on its own line to a .tmp file and then renames it to
    // .args. The .args file therefore only appears once it is complete, and ArgsOf waits for it to
    // exist. Mode 0755 lets the program be run through PATH.
    const fs::path p = root_ / "bin" / name;
    std::ofstream(p) << "#!/bin/sh\n"
                     << "out='" << (root_ / (name + ".args")).string() << "'\n"
                     << "for a; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
                     << "mv \"$out.tmp\" \"$out\"\n"
                     << "exit " << code << "\n";
    ::chmod(p.c_str(), 0755);
  }
  // The arguments a stand-in received (waits for a detached one to finish writing).
  std::optional<std::vector<std::string>> ArgsOf(const std::string& name,
                                                 std::chrono::milliseconds wait = tests::kGenerousWait) {
    const fs::path p = root_ / (name + ".args");
    if (!tests::WaitUntil([&] { return fs::exists(p); }, wait)) return std::nullopt;
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  fs::path root_;
  std::string oldPath_;
  bridge::MethodTable table_;
  std::unique_ptr<App> app_;
};

TEST_F(DesktopTest, PickersAskWithTheirTitlesAndFilters) {
  auto dialogs = std::make_shared<FakeDialogs>();
  UseDialogs(dialogs);
  // Every video picker uses this same pattern list.
  const std::string video = "*.mp4;*.mov;*.m4v;*.webm;*.avi;*.mkv;*.ogv";
  const struct {
    std::string method, title, filterName, patterns;
  } cases[] = {
      {"SelectFile", "Select a video file", "Video Files", video},
      {"SelectClipFile", "Select Clip", "Video Files", video},
      {"SelectImageFile", "Select Image", "Images (*.png;*.jpg;*.jpeg;*.webp)", "*.png;*.jpg;*.jpeg;*.webp"},
      {"SelectWatermarkImage", "Select watermark image", "Images", "*.png;*.jpg;*.jpeg;*.webp;*.gif"},
      {"SelectBackgroundAudio", "Select background audio", "Audio Files", "*.mp3;*.wav;*.aac;*.ogg;*.flac;*.m4a"},
      {"SelectBinaryFile", "Select binary", "", ""},
      {"SelectOutputDir", "Selecionar pasta para cortes renderizados", "", ""},
  };
  for (const auto& c : cases) {
    auto r = Call(c.method);
    ASSERT_TRUE(r.has_value()) << c.method;
    EXPECT_EQ(*r, "/videos/picked.mp4");
    EXPECT_EQ(dialogs->lastTitle, c.title);
    // Of all the pickers, only SelectOutputDir opens a folder chooser.
    EXPECT_EQ(dialogs->lastWasFolder, c.method == "SelectOutputDir");
    // An empty filter name in the table means the picker must offer no filters.
    if (c.filterName.empty()) {
      EXPECT_TRUE(dialogs->lastFilters.empty()) << c.method;
    } else {
      ASSERT_EQ(dialogs->lastFilters.size(), 1u) << c.method;
      EXPECT_EQ(dialogs->lastFilters[0].displayName, c.filterName);
      EXPECT_EQ(dialogs->lastFilters[0].pattern, c.patterns);
    }
  }
}

TEST_F(DesktopTest, PickerCancelFailureAndNoWindow) {
  auto dialogs = std::make_shared<FakeDialogs>();
  UseDialogs(dialogs);
  // An empty answer stands for a cancelled picker.
  dialogs->answer = std::string();
  EXPECT_EQ(*Call("SelectFile"), "");  // cancelled: empty path, no error

  // Each picker puts its own dialog kind in front of the failure text.
  dialogs->answer = Fail("display went away");
  const struct {
    std::string method, error;
  } failures[] = {
      {"SelectFile", "file dialog: display went away"},
      {"SelectClipFile", "clip file dialog: display went away"},
      {"SelectImageFile", "image file dialog: display went away"},
      {"SelectOutputDir", "directory dialog: display went away"},
  };
  for (const auto& c : failures) EXPECT_EQ(Call(c.method).error().Text(), c.error);

  // With no dialog service at all, the error text contains the marker BRISKLET_DIALOG_UNAVAILABLE.
  UseDialogs(nullptr);
  for (const char* m : {"SelectFile", "SelectBackgroundAudio", "SelectOutputDir"}) {
    auto r = Call(m);
    ASSERT_FALSE(r.has_value()) << m;
    EXPECT_NE(r.error().Text().find("BRISKLET_DIALOG_UNAVAILABLE"), std::string::npos) << r.error().Text();
  }
}

TEST_F(DesktopTest, OpeningAFileNeverGoesThroughAShell) {
  StandIn("xdg-open", 0);
  // The file name holds shell metacharacters, quotes and a command substitution. If the name were
  // run through a shell, a PWNED file would appear.
  const std::string path = (root_ / "clip & touch PWNED; echo \"q'uoted\" $(id).mp4").string();
  ASSERT_TRUE(Call("OpenCutInDefaultApp", json::array({"  " + path + "\t"})));
  auto args = ArgsOf("xdg-open");
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(*args, std::vector<std::string>{path});
  EXPECT_FALSE(fs::exists("PWNED"));
  EXPECT_FALSE(fs::exists(root_ / "PWNED"));

  // Blank paths do nothing; a name that looks like an option is passed as a relative path.
  fs::remove(root_ / "xdg-open.args");
  // A blank path succeeds but starts nothing. Removing the earlier .args file first lets the short
  // wait below notice that nothing ran.
  ASSERT_TRUE(Call("OpenCutInDefaultApp", json::array({"   "})));
  ASSERT_TRUE(Call("RevealFileInFinder", json::array({""})));
  EXPECT_FALSE(ArgsOf("xdg-open", std::chrono::milliseconds(300)).has_value());
  // The "./" prefix keeps xdg-open from reading the name as one of its options.
  ASSERT_TRUE(Call("OpenCutInDefaultApp", json::array({"--help.mp4"})));
  EXPECT_EQ(*ArgsOf("xdg-open"), std::vector<std::string>{"./--help.mp4"});
}

TEST_F(DesktopTest, OpenFailsWhenTheOpenerCannotStart) {
  ::setenv("PATH", (root_ / "bin").c_str(), 1);  // no xdg-open anywhere
  auto r = Call("OpenCutInDefaultApp", json::array({"/x.mp4"}));
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().Text().find("xdg-open"), std::string::npos) << r.error().Text();
}

TEST_F(DesktopTest, RevealAsksTheFileManagerAndFallsBackToTheFolder) {
  StandIn("gdbus", 0);
  StandIn("xdg-open", 0);
  // In the file URI below, the space, the ampersand and the apostrophe become %20, %26 and %27.
  // The final empty argument is the last one passed to ShowItems.
  const fs::path file = root_ / "out dir" / "a & b's.mp4";
  ASSERT_TRUE(Call("RevealFileInFinder", json::array({file.string()})));
  auto args = ArgsOf("gdbus");
  ASSERT_TRUE(args.has_value());
  const std::vector<std::string> expected = {"call",
                                             "--session",
                                             "--dest",
                                             "org.freedesktop.FileManager1",
                                             "--object-path",
                                             "/org/freedesktop/FileManager1",
                                             "--method",
                                             "org.freedesktop.FileManager1.ShowItems",
                                             "['file://" + root_.string() + "/out%20dir/a%20%26%20b%27s.mp4']",
                                             ""};
  EXPECT_EQ(*args, expected);
  // When gdbus exits with 0, the folder fallback through xdg-open never runs.
  EXPECT_FALSE(ArgsOf("xdg-open", std::chrono::milliseconds(300)).has_value());

  // No file manager on the bus: the folder opens instead.
  fs::remove(root_ / "gdbus.args");
  // Now gdbus exits with 1, so the file's parent folder is opened with xdg-open instead.
  StandIn("gdbus", 1);
  ASSERT_TRUE(Call("RevealFileInFinder", json::array({file.string()})));
  EXPECT_EQ(*ArgsOf("xdg-open"), std::vector<std::string>{(root_ / "out dir").string()});
}

TEST_F(DesktopTest, OnlyWebAddressesOpenInTheBrowser) {
  StandIn("xdg-open", 0);
  // Refused inputs: schemes other than https, a bare path, https with no host, ftp, and an address
  // containing a space. Each call still succeeds, but nothing is started.
  for (const char* refused : {"file:///usr/bin/xterm", "javascript:alert(1)", "/usr/bin/xterm", "https://",
                              "ftp://x.org/a", "https://x.org/a b"}) {
    ASSERT_TRUE(Call("OpenUpdateDownload", json::array({refused})));
  }
  EXPECT_FALSE(ArgsOf("xdg-open", std::chrono::milliseconds(300)).has_value());
  // The scheme is matched in any letter case and the surrounding spaces are trimmed. The query
  // string is passed on unchanged.
  ASSERT_TRUE(Call("OpenUpdateDownload", json::array({" HTTPS://example.org/download?v=1.2.3&os=linux "})));
  EXPECT_EQ(*ArgsOf("xdg-open"), std::vector<std::string>{"HTTPS://example.org/download?v=1.2.3&os=linux"});
}

// The in-page file browser through its bound methods: the start folder per kind, the folder
// remembered from a choice, the entries' view, and the refusals.
TEST(BrowseMethodsTest, ListsTheStartFolderAndRemembersTheLastChoicePerKind) {
  const fs::path root = fs::temp_directory_path() / ("brisklet-browse-methods-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "home" / "Videos" / "trip");
  std::ofstream(root / "home" / "Videos" / "beach.mp4") << "12345";
  std::ofstream(root / "home" / "Videos" / "notes.txt") << "x";
  Services services;
  services.startFolders = std::make_shared<filebrowser::StartFolders>(root / "state.json", root / "home", "");
  App app(std::move(services));
  bridge::MethodTable table;
  RegisterBrowseMethods(app, table);
  auto call = [&](const std::string& m, const json& args) { return (*table.Find(m))(args); };

  // The arguments are a path, where empty means the kind's start folder, and a browse kind. For
  // video the start is home/Videos.
  auto start = call("ListFolder", json::array({"", "video"}));
  ASSERT_TRUE(start) << start.error().Text();
  EXPECT_EQ((*start)["path"], (root / "home" / "Videos").string());
  EXPECT_EQ((*start)["home"], (root / "home").string());
  // notes.txt is not listed for the video kind. The folder trip comes before beach.mp4 even though
  // "beach" sorts first.
  ASSERT_EQ((*start)["entries"].size(), 2u);
  EXPECT_EQ((*start)["entries"][0]["name"], "trip");
  EXPECT_EQ((*start)["entries"][0]["kind"], "folder");
  const ojson& beach = (*start)["entries"][1];
  EXPECT_EQ(beach["name"], "beach.mp4");
  EXPECT_EQ(beach["kind"], "file");
  // The size is the five bytes written above.
  EXPECT_EQ(beach["size"], 5);
  // modified is a UTC time to the second.
  EXPECT_TRUE(std::regex_match(beach["modified"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  EXPECT_EQ(beach["link"], false);
  EXPECT_EQ(beach["readable"], true);

  // Models open at home until one is chosen; then where it came from.
  EXPECT_EQ((*call("ListFolder", json::array({"", "model"})))["path"], (root / "home").string());
  // Passing a file path stores the file's parent folder, trip, as the start for the model kind.
  ASSERT_TRUE(call("RememberFolder", json::array({"model", (root / "home" / "Videos" / "trip" / "m.bin").string()})));
  EXPECT_EQ((*call("ListFolder", json::array({"", "model"})))["path"], (root / "home" / "Videos" / "trip").string());
  // Remembering a folder for model leaves the video start folder unchanged.
  EXPECT_EQ((*call("ListFolder", json::array({"", "video", true})))["path"], (root / "home" / "Videos").string());

  auto bad = call("ListFolder", json::array({"/", "films"}));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), "list folder: unknown browse kind \"films\"");
  // The length constructor keeps the embedded NUL, which the error shows as \x00.
  auto nul = call("ListFolder", json::array({std::string("/tmp\0/x", 7), "video"}));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().Text(), "list folder: invalid path \"/tmp\\x00/x\": path holds a NUL byte");
  EXPECT_FALSE(call("RememberFolder", json::array({"video", "relative"})));
  // A folder that does not exist is refused, and the remembered one stays.
  auto gone = call("RememberFolder", json::array({"model", (root / "home" / "gone" / "away").string()}));
  ASSERT_FALSE(gone);
  // The error names "gone", the missing parent of the given path, not the full "gone/away".
  EXPECT_EQ(gone.error().Text(), "remember folder: \"" + (root / "home" / "gone").string() + "\": no such folder");
  EXPECT_EQ((*call("ListFolder", json::array({"", "model"})))["path"], (root / "home" / "Videos" / "trip").string());
  fs::remove_all(root);
}

TEST(DesktopVersionTest, VersionComesFromTheBuild) {
  App app{Services{}};
  bridge::MethodTable table;
  RegisterDesktopMethods(app, table);
  // The version comes from the build, not from any service, so an App with empty services is
  // enough.
  EXPECT_EQ(*(*table.Find("GetAppVersion"))(json::array()), "0.0.1");
}

TEST(GtkDialogsTest, PatternsMatchAnyLetterCase) {
  // Each letter becomes a bracket holding both its cases; digits and punctuation stay as they are.
  EXPECT_EQ(CaseInsensitiveGlob("*.mp4"), "*.[mM][pP]4");
  EXPECT_EQ(CaseInsensitiveGlob("*.m4v"), "*.[mM]4[vV]");
}

}  // namespace
}  // namespace brisklet::app
