#pragma once
// The headless front door: each video of the run is transcribed by the app's transcription use
// case, gets its cuts from the app's suggestion methods (kept as the transcription's draft, so the
// interface shows them), and has its best cuts rendered by the app's render jobs, which record
// them in the rendered-cut index. A failed video never stops the others.
#include <filesystem>
#include <string>

#include "app/batch/options.h"
#include "app/batch/progress.h"
#include "app/core/app.h"
#include "base/context.h"
#include "config/config.h"
#include "net/bridge.h"

namespace brisklet::batch {

// Exit codes of `brisklet batch`.
inline constexpr int kExitOK = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// The configuration as the run sees it: the app's own, with the output folder of --output.
config::EffectiveLoader WithOutputFolder(config::EffectiveLoader load, const std::string& outputDir);

// Where the report goes: --report, else batch-report.json (batch-report-K-of-N.json for a shard)
// in the output folder.
std::filesystem::path ReportPath(const Options& opts, const config::Config& cfg);

// Runs the batch over the App's services and bound methods (app must have started, so that its
// job events flow). Cancelling ctx stops the running step; finished videos stay recorded and the
// one in hand is reported as interrupted. Returns the exit code; inputs that hold no video at all
// are said so (each folder named) and give kExitSomeFailed.
int Run(app::App& app, const bridge::MethodTable& methods, const Options& opts, const ContextPtr& ctx,
        Progress& progress);

}  // namespace brisklet::batch
