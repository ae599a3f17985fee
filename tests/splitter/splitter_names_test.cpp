// Output names, the path budget and the logged command line.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "infrastructure/ffmpeg/splitter/splitter.h"
#include "infrastructure/ffmpeg/splitter/splitter_log.h"
#include "infrastructure/ffmpeg/splitter/splitter_names.h"

namespace brisklet::ffmpeg {
namespace {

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
  EXPECT_EQ(ShortPathToken("long_enough_text", 5), shortHashHex("long_enough_text", 6));
  EXPECT_EQ(ShortPathToken("long_enough_text", 0), "long_enough_text");
  EXPECT_EQ(shortHashHex("x", 0), "");
}

TEST(SplitterNames, FoldersAndExtensions) {
  EXPECT_TRUE(std::regex_match(newShortPartID(), std::regex("[0-9a-f]{8}")));
  EXPECT_NE(newShortPartID(), newShortPartID());
  EXPECT_EQ(buildUniqueFolderName("My talk", "1a2b3c4d"), "My_talk_1a2b3c4d");
  EXPECT_EQ(buildUniqueFolderName("__--__", "1a2b3c4d"), "cut_1a2b3c4d");  // "--" is trimmed away
  EXPECT_EQ(SafeJoin("/out", {"youtube shorts!"}), "/out/youtube_shorts");
  EXPECT_EQ(SafeJoin("/out", {"../.."}), "/out/video");

  std::string base = PlanUniqueCutOutputBase("/videos", "talk");
  EXPECT_TRUE(std::regex_match(base, std::regex("/videos/talk_[0-9a-f]{8}"))) << base;
  std::string deep = "/" + std::string(170, 'd');
  std::string fallback = PlanUniqueCutOutputBase(deep, std::string(30, 's'));
  EXPECT_TRUE(std::regex_match(fallback, std::regex(deep + "/cut_[0-9a-f]{8}"))) << fallback;

  struct Ext {
    std::string path, ext, stem;
  };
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
  EXPECT_EQ(*joinWithBudget(shortDir, "ig_part_1a2b3c4d.mp4", "c_1a2b3c4d.mp4"), "/out/ig_part_1a2b3c4d.mp4");
  // The long name does not fit, the fallback does.
  std::string dir = "/" + std::string(210, 'x');
  EXPECT_EQ(*joinWithBudget(dir, "ig_part_1a2b3c4d.mp4", "c_1a2b3c4d.mp4"), dir + "/c_1a2b3c4d.mp4");
  // Exactly 230 characters still fits.
  std::string edge = "/" + std::string(230 - 2 - 14, 'y');
  EXPECT_EQ(joinWithBudget(edge, "c_1a2b3c4d.mp4", "x")->size(), 230u);
  std::string tooDeep = "/" + std::string(225, 'z');
  auto r = joinWithBudget(tooDeep, "ig_part_1a2b3c4d.mp4", "c_1a2b3c4d.mp4");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(),
            "output path too long (241 > 230 chars) — choose a shallower folder in Settings → "
            "Output path: \"" +
                tooDeep + "/c_1a2b3c4d.mp4\"");
}

TEST(SplitterNames, CommandLineQuotingAndCrashSignals) {
  EXPECT_EQ(formatFFmpegCmd("ffmpeg", {"-i", "/a b/it's.mp4", "-vf", "drawtext=text='x'", "plain", "c:\\f"}),
            "ffmpeg -i '/a b/it'\\''s.mp4' -vf 'drawtext=text='\\''x'\\''' plain 'c:\\f'");
  struct Case {
    std::string text;
    bool crash;
  };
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
