// Which word is lit when: stored timings, the bridge over short gaps, the tail at a pause, and
// timings shared out when the text no longer matches the words.
#include <gtest/gtest.h>

#include "infrastructure/ffmpeg/subtitle/cue_builder.h"
#include "infrastructure/ffmpeg/wordcaptions/word_layout.h"
#include "infrastructure/ffmpeg/wordcaptions/word_timing.h"

namespace brisklet::wordcaptions {
namespace {

using ffmpeg::CueWord;
using ffmpeg::SubtitleCue;

struct Lit {
  int64_t from;
  int64_t to;
  bool operator==(const Lit&) const = default;
};

std::vector<Lit> litSpans(const SubtitleCue& cue, const std::string& text) {
  std::vector<Lit> out;
  for (const TimedWord& w : TimeCueWords(cue, text)) out.push_back({w.ActiveFromMs, w.ActiveToMs});
  return out;
}

TEST(WordTiming, ActiveSpansFollowTheVoice) {
  struct Case {
    const char* name;
    SubtitleCue cue;
    std::string text;
    std::vector<Lit> want;
  };
  const std::vector<Case> cases = {
      {"short gaps are bridged until the next word starts",
       {0, 3000, "", 0, 0, {{0, 900, "one"}, {1000, 1900, "two"}, {2000, 2900, "three"}}},
       "one two three",
       {{0, 1000}, {1000, 2000}, {2000, 3000}}},
      {"a pause keeps the word lit only 150 ms past its end",
       {0, 5000, "", 0, 0, {{0, 500, "wait"}, {2000, 2400, "now"}}},
       "wait now",
       {{0, 650}, {2000, 2550}}},
      {"spans never leave the cue",
       {1000, 2000, "", 0, 0, {{900, 1500, "early"}, {1600, 2500, "late"}}},
       "early late",
       {{1000, 1600}, {1600, 2000}}},
      {"text across two lines keeps the word order",
       {0, 2000, "", 0, 0, {{0, 1000, "top"}, {1000, 2000, "bottom"}}},
       "top\nbottom",
       {{0, 1000}, {1000, 2000}}},
      {"edited text with another word count shares the cue by length",
       {0, 1000, "", 0, 0, {{0, 1000, "hello"}}},
       "ab abcd",
       {{0, 333}, {333, 1000}}},
      {"a word written as two pieces shares its own span",
       {0, 1000, "", 0, 0, {{0, 1000, "New York"}}},
       "New York",
       {{0, 428}, {428, 1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(litSpans(c.cue, c.text), c.want);
  }
}

TEST(WordTiming, LinesAreKeptAndBlankTextHasNoWords) {
  auto words = TimeCueWords(SubtitleCue{0, 1000, "", 0, 0, {}}, "a b\nc");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[1].Line, 0);
  EXPECT_EQ(words[2].Line, 1);
  EXPECT_TRUE(TimeCueWords(SubtitleCue{0, 1000, "", 0, 0, {}}, " \n ").empty());
}

TEST(WordTiming, EditorCuesTakeTheWordsSpokenInsideThem) {
  std::vector<SubtitleCue> cues = {{0, 1000, "a b", 0, 0, {}}, {1000, 2000, "c", 0, 0, {{1000, 1500, "kept"}}}};
  AttachWordTimings(cues, {{100, 400, "a"}, {500, 900, "b"}, {950, 1200, "c"}});
  EXPECT_EQ(cues[0].Words, (std::vector<CueWord>{{100, 400, "a"}, {500, 900, "b"}}));
  EXPECT_EQ(cues[1].Words, (std::vector<CueWord>{{1000, 1500, "kept"}}));  // its own words stay
}

// The words a render lights are those the cues were built from: in clip time, removed words gone
// and later ones moved earlier.
TEST(WordTiming, ClipWordsAreShiftedByRemovalsAsCuesAre) {
  entity::TranscriptionHistoryRecord rec;
  rec.AudioStartOffsetMs = 0;
  rec.Words = {{"keep", 10000, 10500}, {"gone", 11000, 11500}, {"stay", 12000, 12400}, {"after", 30000, 30400}};
  const std::vector<subtitle::RemovalInterval> removals = {{900, 1600}};
  EXPECT_EQ(subtitle::ClipWordsForRange(rec, 10000, 20000, removals, 0),
            (std::vector<CueWord>{{0, 500, "keep"}, {1300, 1700, "stay"}}));
  const auto cues = subtitle::buildCuesForRange(rec, 10000, 20000, removals, 0, ffmpeg::baseSubtitleStyle);
  ASSERT_TRUE(cues.has_value());
  std::string shown;
  for (const SubtitleCue& c : *cues) shown += c.Text + " ";
  EXPECT_EQ(shown, "keep stay ");
  rec.AudioStartOffsetMs.reset();
  EXPECT_TRUE(subtitle::ClipWordsForRange(rec, 10000, 20000, removals, 0).empty());
}

// The rounded box is drawn as rows of rectangles: every row of the box is covered exactly once
// (a translucent colour blended twice would show stripes), and the corners are left out.
TEST(RoundedBands, CoverEachRowOnceAndCutTheCorners) {
  const LineBox box{100, 200, 120, 104};
  for (const int64_t radius : {0, 1, 26, 500}) {
    SCOPED_TRACE(radius);
    std::vector<int64_t> rows(static_cast<size_t>(box.H), 0);
    bool corner = false;
    for (const LineBox& b : RoundedBands(box, radius)) {
      EXPECT_GE(b.X, box.X);
      EXPECT_LE(b.X + b.W, box.X + box.W);
      EXPECT_GT(b.W, 0);
      for (int64_t y = b.Y; y < b.Y + b.H; ++y) ++rows.at(static_cast<size_t>(y - box.Y));
      corner = corner || ((b.Y == box.Y || b.Y + b.H == box.Y + box.H) && b.X == box.X);
    }
    EXPECT_EQ(rows, std::vector<int64_t>(static_cast<size_t>(box.H), 1));
    EXPECT_EQ(corner, radius < 2) << "corner pixels drawn";
  }
}

}  // namespace
}  // namespace brisklet::wordcaptions
