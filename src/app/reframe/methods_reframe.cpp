// ProposeFocusKeyframes and CancelFocusProposal.
#include <memory>

#include "app/reframe/focus_proposals.h"
#include "app/reframe/methods.h"
#include "net/bind.h"

namespace brisklet::app {

// One FocusProposals is shared by both bound methods through the shared_ptr each lambda captures.
// Cancel therefore sees runs started by Propose, and the instance lives while either lambda does.
void RegisterReframeMethods(App& app, bridge::MethodTable& table) {
  auto proposals = std::make_shared<FocusProposals>(app);
  // The reply is returned only after the analysis ends or fails.
  bridge::Bind(
      table, "ProposeFocusKeyframes",
      [proposals](const std::string& historyRecordId, const std::string& sourceFilePath, int64_t startMs,
                  int64_t endMs) { return proposals->Propose(historyRecordId, sourceFilePath, startMs, endMs); });
  // Errors when no run for that transcription is registered.
  bridge::Bind(table, "CancelFocusProposal",
               [proposals](const std::string& historyRecordId) { return proposals->Cancel(historyRecordId); });
}

}  // namespace brisklet::app
