// The offline score: the weighted formula on a table of terms, and the terms read from transcripts.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "infrastructure/cutscore/score.h"

using namespace brisklet;
using cutscore::Terms;

namespace {

TEST(OfflineScore, WeightedFormula) {
  struct Case {
    Terms terms;
    int score;
  };
  const std::vector<Case> cases = {
      {{1, 1, 1, std::nullopt, 1}, 100},
      {{0, 0, 0, std::nullopt, 0}, 0},
      {{1, 0, 1, std::nullopt, 1}, 71},      // (30 + 20 + 10) / 85
      {{0.8, 1, 0.5, std::nullopt, 1}, 81},  // (24 + 25 + 10 + 10) / 85
      {{1, 1, 1, 0, 1}, 85},                 // a flat voice costs its whole weight once measured
      {{1, 1, 1, 0.5, 0}, 83},               // (30 + 25 + 20 + 7.5) / 100 = 82.5, rounded half up
  };
  for (const auto& c : cases) EXPECT_EQ(cutscore::Score(c.terms), c.score);
}

// Words of "text" spread evenly over [startMs, endMs), one sentence per full stop or question mark.
cutbounds::Timeline Spoken(const std::string& text, int64_t startMs, int64_t endMs,
                           const std::string& language = "en") {
  std::vector<std::string> tokens;
  std::istringstream in(text);
  for (std::string w; in >> w;) tokens.push_back(w);
  std::vector<entity::Word> words;
  const int64_t step = (endMs - startMs) / static_cast<int64_t>(tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    const int64_t s = startMs + static_cast<int64_t>(i) * step;
    words.push_back({tokens[i], s, s + step - 50});
  }
  cutbounds::Timeline t = cutbounds::BuildTimeline(words, {}, 0);
  t.language = language;
  return t;
}

TEST(OfflineScore, TermsReadFromTheTranscript) {
  struct Case {
    std::string text;
    int64_t lengthMs;
    cutscore::Hook hook;
    double ending;
    double pace;
    double filler;
  };
  // Ten words over 4 s is 2.5 words a second (a good pace); over 8 s, 1.26 (pace 0.26).
  const std::vector<Case> cases = {
      {"Why does bread rise? Yeast eats sugar and makes gas.", 4000, cutscore::Hook::Question, 1, 1, 1},
      {"3 things ruin coffee: old beans and bad water", 4000, cutscore::Hook::Number, 0, 1, 1},
      {"Never store your bread in the fridge, it goes stale.", 8000, cutscore::Hook::Claim, 1, 0.25, 1},
      {"So um we uh start with flour and then water.", 4000, cutscore::Hook::None, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto t = Spoken(c.text, 10000, 10000 + c.lengthMs);
    cutbounds::Rules rules;
    rules.leadInMs = 0;
    rules.tailMs = 0;
    const auto j = cutscore::Judge(t, {0, t.words.size() - 1}, rules, std::nullopt);
    EXPECT_EQ(j.hook, c.hook);
    EXPECT_EQ(j.terms.ending, c.ending);
    EXPECT_NEAR(j.terms.pace, c.pace, 0.03);
    EXPECT_NEAR(j.terms.filler, c.filler, 1e-9);
    EXPECT_FALSE(j.terms.loudness.has_value());
  }
}

// The filler words are the transcript language's: Portuguese "um" is the article "a".
TEST(OfflineScore, FillersFollowTheLanguage) {
  cutbounds::Rules rules;
  rules.leadInMs = 0;
  rules.tailMs = 0;
  const auto pt = Spoken("Um bolo hum pouco seco fica bom com um café.", 0, 4000, "pt-BR");
  EXPECT_NEAR(cutscore::Judge(pt, {0, pt.words.size() - 1}, rules, std::nullopt).fillerShare, 0.1, 1e-9)
      << "only \"hum\" of ten words";
  const auto en = Spoken("So um we uh start with flour and then water.", 0, 4000, "");
  EXPECT_EQ(cutscore::Judge(en, {0, en.words.size() - 1}, rules, std::nullopt).fillerShare, 0)
      << "an unknown language has no fillers";
}

TEST(OfflineScore, ReasonIsCodesNotProse) {
  struct Case {
    std::string text;
    int64_t lengthMs;
    std::optional<double> spreadDb;
    std::string codes;
  };
  // Ten words over 4 s are 2.5 words a second, over 8 s 1.3, over 2 s 5.1 (the last word ends 50 ms
  // before the end); nine over 4 s are 2.3.
  const std::vector<Case> cases = {
      {"Why does bread rise? Yeast eats sugar and makes gas.", 4000, std::nullopt,
       "opensWithQuestion,endsOnFullSentence,goodPace=2.5"},
      {"3 things ruin coffee: old beans and bad water", 4000, 9.0,
       "opensWithNumber,endsMidThought,goodPace=2.3,expressiveVoice"},
      {"Never store your bread in the fridge, it goes stale.", 8000, 1.0,
       "opensWithClaim,endsOnFullSentence,slowPace=1.3,flatVoice"},
      {"So um we uh start with flour and then water.", 2000, std::nullopt,
       "noHook,endsOnFullSentence,rushedPace=5.1,fillerWords=20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto t = Spoken(c.text, 0, c.lengthMs);
    cutbounds::Rules rules;
    rules.leadInMs = 0;
    rules.tailMs = 0;
    const auto j = cutscore::Judge(t, {0, t.words.size() - 1}, rules, c.spreadDb);
    EXPECT_EQ(cutscore::ReasonCodes(j), c.codes);
  }
}

}  // namespace
