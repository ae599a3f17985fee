#pragma once
// Offline cut suggestion without any service: splits timed phrases at the most boundary-like gaps
// (pause length, sentence-ending punctuation, change of vocabulary; never right after a question
// unless a long pause follows), then repairs the groups so each lasts between a minimum and a
// maximum. The groups cover every phrase, so the clips cover the whole talk.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "domain/entity/short_candidate.h"
#include "domain/entity/transcription.h"

namespace brisklet::segmenter {

using entity::Phrase;
using entity::ShortCandidate;

// A run of consecutive phrases [begin, end) of the phrase list being segmented.
struct Group {
  size_t begin = 0;
  size_t end = 0;
  size_t size() const { return end - begin; }
  bool operator==(const Group&) const = default;
};

// Content words of one phrase as sorted unique ids (cheap unions and intersections).
using WordIds = std::vector<uint32_t>;

struct Segmenter {
  int64_t SilenceThresholdMs = 1500;  // pause worth a full pause score; twice this always splits
  int WindowSize = 4;                 // phrases on each side compared for vocabulary shift
  int64_t MinCutMs = 20000;           // shortest group kept on its own
  int64_t MaxCutMs = 90000;           // longest group before it is split

  // The duration is not used and the context is not consulted (the work is short and local).
  Result<std::vector<ShortCandidate>> Segment(const ContextPtr& ctx, std::span<const Phrase> phrases,
                                              int64_t totalDurationMs) const;

  // One score per gap between phrase j and j + 1.
  std::vector<double> boundaryScores(std::span<const Phrase> phrases) const;
  // Jaccard distance between the content words left and right of gap j.
  double vocabShiftScore(const std::vector<WordIds>& words, size_t j) const;
  // true for each gap that closes a group.
  std::vector<bool> selectBoundaries(const std::vector<double>& scores, std::span<const Phrase> phrases) const;
  // Short groups merged, then long ones split at their best gaps (scores as boundaryScores gives).
  std::vector<Group> repairDurations(std::span<const Phrase> phrases, std::vector<Group> groups,
                                     const std::vector<double>& scores) const;
  std::vector<Group> mergeShortGroups(std::span<const Phrase> phrases, std::vector<Group> groups) const;
};

// The heuristic segmenter with its fixed parameters.
Segmenter NewSegmenter();

// Title from the first phrase (at most 70 characters plus "…"), span of the whole group.
ShortCandidate candidateFromGroup(std::span<const Phrase> phrases, Group group);

// Shared by both segmenters.
int64_t GroupLengthMs(std::span<const Phrase> phrases, Group g);
// Gaps whose score reaches mean + half the population standard deviation, or whose pause is at
// least forcedPauseMs.
std::vector<bool> SelectBoundariesWith(const std::vector<double>& scores, std::span<const Phrase> phrases,
                                       int64_t forcedPauseMs);
// Closes a group after every boundary gap.
std::vector<Group> GroupAtBoundaries(size_t phraseCount, const std::vector<bool>& boundaries);
// Merge passes: a short first group takes in the second; a later short group joins the group
// written just before it; repeated until a pass merges nothing.
std::vector<Group> MergeShortGroupsWith(std::span<const Phrase> phrases, std::vector<Group> groups, int64_t minCutMs);
// Clips get a little silence around their words later on; long groups are split this much under
// the maximum so that the padding never pushes a clip over it (and cuts its last sentence off).
inline constexpr int64_t kClipPaddingMarginMs = 1000;

// Splits every group longer than maxCutMs (with more than one phrase) in two at its best gap, then
// the pieces again, until each fits: the best-scored gap that leaves both sides at least
// minCutMs, else the best-scored gap; a gap right after a question only when no other is left;
// equal scores go to the gap nearest the middle. scores has one entry per gap between phrases.
std::vector<Group> SplitLongGroupsWith(std::span<const Phrase> phrases, const std::vector<Group>& groups,
                                       const std::vector<double>& scores, int64_t minCutMs, int64_t maxCutMs);
// True when the phrase's text ends in "?".
bool EndsWithQuestion(const Phrase& p);
// Content-word ids for every phrase text.
std::vector<WordIds> ContentWordIds(std::span<const Phrase> phrases);

}  // namespace brisklet::segmenter
