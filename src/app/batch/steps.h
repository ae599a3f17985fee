#pragma once
// The three steps of one video in a batch run, each through the app's own services and methods.
#include <map>
#include <string>
#include <vector>

#include "app/batch/options.h"
#include "app/batch/progress.h"
#include "app/batch/report.h"
#include "app/core/app.h"
#include "app/render/cut_inputs.h"
#include "base/context.h"
#include "net/bridge.h"

namespace brisklet::batch {

struct StepEnv {
  app::App& app;
  const bridge::MethodTable& methods;
  const Options& opts;
  ContextPtr ctx;
  Progress& progress;
  EarlierWork earlier;  // from the reports already in the output folder
};

// Fails when source is no readable media file (stage "input"): no local regular file, or one
// that ffprobe finds no duration in. Answers the absolute path.
Result<std::string> CheckInput(StepEnv& env, const std::string& source);

// Fills historyId, durationMs and transcribed: an earlier transcription of the same file (made
// after the file last changed, in the requested language) is used unless --force.
Status Transcribe(StepEnv& env, const std::string& source, VideoReport& out);

// The transcription's cut rows: those of its draft when it has one (the user's edits win), else
// fresh suggestions (language model when a key is set, else offline), saved as its draft.
Result<std::vector<app::CutDraftRow>> CutRows(StepEnv& env, const std::string& historyID);

// The rows to render: the first max rows by score (rows without a score after those with one),
// in list order among equals.
std::vector<app::CutDraftRow> BestRows(std::vector<app::CutDraftRow> rows, int max);

// Renders what the rows lack for the chosen platforms through render jobs; clips made by an
// earlier run are reported as reused unless --force.
Status Render(StepEnv& env, const std::string& source, const std::vector<app::CutDraftRow>& rows, VideoReport& out);

}  // namespace brisklet::batch
