/*
 * Unit tests for turning model output into cut candidates and preparing them for use:
 * parseShortCandidates reads the answer text, normalizeShorts clamps, drops and relabels
 * candidates while recording a reason for each change, and deduplicateCuts removes cuts mostly
 * covered by another. Log helpers for masking the API key and shortening long bodies are checked
 * too. Each test compares exact outputs and messages, so their wording is part of what is tested.
 */
#include "infrastructure/openai/cuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brisklet;
using namespace brisklet::openai;

namespace {

TEST(ParseCuts, AcceptedShapes) {
  // Title and description carry surrounding spaces that parsing must trim.
  const std::string cut = R"({"context_title":"  Título  ","start":1000,"end":31000,"description":" Legenda "})";
  // Accepted forms include a plain object, a fence tagged json or JSON with or without newlines, a
  // bare array fenced or padded with spaces, the key spelled "Cuts", and a start written as
  // 1000.0.
  const std::vector<std::string> inputs = {
      "{\"cuts\":[" + cut + "]}",
      "```json\n{\"cuts\":[" + cut + "]}\n```",
      "```JSON {\"cuts\":[" + cut + "]} ```",
      "```\n[" + cut + "]\n```",
      "  [" + cut + "]  ",
      R"({"Cuts":[{"context_title":"  Título  ","start":1000.0,"end":31000,"description":" Legenda "}]})",
  };
  for (const auto& in : inputs) {
    auto got = parseShortCandidates(in);
    ASSERT_TRUE(got.has_value()) << in << ": " << got.error().Text();
    ASSERT_EQ(got->size(), 1u) << in;
    EXPECT_EQ((*got)[0], (ShortCandidate{"Título", 1000, 31000, "Legenda"})) << in;
  }
}

TEST(ParseCuts, RejectedShapes) {
  // Every rejection gives the same message: an empty list, null cuts, another key, prose, an empty
  // fence, a string start or non-object items.
  const std::vector<std::string> inputs = {
      R"({"cuts":[]})",      "[]",
      R"({"cuts":null})",    R"({"clips":[{"start":1,"end":2}]})",
      "Here are your cuts!", R"({"cuts":[{"context_title":"x","start":"1000","end":31000}]})",
      "```json\n```",        R"({"cuts":[1,2]})",
  };
  for (const auto& in : inputs) {
    auto got = parseShortCandidates(in);
    ASSERT_FALSE(got.has_value()) << in;
    EXPECT_EQ(got.error().Text(), R"(invalid JSON format, expected {"cuts":[...]} or [])") << in;
  }
}

TEST(ParseCuts, ScoreAndReasonWhenGivenAnswersWithoutThemStillParse) {
  const std::string long200(250, 'x');
  // Scores are rounded (91.6 to 92) and clamped to 0..100 (140 to 100, -3 to 0), and "Score" is
  // matched regardless of case; a non-numeric score gives no score, a reason is trimmed, a
  // non-string reason gives an empty one, and a long reason is cut to 200 characters.
  auto got = parseShortCandidates(R"({"cuts":[
      {"context_title":"a","start":0,"end":30000,"score":91.6,"reason":"  Strong hook.  "},
      {"context_title":"b","start":0,"end":30000},
      {"context_title":"c","start":0,"end":30000,"score":"high","reason":7},
      {"context_title":"d","start":0,"end":30000,"Score":140,"reason":")" +
                                  long200 + R"("},
      {"context_title":"e","start":0,"end":30000,"score":-3}]})");
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  ASSERT_EQ(got->size(), 5u);
  EXPECT_EQ((*got)[0].Score, 92);
  EXPECT_EQ((*got)[0].Reason, "Strong hook.");
  EXPECT_EQ((*got)[1].Score, std::nullopt);
  EXPECT_EQ((*got)[1].Reason, "");
  EXPECT_EQ((*got)[2].Score, std::nullopt) << "a score that is not a number is no score";
  EXPECT_EQ((*got)[2].Reason, "");
  EXPECT_EQ((*got)[3].Score, 100);
  EXPECT_EQ((*got)[3].Reason, std::string(200, 'x'));
  EXPECT_EQ((*got)[4].Score, 0);
}

TEST(NormalizeCuts, ClampsDropsAndSorts) {
  std::vector<ShortCandidate> in = {
      {"late", 300000, 420000, "two minutes"},  // clamped to 90 s
      {"short", 10000, 29999, ""},              // 1 ms under 20 s: kept for the review to extend
      {"negative", -500, 30000, "d"},           // start clamped to 0
      {"backwards", 50000, 50000, ""},          // end <= start
      {"", 100000, 140000, "no title"},         // untitled
  };
  // Output is sorted by start while reasons are numbered by input position; an over-long cut keeps
  // its start and ends at start + 90000, so 300000 gives 390000, and an empty title becomes
  // "Untitled context" without a reason.
  auto out = normalizeShorts(in);
  const std::vector<ShortCandidate> kept = {
      {"negative", 0, 30000, "d"},
      {"short", 10000, 29999, ""},
      {"Untitled context", 100000, 140000, "no title"},
      {"late", 300000, 390000, "two minutes"},
  };
  EXPECT_EQ(out.kept, kept);
  const std::vector<std::string> reasons = {
      "cut#1 300000-420000ms: duration 120000ms > max 90000ms, clamped to 90000ms",
      "cut#2 10000-29999ms: duration 19999ms < min 20000ms, kept for extension",
      "cut#3 -500-30000ms: start<0 clamped to 0",
      "cut#4 50000-50000ms: end<=start, discarded",
  };
  EXPECT_EQ(out.reasons, reasons);
}

TEST(NormalizeCuts, ExactLimitsAreKept) {
  // Durations of exactly 20000 and 90000 ms sit inside the limits, so nothing is clamped and no
  // reason is recorded.
  auto out = normalizeShorts({{"min", 0, 20000, ""}, {"max", 100000, 190000, ""}});
  EXPECT_EQ(out.kept.size(), 2u);
  EXPECT_TRUE(out.reasons.empty());
  EXPECT_EQ(out.kept[1].EndMs, 190000);
}

TEST(DeduplicateCuts, DropsCutsMostlyCoveredByAnEarlierOne) {
  std::vector<ShortCandidate> in = {
      {"b", 20000, 60000, ""},                             // overlaps "a" by 30 s of its 40 s: dropped
      {"a", 0, 50000, ""},       {"c", 45000, 95000, ""},  // overlaps "a" by 5 s: kept
      {"d", 95000, 135000, ""},                            // touches "c": kept
      {"e", 125000, 145000, ""},                           // overlaps "d" by exactly half of its 20 s: kept
  };
  // Cuts are taken in start order, so "a" wins over "b" even though "b" is listed first; a cut is
  // dropped only when its overlap with a kept cut exceeds half its own length, so "e" at exactly
  // half stays.
  auto out = deduplicateCuts(in);
  std::vector<std::string> titles;
  for (const auto& c : out) titles.push_back(c.ContextTitle);
  EXPECT_EQ(titles, (std::vector<std::string>{"a", "c", "d", "e"}));
}

TEST(LogHelpers, MaskBearerNeverShowsTheWholeKey) {
  // Keys are trimmed first; a key of 8 characters or fewer is fully hidden, with blank and
  // 3-character keys shown as three stars, and longer keys show only their first and last four
  // characters.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Bearer ***"},
      {"   ", "Bearer ***"},
      {"12345678", "Bearer ********"},
      {"abc", "Bearer ***"},
      {" sk-proj-abcdefghijklmnop ", "Bearer sk-p...mnop"},
      {"123456789", "Bearer 1234...6789"},
  };
  for (const auto& [key, masked] : cases) EXPECT_EQ(maskBearer(key), masked) << key;
}

TEST(LogHelpers, TruncateForLog) {
  // A limit of 0 leaves the text whole, as does a text exactly at the limit; a longer text is cut
  // and the number of dropped bytes appended.
  EXPECT_EQ(truncateForLog("abcdef", 0), "abcdef");
  EXPECT_EQ(truncateForLog("abcdef", 6), "abcdef");
  EXPECT_EQ(truncateForLog("abcdef", 4), "abcd...(+2 bytes)");
}

}  // namespace
