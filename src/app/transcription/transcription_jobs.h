#pragma once
// Transcription jobs: each runs the transcription use case on its own thread and reports through
// events named "transcription:<job id>:<suffix>" (progress, segment, frame, then exactly one of
// complete, error or cancelled). Preview frames are taken at 0, 25, 50 and 75 % of the progress.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/app.h"
#include "app/core/services.h"
#include "base/mutex.h"

namespace brisklet::app {

// Builds the converter, the probe, the speech-recognition gateway and the use case from the
// machine configuration path, the workspace and the history store of the services.
void WireTranscription(Services& services);

// Starts a job and returns its id ("tx-" + 16 hex digits) at once.
std::string StartTranscriptionJob(App& app, const std::string& filePath, const std::string& audioOutputDir);
// Cancels a running job; "transcription <id> not found or already finished" otherwise.
Status CancelTranscriptionJob(App& app, const std::string& jobID);

// Which preview-frame milestones a progress value reaches, each one once.
class MilestoneTracker {
 public:
  static constexpr std::array<int, 4> kMilestones = {0, 25, 50, 75};
  // The milestones newly reached by this progress value, in order.
  std::vector<int> Reach(int progress);
  // The frame instant for a milestone: trunc(duration × milestone ÷ 100), 0 without a duration.
  static int64_t FrameAtMs(int64_t durationMs, int milestone);

 private:
  Mutex mu_;
  int last_ GUARDED_BY(mu_) = -1;  // index of the last milestone reached
};

}  // namespace brisklet::app
