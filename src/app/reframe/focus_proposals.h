#pragma once
// Focus-keyframe proposals for the cut editor and for cards rendered without keyframes: one
// analysis per transcription at a time, holding a render slot while it runs (it decodes like a
// render does), reporting "reframe:progress" and ending with the proposal, or "cancelled".
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/app.h"
#include "base/context.h"
#include "domain/entity/media_range.h"
#include "domain/entity/transcription.h"
#include "infrastructure/reframe/analyser.h"

namespace brisklet::app {

// Speech spans from the transcript's words: words closer than 300 ms join one span.
std::vector<reframe::SpeechSpan> SpeechFromWords(const std::vector<entity::Word>& words);

// The reply the interface reads: {keyframes: [{atMs, x, transition}], shots: [{startMs, endMs}], facesFound,
// layouts: [{atMs, layout, x?, x2?}]}.
bridge::ojson ProposalJSON(const reframe::Proposal& p);

class FocusProposals {
 public:
  explicit FocusProposals(App& app, reframe::AnalysisSettings settings = {});

  // Runs to the end; the range is checked against the video's length first (an end past it is
  // trimmed, anything else out of it refused before any decoding). A proposal already running for the same
  // transcription is cancelled first.
  Result<bridge::ojson> Propose(const std::string& historyRecordId, const std::string& sourceFilePath, int64_t startMs,
                                int64_t endMs);
  // Ends the transcription's running proposal; an error when none runs.
  Status Cancel(const std::string& historyRecordId);

 private:
  Result<entity::MsRange> rangeIn(const std::string& sourceFilePath, int64_t startMs, int64_t endMs) const;
  std::vector<reframe::SpeechSpan> speechOf(const ContextPtr& ctx, const std::string& historyRecordId) const;

  App& app_;
  std::shared_ptr<reframe::SampleCache> cache_ = std::make_shared<reframe::SampleCache>();
  reframe::AnalysisSettings settings_;
  std::mutex mu_;
  std::map<std::string, std::pair<uint64_t, CancelFunc>> running_;  // guarded by mu_; by transcription
  uint64_t nextRun_ = 0;                                            // guarded by mu_
};

}  // namespace brisklet::app
