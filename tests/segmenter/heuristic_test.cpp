#include "infrastructure/segmenter/heuristic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infrastructure/segmenter/words.h"

using namespace brisklet;
using namespace brisklet::segmenter;

namespace {

// count contiguous phrases of lengthMs each, separated by gapMs, all with the same text.
std::vector<Phrase> Even(int count, int64_t lengthMs, int64_t gapMs, const std::string& text) {
  std::vector<Phrase> out;
  int64_t t = 0;
  for (int i = 0; i < count; ++i) {
    out.push_back({text, t, t + lengthMs});
    t += lengthMs + gapMs;
  }
  return out;
}

std::vector<std::pair<int64_t, int64_t>> Spans(const std::vector<ShortCandidate>& cuts) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const auto& c : cuts) out.emplace_back(c.StartMs, c.EndMs);
  return out;
}

TEST(ContentWords, SkipsStopWordsShortPiecesAndPunctuation) {
  auto words = contentWords("The RECEITA de você, naïve 2024 don't é bolo-de-fubá OK?? ação");
  const std::unordered_set<std::string> want = {"receita", "naïve", "2024", "don", "bolo", "fubá", "ação"};
  EXPECT_EQ(words, want);
  EXPECT_TRUE(contentWords("the você to é ok").empty());
}

TEST(Scores, PunctuationAndVocabularyShift) {
  EXPECT_EQ(punctScore("Done.  \n"), 1.0);
  EXPECT_EQ(punctScore("Really?"), 1.0);
  EXPECT_EQ(punctScore("Wow!"), 1.0);
  EXPECT_EQ(punctScore("and so,"), 0.0);
  EXPECT_EQ(punctScore(""), 0.0);

  auto s = NewSegmenter();
  // Left window {alpha, beta, gamma}, right {gamma, delta}: 1 shared of 4 distinct.
  std::vector<Phrase> phrases = {{"alpha beta", 0, 1}, {"gamma", 1, 2}, {"gamma delta", 2, 3}};
  auto ids = ContentWordIds(phrases);
  EXPECT_DOUBLE_EQ(s.vocabShiftScore(ids, 1), 1.0 - 1.0 / 4.0);
  // A side without content words scores 0.
  std::vector<Phrase> empty = {{"the and", 0, 1}, {"gamma", 1, 2}};
  EXPECT_EQ(s.vocabShiftScore(ContentWordIds(empty), 0), 0.0);
}

TEST(Boundaries, AboveMeanPlusHalfDeviationOrLongPause) {
  auto s = NewSegmenter();
  // Scores {10, 0, 0, 0}: mean 2.5, deviation ~4.33, threshold ~4.67.
  std::vector<Phrase> phrases = {
      {"a", 0, 1000}, {"b", 1000, 2000}, {"c", 5000, 6000}, {"d", 8999, 9000}, {"e", 9000, 9500}};
  // Gap 1 pauses 3000 ms (forced); gap 2 pauses 2999 ms (not forced).
  EXPECT_EQ(s.selectBoundaries({10, 0, 0, 0}, phrases), (std::vector<bool>{true, true, false, false}));
  // Equal scores all reach the mean, however the rounding falls.
  EXPECT_EQ(s.selectBoundaries({0.28, 0.28, 0.28, 0.28}, phrases), (std::vector<bool>{true, true, true, true}));
  EXPECT_TRUE(s.selectBoundaries({}, {}).empty());
}

TEST(Groups, ShortGroupsMergeIntoTheirNeighbours) {
  auto s = NewSegmenter();
  // Phrase i lasts from 10 s * i to 10 s * (i + 1).
  std::vector<Phrase> phrases = Even(8, 10000, 0, "x");
  struct Case {
    std::vector<Group> in;
    std::vector<Group> want;
  };
  const std::vector<Case> cases = {
      // A first group of 10 s takes in the second.
      {{{0, 1}, {1, 4}, {4, 8}}, {{0, 4}, {4, 8}}},
      // A middle group of 10 s joins the group before it.
      {{{0, 3}, {3, 4}, {4, 8}}, {{0, 4}, {4, 8}}},
      // Repeated passes until every group lasts 20 s, or one group is left.
      {{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}}, {{0, 8}}},
      {{{0, 1}}, {{0, 1}}},
      {{{0, 2}, {2, 4}, {4, 6}, {6, 8}}, {{0, 2}, {2, 4}, {4, 6}, {6, 8}}},
  };
  for (const auto& c : cases) EXPECT_EQ(s.mergeShortGroups(phrases, c.in), c.want);
}

TEST(Groups, LongGroupsAreSplitUntilEveryPieceFits) {
  auto s = NewSegmenter();
  struct Case {
    std::string name;
    std::vector<Phrase> phrases;
    std::vector<double> scores;  // empty: all equal
    std::vector<Group> want;
  };
  auto equal = [](const std::vector<Phrase>& p) { return std::vector<double>(p.size() - 1, 0.5); };
  std::vector<Case> cases = {
      {"100 s of ten equal phrases: halved at the middle", Even(10, 10000, 0, "x."), {}, {{0, 5}, {5, 10}}},
      {"200 s: the halves are split again", Even(20, 10000, 0, "x."), {}, {{0, 5}, {5, 10}, {10, 15}, {15, 20}}},
      {"a single phrase of 100 s stays whole", {{"long", 0, 100000}}, {}, {{0, 1}}},
      {"the best gap wins over the middle",
       Even(10, 10000, 0, "x."),
       {0, 0, 0.9, 0, 0.5, 0, 0, 0, 0},
       {{0, 3}, {3, 10}}},
      {"but not one that leaves a side under 20 s",
       Even(10, 10000, 0, "x."),
       {0.9, 0, 0, 0, 0.5, 0, 0, 0, 0},
       {{0, 5}, {5, 10}}},
  };
  // A gap right after a question is passed over even when it scores best.
  auto asked = Even(10, 10000, 0, "x.");
  asked[4].Text = "why?";
  cases.push_back({"not right after a question", asked, {0, 0, 0, 0, 0.9, 0.5, 0, 0, 0}, {{0, 6}, {6, 10}}});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.scores.empty() && c.phrases.size() > 1) c.scores = equal(c.phrases);
    EXPECT_EQ(s.repairDurations(c.phrases, {{0, c.phrases.size()}}, c.scores), c.want);
  }
}

TEST(Candidates, TitleFromTheFirstPhrase) {
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += "é";
  std::vector<Phrase> phrases = {{"  " + eighty + "  ", 100, 2000}, {"next", 2000, 30000}};
  auto c = candidateFromGroup(phrases, {0, 2});
  std::string seventy;
  for (int i = 0; i < 70; ++i) seventy += "é";
  EXPECT_EQ(c, (ShortCandidate{seventy + "…", 100, 30000, ""}));
  std::vector<Phrase> exact = {{std::string(70, 'a'), 0, 1}};
  EXPECT_EQ(candidateFromGroup(exact, {0, 1}).ContextTitle, std::string(70, 'a'));
}

TEST(Segment, EdgeInputs) {
  auto s = NewSegmenter();
  auto none = s.Segment(Context::Background(), {}, 0);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Text(), "segmenter: empty phrase list");

  std::vector<Phrase> one = {{" Only phrase ", 500, 4000}};
  EXPECT_EQ(s.Segment(Context::Background(), one, 0).value(),
            (std::vector<ShortCandidate>{{"Only phrase", 500, 4000, ""}}));

  // Two long phrases 3 s apart are always split, even though one score alone is the mean.
  std::vector<Phrase> two = {{"second part", 28000, 53000}, {"first part", 0, 25000}};
  EXPECT_EQ(Spans(s.Segment(Context::Background(), two, 0).value()),
            (std::vector<std::pair<int64_t, int64_t>>{{0, 25000}, {28000, 53000}}));
}

TEST(Segment, EqualScoresSplitEverywhereThenMergeAndHalve) {
  // 30 phrases of 5 s, 100 ms apart, same words and punctuation: every gap scores the same, so every
  // gap is a boundary; the 5-s groups merge back into one 152.9-s group, which is then halved.
  auto phrases = Even(30, 5000, 100, "Same words here.");
  auto cuts = NewSegmenter().Segment(Context::Background(), phrases, 0).value();
  EXPECT_EQ(Spans(cuts), (std::vector<std::pair<int64_t, int64_t>>{{0, 76400}, {76500, 152900}}));
}

TEST(Segment, VocabularyChangeMarksTheTopicBorder) {
  // 20 phrases about baking, then 20 about football, 3 s each, no pauses or punctuation.
  std::vector<Phrase> phrases;
  for (int i = 0; i < 40; ++i) {
    std::string text = i < 20 ? "flour butter oven recipe dough sugar" : "goal striker referee penalty stadium match";
    phrases.push_back({text, i * 3000, i * 3000 + 3000});
  }
  auto cuts = NewSegmenter().Segment(Context::Background(), phrases, 0).value();
  // Gaps 16..22 see the change inside their windows; the short groups among them join the group
  // before, so the first cut runs to the end of phrase 22.
  EXPECT_EQ(Spans(cuts), (std::vector<std::pair<int64_t, int64_t>>{{0, 69000}, {69000, 120000}}));
}

}  // namespace
