#pragma once
// What happens to suggested cuts after a suggester: bounds on word and sentence edges, the
// 20-90 s rule (short ones extended sentence by sentence, long ones ended at an earlier sentence),
// overlapping ones merged, a clip ending on a question extended to its answer (or ended before
// the question), and a count of every outcome with its reason, so nothing is dropped
// without the user being told.
#include <string>
#include <vector>

#include "domain/entity/short_candidate.h"
#include "infrastructure/cutbounds/snap.h"
#include "infrastructure/cutbounds/timeline.h"

namespace brisklet::cutbounds {

// One count per suggestion; the counts add up to the number of suggestions given.
struct OutcomeCounts {
  int kept = 0;         // within 20-90 s once on word edges
  int extended = 0;     // short, lengthened by whole sentences to reach the minimum
  int shortened = 0;    // long, ended at an earlier sentence (or word) to fit the maximum
  int merged = 0;       // mostly overlapped another suggestion and was joined to it
  int tooShort = 0;     // discarded: short and the transcript did not allow extending it
  int noSpeech = 0;     // discarded: no whole word inside its bounds
  int invalid = 0;      // discarded: end not after start
  int overlapping = 0;  // discarded: mostly overlapped another one and joining them was too long
  int discarded() const { return tooShort + noSpeech + invalid + overlapping; }
  bool operator==(const OutcomeCounts&) const = default;
};

struct BoundedCuts {
  std::vector<entity::ShortCandidate> cuts;  // by start
  std::vector<WordSpan> spans;               // the words of each cut, parallel to cuts
  OutcomeCounts counts;
  std::vector<std::string> notes;  // one line per changed or discarded suggestion, for the log
};

// Applies the rules to every suggestion. Titles, descriptions, scores and reasons are kept; a
// merged pair keeps the earlier one's title and description and the higher score with its reason.
BoundedCuts ApplyBounds(const Timeline& t, const std::vector<entity::ShortCandidate>& suggested,
                        const Rules& rules = {});

}  // namespace brisklet::cutbounds
