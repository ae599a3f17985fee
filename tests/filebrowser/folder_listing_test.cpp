// Folder listings on a small tree made per test: what is shown for each kind of field, what is
// refused and how, and where the browser opens.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/fs.h"
#include "base/path_text.h"
#include "infrastructure/filebrowser/folder_listing.h"
#include "infrastructure/filebrowser/start_folders.h"

namespace brisklet::filebrowser {
namespace {

namespace fs = std::filesystem;

// Each test gets a new mkdtemp tree: three folders (one hidden, one with mode 0), nine 5-byte
// files, an executable script, links to a folder and a file, and a link whose target is never
// made.
class FolderListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-browse-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    fs::permissions(root, fs::perms(0755));  // the unprivileged child below must reach it
    fs::create_directories(root / "Projects");
    fs::create_directories(root / ".cache");
    fs::create_directories(root / "locked");
    // Mode 0 makes the folder unreadable to anyone but root.
    fs::permissions(root / "locked", fs::perms(0));
    for (const char* f : {"talk.MP4", "clip.mov", "notes.txt", ".hidden.mp4", "logo.png", "anim.gif", "song.flac",
                          "ggml-base.bin", "Inter.ttf"}) {
      std::ofstream(root / f) << "12345";
    }
    std::ofstream(root / "tool") << "#!/bin/sh\n";
    fs::permissions(root / "tool", fs::perms(0755));
    fs::create_symlink(root / "Projects", root / "to-projects");
    fs::create_symlink(root / "talk.MP4", root / "latest.mp4");
    fs::create_symlink(root / "gone.mp4", root / "broken.mp4");
  }
  void TearDown() override {
    // Write access is restored first so that remove_all can descend into the locked folder.
    fs::permissions(root / "locked", fs::perms(0755));
    fs::remove_all(root);
  }

  // Root is also passed as the last option. The "~" cases below resolve to root, so it acts as the
  // home folder.
  std::vector<std::string> ListNames(BrowseKind kind, bool hidden = false) {
    auto l = ListFolder(root.string(), {kind, hidden, 5000, root});
    EXPECT_TRUE(l) << l.error().Text();
    std::vector<std::string> names;
    if (l) {
      for (const auto& e : l->Entries) names.push_back(e.Name);
    }
    return names;
  }

  fs::path root;
};

using Names = std::vector<std::string>;

// Folders come first, then files, each sorted without regard to case (locked, Projects,
// to-projects). Suffixes match in any case, as with talk.MP4. Links are listed by their target's
// kind, the broken link never shows, and the unreadable folder still does. Hidden entries appear
// only with the flag set, and .cache then sorts first.
TEST_F(FolderListingTest, EachKindShowsFoldersFirstThenTheFilesItAccepts) {
  struct Case {
    BrowseKind kind;
    bool hidden;
    Names want;
  };
  const Names folders = {"locked", "Projects", "to-projects"};
  auto with = [&](Names files) {
    Names all = folders;
    all.insert(all.end(), files.begin(), files.end());
    return all;
  };
  for (const Case& c : std::vector<Case>{
           {BrowseKind::Video, false, with({"clip.mov", "latest.mp4", "talk.MP4"})},
           {BrowseKind::Clip, false, with({"clip.mov", "latest.mp4", "talk.MP4"})},
           {BrowseKind::Video,
            true,
            {".cache", "locked", "Projects", "to-projects", ".hidden.mp4", "clip.mov", "latest.mp4", "talk.MP4"}},
           {BrowseKind::Image, false, with({"logo.png"})},
           {BrowseKind::Watermark, false, with({"anim.gif", "logo.png"})},
           {BrowseKind::Audio, false, with({"song.flac"})},
           {BrowseKind::Font, false, with({"Inter.ttf"})},
           {BrowseKind::Model, false, with({"ggml-base.bin"})},
           {BrowseKind::Executable, false, with({"tool"})},
           {BrowseKind::Folder, false, folders},
       }) {
    EXPECT_EQ(ListNames(c.kind, c.hidden), c.want) << KindName(c.kind) << " hidden=" << c.hidden;
  }
}

// When a folder is listed, File is empty and Parent is its parent. The time check only shows that
// ModifiedUnix is in seconds since the epoch.
TEST_F(FolderListingTest, EntriesCarrySizeTimeLinksAndReadability) {
  auto l = ListFolder(root.string(), {BrowseKind::Video, false, 5000, root});
  ASSERT_TRUE(l) << l.error().Text();
  EXPECT_EQ(l->Path, root.string());
  EXPECT_EQ(l->Parent, root.parent_path().string());
  EXPECT_EQ(l->File, "");
  auto find = [&](const std::string& name) {
    return *std::find_if(l->Entries.begin(), l->Entries.end(), [&](const auto& e) { return e.Name == name; });
  };
  FolderEntry talk = find("talk.MP4"), latest = find("latest.mp4"), to = find("to-projects");
  EXPECT_EQ(talk.Size, 5);
  EXPECT_FALSE(talk.Folder);
  EXPECT_FALSE(talk.Link);
  EXPECT_GT(talk.ModifiedUnix, 1'600'000'000);
  // A link is reported by what it points to, and marked as a link; a broken one is left out.
  EXPECT_TRUE(latest.Link);
  EXPECT_EQ(latest.Size, 5);
  EXPECT_TRUE(to.Folder);
  EXPECT_TRUE(to.Link);
}

// Trailing ".." is resolved. A file path lists its folder and names the file in File. A path
// through a file is reported like a missing one, and paths not starting with / or ~ are refused.
TEST_F(FolderListingTest, PathsAreResolvedOrRefusedWithTheirReason) {
  struct Case {
    std::string path;
    std::string wantPath;  // listed folder, "" when refused
    std::string wantFile;
    std::string wantError;
  };
  const std::string r = root.string();
  for (const Case& c : std::vector<Case>{
           {r + "/Projects/../", r, "", ""},
           {r + "/talk.MP4", r, "talk.MP4", ""},
           {"~/Projects", r + "/Projects", "", ""},
           {"~", r, "", ""},
           {"/", "/", "", ""},
           {r + "/missing", "", "", "list folder: " + r + "/missing: no such file or folder"},
           {r + "/talk.MP4/inside", "", "", "list folder: " + r + "/talk.MP4/inside: no such file or folder"},
           {"Projects", "", "", "list folder: \"Projects\": not a full path (start it with / or ~)"},
           {"", "", "", "list folder: \"\": not a full path (start it with / or ~)"},
           {r + std::string("/talk.MP4\0/etc", 14), "", "",
            "list folder: invalid path \"" + r + "/talk.MP4\\x00/etc\": path holds a NUL byte"},
       }) {
    auto l = ListFolder(c.path, {BrowseKind::Video, false, 5000, root});
    if (c.wantError.empty()) {
      ASSERT_TRUE(l) << c.path << ": " << l.error().Text();
      EXPECT_EQ(l->Path, c.wantPath) << c.path;
      EXPECT_EQ(l->File, c.wantFile) << c.path;
    } else {
      ASSERT_FALSE(l) << c.path;
      EXPECT_EQ(l.error().Text(), c.wantError);
    }
  }
  // Besides the text, the errors carry kinds that Is can test.
  auto missing = ListFolder(r + "/missing", {BrowseKind::Video, false, 5000, root});
  EXPECT_TRUE(Is(missing.error(), kNotExist));
  auto nul = ListFolder(std::string("/tmp\0x", 6), {BrowseKind::Video, false, 5000, root});
  EXPECT_TRUE(Is(nul.error(), kNulInPath));
}

// Runs fn in a child process without privileges (root reads every folder); the child's answer
// comes back as text.
std::string AsUnprivileged(const std::function<std::string()>& fn) {
  // The child writes its answer into the pipe, and the parent reads it back.
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // Only a root process drops to uid and gid 65534, and setgid goes first because a process that
    // has dropped root can no longer change its group.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    const std::string out = fn();
    if (::write(fds[1], out.data(), out.size()) < 0) ::_exit(3);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  // Reading ends at EOF, which comes once the child exits, since the parent closed its own write
  // end just before.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

// As root the locked folder would be listed, so both listings run in the unprivileged child. The
// answer packs the error text, "[kind]" if it is kNotReadable, and the locked folder's Readable
// flag.
TEST_F(FolderListingTest, AFolderThatCannotBeReadIsRefusedAndShownAsClosed) {
  const fs::path locked = root / "locked";
  std::string answer = AsUnprivileged([&] {
    auto inside = ListFolder(locked.string(), {BrowseKind::Video, false, 5000, root});
    auto outside = ListFolder(root.string(), {BrowseKind::Video, false, 5000, root});
    std::string readable = "?";
    if (outside) {
      for (const auto& e : outside->Entries) {
        if (e.Name == "locked") readable = e.Readable ? "readable" : "closed";
      }
    }
    return (inside ? std::string("listed")
                   : inside.error().Text() + (Is(inside.error(), kNotReadable) ? " [kind]" : "")) +
           "|" + readable;
  });
  EXPECT_EQ(answer,
            "list folder: " + locked.string() + ": permission denied: this folder cannot be read [kind]|closed");
}

// With a limit of 2, the listing keeps the first two entries in sorted order, which are folders,
// and sets Truncated.
TEST_F(FolderListingTest, ALongFolderIsCutAtTheLimitAndSaysSo) {
  auto l = ListFolder(root.string(), {BrowseKind::Video, false, 2, root});
  ASSERT_TRUE(l);
  EXPECT_TRUE(l->Truncated);
  ASSERT_EQ(l->Entries.size(), 2u);
  EXPECT_EQ(l->Entries[0].Name, "locked");
}

// $HOME is replaced by the given home, with non-ASCII names and trailing slashes kept. Relative
// values and keys outside XDG_*_DIR are dropped, and each key loses its XDG_ prefix and _DIR
// suffix.
TEST(UserDirs, ReadsTheFoldersOfTheUserDirsFile) {
  auto dirs = ParseUserDirs(
      "# written by xdg-user-dirs-update\n"
      "XDG_VIDEOS_DIR=\"$HOME/Vídeos\"\n"
      "XDG_MUSIC_DIR=\"/srv/music/\"\n"
      "XDG_PICTURES_DIR=\"relative/pics\"\n"
      "XDG_DESKTOP_DIR=\"$HOME\"\n"
      "NOT_A_DIR=\"/x\"\n",
      "/home/ana");
  std::map<std::string, std::string> got;
  for (const auto& [k, v] : dirs) got[k] = v.string();
  EXPECT_EQ(got, (std::map<std::string, std::string>{
                     {"VIDEOS", "/home/ana/Vídeos"}, {"MUSIC", "/srv/music/"}, {"DESKTOP", "/home/ana"}}));
}

// The start folder comes from, in order: the remembered folder for that kind, the user-dirs entry,
// the usual folder name under home, then home itself. Remembering a file stores its folder. The
// state persists in a 0600 file, and the state folder is created when needed.
TEST_F(FolderListingTest, StartFolderIsTheLastUsedThenTheUsualFolderThenHome) {
  const fs::path home = root / "home";
  fs::create_directories(home / "Movies");
  fs::create_directories(home / "Pictures");
  const fs::path userDirs = root / "user-dirs.dirs";
  std::ofstream(userDirs) << "XDG_VIDEOS_DIR=\"$HOME/Movies\"\n";
  const fs::path state = root / "state" / "browse-folders.json";
  StartFolders folders(state, home, userDirs);

  EXPECT_EQ(folders.StartFor(BrowseKind::Video).string(), (home / "Movies").string());    // from the user-dirs file
  EXPECT_EQ(folders.StartFor(BrowseKind::Image).string(), (home / "Pictures").string());  // the usual name
  EXPECT_EQ(folders.StartFor(BrowseKind::Audio).string(), (home).string());               // no Music folder
  EXPECT_EQ(folders.StartFor(BrowseKind::Model).string(), (home).string());

  ASSERT_TRUE(folders.Remember(BrowseKind::Video, (root / "talk.MP4").string()));  // a file: its folder
  ASSERT_TRUE(folders.Remember(BrowseKind::Model, (root / "Projects").string()));
  EXPECT_EQ(folders.StartFor(BrowseKind::Video).string(), (root).string());
  EXPECT_EQ(folders.StartFor(BrowseKind::Clip).string(), (home / "Movies").string());  // each kind its own
  EXPECT_EQ(StartFolders(state, home, userDirs).StartFor(BrowseKind::Model).string(),
            (root / "Projects").string());  // kept on disk
  EXPECT_EQ(fs::status(state).permissions() & fs::perms::all, fs::perms(0600));

  // A remembered folder that went away is passed over.
  fs::remove(root / "Projects");
  // Once Projects is removed, the Model kind falls back to home.
  EXPECT_EQ(folders.StartFor(BrowseKind::Model).string(), (home).string());
  // Relative paths and paths with a NUL are not remembered.
  EXPECT_FALSE(folders.Remember(BrowseKind::Video, "relative/path"));
  EXPECT_FALSE(folders.Remember(BrowseKind::Video, std::string("/tmp/\0x", 7)));

  // A state file that is not JSON is ignored, and the next remembered folder replaces it.
  ASSERT_TRUE(WriteFileAtomic(state, "{oops"));
  // The corrupt file is treated as empty, and the next Remember rewrites it.
  EXPECT_EQ(folders.StartFor(BrowseKind::Video).string(), (home / "Movies").string());
  ASSERT_TRUE(folders.Remember(BrowseKind::Video, root.string()));
  EXPECT_EQ(folders.StartFor(BrowseKind::Video).string(), (root).string());
}

// All nine kinds survive KindName and back. "Video" is refused, so the names are not the enum
// spelling. Font picks a folder and Model does not.
TEST(BrowseKinds, NamesRoundTripAndUnknownOnesAreRefused) {
  for (auto k : {BrowseKind::Video, BrowseKind::Clip, BrowseKind::Image, BrowseKind::Watermark, BrowseKind::Audio,
                 BrowseKind::Font, BrowseKind::Executable, BrowseKind::Model, BrowseKind::Folder}) {
    auto back = ParseBrowseKind(KindName(k));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, k);
  }
  auto bad = ParseBrowseKind("Video");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), "unknown browse kind \"Video\"");
  EXPECT_TRUE(PicksFolder(BrowseKind::Font));
  EXPECT_FALSE(PicksFolder(BrowseKind::Model));
}

}  // namespace
}  // namespace brisklet::filebrowser
