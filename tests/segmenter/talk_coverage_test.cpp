// The offline suggester over whole talks, bounds applied as the interface gets them: clips cover
// most of the speech, each 20-90 s, without overlaps, and none ends on a question whose answer
// follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "infrastructure/cutbounds/outcomes.h"
#include "infrastructure/segmenter/heuristic.h"

using namespace brisklet;

namespace {

struct Talk {
  std::vector<entity::Phrase> phrases;  // one per sentence
  std::vector<entity::Word> words;      // spread evenly over each sentence
  int64_t speechMs = 0;

  // A sentence of lengthMs after a pause of pauseMs.
  void Say(const std::string& sentence, int64_t lengthMs, int64_t pauseMs = 400) {
    const int64_t start = phrases.empty() ? 0 : phrases.back().EndMs + pauseMs;
    phrases.push_back({sentence, start, start + lengthMs});
    std::vector<std::string> tokens;
    std::istringstream in(sentence);
    for (std::string w; in >> w;) tokens.push_back(w);
    const int64_t step = lengthMs / static_cast<int64_t>(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
      const int64_t s = start + static_cast<int64_t>(i) * step;
      words.push_back({tokens[i], s, i + 1 == tokens.size() ? start + lengthMs : s + step - 80});
    }
    speechMs += lengthMs;
  }
  int64_t EndMs() const { return phrases.back().EndMs; }
};

// n sentences of about lengthMs on one topic (its words cycle so the vocabulary stays the topic's).
void Topic(Talk& talk, const std::vector<std::string>& sentences, int n, int64_t lengthMs) {
  for (int i = 0; i < n; ++i) talk.Say(sentences[static_cast<size_t>(i) % sentences.size()], lengthMs + (i % 3) * 400);
}

const std::vector<std::string> kBread = {"Bread needs flour water and salt.", "Knead the dough until it feels smooth.",
                                         "Yeast makes the dough rise slowly.", "Bake the loaf in a hot oven."};
const std::vector<std::string> kGarden = {"Tomatoes want sunshine every single day.",
                                          "Water the garden beds early morning.",
                                          "Compost feeds the soil with nutrients.", "Prune the tomato plants weekly."};
const std::vector<std::string> kBikes = {"Bicycles need air in their tyres.", "Oil the chain after rainy rides.",
                                         "Brakes wear down on steep hills.", "Check the bicycle gears monthly."};

// Four minutes of one topic where no pause or wording stands out; at 1:23, where a clip from the
// start would have to end to stay within 90 s, a question.
Talk SteadyTalk() {
  Talk t;
  for (int i = 0; i < 40; ++i)
    t.Say(i == 13 ? "Do we keep saying the same thing again?" : "We keep saying the same thing again.",
          5600 + (i % 3) * 400);
  return t;
}

// At 1:20 "Why does the dough rise?", a breath, and the answer opens a new topic; a short last
// topic after 3:30.
Talk TalkWithAQuestionAtATopicBorder() {
  Talk t;
  Topic(t, kBread, 13, 5500);
  t.Say("Why does the dough rise?", 2500);
  t.Say("Because compost and sunshine feed the garden tomatoes.", 5000, 1500);
  Topic(t, kGarden, 20, 5500);
  Topic(t, kBikes, 4, 5000);
  return t;
}

Talk TalkOfShortTopics() {  // topics of 25-40 s separated by long pauses
  Talk t;
  Topic(t, kBread, 5, 5000);
  t.Say("That is bread done.", 2000);
  t.Say("Tomatoes want sunshine every single day.", 5000, 3500);
  Topic(t, kGarden, 6, 5000);
  t.Say("Bicycles need air in their tyres.", 5000, 3500);
  Topic(t, kBikes, 7, 5000);
  return t;
}

TEST(OfflineSuggestions, CoverTheTalkWithClipsOfTwentyToNinetySecondsThatNeverEndOnAnAnsweredQuestion) {
  struct Case {
    std::string name;
    Talk talk;
    double minCoverage;  // share of the speech inside some clip
    size_t minClips;
  };
  const std::vector<Case> cases = {
      {"steady four-minute talk", SteadyTalk(), 0.95, 3},
      {"four-minute talk with a question at a topic border and a short last topic", TalkWithAQuestionAtATopicBorder(),
       0.95, 3},
      {"short topics apart", TalkOfShortTopics(), 0.95, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto suggested = segmenter::NewSegmenter().Segment(Context::Background(), c.talk.phrases, c.talk.EndMs());
    if (!suggested) {
      ADD_FAILURE() << suggested.error().Text();
      continue;
    }
    const auto timeline = cutbounds::BuildTimeline(c.talk.words, c.talk.phrases, c.talk.EndMs());
    const auto got = cutbounds::ApplyBounds(timeline, *suggested);
    EXPECT_GE(got.cuts.size(), c.minClips);
    int64_t covered = 0;
    for (size_t i = 0; i < got.cuts.size(); ++i) {
      const auto& cut = got.cuts[i];
      SCOPED_TRACE(testing::Message() << "clip " << cut.StartMs << "-" << cut.EndMs);
      EXPECT_GE(cut.EndMs - cut.StartMs, 20000);
      EXPECT_LE(cut.EndMs - cut.StartMs, 90000);
      if (i > 0) {
        EXPECT_LE(got.cuts[i - 1].EndMs, cut.StartMs) << "overlaps the clip before";
      }
      const auto& span = got.spans[i];
      if (span.last + 1 < timeline.words.size()) {
        EXPECT_FALSE(timeline.words[span.last].Text.ends_with('?')) << "ends on a question";
      }
      for (const auto& p : c.talk.phrases)
        covered += std::max<int64_t>(0, std::min(p.EndMs, cut.EndMs) - std::max(p.StartMs, cut.StartMs));
    }
    EXPECT_GE(static_cast<double>(covered) / static_cast<double>(c.talk.speechMs), c.minCoverage);
  }
}

}  // namespace
