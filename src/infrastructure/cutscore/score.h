#pragma once
// How well a suggested cut should do as a short, judged offline from its transcript (and its
// sound when measured), with its reasons as codes the interface words in the user's language.
//
// Terms, each 0 to 1:
//   hook     the clip's first sentence: a question 1, holds a number 0.8, a strong claim
//            ("never", "best", "secret", "nunca", "melhor", ...) 0.7, otherwise 0;
//   ending   1 when the clip's last word ends a sentence, otherwise 0;
//   pace     words per second over the clip: 1 from 2.0 to 3.5, falling linearly to 0 at 1.0
//            and at 5.0;
//   loudness the spread (standard deviation) of the clip's loudness in dB: 0 dB gives 0,
//            6 dB or more gives 1 (a lively voice rises and falls);
//   filler   1 - 5 x the share of filler words ("um", "uh", "né", ...), not below 0.
// score = round(100 x (30 hook + 25 ending + 20 pace + 15 loudness + 10 filler) / 100); when
// the loudness was not measured its weight is left out: the sum is divided by 85 instead.
#include <optional>
#include <string>

#include "infrastructure/cutbounds/snap.h"
#include "infrastructure/cutbounds/timeline.h"

namespace brisklet::cutscore {

struct Terms {
  double hook = 0;
  double ending = 0;
  double pace = 0;
  std::optional<double> loudness;
  double filler = 0;
  bool operator==(const Terms&) const = default;
};

enum class Hook { None, Claim, Number, Question };

struct Judgement {
  Terms terms;
  Hook hook = Hook::None;
  double wordsPerSecond = 0;
  double fillerShare = 0;
};

// The terms of the clip covering `span` (clip bounds padded as the rules say).
Judgement Judge(const cutbounds::Timeline& t, cutbounds::WordSpan span, const cutbounds::Rules& rules,
                std::optional<double> loudnessSpreadDb);

// The weighted score, 0-100.
int Score(const Terms& terms);

// The reasons as codes, comma-separated, one per point the judgement makes, in this order:
//   the hook     opensWithQuestion | opensWithNumber | opensWithClaim | noHook
//   the ending   endsOnFullSentence | endsMidThought
//   the pace     goodPace=<w> | slowPace=<w> | rushedPace=<w>, w words a second, one decimal
//   the voice    expressiveVoice | flatVoice, only when the loudness was measured
//   fillers      fillerWords=<p>, p the percentage of filler words, only when it is 5 or more
// e.g. "opensWithQuestion,endsOnFullSentence,goodPace=2.5". Never prose: the back end does not
// know which language the reader uses, and a stored draft must read right when it changes.
std::string ReasonCodes(const Judgement& j);

}  // namespace brisklet::cutscore
