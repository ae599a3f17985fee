/*
 * Checks the cut planner and the silence detector glue. ProposeRemovals turns timed words, quiet
 * spans, pace options and earlier cuts into removal spans. Pace helpers give thresholds and
 * margins. ParseSilenceDetect and SilenceDetectArgs build and read an ffmpeg silencedetect run
 * over one time range. The PrintTo overloads make failed comparisons print spans as half-open
 * millisecond ranges.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "infrastructure/tighten/silence.h"
#include "infrastructure/tighten/tighten.h"

namespace brisklet::tighten {

// Readable failures: "[420, 1180) pause".
void PrintTo(const Removal& r, std::ostream* os) {
  *os << "[" << r.StartMs << ", " << r.EndMs << ") " << ReasonName(r.Why);
}
// Found by gtest through argument-dependent lookup, because it sits in the same namespace as Span.
void PrintTo(const Span& s, std::ostream* os) { *os << "[" << s.StartMs << ", " << s.EndMs << ")"; }

namespace {

using Words = std::vector<entity::Word>;
using Removals = std::vector<Removal>;
// Short names keep the expected-removal tables on one line each.
constexpr Reason P = Reason::Pause, F = Reason::Filler, R = Reason::Repeat;

// An English talk: pauses of several lengths (one of them full of laughter), a filler, a repeat.
const Words kTalk = {
    {"So", 0, 300},         // 1000 ms quiet
    {"today", 1300, 1700},  // 450 ms quiet
    {"we", 2150, 2350},     // 250 ms quiet
    {"talk", 2600, 3000},   // 100 ms
    {"um,", 3100, 3400},    // 100 ms
    {"about", 3500, 3900},  // 800 ms of laughter: loud
    {"the", 4700, 4850},    // 50 ms
    {"the", 4900, 5050},    // 50 ms
    {"plan.", 5100, 5600},  // 2000 ms quiet
    {"End", 7600, 8000},
};
// Only these gaps are quiet. The 800 ms gap after "about" is missing, so it stands for loud audio
// and is never cut.
const std::vector<Span> kTalkQuiet = {{300, 1300}, {1700, 2150}, {2350, 2600}, {5600, 7600}};

// A Portuguese talk: "é" and "tipo" alone between pauses are fillers, "é" inside a sentence is the
// verb, "um" is the article.
const Words kFala = {
    {"Então", 0, 400},    {"é...", 700, 900}, {"tipo,", 1200, 1500}, {"isso", 1800, 2100}, {"é", 2120, 2250},
    {"bom.", 2280, 2500}, {"Hã", 2600, 2800}, {"um", 2900, 3000},    {"dia", 3050, 3400},
};
// Marks the whole timeline as quiet, so in those cases only word timing and the filler rules
// decide.
const std::vector<Span> kAllQuiet = {{0, 100000}};

TEST(ProposeRemovals, GivesExactlyTheExpectedSpansPerPace) {
  struct Case {
    const char* name;
    Words words;
    std::vector<Span> quiet;
    Options opts;
    std::vector<Span> existing;
    Removals want;
    // The default range 0 to 20000 holds every word of both talks; only the last case narrows it.
    int64_t start = 0, end = 20000;
  };
  // Worked example for the natural pace: the 1000 ms pause 300 to 1300 keeps 120 ms on each side,
  // giving 420 to 1180. The existing-removals case overlaps that span with 500 to 900, leaving 420
  // to 500 (80 ms, dropped) and 900 to 1180 (kept). Its other leftovers of 50 and 60 ms go as
  // well.
  const std::vector<Case> cases = {
      {"natural: long quiet pauses with 120 ms margins, the filler whole, laughter kept",
       kTalk,
       kTalkQuiet,
       {.pace = Pace::Natural, .language = "en"},
       {},
       {{420, 1180, P}, {3100, 3400, F}, {5720, 7480, P}}},
      {"fast also shortens the 450 ms pause",
       kTalk,
       kTalkQuiet,
       {.pace = Pace::Fast, .language = "en"},
       {},
       {{420, 1180, P}, {1820, 2030, P}, {3100, 3400, F}, {5720, 7480, P}}},
      {"extra-fast takes 250 ms pauses with margins shrunk to 50 ms and the filler's trailing gap",
       kTalk,
       kTalkQuiet,
       {.pace = Pace::ExtraFast, .language = "en"},
       {},
       {{350, 1250, P}, {1750, 2100, P}, {2400, 2550, P}, {3100, 3450, F}, {5650, 7550, P}}},
      {"repeats drop the first saying; fillers off keep um",
       kTalk,
       kTalkQuiet,
       {.pace = Pace::Fast, .fillers = false, .repeats = true, .language = "en"},
       {},
       {{420, 1180, P}, {1820, 2030, P}, {4700, 4850, R}, {5720, 7480, P}}},
      {"a pause full of loud audio is kept at every pace",
       kTalk,
       {},
       {.pace = Pace::ExtraFast, .language = "en"},
       {},
       {{3100, 3450, F}}},
      {"existing removals are not proposed again; what is left under 100 ms is dropped",
       kTalk,
       kTalkQuiet,
       {.pace = Pace::Natural, .language = "en"},
       {{500, 900}, {3000, 3350}, {5500, 7420}},
       {{900, 1180, P}}},
      {"Portuguese fillers: é and tipo alone join, hã goes, the verb é and the article um stay",
       kFala,
       kAllQuiet,
       {.pace = Pace::Natural, .language = "pt-BR"},
       {},
       {{700, 1680, F}, {2600, 2800, F}}},
      {"the same words in English: only um is a filler",
       kFala,
       kAllQuiet,
       {.pace = Pace::Natural, .language = "en"},
       {},
       {{2900, 3000, F}}},
      {"a language without a list proposes no fillers",
       kFala,
       kAllQuiet,
       {.pace = Pace::Natural, .language = "fr"},
       {},
       {}},
      {"first and last words stay even when they are fillers",
       {{"Um", 0, 300}, {"yes", 1000, 1300}, {"uh", 1400, 1700}},
       kAllQuiet,
       {.pace = Pace::Natural, .language = "en"},
       {},
       {{420, 880, P}}},
      {"a filler overlapping the next word is not cut out (that would cut into the word)",
       {{"talk", 0, 400}, {"uh", 400, 700}, {"now", 650, 900}, {"end", 1000, 1200}},
       kAllQuiet,
       {.language = "en"},
       {},
       {}},
      {"a filler shorter than 100 ms is left",
       {{"talk", 0, 400}, {"uh", 600, 680}, {"now", 690, 1000}, {"end", 1100, 1300}},
       kAllQuiet,
       {.language = "en"},
       {},
       {}},
      {"a pause before a filler joins it: one filler span up to the next word's margin",
       {{"so", 0, 300}, {"erm", 1200, 1500}, {"yes", 2400, 2700}, {"end", 2800, 3000}},
       kAllQuiet,
       {.language = "en"},
       {},
       {{420, 2280, F}}},
      {"words not wholly inside the range are ignored; the range's own first and last words stay",
       {{"before", 0, 500}, {"um", 5000, 5300}, {"in", 6000, 6400}, {"um", 7000, 7300}, {"out", 8000, 8400}},
       kAllQuiet,
       {.language = "en"},
       {},
       {{5420, 5880, P}, {6520, 6880, P}},
       4000,
       8200},
  };
  // The whole vector is compared, so order, count, bounds and reason of every span must match.
  for (const auto& c : cases) {
    EXPECT_EQ(ProposeRemovals(c.words, c.start, c.end, c.quiet, c.existing, c.opts), c.want) << c.name;
  }
}

TEST(ProposeRemovals, SavedTimeIsTheSumOfTheSpans) {
  const auto removals = ProposeRemovals(kTalk, 0, 20000, kTalkQuiet, {}, {.pace = Pace::Natural, .language = "en"});
  // 760 from 420 to 1180, 300 for the filler and 1760 from 5720 to 7480.
  EXPECT_EQ(SavedMs(removals), 760 + 300 + 1760);
}

TEST(Paces, NamesThresholdsAndMargins) {
  EXPECT_EQ(ParsePace("natural"), Pace::Natural);
  EXPECT_EQ(ParsePace("extra-fast"), Pace::ExtraFast);
  // Names are matched case-sensitively, so a capitalised name gives nullopt.
  EXPECT_EQ(ParsePace("Fast"), std::nullopt);
  EXPECT_EQ(PauseThresholdMs(Pace::Fast), 350);
  auto margin = [](Pace pace, int64_t asked) {
    Options opts;
    opts.pace = pace;
    opts.marginMs = asked;
    return EffectiveMarginMs(opts);
  };
  EXPECT_EQ(margin(Pace::Natural, 120), 120);
  // The Fast threshold is 350, and 350 minus 2 × 125 leaves 100 ms removed, so the asked 200 is
  // capped to 125. ExtraFast caps to 50, and a negative margin becomes 0.
  EXPECT_EQ(margin(Pace::Fast, 200), 125) << "a pause at the threshold still loses 100 ms";
  EXPECT_EQ(margin(Pace::ExtraFast, 120), 50);
  EXPECT_EQ(margin(Pace::Natural, -30), 0);
}

TEST(SilenceDetect, ReadsQuietSpansOnTheSourceTimeline) {
  const std::string out =
      "Input #0, mov,mp4 ...\n"
      "[silencedetect @ 0x5581] silence_start: 0\n"
      "[silencedetect @ 0x5581] silence_end: 0.52 | silence_duration: 0.52\n"
      "[silencedetect @ 0x5581] silence_start: 2.5004\n"
      "[silencedetect @ 0x5581] silence_end: 3.25 | silence_duration: 0.7496\n"
      "silence_start: 9 (a line of another filter is ignored)\n"
      "[silencedetect @ 0x5581] silence_start: -0.01\n";
  // Seconds are read relative to the range start of 10000 ms: 2.5004 gives 12500. An unterminated
  // start runs to the range end of 15000, and -0.01 is clamped to 10000. Lines not prefixed by
  // silencedetect are skipped.
  const std::vector<Span> want = {{10000, 10520}, {12500, 13250}, {10000, 15000}};
  EXPECT_EQ(ParseSilenceDetect(out, 10000, 15000), want);
  // An end with no start before it produces no span.
  EXPECT_TRUE(ParseSilenceDetect("[silencedetect @ 1] silence_end: 1.0 | silence_duration: 1\n", 0, 5000).empty());
}

TEST(SilenceDetect, ArgumentsMeasureOnlyTheRangeOfTheFirstAudioStream) {
  // Start 61500 ms becomes "61.500", and the length 65250 − 61500 becomes "3.750". The path
  // beginning with "-" is passed whole as the value after -i.
  const auto args = SilenceDetectArgs("-odd name.mp4", 61500, 65250);
  const std::vector<std::string> want = {"-hide_banner",
                                         "-nostdin",
                                         "-nostats",
                                         "-ss",
                                         "61.500",
                                         "-t",
                                         "3.750",
                                         "-i",
                                         "-odd name.mp4",
                                         "-map",
                                         "0:a:0",
                                         "-af",
                                         "silencedetect=noise=-35dB:d=0.100",
                                         "-f",
                                         "null",
                                         "-"};
  EXPECT_EQ(args, want);
}

}  // namespace
}  // namespace brisklet::tighten
