#include "infrastructure/ffmpeg/captions/cue_grouping.h"

#include <gtest/gtest.h>

#include <sstream>

namespace brisklet::ffmpeg {
namespace {

using entity::Phrase;
using entity::Word;

SubtitleCue cue(int64_t s, int64_t e, std::string text) { return SubtitleCue{s, e, std::move(text), 0, 0}; }

TEST(GroupPhrasesIntoCuesByWordCount, SpreadsPhraseTimeOverWords) {
  std::vector<Phrase> phrases = {{"abc def ghi", 0, 900}};
  EXPECT_EQ(GroupPhrasesIntoCuesByWordCount(phrases, 0, 10000, 2, 22),
            (std::vector<SubtitleCue>{cue(0, 600, "abc def"), cue(600, 900, "ghi")}));
  // Shares follow byte lengths; the last word always ends at the phrase end.
  std::vector<Phrase> uneven = {{"a bbb", 1000, 1401}};
  EXPECT_EQ(GroupPhrasesIntoCuesByWordCount(uneven, 1000, 5000, 1, 22),
            (std::vector<SubtitleCue>{cue(0, 100, "a"), cue(100, 401, "bbb")}));
  // Words per cue below 1 counts as 1.
  EXPECT_EQ(GroupPhrasesIntoCuesByWordCount(phrases, 0, 10000, 0, 22).size(), 3u);
}

TEST(GroupWordsByCount, PausesRangeAndBlankWords) {
  std::vector<Word> words = {{"a", 0, 100}, {"b", 601, 700}, {"  ", 700, 800}, {"c", 800, 900}, {"d", 5000, 5100}};
  // The 501 ms gap splits below the limit; the blank word is skipped; d lies outside the range.
  EXPECT_EQ(GroupWordsByCount(words, 0, 1000, 3, 0),
            (std::vector<SubtitleCue>{cue(0, 100, "a"), cue(601, 900, "b c")}));
  EXPECT_TRUE(GroupWordsByCount(words, 1000, 1000, 3, 0).empty());
  // A zero-length cue lasts 500 ms.
  std::vector<Word> instant = {{"x", 1500, 1500}};
  EXPECT_EQ(GroupWordsByCount(instant, 1000, 2000, 2, 0), (std::vector<SubtitleCue>{cue(500, 1000, "x")}));
  // Words that need more than two lines go on in a further cue instead of being left out.
  std::vector<Word> many = {{"aa", 0, 100}, {"bb", 100, 200}, {"cc", 200, 300}, {"dd", 300, 400}, {"ee", 400, 600}};
  EXPECT_EQ(GroupWordsByCount(many, 0, 1000, 5, 5),
            (std::vector<SubtitleCue>{cue(0, 300, "aa bb\ncc dd"), cue(300, 600, "ee")}));
}

TEST(GroupPhrasesIntoCues, SplitsLongPhrasesIntoTwoLineBlocks) {
  // Width 10: five lines -> blocks of 2, 2 and 1 lines sharing the span; a zero-length phrase
  // gets 1 ms.
  std::vector<Phrase> phrases = {
      {"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii", 1000, 2001}, {"   ", 3000, 4000}, {"short", 2500, 2500}};
  std::vector<SubtitleCue> got = GroupPhrasesIntoCues(phrases, 1000, 10000, 10);
  std::vector<SubtitleCue> want = {cue(0, 333, "aaaa bbbb\ncccc dddd"), cue(333, 666, "eeee ffff\ngggg hhhh"),
                                   cue(666, 1001, "iiii"), cue(1500, 1501, "short")};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(GroupPhrasesIntoCues(phrases, 5, 5).empty());
  // Inverted phrase times also give a 1 ms cue; width below 1 means 24.
  std::vector<Phrase> inverted = {{"late", 1500, 1200}};
  EXPECT_EQ(GroupPhrasesIntoCues(inverted, 1000, 3000, 0), (std::vector<SubtitleCue>{cue(500, 501, "late")}));
}

TEST(GroupPhrasesIntoCuesForStyle, ChoosesGroupingAndAppliesLeadIn) {
  std::vector<Phrase> phrases = {{"one two three", 1100, 1400}};
  SubtitleStyle byPhrase = baseSubtitleStyle;
  byPhrase.WordsPerCue = 0;
  byPhrase.LeadInMs = 300;
  EXPECT_EQ(GroupPhrasesIntoCuesForStyle(phrases, 1000, 5000, byPhrase),
            (std::vector<SubtitleCue>{cue(0, 400, "one two three")}));
  SubtitleStyle byWords = baseSubtitleStyle;  // 2 per cue
  auto cues = GroupPhrasesIntoCuesForStyle(phrases, 1000, 5000, byWords);
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0].Text, "one two");
  EXPECT_EQ(cues[1].Text, "three");
}

TEST(WrapIntoLineBlocks, KeepsEveryWord) {
  EXPECT_TRUE(wrapIntoLineBlocks("  ", 10, 2).empty());
  EXPECT_EQ(wrapIntoLineBlocks("aa bb cc dd ee", 5, 0), (std::vector<std::string>{"aa bb\ncc dd", "ee"}));
  EXPECT_EQ(wrapIntoLineBlocks("aa bb cc dd ee", 5, 3), (std::vector<std::string>{"aa bb\ncc dd\nee"}));
  EXPECT_EQ(wrapSubtitleText("aa bb cc dd ee", 5, 0), "aa bb\ncc dd");
}

// A word longer than the line (a link, a long compound) is cut to the line, so no caption line runs
// past the frame; multi-byte characters are never cut in half.
TEST(CueGrouping, WordsLongerThanTheLineAreCutToIt) {
  EXPECT_EQ(wrapIntoLineBlocks("see example.com/a/very/long/path now", 10, 2),
            (std::vector<std::string>{"see\nexample.co", "m/a/very/l\nong/path", "now"}));
  EXPECT_EQ(wrapSubtitleText("Donaudampfschifffahrt", 8, 2), "Donaudam\npfschiff");
  EXPECT_EQ(wrapIntoLineBlocks("ééééé", 4, 3), (std::vector<std::string>{"éé\néé\né"}));
  for (const auto& block : wrapIntoLineBlocks(std::string(100, 'w') + " end", 24, 2)) {
    std::string line;
    for (std::istringstream in(block); std::getline(in, line);) EXPECT_LE(line.size(), 24u) << line;
  }
}

}  // namespace
}  // namespace brisklet::ffmpeg
