// Start-up removes what a crashed or killed run left behind, and nothing else.
#include "infrastructure/userdata/leftovers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace brisklet::userdata {
namespace {

namespace fs = std::filesystem;

TEST(Leftovers, ScratchAndHalfWrittenFilesGoEverythingElseStays) {
  std::string tmpl = (fs::temp_directory_path() / "brisklet-leftovers-XXXXXX").string();
  // mkdtemp fills in XXXXXX inside the buffer, which is why the template is held in a mutable
  // string and passed through data().
  const fs::path root = ::mkdtemp(tmpl.data());
  const fs::path user = root / "users" / "local";
  const fs::path temp = user / "temp";
  auto touch = [](const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  };
  // Each entry must be removed: brisklet-prefixed scratch in temp, a whisper scratch folder with a
  // file inside, and hidden ".tmp-" or scratch names next to real stores.
  const fs::path gone[] = {
      temp / "brisklet-a1B2c3.wav",
      temp / "brisklet-vf-Zz9yX8.txt",
      temp / "brisklet_frame_abcdef.jpg",
      temp / "brisklet-whisper-q1w2e3" / "audio.json",
      root / ".brisklet.json.tmp-AbC123",
      user / "history" / ".0f3c.json.tmp-xYz789",
      user / "history-drafts" / ".cut-draft-123456",
      user / "history-rendered-cuts" / ".rendered-cuts-abcdef",
  };
  // These names are close to the removed ones but differ in prefix, in hiding, or in a trailing
  // suffix, so each must survive.
  const fs::path kept[] = {
      temp / "talk.wav",  // a WAV the user asked to keep has another name
      temp / "brisklet-notes.wav.bak",
      root / "brisklet.json",
      user / "history" / "0f3c.json",
      user / "history-drafts" / "h1-cut-draft.json",
      user / "history" / ".rendered-cuts-abcdef-keep",
  };
  for (const auto& p : gone) touch(p);
  for (const auto& p : kept) touch(p);

  // The count is 8, one for each entry of gone. The whisper folder goes away together with its
  // audio.json.
  EXPECT_EQ(RemoveLeftovers(LeftoverFoldersOf(user, root)), 8);
  for (const auto& p : gone) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_FALSE(fs::exists(temp / "brisklet-whisper-q1w2e3"));
  for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
  fs::remove_all(root);
}

}  // namespace
}  // namespace brisklet::userdata
