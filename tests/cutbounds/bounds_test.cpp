// Suggested bounds against a transcript of evenly timed sentences: where each bound lands, what
// the 20-90 s rule does, and the counts the interface reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infrastructure/cutbounds/outcomes.h"
#include "infrastructure/cutbounds/timeline.h"

using namespace brisklet;
using cutbounds::OutcomeCounts;
using entity::ShortCandidate;

namespace {

// Sentence s starts at s x 6000 ms and has eight words of 500 ms, 200 ms apart, the last ending
// with a full stop at s x 6000 + 5400; the next sentence starts 600 ms later.
std::vector<entity::Word> Sentences(int count, int64_t pitchMs = 6000) {
  std::vector<entity::Word> words;
  for (int s = 0; s < count; ++s) {
    for (int w = 0; w < 8; ++w) {
      // Word w of sentence s spans start..start + 500 with start = s x pitch + w x 700, so with
      // the default pitch the last word of sentence 3 runs 22900..23400, and with a pitch of 20000
      // the sentences are 14600 ms apart.
      const int64_t start = s * pitchMs + w * 700;
      // Only the eighth word carries the full stop, so each sentence is exactly eight words;
      // WithQuestions relies on that layout.
      words.push_back({w == 7 ? "end." : "word", start, start + 500});
    }
  }
  return words;
}

// One table row: suggested holds the input bounds, expected the cut bounds in output order (empty
// when every suggestion is dropped), counts the expected tally, and durationMs is the video length
// handed to BuildTimeline.
struct Case {
  std::string name;
  std::vector<entity::Word> words;
  int64_t durationMs;
  std::vector<std::pair<int64_t, int64_t>> suggested;
  std::vector<std::pair<int64_t, int64_t>> expected;
  OutcomeCounts counts;
};

// The case's suggestions (all titled "title") through the review.
auto Apply(const Case& c) {
  // No phrases are given, so the sentences come from the end punctuation of the words, as the
  // timeline test at the bottom shows for punctuated words.
  const auto timeline = cutbounds::BuildTimeline(c.words, {}, c.durationMs);
  std::vector<ShortCandidate> in;
  // Only the title and the bounds are set; the fourth member is an empty string and the later
  // members keep their defaults.
  for (auto [s, e] : c.suggested) in.push_back({"title", s, e, ""});
  return cutbounds::ApplyBounds(timeline, in);
}

// Generic over the result type of ApplyBounds; only each cut's StartMs and EndMs go into the
// comparison, so titles and scores never affect a row.
template <typename Outcome>
std::vector<std::pair<int64_t, int64_t>> BoundsOf(const Outcome& got) {
  std::vector<std::pair<int64_t, int64_t>> bounds;
  for (const auto& cut : got.cuts) bounds.emplace_back(cut.StartMs, cut.EndMs);
  return bounds;
}

TEST(SuggestionBounds, TranscriptsAndSuggestedBoundsGiveTheExpectedCutsAndCounts) {
  const auto twenty = Sentences(20);  // 20 sentences, the last word ending at 119400; video 120 s
  // Every expected clip of sentences a..b here is (a x 6000 - 150, b x 6000 + 5650), a 150 ms
  // lead-in and a 250 ms tail, with the start clamped at 0. For example, 12800..13500 starts in
  // sentence 2 and grows until it reaches 20 s: sentences 2..4 give 17800 ms and 2..5 give 23800
  // ms, hence 35650.
  const std::vector<Case> cases = {
      {"mid-word start goes back to its sentence start (250 ms earlier); an end one word before the full stop "
       "reaches it",
       twenty,
       120000,
       {{12250, 40800}},
       {{11850, 41650}},
       {.kept = 1}},
      {"mid-word start more than 3 s into its sentence goes on to the next word",
       twenty,
       120000,
       {{16250, 40000}},
       {{16750, 41650}},
       {.kept = 1}},
      {"marks inside two neighbouring words keep the words between once the start is back at its sentence",
       twenty,
       120000,
       {{12800, 13500}},
       {{11850, 35650}},
       {.extended = 1}},
      {"a 12 s suggestion next to more sentences is extended forward, sentence by sentence",
       twenty,
       120000,
       {{24000, 35500}},
       {{23850, 47650}},
       {.extended = 1}},
      {"a 12 s suggestion at the end of the video is extended backwards",
       twenty,
       120000,
       {{108000, 120000}},
       {{95850, 119650}},
       {.extended = 1}},
      {"a short one between long pauses cannot be extended and is discarded",
       Sentences(3, 20000),
       60000,
       {{20000, 25400}},
       {},
       {.tooShort = 1}},
      {"a 100 s suggestion ends at the last sentence end that fits 90 s",
       twenty,
       120000,
       {{0, 100000}},
       {{0, 89650}},
       {.shortened = 1}},
      {"two suggestions on the same sentences become one",
       twenty,
       120000,
       {{12250, 40800}, {13000, 40000}},
       {{11850, 41650}},
       {.kept = 1, .merged = 1}},
      {"a mostly overlapping one whose union would pass 90 s is discarded",
       twenty,
       120000,
       {{0, 80000}, {20000, 100000}},
       {{0, 80100}},
       {.kept = 1, .overlapping = 1}},
      {"bounds in a pause hold no word; an empty range is invalid",
       twenty,
       120000,
       {{5500, 5900}, {7000, 7000}, {30000, 60000}},
       {{29850, 59650}},
       {.kept = 1, .noSpeech = 1, .invalid = 1}},
      {"the tail stops at the end of the video", Sentences(4), 23500, {{0, 23500}}, {{0, 23500}}, {.kept = 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = Apply(c);
    EXPECT_EQ(BoundsOf(got), c.expected);
    EXPECT_EQ(got.counts, c.counts);
    // Each suggestion lands in exactly one tally, so the tallies add up to the input count. The
    // pause case (one kept, one noSpeech, one invalid, three inputs) only holds if discarded()
    // covers those discard reasons.
    EXPECT_EQ(got.counts.kept + got.counts.extended + got.counts.shortened + got.counts.merged + got.counts.discarded(),
              static_cast<int>(c.suggested.size()));
  }
}

// Sentences(count) with the sentences listed ending in a question mark.
std::vector<entity::Word> WithQuestions(int count, std::initializer_list<int> questions) {
  auto words = Sentences(count);
  // Word q x 8 + 7 is the last word of sentence q under the eight-word layout of Sentences; for
  // example, q = 4 changes word 39.
  for (int q : questions) words[static_cast<size_t>(q) * 8 + 7].Text = "end?";
  return words;
}

// With the question at sentence 14, taking in the answer would give 0..95650, which is past 90 s,
// so the clip stops at sentence 13 (83650). With the question at 3, stopping before it would leave
// 0..17650, which is under 20 s, so the clip stays as it is.
TEST(SuggestionBounds, AClipDoesNotEndOnAnUnansweredQuestion) {
  // Sentence s runs from s x 6000 to s x 6000 + 5400; a clip of sentences a..b is
  // (a x 6000 - 150, b x 6000 + 5650).
  const std::vector<Case> cases = {
      {"the answer's sentence is taken in",
       WithQuestions(20, {4}),
       120000,
       {{0, 29650}},
       {{0, 35650}},
       {.extended = 1}},
      {"a run of questions is answered by the first sentence that is none",
       WithQuestions(20, {4, 5}),
       120000,
       {{0, 29650}},
       {{0, 41650}},
       {.extended = 1}},
      {"an answer past 90 s: the clip ends before the question",
       WithQuestions(20, {14}),
       120000,
       {{0, 89650}},
       {{0, 83650}},
       {.shortened = 1}},
      {"the answer opens the next clip: the first ends before the question, the second is untouched",
       WithQuestions(20, {4}),
       120000,
       {{0, 29650}, {29850, 59650}},
       {{0, 23650}, {29850, 59650}},
       {.kept = 1, .shortened = 1}},
      {"no answer and no room to end before the question: left as it is",
       WithQuestions(20, {3}),
       120000,
       {{0, 23650}, {23850, 47650}},
       {{0, 23650}, {23850, 47650}},
       {.kept = 2}},
      {"the talk ends on the question", WithQuestions(5, {4}), 30000, {{0, 29650}}, {{0, 29650}}, {.kept = 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = Apply(c);
    EXPECT_EQ(BoundsOf(got), c.expected);
    EXPECT_EQ(got.counts, c.counts);
  }
}

// After the bounds come a string, a score and a string. The merged cut keeps the first
// suggestion's title and string, takes the score 90 along with the string that came with it, and
// gets the same bounds as the merge row of the main table.
TEST(SuggestionBounds, MergingKeepsTheEarlierTitleAndTheHigherScore) {
  const auto timeline = cutbounds::BuildTimeline(Sentences(20), {}, 120000);
  const auto got = cutbounds::ApplyBounds(
      timeline, {{"first", 12250, 40800, "one", 40, "weak"}, {"second", 13000, 40000, "two", 90, "strong"}});
  ASSERT_EQ(got.cuts.size(), 1u);
  EXPECT_EQ(got.cuts[0], (ShortCandidate{"first", 11850, 41650, "one", 90, "strong"}));
}

TEST(SuggestionBounds, LeadInAndTailStayInsideTheSilenceAroundTheWords) {
  // Words 50 ms apart: no room for the full 150 ms lead-in or 250 ms tail.
  std::vector<entity::Word> words;
  // Word i spans i x 550 .. i x 550 + 500, and every sixth word ends with a full stop, so the
  // sentences are words 0-5, 6-11 and so on.
  for (int i = 0; i < 60; ++i) words.push_back({i % 6 == 5 ? "stop." : "w", i * 550, i * 550 + 500});
  const auto timeline = cutbounds::BuildTimeline(words, {}, 0);
  const auto got = cutbounds::ApplyBounds(timeline, {{"t", 3300, 25000, ""}});
  ASSERT_EQ(got.cuts.size(), 1u);
  // Word 6 starts a sentence at 3300 (the previous word ends at 3250); word 47 ends one at 26350.
  EXPECT_EQ(got.cuts[0].StartMs, 3250);
  EXPECT_EQ(got.cuts[0].EndMs, 26400);
}

TEST(SuggestionTimeline, UnpunctuatedTranscriptsUsePhrasesAsSentences) {
  const std::vector<entity::Word> words = {
      {"so", 0, 400}, {"today", 500, 900}, {"we", 2000, 2300}, {"bake", 2400, 2900}};
  const std::vector<entity::Phrase> phrases = {{"so today", 0, 900}, {"we bake", 2000, 2900}};
  const auto t = cutbounds::BuildTimeline(words, phrases, 0);
  EXPECT_EQ(t.sentences, (std::vector<cutbounds::Sentence>{{0, 1}, {2, 3}}));
  // Once punctuation is present it decides instead of the phrases. "Hi." closes sentence 0, and
  // the third word, whose question mark sits inside escaped bytes, still closes sentence 1 even
  // though no phrase spans its time.
  const auto punctuated = cutbounds::BuildTimeline(
      std::vector<entity::Word>{{"Hi.", 0, 400}, {"Yes", 500, 900}, {"\xE2\x80\x9Cok?\xE2\x80\x9D", 1000, 1400}},
      phrases, 0);
  EXPECT_EQ(punctuated.sentences, (std::vector<cutbounds::Sentence>{{0, 0}, {1, 2}}));
}

}  // namespace
