// Output names, the path budget and the logged command line.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "infrastructure/ffmpeg/splitter/splitter.h"
#include "infrastructure/ffmpeg/splitter/splitter_leftovers.h"
#include "infrastructure/ffmpeg/splitter/splitter_log.h"
#include "infrastructure/ffmpeg/splitter/splitter_names.h"

namespace brisklet::ffmpeg {
namespace {

// Runs of spaces and punctuation become one underscore, edge underscores are trimmed and non-ASCII
// letters are dropped. Hyphens and "--" are kept, and an empty result becomes "video". "../../etc"
// therefore reduces to "etc" and cannot climb folders.
TEST(SplitterNames, SanitizePathToken) {
  struct Case {
    std::string in, want;
  };
  for (const Case& c : std::vector<Case>{{"  My clip (final)!  ", "My_clip_final"},
                                         {"???", "video"},
                                         {"", "video"},
                                         {"a__b--c", "a_b--c"},
                                         {"_édition 2024_", "dition_2024"},
                                         {"youtube_shorts", "youtube_shorts"},
                                         {"../../etc", "etc"}}) {
    EXPECT_EQ(SanitizePathToken(c.in), c.want) << c.in;
  }
}

// 39 characters with budget 32 keep a 25-character prefix, then "_" and 6 hex digits: 25 + 1 + 6 =
// 32.
TEST(SplitterNames, ShortPathTokenKeepsAPrefixAndAHash) {
  std::string stem = "interview_with_the_founder_about_growth";  // 39 characters
  std::string s = ShortPathToken(stem, 32);
  EXPECT_EQ(s.size(), 32u);
  EXPECT_EQ(s.substr(0, 25), stem.substr(0, 25));
  EXPECT_EQ(s.substr(25), "_" + shortHashHex(stem, 6));
  EXPECT_TRUE(std::regex_match(shortHashHex(stem, 6), std::regex("[0-9a-f]{6}")));
  // A cut that ends on "_" or "-" is trimmed there.
  EXPECT_EQ(ShortPathToken("abcd_-efghijkl", 12), "abcd_" + shortHashHex("abcd_-efghijkl", 6));
  EXPECT_EQ(ShortPathToken("short", 32), "short");
  // Budget 5 is below the 7 needed for "_" plus the hash, so only the 6-digit hash remains, one
  // over budget. Budget 0 disables shortening.
  EXPECT_EQ(ShortPathToken("long_enough_text", 5), shortHashHex("long_enough_text", 6));
  EXPECT_EQ(ShortPathToken("long_enough_text", 0), "long_enough_text");
  EXPECT_EQ(shortHashHex("x", 0), "");
}

TEST(SplitterNames, FoldersAndExtensions) {
  // Part ids are 8 lowercase hex digits, and two calls give different ids.
  EXPECT_TRUE(std::regex_match(newShortPartID(), std::regex("[0-9a-f]{8}")));
  EXPECT_NE(newShortPartID(), newShortPartID());
  EXPECT_EQ(buildUniqueFolderName("My talk", "1a2b3c4d"), "My_talk_1a2b3c4d");
  // After sanitizing nothing is left, so the stem falls back to "cut".
  EXPECT_EQ(buildUniqueFolderName("__--__", "1a2b3c4d"), "cut_1a2b3c4d");  // "--" is trimmed away
  EXPECT_EQ(SafeJoin("/out", {"youtube shorts!"}), "/out/youtube_shorts");
  // Each joined part is sanitized, so "../.." cannot leave /out and becomes "video".
  EXPECT_EQ(SafeJoin("/out", {"../.."}), "/out/video");

  std::string base = PlanUniqueCutOutputBase("/videos", "talk");
  EXPECT_TRUE(std::regex_match(base, std::regex("/videos/talk_[0-9a-f]{8}"))) << base;
  std::string deep = "/" + std::string(170, 'd');
  // A 171-character folder leaves no room for the 30-character stem, so the base falls back to
  // "cut_" plus the id.
  std::string fallback = PlanUniqueCutOutputBase(deep, std::string(30, 's'));
  EXPECT_TRUE(std::regex_match(fallback, std::regex(deep + "/cut_[0-9a-f]{8}"))) << fallback;

  struct Ext {
    std::string path, ext, stem;
  };
  // Extensions are lowercased, and ".mp4" is used when none exists. Dots in folder names are
  // ignored, backslash separators are understood and only the last dot splits stem from extension.
  for (const Ext& e : std::vector<Ext>{{"/v/talk.MOV", ".mov", "talk"},
                                       {"/v/talk", ".mp4", "talk"},
                                       {"/v.d/talk", ".mp4", "talk"},
                                       {"C:\\v.d\\talk.Mkv", ".mkv", "talk"},
                                       {"/v/a.b.webm", ".webm", "a.b"}}) {
    EXPECT_EQ(sourceExtension(e.path), e.ext) << e.path;
    EXPECT_EQ(sourceStem(e.path), e.stem) << e.path;
  }
}

TEST(SplitterNames, JoinWithBudget) {
  std::string shortDir = "/out";
  // "/out" plus "/" plus 20 characters is 25, well within the 230-character budget.
  EXPECT_EQ(*joinWithBudget(shortDir, "ig_part_1a2b3c4d.mp4", "c_1a2b3c4d.mp4"), "/out/ig_part_1a2b3c4d.mp4");
  // The long name does not fit, the fallback does.
  std::string dir = "/" + std::string(210, 'x');
  // 211 + 1 + 20 = 232 exceeds 230, so the 14-character fallback is used: 211 + 1 + 14 = 226.
  EXPECT_EQ(*joinWithBudget(dir, "ig_part_1a2b3c4d.mp4", "c_1a2b3c4d.mp4"), dir + "/c_1a2b3c4d.mp4");
  // Exactly 230 characters still fits.
  std::string edge = "/" + std::string(230 - 2 - 14, 'y');
  EXPECT_EQ(joinWithBudget(edge, "c_1a2b3c4d.mp4", "x")->size(), 230u);
  // 226 + 1 + 14 = 241, so even the fallback fails and the error names both lengths and the
  // rejected path.
  std::string tooDeep = "/" + std::string(225, 'z');
  auto r = joinWithBudget(tooDeep, "ig_part_1a2b3c4d.mp4", "c_1a2b3c4d.mp4");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(),
            "output path too long (241 > 230 chars) — choose a shallower folder in Settings → "
            "Output path: \"" +
                tooDeep + "/c_1a2b3c4d.mp4\"");
}

TEST(SplitterNames, ClipsAreNamedAfterTheirTitle) {
  struct Case {
    const char* title;
    std::string want;  // the clip's file name for prefix "ig", id "0a1b2c3d", ".mp4"
  };
  // Titles become lowercase hyphenated ASCII. Accents are folded (ç to c, ß to ss, Œ to oe),
  // apostrophes vanish without a hyphen and separators or punctuation collapse to one hyphen.
  // Scripts with no ASCII folding leave no title segment at all.
  const std::vector<Case> cases = {
      {"Back for the herbs!", "ig_back-for-the-herbs_part_0a1b2c3d.mp4"},
      {"Coração de Mãe — Ação nº 2", "ig_coracao-de-mae-acao-n-2_part_0a1b2c3d.mp4"},
      {"Don't panic: it's 10% off", "ig_dont-panic-its-10-off_part_0a1b2c3d.mp4"},
      {"../../etc/passwd", "ig_etc-passwd_part_0a1b2c3d.mp4"},
      {"...hidden", "ig_hidden_part_0a1b2c3d.mp4"},
      {"CON", "ig_con_part_0a1b2c3d.mp4"},
      {"a/b\\c:d*e?f\"g<h>i|j", "ig_a-b-c-d-e-f-g-h-i-j_part_0a1b2c3d.mp4"},
      {"Straße Œuvre", "ig_strasse-oeuvre_part_0a1b2c3d.mp4"},
      // Cut between words to at most 40 characters, else inside the word.
      {"How to cook perfect rice every single time without a rice cooker",
       "ig_how-to-cook-perfect-rice-every-single_part_0a1b2c3d.mp4"},
      {"Supercalifragilisticexpialidocious-and-more-words",
       "ig_supercalifragilisticexpialidocious-and_part_0a1b2c3d.mp4"},
      {"Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       "ig_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa_part_0a1b2c3d.mp4"},
      // Nothing usable: today's name.
      {"", "ig_part_0a1b2c3d.mp4"},
      {"   !!! ", "ig_part_0a1b2c3d.mp4"},
      {"שלום עולם", "ig_part_0a1b2c3d.mp4"},
      {"日本語のタイトル", "ig_part_0a1b2c3d.mp4"},
  };
  for (const Case& c : cases) {
    const std::string name = ClipFileName("ig", c.title, "0a1b2c3d", ".mp4");
    EXPECT_EQ(name, c.want) << c.title;
    EXPECT_LE(TitleSlug(c.title).size(), kTitleSlugChars) << c.title;
    EXPECT_TRUE(IsRenderOutputName(name)) << name;
    // A linked platform reads the title part back.
    EXPECT_EQ(ClipFileName("tt", ClipNameSlug(name, "ig"), "0a1b2c3d", ".mp4"), "tt" + c.want.substr(2)) << c.title;
  }
  EXPECT_EQ(ClipNameSlug("ig_part_0a1b2c3d.mp4", "ig"), "");
  EXPECT_EQ(ClipNameSlug("c_0a1b2c3d.mp4", "ig"), "");

  // The path budget drops the title before it falls back to the short name.
  EXPECT_EQ(*ClipOutputPath("/out", "ig", "Back for the herbs", "0a1b2c3d", ".mp4"),
            "/out/ig_back-for-the-herbs_part_0a1b2c3d.mp4");
  // Under the same 230-character budget, 191 + 1 + 39 = 231 is too long with the title. The
  // untitled 20-character name gives 212, which fits.
  const std::string deep = "/" + std::string(190, 'x');
  EXPECT_EQ(*ClipOutputPath(deep, "ig", "Back for the herbs", "0a1b2c3d", ".mp4"), deep + "/ig_part_0a1b2c3d.mp4");
  // 213 + 1 + 20 = 234 still does not fit, so the path drops to "c_" plus the id, 228 characters.
  const std::string deeper = "/" + std::string(212, 'x');
  EXPECT_EQ(*ClipOutputPath(deeper, "ig", "Back for the herbs", "0a1b2c3d", ".mp4"), deeper + "/c_0a1b2c3d.mp4");
}

TEST(SplitterNames, CommandLineQuotingAndCrashSignals) {
  // Plain words stay bare. The other arguments are wrapped in single quotes, and each inner '
  // becomes '\'' so the logged line can be pasted into a POSIX shell.
  EXPECT_EQ(formatFFmpegCmd("ffmpeg", {"-i", "/a b/it's.mp4", "-vf", "drawtext=text='x'", "plain", "c:\\f"}),
            "ffmpeg -i '/a b/it'\\''s.mp4' -vf 'drawtext=text='\\''x'\\''' plain 'c:\\f'");
  struct Case {
    std::string text;
    bool crash;
  };
  // Segmentation fault, bus error, illegal instruction and kill signals count as crashes, matched
  // anywhere in the text. Terminated, a bare exit status such as 139 and cancellation do not.
  for (const Case& c : std::vector<Case>{{"signal: segmentation fault", true},
                                         {"x: signal: bus error", true},
                                         {"signal: illegal instruction", true},
                                         {"signal: killed", true},
                                         {"signal: terminated", false},
                                         {"exit status 139", false},
                                         {"context canceled", false}}) {
    EXPECT_EQ(isFFmpegSignalCrash(Error(c.text)), c.crash) << c.text;
  }
}

}  // namespace
}  // namespace brisklet::ffmpeg

namespace brisklet::ffmpeg {
namespace {

TEST(SplitterLeftovers, NamesThisProgramGives) {
  struct Case {
    std::string name;
    bool output, temporary;
  };
  // Outputs are a prefix, an optional lowercase hyphenated title, "_part_", 8 lowercase hex digits
  // and an optional "_thumbnail", or "c_" plus the id. Temporaries start with ".brisklet-" and a
  // known kind, and one near miss in case, length, title shape or extension makes a name the
  // user's.
  for (const Case& c : std::vector<Case>{
           {"ig_part_0a1b2c3d.mp4", true, false},
           {"ig_back-for-the-herbs_part_0a1b2c3d.mp4", true, false},
           {"tt_depart-2_part_0a1b2c3d_thumbnail.jpg", true, false},
           {"yts_part_0a1b2c3d_thumbnail.jpg", true, false},
           {"c_0a1b2c3d.mov", true, false},
           {".brisklet-part-0a1b2c3d.mp4", false, true},
           {".brisklet-part-0a1b2c3d_thumbnail.jpg", false, true},
           {".brisklet-pass1-0a1b2c3d.mkv", false, true},
           {".brisklet-copy-tt_part_0a1b2c3d.mp4", false, true},
           {".brisklet-img-Ab12Cd.jpg", false, true},
           // Anything else is the user's.
           {"holiday_part_0a1b2c3d.mp4", false, false},
           {"ig_My-Title_part_0a1b2c3d.mp4", false, false},
           {"ig_back_for_part_0a1b2c3d.mp4", false, false},
           {"ig_-x_part_0a1b2c3d.mp4", false, false},
           {"ig_part_0A1B2C3D.mp4", false, false},
           {"ig_part_0a1b2c3.mp4", false, false},
           {"ig_part_0a1b2c3d.mp4.bak", false, false},
           {".brisklet-part-notes.txt", false, false},
           {"notes.txt", false, false},
       }) {
    EXPECT_EQ(IsRenderOutputName(c.name), c.output) << c.name;
    EXPECT_EQ(IsRenderTemporaryName(c.name), c.temporary) << c.name;
  }
  EXPECT_EQ(TempClipPath("/out/job/instagram", "0a1b2c3d", ".mp4"), "/out/job/instagram/.brisklet-part-0a1b2c3d.mp4");
  EXPECT_EQ(TempPassPath("/out/job/instagram", "0a1b2c3d", ".mp4"), "/out/job/instagram/.brisklet-pass1-0a1b2c3d.mp4");
}

// What a job did not deliver goes, with the folders it leaves empty; what it delivered and every
// file it did not name stay.
TEST(SplitterLeftovers, JobFoldersKeepOnlyDeliveredClipsAndOtherFiles) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the XXXXXX in tmpl's own buffer, so tmpl holds the created path afterwards.
  // It returns null on failure.
  std::string tmpl = (fs::temp_directory_path() / "brisklet-leftovers-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path root = tmpl;
  const fs::path job = root / "talk_0a1b2c3d";
  auto touch = [](const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  };
  // A finished job with one failed platform, and a user's file in a folder of it.
  touch(job / "instagram" / "ig_part_11111111.mp4");
  touch(job / "instagram" / "ig_part_11111111_thumbnail.jpg");
  touch(job / "instagram" / ".brisklet-part-22222222.mp4");
  touch(job / "tiktok" / "tt_part_33333333.mp4");
  touch(job / "tiktok" / ".brisklet-pass1-44444444.mp4");
  touch(job / "youtube_shorts" / "yts_part_55555555.mp4");
  touch(job / "youtube_shorts" / "my notes.txt");
  const std::set<std::string> kept = {(job / "instagram" / "ig_part_11111111.mp4").string(),
                                      (job / "instagram" / "ig_part_11111111_thumbnail.jpg").string()};
  // The removals are the instagram temporary part, both tiktok files, the youtube_shorts clip and
  // the emptied tiktok folder. youtube_shorts stays because the user's notes file is still in it.
  EXPECT_EQ(RemoveJobLeftovers(job, kept), 5);  // 4 files and the tiktok folder
  EXPECT_TRUE(fs::exists(job / "instagram" / "ig_part_11111111.mp4"));
  EXPECT_TRUE(fs::exists(job / "instagram" / "ig_part_11111111_thumbnail.jpg"));
  EXPECT_FALSE(fs::exists(job / "instagram" / ".brisklet-part-22222222.mp4"));
  EXPECT_FALSE(fs::exists(job / "tiktok"));
  EXPECT_FALSE(fs::exists(job / "youtube_shorts" / "yts_part_55555555.mp4"));
  EXPECT_TRUE(fs::exists(job / "youtube_shorts" / "my notes.txt"));

  // A killed job keeps nothing, and its emptied folders go too.
  const fs::path killed = root / "cut_9a9b9c9d";
  touch(killed / "instagram" / "ig_part_66666666.mp4");
  // A temporary thumbnail, removed like any other temporary.
  touch(killed / "instagram" / ".brisklet-part-77777777_thumbnail.jpg");
  fs::create_directories(killed / "tiktok");
  // With nothing kept every named file goes. Each folder then empties, up to and including the job
  // folder itself.
  RemoveJobLeftovers(killed, {});
  EXPECT_FALSE(fs::exists(killed));
  fs::remove_all(root);
}

}  // namespace
}  // namespace brisklet::ffmpeg
