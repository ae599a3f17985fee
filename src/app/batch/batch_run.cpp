/*
 * Drives the headless batch run. It collects the videos, takes this shard's share, and runs each
 * through input check, transcription, cut suggestion and rendering. The JSON report is rewritten
 * after every video. The report path and output folder come from the options, falling back to the
 * configuration. Earlier reports in the report's folder let unchanged unreadable files be skipped.
 */
#include "app/batch/batch_run.h"

#include <sys/stat.h>

#include "app/batch/steps.h"
#include "app/batch/videos.h"
#include "base/fs.h"
#include "base/log.h"
#include "infrastructure/cuthistory/store.h"

namespace brisklet::batch {

namespace fs = std::filesystem;

// An empty --output returns the loader as is. Otherwise the folder is made absolute once, now, and
// every later load overrides OutputPath with it.
config::EffectiveLoader WithOutputFolder(config::EffectiveLoader load, const std::string& outputDir) {
  if (outputDir.empty()) return load;
  std::error_code ec;
  // Errors go into ec rather than throwing; on failure std::filesystem::absolute returns an empty
  // path, and that empty string becomes OutputPath.
  const std::string abs = fs::absolute(outputDir, ec).lexically_normal().string();
  return [load = std::move(load), abs]() -> Result<config::Config> {
    auto cfg = load();
    // A failed load is passed through untouched.
    if (cfg) cfg->OutputPath = abs;
    return cfg;
  };
}

fs::path ReportPath(const Options& opts, const config::Config& cfg) {
  // --report wins outright; the shard suffix applies only to the default name.
  if (!opts.reportPath.empty()) return fs::absolute(opts.reportPath);
  fs::path dir = opts.outputDir.empty() ? fs::path(cfg.OutputPath) : fs::path(opts.outputDir);
  // With neither --output nor a configured folder, the default cuts folder is used.
  if (dir.empty()) dir = config::DefaultCutsOutputPath();
  // Shard 2 of 4 writes batch-report-2-of-4.json, so shards sharing a folder keep separate
  // reports; an unsharded run writes batch-report.json.
  const std::string name = opts.shardCount > 1 ? "batch-report-" + std::to_string(opts.shardIndex) + "-of-" +
                                                     std::to_string(opts.shardCount) + ".json"
                                               : "batch-report.json";
  return fs::absolute(dir / name);
}

namespace {

// One video from start to end; a failure goes into the report with the step it happened in.
// The size and time of change of a file; -1 and 0 when it cannot be read.
void noteSource(const fs::path& video, VideoReport& out) {
  struct stat st {};
  // If stat fails, the report keeps its default size and time, and no error is raised.
  if (::stat(video.c_str(), &st) != 0) return;
  out.sourceBytes = st.st_size;
  out.sourceModified = st.st_mtime;
}

// True (and out filled) when an earlier run found this very file unreadable and it is unchanged.
bool skipUnreadable(const StepEnv& env, VideoReport& out) {
  // The lookup key is the source path string exactly as recorded.
  auto it = env.earlier.unreadable.find(out.source);
  // --force always retries, and a file not listed as unreadable before is always tried.
  if (env.opts.force || it == env.earlier.unreadable.end()) return false;
  // Any change in size or modification time means the file may differ, so it is tried again.
  if (it->second.sourceBytes != out.sourceBytes || it->second.sourceModified != out.sourceModified) return false;
  out.skipped = true;
  // The earlier cause is recorded again under the input step, so the report still shows why the
  // file was skipped.
  out.failures.push_back({"input", it->second.cause});
  return true;
}

// The steps run in order: input, transcribe, suggest, render. The first failing step ends the
// video.
VideoReport processVideo(StepEnv& env, const fs::path& video) {
  VideoReport out;
  out.source = video.string();
  noteSource(video, out);
  if (skipUnreadable(env, out)) return out;
  // A step that stopped because the user stopped the run leaves the video interrupted: the
  // cancellation is no failure of the video's own.
  auto fail = [&](const char* stage, const Error& err) {
    // Cancellation is checked when the step fails; if the run was stopped, the step's error is not
    // recorded as the video's failure.
    if (env.ctx->Done()) {
      out.interrupted = true;
    } else {
      out.failures.push_back({stage, err.Text()});
    }
  };
  auto local = CheckInput(env, out.source);
  if (!local) {
    fail("input", local.error());
    return out;
  }
  if (auto st = Transcribe(env, *local, out); !st) {
    fail("transcribe", st.error());
    return out;
  }
  // Suggestions are looked up by out.historyId, read after Transcribe has had out to fill in.
  auto rows = CutRows(env, out.historyId);
  if (!rows) {
    fail("suggest", rows.error());
    return out;
  }
  // This counts every suggestion, before --max-clips limits what is rendered.
  out.suggestions = static_cast<int>(rows->size());
  // A dry run ends here, with suggestions counted and nothing rendered.
  if (env.opts.dryRun) return out;
  // Only the rows chosen by BestRows, bounded by --max-clips, go to Render.
  if (auto st = Render(env, *local, BestRows(std::move(*rows), env.opts.maxClips), out); !st) {
    fail("render", st.error());
  }
  return out;
}

}  // namespace

int Run(app::App& app, const bridge::MethodTable& methods, const Options& opts, const ContextPtr& ctx,
        Progress& progress) {
  std::vector<fs::path> emptyFolders;
  // Folders without any video are gathered separately so each can be named below.
  auto all = CollectVideos(opts.inputs, &emptyFolders);
  if (!all) {
    // A collection error prints the usage text and gives the usage exit code.
    std::fprintf(stderr, "brisklet batch: %s\n%s", all.error().what(), kUsage);
    return kExitUsage;
  }
  for (const fs::path& dir : emptyFolders) std::fprintf(stderr, "brisklet batch: no video found in %s\n", dir.c_str());
  // No video at all counts as a failed run; the generic message is printed only when no folder was
  // already named.
  if (all->empty()) {
    if (emptyFolders.empty()) std::fputs("brisklet batch: no video found\n", stderr);
    return kExitSomeFailed;
  }
  // The shard split is made on the full collected list.
  const std::vector<fs::path> videos = ShardOf(*all, opts.shardIndex, opts.shardCount);
  config::Config cfg;
  // With no loader or a failed load, a default Config is used; cfg here only serves ReportPath.
  if (app.services().loadConfig) cfg = app.services().loadConfig().value_or(config::Config{});
  const fs::path reportPath = ReportPath(opts, cfg);

  // Earlier reports are read from this report's folder, for skipping unreadable files.
  StepEnv env{app, methods, opts, ctx, progress, ReadEarlierReports(reportPath.parent_path())};
  Report report;
  report.startedAt = cuthistory::NowLocalRFC3339Nano();
  report.shardIndex = opts.shardIndex;
  report.shardCount = opts.shardCount;
  report.dryRun = opts.dryRun;
  // A failed write is only logged; the run goes on.
  auto save = [&] {
    if (auto st = WriteReport(reportPath, report); !st) log::Printf("batch: write report: {}", st.error().Text());
  };
  // Cancellation is checked before each video, so a stopped run starts no new one.
  for (size_t i = 0; i < videos.size() && !ctx->Done(); ++i) {
    progress.VideoStart(i, videos.size(), videos[i].string());
    VideoReport v = processVideo(env, videos[i]);
    progress.VideoDone(v);
    report.videos.push_back(std::move(v));
    save();  // after every video, so a kill loses at most the one in hand
  }
  // The flag reflects cancellation at the end, even if the last video finished.
  report.interrupted = ctx->Done();
  report.finishedAt = cuthistory::NowLocalRFC3339Nano();
  // The final save adds finishedAt and the interrupted flag.
  save();
  progress.Finished(report, reportPath.string());
  // Interruption takes precedence: 130 even if some videos failed; otherwise any failed video
  // gives 1.
  if (report.interrupted) return kExitInterrupted;
  for (const VideoReport& v : report.videos) {
    if (v.failed()) return kExitSomeFailed;
  }
  return kExitOK;
}

}  // namespace brisklet::batch
