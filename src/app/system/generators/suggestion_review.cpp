/*
 * Runs suggested cuts through cutbounds with the default Rules and scores the cuts the suggester
 * left unscored. ReviewSuggestions first applies the bounds and logs each note. It then gathers
 * the ranges of the unscored cuts for a single call to the loudness measure and passes each spread
 * to cutscore::Judge. SnapManualCut reuses the word snapping and padding for one manual range, and
 * TimelineOf builds the timeline both functions need.
 */
#include "app/system/generators/suggestion_review.h"

#include <algorithm>

#include "base/log.h"
#include "infrastructure/cutscore/score.h"

namespace brisklet::generators {

cutbounds::Timeline TimelineOf(const entity::TranscriptionHistoryRecord& record) {
  cutbounds::Timeline t = cutbounds::BuildTimeline(record.Words, record.Phrases, record.DurationMs);
  // The detected language wins; the requested language is used only when none was detected.
  t.language = record.DetectedLanguage.empty() ? record.Language : record.DetectedLanguage;
  return t;
}

cutbounds::BoundedCuts ReviewSuggestions(const entity::TranscriptionHistoryRecord& record,
                                         const std::vector<entity::ShortCandidate>& suggested,
                                         const LoudnessSpreads& loudness) {
  const cutbounds::Rules rules;
  const cutbounds::Timeline t = TimelineOf(record);
  cutbounds::BoundedCuts out = cutbounds::ApplyBounds(t, suggested, rules);
  for (const auto& note : out.notes) log::Printf("suggestion bounds: {}", note);

  // unscored holds indexes into out.cuts and ranges holds those cuts' times in the same order, so
  // one index k addresses both.
  std::vector<size_t> unscored;
  std::vector<std::pair<int64_t, int64_t>> ranges;
  for (size_t i = 0; i < out.cuts.size(); ++i) {
    if (out.cuts[i].Score) continue;
    unscored.push_back(i);
    ranges.emplace_back(out.cuts[i].StartMs, out.cuts[i].EndMs);
  }
  // Spreads start empty; an answer of the wrong length is ignored, so spreads[k] stays in range
  // for every unscored cut.
  std::vector<std::optional<double>> spreads(ranges.size());
  if (loudness && !ranges.empty()) {
    auto measured = loudness(ranges);
    if (measured.size() == ranges.size()) spreads = std::move(measured);
  }
  for (size_t k = 0; k < unscored.size(); ++k) {
    auto& cut = out.cuts[unscored[k]];
    const cutscore::Judgement j = cutscore::Judge(t, out.spans[unscored[k]], rules, spreads[k]);
    cut.Score = cutscore::Score(j.terms);
    cut.Reason = cutscore::ReasonCodes(j);
  }
  return out;
}

SnappedBounds SnapManualCut(const cutbounds::Timeline& t, int64_t startMs, int64_t endMs) {
  const cutbounds::Rules rules;
  // An empty or reversed range, e.g. 5000 to 5000, comes back unchanged and marked unsnapped.
  if (endMs <= startMs) return {startMs, endMs, false};
  // A negative start is clamped to 0 only for snapping; the unsnapped answer keeps the values
  // given.
  auto span = cutbounds::SnapToWords(t, std::max<int64_t>(startMs, 0), endMs, rules);
  if (!span) return {startMs, endMs, false};
  // The result's bounds are the padded edges of the first and last snapped words.
  return {cutbounds::PaddedStart(t, span->first, rules), cutbounds::PaddedEnd(t, span->last, rules), true};
}

}  // namespace brisklet::generators
