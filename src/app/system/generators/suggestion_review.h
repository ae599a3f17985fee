#pragma once
// What every suggester's cuts go through before the interface sees them: bounds on word and
// sentence edges, the 20-90 s rule with its counts, and a score with a reason for every cut the
// suggester did not score itself.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "domain/entity/short_candidate.h"
#include "domain/entity/transcription_history.h"
#include "infrastructure/cutbounds/outcomes.h"

namespace brisklet::generators {

// The loudness spread (dB) of each [start, end) of the source, parallel to the ranges; nothing
// for a range that could not be measured.
using LoudnessSpreads =
    std::function<std::vector<std::optional<double>>(const std::vector<std::pair<int64_t, int64_t>>& ranges)>;

// Reasons written here are codes (see cutscore::ReasonCodes) the interface words; a suggester's
// own score and reason are kept. Without a loudness measure the score leaves that term out.
cutbounds::BoundedCuts ReviewSuggestions(const entity::TranscriptionHistoryRecord& record,
                                         const std::vector<entity::ShortCandidate>& suggested,
                                         const LoudnessSpreads& loudness = nullptr);

// A manual cut's bounds on word and sentence edges (no length rule); unchanged when no whole
// word lies inside.
struct SnappedBounds {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  bool Snapped = false;
};
SnappedBounds SnapManualCut(const cutbounds::Timeline& t, int64_t startMs, int64_t endMs);

cutbounds::Timeline TimelineOf(const entity::TranscriptionHistoryRecord& record);

}  // namespace brisklet::generators
