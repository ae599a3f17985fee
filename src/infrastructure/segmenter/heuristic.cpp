/*
 * Turns timed phrases into clip candidates without any service. Each gap between neighbours is
 * scored from its pause, the preceding phrase's punctuation and the Jaccard distance between
 * content words in windows on either side. Gaps scoring well above the mean, or with a long pause,
 * become boundaries. Boundaries right after a question are dropped unless a long pause follows;
 * then groups shorter than the minimum are merged into neighbours, and groups longer than the
 * maximum are split at their best gaps. The free functions for selection, grouping, merging,
 * splitting and building candidates also serve the embedding segmenter, which supplies its own
 * scores.
 */
#include "infrastructure/segmenter/heuristic.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <unordered_map>

#include "infrastructure/segmenter/words.h"
#include "text/text.h"

namespace brisklet::segmenter {

namespace {

// Scores within this distance of the threshold count as reaching it, so equal scores are not
// split apart by rounding in the mean.
constexpr double kScoreTolerance = 1e-9;

// Builds the sorted, unique union of the word ids of phrases from through to inclusive, in out, so
// the buffer's storage is reused.
void UnionInto(const std::vector<WordIds>& words, size_t from, size_t to, WordIds& out) {
  out.clear();
  for (size_t i = from; i <= to; ++i) out.insert(out.end(), words[i].begin(), words[i].end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Walks both lists in step, so both must be sorted and unique for the count to equal the size of
// the set intersection.
size_t IntersectionSize(const WordIds& a, const WordIds& b) {
  size_t n = 0;
  auto i = a.begin();
  auto j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (*i < *j) {
      ++i;
    } else if (*j < *i) {
      ++j;
    } else {
      ++n;
      ++i;
      ++j;
    }
  }
  return n;
}

}  // namespace

// Field order: silence threshold 1500 ms, window 4, minimum 20000 ms, maximum 90000 ms.
Segmenter NewSegmenter() { return Segmenter{1500, 4, 20000, 90000}; }

// Ids are numbered per call in order of first appearance, so they can be compared only within one
// result.
std::vector<WordIds> ContentWordIds(std::span<const Phrase> phrases) {
  std::unordered_map<std::string, uint32_t> ids;
  std::vector<WordIds> out(phrases.size());
  for (size_t i = 0; i < phrases.size(); ++i) {
    WordIds& w = out[i];
    ForEachContentWord(phrases[i].Text, [&](const std::string& word) {
      // An existing word keeps its id; a new word gets the map's size before insertion, so ids run
      // 0, 1, 2 and so on.
      auto [it, _] = ids.emplace(word, static_cast<uint32_t>(ids.size()));
      w.push_back(it->second);
    });
    std::sort(w.begin(), w.end());
    w.erase(std::unique(w.begin(), w.end()), w.end());
  }
  return out;
}

// The left window covers phrases leftFrom..j and the right window j+1..rightTo, each at most w
// phrases long.
double Segmenter::vocabShiftScore(const std::vector<WordIds>& words, size_t j) const {
  const size_t n = words.size();
  if (n == 0 || j + 1 >= n) return 0;
  const size_t w = static_cast<size_t>(std::max(WindowSize, 0));
  const size_t leftFrom = (j + 1 >= w) ? j + 1 - w : 0;
  const size_t rightTo = std::min(n - 1, j + w);
  // thread_local buffers keep their capacity from one gap to the next without being shared between
  // threads.
  thread_local WordIds left, right;
  UnionInto(words, leftFrom, j, left);
  // With w = 0, rightTo equals j, so the right window is empty and the score is 0.
  if (j + 1 > rightTo) return 0;
  UnionInto(words, j + 1, rightTo, right);
  if (left.empty() || right.empty()) return 0;
  const double inter = static_cast<double>(IntersectionSize(left, right));
  const double uni = static_cast<double>(left.size() + right.size()) - inter;
  // The union is never 0 here because both sides are non-empty; e.g. left {1,2,3} and right {3,4}
  // give inter 1, union 4 and a score of 0.75.
  return 1.0 - inter / uni;
}

std::vector<double> Segmenter::boundaryScores(std::span<const Phrase> phrases) const {
  const size_t n = phrases.size();
  std::vector<double> scores;
  if (n < 2) return scores;
  scores.resize(n - 1);
  const auto words = ContentWordIds(phrases);
  for (size_t j = 0; j + 1 < n; ++j) {
    const int64_t pause = phrases[j + 1].StartMs - phrases[j].EndMs;
    const double pauseScore = pause > 0 ? static_cast<double>(pause) / static_cast<double>(SilenceThresholdMs) : 0.0;
    // The weights sum to 1 and favour pauses, e.g. a 3000 ms pause at the default 1500 ms
    // threshold contributes 0.45 × 2 = 0.9 alone.
    scores[j] = 0.45 * pauseScore + 0.25 * punctScore(phrases[j].Text) + 0.3 * vocabShiftScore(words, j);
  }
  return scores;
}

std::vector<bool> SelectBoundariesWith(const std::vector<double>& scores, std::span<const Phrase> phrases,
                                       int64_t forcedPauseMs) {
  std::vector<bool> out(scores.size(), false);
  if (scores.empty()) return out;
  double sum = 0;
  for (double s : scores) sum += s;
  const double mean = sum / static_cast<double>(scores.size());
  double sq = 0;
  for (double s : scores) sq += (s - mean) * (s - mean);
  const double stddev = std::sqrt(sq / static_cast<double>(scores.size()));
  // Uses the population standard deviation, e.g. scores 0, 0, 1, 1 give mean 0.5, stddev 0.5 and
  // threshold 0.75, so only the two 1s qualify.
  const double threshold = mean + 0.5 * stddev;
  for (size_t j = 0; j < scores.size(); ++j) {
    // The forced case looks only at the raw pause and ignores the score.
    const bool forced = j + 1 < phrases.size() && phrases[j + 1].StartMs - phrases[j].EndMs >= forcedPauseMs;
    out[j] = scores[j] >= threshold - kScoreTolerance || forced;
  }
  return out;
}

std::vector<bool> Segmenter::selectBoundaries(const std::vector<double>& scores,
                                              std::span<const Phrase> phrases) const {
  // The forced pause is twice the silence threshold, 3000 ms by default.
  return SelectBoundariesWith(scores, phrases, 2 * SilenceThresholdMs);
}

// boundaries[i] closes a group after phrase i, e.g. 5 phrases with only boundary 1 set give [0,2)
// and [2,5).
std::vector<Group> GroupAtBoundaries(size_t phraseCount, const std::vector<bool>& boundaries) {
  std::vector<Group> groups;
  size_t begin = 0;
  for (size_t i = 0; i < phraseCount; ++i) {
    if (i < boundaries.size() && boundaries[i]) {
      groups.push_back({begin, i + 1});
      begin = i + 1;
    }
  }
  // Phrases after the last boundary form the final group, so every phrase belongs to exactly one
  // group.
  if (begin < phraseCount) groups.push_back({begin, phraseCount});
  return groups;
}

int64_t GroupLengthMs(std::span<const Phrase> phrases, Group g) {
  if (g.size() == 0) return 0;
  // Measures from the first phrase's start to the last phrase's end, which presumes phrases in
  // time order.
  return phrases[g.end - 1].EndMs - phrases[g.begin].StartMs;
}

std::vector<Group> MergeShortGroupsWith(std::span<const Phrase> phrases, std::vector<Group> groups, int64_t minCutMs) {
  // With fewer than two groups there is nothing to merge into, so a single short group stays as it
  // is.
  if (groups.size() < 2) return groups;
  bool merged = true;
  // Each pass rebuilds the list, and passes repeat until one merges nothing; by then every group
  // is at least minCutMs long, unless only one group is left.
  while (merged) {
    merged = false;
    std::vector<Group> out;
    out.reserve(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
      const Group g = groups[i];
      if (GroupLengthMs(phrases, g) < minCutMs) {
        if (i == 0 && groups.size() > 1) {
          // e.g. a first group of 10 s followed by one of 30 s becomes a single 40 s group.
          out.push_back({g.begin, groups[1].end});  // the second group is consumed
          ++i;
          merged = true;
          continue;
        }
        if (i > 0) {
          // The previous output group may already have grown in this pass, so several short groups
          // in a row can pile into it.
          out.back().end = g.end;
          merged = true;
          continue;
        }
      }
      out.push_back(g);
    }
    groups = std::move(out);
  }
  return groups;
}

std::vector<Group> Segmenter::mergeShortGroups(std::span<const Phrase> phrases, std::vector<Group> groups) const {
  return MergeShortGroupsWith(phrases, std::move(groups), MinCutMs);
}

std::vector<Group> Segmenter::repairDurations(std::span<const Phrase> phrases, std::vector<Group> groups,
                                              const std::vector<double>& scores) const {
  // Merging comes first, so groups that merging made too long are split again.
  return SplitLongGroupsWith(phrases, mergeShortGroups(phrases, std::move(groups)), scores, MinCutMs,
                             MaxCutMs - kClipPaddingMarginMs);
}

// Trailing whitespace is ignored.
bool EndsWithQuestion(const Phrase& p) { return text::TrimDecodedSpace(p.Text).ends_with('?'); }

namespace {

// The gap of g (after phrase j, g.begin <= j < g.end - 1) to split g at: the best-scored gap that
// leaves both sides at least minCutMs long, else the best-scored gap at all; a gap after a
// question only when nothing else is left; equal scores go to the gap nearest the middle.
size_t BestSplit(std::span<const Phrase> phrases, Group g, const std::vector<double>& scores, int64_t minCutMs) {
  // Midpoint of the group's time span, used only to break ties.
  const double middle = static_cast<double>(phrases[g.begin].StartMs + phrases[g.end - 1].EndMs) / 2.0;
  // g.end serves as the "nothing chosen yet" marker; any group of two or more phrases gets a real
  // gap.
  size_t best = g.end;
  std::tuple<bool, bool, double, double> bestKey;  // (both sides long, not after a question, score, -distance)
  for (size_t j = g.begin; j + 1 < g.end; ++j) {
    const bool longSides =
        GroupLengthMs(phrases, {g.begin, j + 1}) >= minCutMs && GroupLengthMs(phrases, {j + 1, g.end}) >= minCutMs;
    // A gap's position is the midpoint between phrase j's end and phrase j+1's start.
    const double at = static_cast<double>(phrases[j].EndMs + phrases[j + 1].StartMs) / 2.0;
    // Tuples compare element by element: a gap leaving both sides long beats any other, then one
    // not after a question, then a higher score, then one nearer the middle; a gap with no score
    // counts as 0.
    const auto key = std::make_tuple(longSides, !EndsWithQuestion(phrases[j]), j < scores.size() ? scores[j] : 0.0,
                                     -std::abs(at - middle));
    // The strict comparison keeps the earliest gap when keys are fully equal.
    if (best == g.end || key > bestKey) {
      best = j;
      bestKey = key;
    }
  }
  return best;
}

}  // namespace

std::vector<Group> SplitLongGroupsWith(std::span<const Phrase> phrases, const std::vector<Group>& groups,
                                       const std::vector<double>& scores, int64_t minCutMs, int64_t maxCutMs) {
  std::vector<Group> out;
  out.reserve(groups.size() + 8);
  std::vector<Group> pending;  // a stack, last piece first, so the output stays in order
  for (const Group& whole : groups) {
    pending.push_back(whole);
    while (!pending.empty()) {
      const Group g = pending.back();
      pending.pop_back();
      // A single phrase cannot be split, so it is kept even when longer than maxCutMs, which also
      // ensures the loop ends.
      if (GroupLengthMs(phrases, g) <= maxCutMs || g.size() <= 1) {
        out.push_back(g);
        continue;
      }
      // BestSplit needs at least two phrases, which the check above guarantees.
      const size_t j = BestSplit(phrases, g, scores, minCutMs);
      pending.push_back({j + 1, g.end});
      // The left piece is pushed last so it is popped and written first.
      pending.push_back({g.begin, j + 1});
    }
  }
  return out;
}

// The group must be non-empty.
ShortCandidate candidateFromGroup(std::span<const Phrase> phrases, Group group) {
  ShortCandidate c;
  const Phrase& first = phrases[group.begin];
  c.ContextTitle = TruncateTitle(text::TrimDecodedSpace(first.Text), 70);
  c.StartMs = first.StartMs;
  c.EndMs = phrases[group.end - 1].EndMs;
  return c;
}

Result<std::vector<ShortCandidate>> Segmenter::Segment(const ContextPtr&, std::span<const Phrase> input,
                                                       int64_t) const {
  if (input.empty()) return Fail("segmenter: empty phrase list");
  // Works on a copy sorted by start time, keeping input order for equal starts; all later indices
  // refer to this copy.
  std::vector<Phrase> phrases(input.begin(), input.end());
  std::stable_sort(phrases.begin(), phrases.end(),
                   [](const Phrase& a, const Phrase& b) { return a.StartMs < b.StartMs; });
  // A single phrase becomes one candidate without duration repair, however short it is.
  if (phrases.size() == 1) return std::vector<ShortCandidate>{candidateFromGroup(phrases, {0, 1})};

  const auto scores = boundaryScores(phrases);
  auto boundaries = selectBoundaries(scores, phrases);
  // A question stays with its answer: no clip ends on one unless a long pause follows it.
  for (size_t j = 0; j < boundaries.size(); ++j) {
    // boundaries has one entry per gap, so phrases[j + 1] always exists.
    if (EndsWithQuestion(phrases[j]) && phrases[j + 1].StartMs - phrases[j].EndMs < 2 * SilenceThresholdMs)
      boundaries[j] = false;
  }
  auto groups = repairDurations(phrases, GroupAtBoundaries(phrases.size(), boundaries), scores);
  std::vector<ShortCandidate> out;
  out.reserve(groups.size());
  for (const Group& g : groups) {
    if (g.size() > 0) out.push_back(candidateFromGroup(phrases, g));
  }
  // Reached only if every group was empty.
  if (out.empty()) return Fail("segmenter: no segments produced");
  return out;
}

}  // namespace brisklet::segmenter
