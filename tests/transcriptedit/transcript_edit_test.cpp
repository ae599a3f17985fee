/*
 * Checks ApplyWordEdits, which replaces word ranges of a history record, times the new words and
 * rebuilds the phrases and the full text, and SplitByLength, which shares a time span among new
 * words. Every case starts from the same six-word, two-phrase record, and one describe template
 * prints both words and phrases, marking edited words, so each result is compared as one string.
 */
#include "app/transcription/transcriptedit/transcript_edit.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace brisklet;
using namespace brisklet::transcriptedit;
using entity::TranscriptionHistoryRecord;

namespace {

// "text start-end" per word, "*" after an edited one.
template <typename T>
std::string describe(const std::vector<T>& items) {
  std::string out;
  for (const auto& t : items) {
    if (!out.empty()) out += " | ";
    out += fmt::format("{} {}-{}", t.Text, t.StartMs, t.EndMs);
    // The requires check compiles the Edited branch only for types that have that member, so
    // phrases, which lack it, print without marks.
    if constexpr (requires { t.Edited; }) {
      if (t.Edited) out += "*";
    }
  }
  return out;
}

// Six words in two phrases with a pause from 900 to 1000 ms; word indices run 0 to 5 and edits
// name half-open ranges of them.
TranscriptionHistoryRecord sample() {
  TranscriptionHistoryRecord r;
  r.ID = "rec";
  r.Words = {{"Hello", 0, 400},  {"wrold,", 400, 900},  {"this", 1000, 1200},
             {"is", 1200, 1300}, {"Brisk", 1300, 1600}, {"let.", 1600, 2000}};
  r.Phrases = {{"Hello wrold,", 0, 900}, {"this is Brisk let.", 1000, 2000}};
  r.FullText = "Hello wrold, this is Brisk let.";
  r.DurationMs = 2000;
  r.Language = "en";
  return r;
}

TEST(ApplyWordEdits, KeepsTimingsAndRebuildsPhrasesAndFullText) {
  struct Case {
    const char* name;
    std::vector<WordEdit> edits;
    std::string words, phrases, fullText;
  };
  // Split times follow character counts: "Hi there you" over 0-400 has 2 + 5 + 3 = 10 letters, so
  // Hi gets 400 * 2 / 10 = 80 ms and there ends at 280; "ção mundo" over 400-900 has 3 + 5
  // letters, so ção ends at 400 + 500 * 3 / 8 = 587.
  const std::vector<Case> cases = {
      {"one word by one keeps its timing",
       {{1, 2, "world,"}},
       "Hello 0-400 | world, 400-900* | this 1000-1200 | is 1200-1300 | Brisk 1300-1600 | let. 1600-2000",
       "Hello world, 0-900 | this is Brisk let. 1000-2000",
       "Hello world, this is Brisk let."},
      {"one word by three splits its time by length",
       {{0, 1, "Hi there you"}},
       "Hi 0-80* | there 80-280* | you 280-400* | wrold, 400-900 | this 1000-1200 | is 1200-1300 | Brisk 1300-1600 | "
       "let. 1600-2000",
       "Hi there you wrold, 0-900 | this is Brisk let. 1000-2000",
       "Hi there you wrold, this is Brisk let."},
      {"three words by one join their span",
       {{3, 6, "Brisklet."}},
       "Hello 0-400 | wrold, 400-900 | this 1000-1200 | Brisklet. 1200-2000*",
       "Hello wrold, 0-900 | this Brisklet. 1000-2000",
       "Hello wrold, this Brisklet."},
      {"a deleted word leaves a pause and its phrase keeps its bounds",
       {{2, 3, ""}},
       "Hello 0-400 | wrold, 400-900 | is 1200-1300 | Brisk 1300-1600 | let. 1600-2000",
       "Hello wrold, 0-900 | is Brisk let. 1000-2000",
       "Hello wrold, is Brisk let."},
      {"a phrase whose words are all deleted goes",
       {{0, 2, ""}},
       "this 1000-1200 | is 1200-1300 | Brisk 1300-1600 | let. 1600-2000",
       "this is Brisk let. 1000-2000",
       "this is Brisk let."},
      {"the first and the last word in one change, in any order, with accents",
       {{5, 6, "lá."}, {0, 1, "Olá"}},
       "Olá 0-400* | wrold, 400-900 | this 1000-1200 | is 1200-1300 | Brisk 1300-1600 | lá. 1600-2000*",
       "Olá wrold, 0-900 | this is Brisk lá. 1000-2000",
       "Olá wrold, this is Brisk lá."},
      {"lengths are counted in characters, not bytes",
       {{1, 2, "ção mundo"}},
       "Hello 0-400 | ção 400-587* | mundo 587-900* | this 1000-1200 | is 1200-1300 | Brisk 1300-1600 | let. 1600-2000",
       "Hello ção mundo 0-900 | this is Brisk let. 1000-2000",
       "Hello ção mundo this is Brisk let."},
      {"as many words as before keep their own timings; unchanged ones stay unmarked",
       {{4, 6, "Brisk  Let.\n"}},
       "Hello 0-400 | wrold, 400-900 | this 1000-1200 | is 1200-1300 | Brisk 1300-1600 | Let. 1600-2000*",
       "Hello wrold, 0-900 | this is Brisk Let. 1000-2000",
       "Hello wrold, this is Brisk Let."},
      {"a join across two phrases belongs to the first",
       {{1, 3, "world-this"}},
       "Hello 0-400 | world-this 400-1200* | is 1200-1300 | Brisk 1300-1600 | let. 1600-2000",
       "Hello world-this 0-1200 | is Brisk let. 1000-2000",
       "Hello world-this is Brisk let."},
  };
  // Every case also keeps the record's duration and ID.
  for (const auto& c : cases) {
    auto got = ApplyWordEdits(sample(), c.edits);
    ASSERT_TRUE(got) << c.name << ": " << got.error().Text();
    EXPECT_EQ(describe(got->Words), c.words) << c.name;
    EXPECT_EQ(describe(got->Phrases), c.phrases) << c.name;
    EXPECT_EQ(got->FullText, c.fullText) << c.name;
    EXPECT_EQ(got->DurationMs, 2000) << c.name;
    EXPECT_EQ(got->ID, "rec") << c.name;
  }
}

// With no phrases to rebuild, the full text is the words joined by spaces.
TEST(ApplyWordEdits, WithoutPhrasesTheFullTextComesFromTheWords) {
  auto rec = sample();
  rec.Phrases.clear();
  auto got = ApplyWordEdits(rec, {{4, 6, "Brisklet."}});
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->Phrases.empty());
  EXPECT_EQ(got->FullText, "Hello wrold, this is Brisklet.");
}

TEST(ApplyWordEdits, RefusesEditsItCannotApplyToTheRightWords) {
  struct Case {
    const char* name;
    std::vector<WordEdit> edits;
    std::string want;
  };
  // Limits: 65536 bytes of text an edit, 200 characters a word, 300 words an edit, and at least a
  // millisecond for each new word.
  const std::vector<Case> cases = {
      {"white space only", {{1, 2, " \t "}}, "edit transcript: empty text for words 1 to 2"},
      {"no edits", {}, "edit transcript: no edits"},
      {"past the last word",
       {{5, 7, "x"}},
       "edit transcript: words 5 to 7 are not a range of the transcript's 6 words"},
      {"negative index", {{-1, 1, "x"}}, "edit transcript: words -1 to 1 are not a range"},
      {"empty range", {{2, 2, "x"}}, "edit transcript: words 2 to 2 are not a range"},
      {"overlapping ranges", {{2, 4, "x"}, {0, 3, "y"}}, "edit transcript: edits of words 0 to 3 and 2 to 4 overlap"},
      {"a megabyte of text",
       {{1, 2, std::string(1 << 20, 'a')}},
       "edit transcript: the text for words 1 to 2 is 1048576 bytes; at most 65536 are accepted"},
      {"a word too long", {{1, 2, "ok " + std::string(201, 'a')}}, "edit transcript: a word of 201 characters"},
      {"more words than one edit makes",
       {{1, 2,
         [] {
           std::string t;
           for (int i = 0; i < 301; ++i) t += "w ";
           return t;
         }()}},
       "edit transcript: the text for words 1 to 2 makes 301 words; one edit makes at most 300"},
      // "is" lasts 100 ms: a hundred and one words cannot each have a millisecond.
      {"more words than milliseconds",
       {{3, 4,
         [] {
           std::string t;
           for (int i = 0; i < 101; ++i) t += "w ";
           return t;
         }()}},
       "edit transcript: words 3 to 4 last 100 ms, too short to hold 101 words"},
  };
  for (const auto& c : cases) {
    auto got = ApplyWordEdits(sample(), c.edits);
    ASSERT_FALSE(got) << c.name;
    EXPECT_TRUE(got.error().Text().starts_with(c.want)) << c.name << ": " << got.error().Text();
  }
}

// 1000-1400 with lengths 1, 2 and 1 gives 100, 200 and 100 ms; in 3 ms, shares of 0.75, 1.5 and
// 0.75 ms would leave pieces without time, so each gets 1 ms.
TEST(SplitByLength, PiecesFollowEachOtherAndEndAtTheEnd) {
  // Proportional where that leaves every piece some time; a millisecond each where it would not.
  EXPECT_EQ(describe(SplitByLength({"a", "bb", "c"}, 1000, 1400)), "a 1000-1100* | bb 1100-1300* | c 1300-1400*");
  EXPECT_EQ(describe(SplitByLength({"a", "bb", "c"}, 1000, 1003)), "a 1000-1001* | bb 1001-1002* | c 1002-1003*");
  // b's share of 15 ms is 15 / 21, under a millisecond, yet it still gets 7-8, and the last piece
  // ends at 15.
  EXPECT_EQ(describe(SplitByLength({"aaaaaaaaaa", "b", "cccccccccc"}, 0, 15)),
            "aaaaaaaaaa 0-7* | b 7-8* | cccccccccc 8-15*");
}

}  // namespace

namespace {

// Phrase and word timings that disagree (a word starting after its phrase's end) must neither
// repeat nor lose a word in the full text.
TEST(ApplyWordEdits, TheFullTextHoldsEveryWordOnceWhenTimingsDisagree) {
  // The first phrase ends at 350 ms, before "wrold," starts at 400, so that word falls outside
  // both phrases' time bounds.
  auto rec = sample();
  rec.Phrases = {{"Hello wrold,", 0, 350}, {"this is Brisk let.", 350, 2000}};
  auto got = ApplyWordEdits(rec, {{1, 2, "world,"}});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->FullText, "Hello world, this is Brisk let.");
}

}  // namespace
