/*
 * Fits suggested cuts to a transcription's word timeline and snaps hand-made cuts to it, both
 * under default cutbounds rules. ReviewSuggestions bounds the suggestions and logs each note. It
 * then scores only the cuts that arrived without a score, with a reason in the given locale.
 */
#include "adapter/gateway/suggestion_review.h"

#include "base/log.h"
#include "infrastructure/cutscore/score.h"

namespace brisklet::gateway {

cutbounds::Timeline TimelineOf(const entity::TranscriptionHistoryRecord& record) {
  return cutbounds::BuildTimeline(record.Words, record.Phrases, record.DurationMs);
}

cutbounds::BoundedCuts ReviewSuggestions(const entity::TranscriptionHistoryRecord& record,
                                         const std::vector<entity::ShortCandidate>& suggested,
                                         std::string_view locale) {
  // One rules object feeds both ApplyBounds and Judge, so scoring sees the same limits the bounds
  // used.
  const cutbounds::Rules rules;
  const cutbounds::Timeline t = TimelineOf(record);
  cutbounds::BoundedCuts out = cutbounds::ApplyBounds(t, suggested, rules);
  for (const auto& note : out.notes) log::Printf("suggestion bounds: {}", note);
  for (size_t i = 0; i < out.cuts.size(); ++i) {
    auto& cut = out.cuts[i];
    // A score the suggestion already carries is kept; out.spans is read at the same index as
    // out.cuts.
    if (cut.Score) continue;
    const cutscore::Judgement j = cutscore::Judge(t, out.spans[i], rules, std::nullopt);
    cut.Score = cutscore::Score(j.terms);
    cut.Reason = cutscore::Reason(j, locale);
  }
  return out;
}

SnappedBounds SnapManualCut(const cutbounds::Timeline& t, int64_t startMs, int64_t endMs) {
  const cutbounds::Rules rules;
  // An empty or reversed range (end <= start) comes back as given and marked not snapped.
  if (endMs <= startMs) return {startMs, endMs, false};
  // A negative start is clamped before snapping; for example, -200..1500 is snapped as 0..1500.
  auto span = cutbounds::SnapToWords(t, std::max<int64_t>(startMs, 0), endMs, rules);
  // With no words to snap to, the original bounds return, a negative start included.
  if (!span) return {startMs, endMs, false};
  // Padding is added outside the first and last snapped words.
  return {cutbounds::PaddedStart(t, span->first, rules), cutbounds::PaddedEnd(t, span->last, rules), true};
}

}  // namespace brisklet::gateway
