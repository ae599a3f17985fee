/*
 * Runs a face-focus analysis over a range of a video and returns the proposal as JSON, allowing
 * one run per trimmed transcription id at a time. Propose first fits the requested range to the
 * media length. It then registers a cancellable context in running_, cancelling any older run for
 * that id. It collects speech spans from the stored transcript, waits for a render slot and runs
 * the analyser, emitting "reframe:progress" events along the way. Cancel fires the cancel function
 * stored in running_. Each run carries its own number, so a finishing run removes only its own
 * entry and never a newer run that replaced it. All runs of one instance share the sample cache.
 */
#include "app/reframe/focus_proposals.h"

#include "base/log.h"
#include "domain/entity/media_range.h"
#include "infrastructure/ffmpeg/media/media_tools.h"
#include "infrastructure/ffmpeg/media/probe.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

// Largest gap, in milliseconds, between a word's start and the current span's end for the word to
// extend that span rather than open a new one.
constexpr int64_t kWordGapMs = 300;

}  // namespace

// Walks the words in the order given. Example: words 0–200, 400–600 and 1000–1200; 400−200=200 is
// under 300, so the first span grows to 0–600; 1000−600=400 is not, so the result is [0–600,
// 1000–1200].
std::vector<reframe::SpeechSpan> SpeechFromWords(const std::vector<entity::Word>& words) {
  std::vector<reframe::SpeechSpan> spans;
  for (const entity::Word& w : words) {
    // Words with zero or negative length are dropped entirely and never bridge a gap.
    if (w.EndMs <= w.StartMs) continue;
    // An overlapping word gives a negative gap and joins the span. A word that starts before the
    // span's own start opens a new span instead, even when the gap test passes.
    if (!spans.empty() && w.StartMs - spans.back().endMs < kWordGapMs && w.StartMs >= spans.back().startMs) {
      // max keeps the end from shrinking when a short word lies inside the span.
      spans.back().endMs = std::max(spans.back().endMs, w.EndMs);
    } else {
      spans.push_back({w.StartMs, w.EndMs});
    }
  }
  return spans;
}

// x and x2 are written only for "split" layouts; any other layout carries just atMs and its name.
bridge::ojson ProposalJSON(const reframe::Proposal& p) {
  bridge::ojson keyframes = bridge::ojson::array();
  for (const auto& k : p.keyframes) keyframes.push_back({{"atMs", k.atMs}, {"x", k.x}, {"transition", k.transition}});
  bridge::ojson shots = bridge::ojson::array();
  for (const auto& s : p.shots) shots.push_back({{"startMs", s.startMs}, {"endMs", s.endMs}});
  bridge::ojson layouts = bridge::ojson::array();
  for (const auto& l : p.layouts) {
    bridge::ojson o{{"atMs", l.atMs}, {"layout", l.layout}};
    if (l.layout == "split") {
      o["x"] = l.x;
      o["x2"] = l.x2;
    }
    layouts.push_back(std::move(o));
  }
  return {{"keyframes", keyframes}, {"shots", shots}, {"facesFound", p.facesFound}, {"layouts", layouts}};
}

FocusProposals::FocusProposals(App& app, reframe::AnalysisSettings settings)
    : app_(app), settings_(std::move(settings)) {}

// Returns no spans when the id is empty, no history service exists or the lookup fails. The
// analysis then runs without speech rather than failing.
std::vector<reframe::SpeechSpan> FocusProposals::speechOf(const ContextPtr& ctx,
                                                          const std::string& historyRecordId) const {
  const auto& history = app_.services().history;
  if (historyRecordId.empty() || !history) return {};
  auto rec = history->Get(ctx, historyRecordId);
  if (!rec) {
    // Speech only helps choose between faces; the proposal goes on without it.
    log::Printf("focus proposal: no transcript words for {}: {}", historyRecordId, rec.error().Text());
    return {};
  }
  return SpeechFromWords(rec->Words);
}

// Refuses a malformed start/end before probing. It then measures the file with ffprobe under the
// app's background context, so a Cancel cannot interrupt this probe. A probe failure is returned
// as the error, and FitRangeToMedia gives the final range.
Result<entity::MsRange> FocusProposals::rangeIn(const std::string& sourceFilePath, int64_t startMs,
                                                int64_t endMs) const {
  if (auto st = entity::CheckRange("", startMs, endMs); !st) return std::unexpected(st.error());
  auto length = ffmpeg::MediaLengthMs(app_.BackgroundContext(), sourceFilePath,
                                      ffmpeg::FFprobeProgram(app_.services().appConfigPath));
  if (!length) return std::unexpected(length.error());
  return entity::FitRangeToMedia("", startMs, endMs, *length);
}

Result<bridge::ojson> FocusProposals::Propose(const std::string& historyRecordId, const std::string& sourceFilePath,
                                              int64_t startMs, int64_t endMs) {
  // The analyser plans one sample per grid step over the range: it must be the video's own time.
  auto range = rangeIn(sourceFilePath, startMs, endMs);
  // A bad range fails before anything enters running_, so a Cancel sent during the probe finds no
  // run and returns an error.
  if (!range) return FailWrap("propose focus keyframes", range.error());
  // The trimmed id keys running_, the progress events and the transcript lookup, so " a" and "a"
  // share one slot.
  const std::string id = text::Trimmed(historyRecordId);
  auto [ctx, cancel] = Context::WithCancel(app_.BackgroundContext());
  uint64_t run = 0;
  {
    std::lock_guard lock(mu_);
    // Run numbers start at 1 and grow with every call, under mu_, so no two runs share one.
    run = ++nextRun_;
    auto it = running_.find(id);
    // Cancels the earlier run's context. That run still ends in its own call, and its finish finds
    // a different run number and leaves this new entry alone.
    if (it != running_.end()) it->second.second();
    running_[id] = {run, cancel};
  }
  // Removes the entry only if it still belongs to this run; a newer Propose for the same id may
  // already have replaced it.
  auto finish = [&] {
    std::lock_guard lock(mu_);
    auto it = running_.find(id);
    if (it != running_.end() && it->second.first == run) running_.erase(it);
  };
  // Cleans up in the same order as the success path. Any error marked kCancelled, whether from the
  // semaphore wait or the analyser, is reported as the plain text "cancelled".
  auto fail = [&](const Error& e) -> Result<bridge::ojson> {
    finish();
    cancel();
    if (Is(e, kCancelled)) return Fail("cancelled");
    return Fail(e);
  };

  // The transcript lookup already runs under the cancellable context, before the render slot is
  // taken.
  reframe::AnalysisRequest req{sourceFilePath, range->startMs, range->endMs, speechOf(ctx, id)};
  // Progress 0 goes out before waiting for a render slot, so the interface sees a queued run too.
  app_.Emit("reframe:progress", bridge::ojson{{"historyRecordId", id}, {"progress", 0}});
  const auto& sem = app_.renderSem;
  if (sem) {
    // Waiting under ctx means a Cancel or a newer Propose ends the wait with an error, and fail
    // runs without a slot held.
    if (auto st = sem->Acquire(ctx, 1); !st) return fail(st.error());
  }
  reframe::Analyser analyser(app_.services().appConfigPath, cache_, settings_);
  auto proposal = analyser.Propose(ctx, req, [&](int percent) {
    app_.Emit("reframe:progress", bridge::ojson{{"historyRecordId", id}, {"progress", percent}});
  });
  // The slot is given back before the result is checked, so a failed or cancelled analysis also
  // frees it.
  if (sem) sem->Release(1);
  if (!proposal) return fail(proposal.error());
  // finish before cancel: the entry leaves running_ first, so a Cancel that arrives now gets "no
  // focus proposal running" instead of firing a spent context.
  finish();
  cancel();
  return ProposalJSON(*proposal);
}

// Copies the cancel function under the lock and calls it outside the lock. The entry stays until
// the run's own finish, so repeated calls before then each succeed. The error text shows the id as
// given, untrimmed.
Status FocusProposals::Cancel(const std::string& historyRecordId) {
  CancelFunc cancel;
  {
    std::lock_guard lock(mu_);
    auto it = running_.find(text::Trimmed(historyRecordId));
    if (it != running_.end()) cancel = it->second.second;
  }
  if (!cancel) return Failf("no focus proposal running for {}", historyRecordId);
  cancel();
  return Ok();
}

}  // namespace brisklet::app
