/*
 * Tests the cue builder, which turns timed words into range-relative subtitle cues. NormalizeWords
 * trims, sorts and repairs word timings. Build clips words to a range, drops words that overlap
 * removal intervals and moves later words back by the removed time, groups words by count and by
 * pauses over 500 ms, wraps text into two lines counted in bytes, and applies lead-in and offset.
 * buildCuesForRange adds the record-level check for an audio offset, takes the limits from a
 * SubtitleStyle and falls back to phrases when a record has no words.
 */
#include "infrastructure/ffmpeg/subtitle/cue_builder.h"

#include <gtest/gtest.h>

namespace brisklet::subtitle {
namespace {

using entity::Word;

// Words "w0".."wN-1" of 100 ms each, spaced by gapMs, starting at startMs.
std::vector<Word> spacedWords(int n, int64_t startMs, int64_t gapMs) {
  std::vector<Word> out;
  int64_t t = startMs;
  for (int i = 0; i < n; ++i) {
    out.push_back(Word{"w" + std::to_string(i), t, t + 100});
    t += 100 + gapMs;
  }
  return out;
}

// Passes zero for the two positional Build arguments before the lead-in and for the lead-in
// itself; the manual offset goes last.
std::vector<Cue> build(const std::vector<Word>& words, int64_t rs, int64_t re, int64_t perCue,
                       std::vector<RemovalInterval> removals = {}, int64_t width = 0, int64_t offset = 0) {
  return Build(words, rs, re, removals, perCue, width, 0, 0, 0, offset);
}

TEST(NormalizeWords, RepairsSortsAndRemovesOverlaps) {
  // Inverted "late" gets the default 40 ms minimum (900 to 940) because 0 is passed as the
  // minimum. twinB, the shorter twin, sorts first and is cut to twinA's start, leaving zero
  // length; twinA is then cut to 450, where "next" starts.
  std::vector<Word> in = {
      {"  late ", 900, 800},  // inverted: gets the minimum duration
      {"", 10, 20},           // blank: dropped
      {" \t ", 30, 40},       // blank: dropped
      {"neg", -50, 100},      // negative start becomes 0
      {"twinA", 300, 500},    // same start as twinB, ends later: sorted after it
      {"twinB", 300, 400},   {"next", 450, 600},
  };
  std::vector<Word> want = {
      {"neg", 0, 100},     {"twinB", 300, 300},  // cut to the next word's start: zero length
      {"twinA", 300, 450}, {"next", 450, 600},  {"late", 900, 940},
  };
  EXPECT_EQ(NormalizeWords(in, 0), want);
  // A positive second argument sets the minimum duration: 5..5 becomes 5..15.
  EXPECT_EQ(NormalizeWords({{"x", 5, 5}}, 10), (std::vector<Word>{{"x", 5, 15}}));
  EXPECT_TRUE(NormalizeWords({}, 0).empty());
}

TEST(NormalizeWords, LeavesInputUntouched) {
  const std::vector<Word> in = {{" b ", 200, 100}, {"a", 0, 50}};
  const std::vector<Word> copy = in;
  // Build reads the words through a const reference; its sorting and trimming must not touch the
  // caller's vector.
  Build(in, 0, 1000, {}, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(in, copy);
}

TEST(Build, RangeClippingAndEmptyRanges) {
  std::vector<Word> words = {{"straddleStart", 900, 1100}, {"inside", 1200, 1300}, {"straddleEnd", 1900, 2300}};
  // An empty range and an inverted range both give no cues.
  EXPECT_TRUE(build(words, 1000, 1000, 0).empty());
  EXPECT_TRUE(build(words, 2000, 1000, 0).empty());
  // Words straddling either edge are clipped to the range, so 900–1100 becomes 0–100 and 1900–2300
  // becomes 900–1000.
  std::vector<Cue> got = build(words, 1000, 2000, 1);
  std::vector<Cue> want = {{0, 100, "straddleStart"}, {200, 300, "inside"}, {900, 1000, "straddleEnd"}};
  EXPECT_EQ(got, want);
}

TEST(Build, Removals) {
  struct Case {
    const char* name;
    std::vector<Word> words;
    std::vector<RemovalInterval> removals;
    std::vector<Cue> want;
  };
  // In the first case "a" overlaps by 1 ms and is dropped, and 301 ms lie before "b", so 3000
  // becomes 2699. In the last case the union 1000–4000 removes 3000 ms, so 5000 becomes 2000.
  std::vector<Case> cases = {
      {"1 ms overlap drops the word", {{"a", 1000, 1200}, {"b", 3000, 3100}}, {{1199, 1500}}, {{2699, 2799, "b"}}},
      {"two removals of 1 s and 2 s move a later word 3 s earlier",
       {{"late", 6000, 6200}},
       {{1000, 2000}, {3000, 5000}},
       {{3000, 3200, "late"}}},
      {"touching a removal on either side survives",
       {{"before", 0, 1000}, {"after", 2000, 2100}},
       {{1000, 2000}},
       {{0, 1000, "before"}, {1000, 1100, "after"}}},
      {"inverted and empty intervals are ignored", {{"x", 2000, 2100}}, {{500, 500}, {900, 100}}, {{2000, 2100, "x"}}},
      {"intervals out of order are sorted", {{"x", 5000, 5100}}, {{3000, 4000}, {0, 1000}}, {{3000, 3100, "x"}}},
      {"overlapping removals count each removed millisecond once",
       {{"x", 5000, 5100}},
       {{1000, 3000}, {2000, 4000}},
       {{2000, 2100, "x"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build(c.words, 0, 10000, 1, c.removals), c.want) << c.name;
  }
}

TEST(Build, GroupingByCountAndPause) {
  struct Case {
    const char* name;
    std::vector<Word> words;
    int64_t perCue;
    std::vector<std::string> texts;
  };
  // With a 100 ms gap and every word after w0 moved 500 ms later, only the gap after w0 grows to
  // 600 ms.
  std::vector<Word> pauseAfterFirst = spacedWords(5, 0, 100);
  for (size_t i = 1; i < pauseAfterFirst.size(); ++i) {
    pauseAfterFirst[i].StartMs += 500;
    pauseAfterFirst[i].EndMs += 500;
  }
  std::vector<Case> cases = {
      {"2 per cue: 2, 2, 1", spacedWords(5, 0, 100), 2, {"w0 w1", "w2 w3", "w4"}},
      {"600 ms pause isolates the first word", pauseAfterFirst, 2, {"w0", "w1 w2", "w3 w4"}},
      {"no limit: pauses of exactly 500 ms keep words together", spacedWords(4, 0, 500), 0, {"w0 w1 w2 w3"}},
      {"no limit: a 501 ms pause splits", spacedWords(3, 0, 501), 0, {"w0", "w1", "w2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const Cue& cue : build(c.words, 0, 100000, c.perCue)) got.push_back(cue.Text);
    EXPECT_EQ(got, c.texts) << c.name;
  }
}

TEST(Build, WrappingKeepsTwoLinesCountedInBytes) {
  // 22 bytes per line: the third line's words go on in a second cue; the two share the span.
  std::vector<Word> words;
  // Words start every 150 ms and last 100 ms, so "kappa" ends at 1450, which is t - 50 after the
  // loop. The split falls at the span's midpoint, 725, not at a word boundary.
  const char* texts[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"};
  int64_t t = 0;
  for (const char* w : texts) {
    words.push_back(Word{w, t, t + 100});
    t += 150;
  }
  std::vector<Cue> got = build(words, 0, 100000, 0, {}, 22);
  EXPECT_EQ(
      got, (std::vector<Cue>{{0, 725, "alpha beta gamma delta\nepsilon zeta eta theta"}, {725, t - 50, "iota kappa"}}));

  // "ação" is 6 bytes: "ação ação ação" is 20 bytes and fits 20 but not 19.
  std::vector<Word> accented = {{"ação", 0, 100}, {"ação", 100, 200}, {"ação", 200, 300}};
  EXPECT_EQ(build(accented, 0, 1000, 0, {}, 20)[0].Text, "ação ação ação");
  EXPECT_EQ(build(accented, 0, 1000, 0, {}, 19)[0].Text, "ação ação\nação");
}

TEST(WrapLines, GreedyFilling) {
  struct Case {
    std::string text;
    int64_t width, maxLines;
    std::string want;
  };
  // Unlike Build, wrapLines drops whatever does not fit in maxLines ("ee" is lost at two lines)
  // and collapses runs of whitespace.
  std::vector<Case> cases = {
      {"", 10, 2, ""},
      {"   ", 10, 2, ""},
      {"a  b\tc", 0, 0, "a b c"},                                         // defaults 24 and 2
      {"supercalifragilistic yes", 12, 2, "supercalifra\ngilistic yes"},  // a long piece is cut to the line
      {"aa bb cc dd", 5, 2, "aa bb\ncc dd"},
      {"aa bb cc dd ee", 5, 2, "aa bb\ncc dd"},
      {"aa bb cc dd ee", 5, 3, "aa bb\ncc dd\nee"},
      {"aa bb cc", 5, 1, "aa bb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrapLines(c.text, c.width, c.maxLines), c.want) << c.text;
  }
}

TEST(Build, LeadInAndOffset) {
  std::vector<Word> words = {{"one", 1000, 1200}, {"two", 3000, 3200}};
  // Lead-in 300 ms: the first cue starts earlier, never below 0.
  std::vector<Cue> lead = Build(words, 900, 5000, {}, 1, 0, 0, 0, 300, 0);
  EXPECT_EQ(lead, (std::vector<Cue>{{0, 300, "one"}, {1800, 2300, "two"}}));
  // A negative offset that pulls the first cue below 0 clamps its start and keeps 1 ms.
  std::vector<Cue> pulled = build(words, 1000, 5000, 1, {}, 0, -500);
  EXPECT_EQ(pulled, (std::vector<Cue>{{0, 1, "one"}, {1500, 1700, "two"}}));
  std::vector<Cue> pushed = build(words, 1000, 5000, 1, {}, 0, 250);
  EXPECT_EQ(pushed, (std::vector<Cue>{{250, 450, "one"}, {2250, 2450, "two"}}));
}

entity::TranscriptionHistoryRecord recordWith(std::vector<Word> words, std::vector<entity::Phrase> phrases,
                                              std::optional<int64_t> offset) {
  entity::TranscriptionHistoryRecord r;
  r.ID = "rec";
  r.Words = std::move(words);
  r.Phrases = std::move(phrases);
  r.AudioStartOffsetMs = offset;
  return r;
}

// Wrapping the error with another context keeps it identifiable through Is.
TEST(BuildCuesForRange, RefusesRecordsWithoutAudioOffset) {
  auto rec = recordWith({{"a", 0, 100}}, {}, std::nullopt);
  auto got = buildCuesForRange(rec, 0, 1000, {}, 0, ffmpeg::baseSubtitleStyle);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "transcription pre-dates timing fix; re-transcribe required");
  EXPECT_TRUE(Is(Wrap("prepare", got.error()), errTranscriptPredatesTiming));
  // Only presence counts: an offset of 0 is fine.
  EXPECT_TRUE(buildCuesForRange(recordWith({{"a", 0, 100}}, {}, 0), 0, 1000, {}, 0, ffmpeg::baseSubtitleStyle));
}

TEST(BuildCuesForRange, UsesStyleAndFallsBackToPhrases) {
  ffmpeg::SubtitleStyle style = ffmpeg::baseSubtitleStyle;  // 2 words per cue, width 22
  style.LeadInMs = 50;
  // The record offset of 7 never shows in the cue times, and the phrase is ignored because words
  // exist. Relative to 1000 the words are 0–100, 200–300 and 400–500. The inverted and empty
  // removals change nothing, and the 50 ms lead-in moves the second cue from 400 to 350.
  auto words = recordWith(spacedWords(3, 1000, 100), {{"ignored phrase", 0, 5000}}, 7);
  auto cues = buildCuesForRange(words, 1000, 5000, {{-5, -10}, {0, 0}}, 0, style);
  ASSERT_TRUE(cues.has_value());
  EXPECT_EQ(*cues, (std::vector<ffmpeg::SubtitleCue>{{0, 300, "w0 w1", 0, 0}, {350, 500, "w2", 0, 0}}));

  // Without words every phrase acts as one word; grouping is by the 500 ms pause rule and count.
  style.LeadInMs = 0;
  style.WordsPerCue = 0;
  auto phrases = recordWith({}, {{"first phrase", 0, 1000}, {"second", 1200, 2000}, {"third", 3000, 3500}}, 0);
  // Here the argument 100 is the manual offset. The 200 ms gap before "second" keeps it with the
  // first phrase, and the 1000 ms gap before "third" splits.
  auto fromPhrases = buildCuesForRange(phrases, 0, 10000, {}, 100, style);
  ASSERT_TRUE(fromPhrases.has_value());
  EXPECT_EQ(*fromPhrases,
            (std::vector<ffmpeg::SubtitleCue>{{100, 2100, "first phrase second", 0, 0}, {3100, 3600, "third", 0, 0}}));
}

}  // namespace
}  // namespace brisklet::subtitle
