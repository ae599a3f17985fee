/*
 * Table tests for the spoken-word rules: filler lookup by language after a word is normalised,
 * whether an Alone filler counts given the silence on each side, and sentence-end detection.
 */
#include <gtest/gtest.h>

#include <vector>

#include "text/spoken_words.h"

namespace brisklet::text {
namespace {

// Region variants with either separator, "en-GB" or "pt_BR", use the base language's list. An
// empty or unlisted language matches nothing. Punctuation, case and drawn-out letters are ignored,
// but a longer word that merely starts like a filler is not one.
TEST(Fillers, MatchPerLanguageAfterNormalising) {
  struct Case {
    const char* language;
    const char* word;
    FillerMatch want;
  };
  const std::vector<Case> cases = {
      {"en", "Um,", FillerMatch::Always},    {"en-GB", "UMMM...", FillerMatch::Always},
      {"en", "Hmm?", FillerMatch::Always},   {"en", "(uh-huh)", FillerMatch::Always},
      {"en", "umbrella", FillerMatch::None}, {"en", "é", FillerMatch::None},
      {"pt", "Hã?", FillerMatch::Always},    {"pt_BR", "ÉÉ…", FillerMatch::Alone},
      {"pt", "tipo,", FillerMatch::Alone},   {"pt", "um", FillerMatch::None},
      {"", "um", FillerMatch::None},         {"en", "...", FillerMatch::None},
  };
  for (const auto& c : cases) EXPECT_EQ(FindFiller(c.language, c.word), c.want) << c.language << " " << c.word;
  EXPECT_EQ(NormalizeWord("  «Então!»  "), "então");
}

TEST(Fillers, AloneOnlyBetweenTwoPauses) {
  EXPECT_TRUE(IsFiller(FillerMatch::Always, 0, 0));
  // Alone needs both neighbouring gaps to be at least kAloneGapMs; one millisecond short on either
  // side fails. Always ignores the gaps, and None never counts.
  EXPECT_TRUE(IsFiller(FillerMatch::Alone, kAloneGapMs, kAloneGapMs));
  EXPECT_FALSE(IsFiller(FillerMatch::Alone, kAloneGapMs, kAloneGapMs - 1));
  EXPECT_FALSE(IsFiller(FillerMatch::None, 1000, 1000));
}

// Closing quotes or brackets after a stop are looked past. A stop inside a token such as "3.5kg"
// and a trailing comma do not end a sentence, and an empty word returns false.
TEST(EndsSentence, StopsQuotesAndEllipsis) {
  struct Case {
    const char* word;
    bool want;
  };
  const std::vector<Case> cases = {
      {"done.", true},     {"Really?  ", true}, {"Wow!", true},         {"so\xE2\x80\xA6", true},
      {"\"done.\"", true}, {"done.)", true},    {"fim.\xC2\xBB", true}, {"it\xE2\x80\x99s.\xE2\x80\x9D", true},
      {"and so,", false},  {"", false},         {"3.5kg", false},       {"\xE2\x80\x9Cquote\xE2\x80\x9D", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EndsSentence(c.word), c.want) << c.word;
}

}  // namespace
}  // namespace brisklet::text
