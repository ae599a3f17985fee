/*
 * Runs cut render jobs in the background. StartCutJob checks the request, claims the cut on the
 * running-jobs board and hands runJob to the job runner. runJob loads the config and the
 * transcript record, then builds ranges with their options, loudness target and captions. It notes
 * the job in the render journal and renders each output format through runPlatformCuts, which
 * makes one splitter call for all platforms and forwards throttled progress events. It then writes
 * subtitle sidecars, measures loudness, records the results in cut history, removes files that
 * were not delivered, and emits either the done or the cancelled event.
 */
#include "app/render/cut_jobs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "app/core/progress_throttle.h"
#include "app/core/time_left.h"
#include "app/render/clip_subtitles.h"
#include "app/render/cut_job_subtitles.h"
#include "app/render/render_journal.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/sync.h"
#include "domain/entity/cut_effects.h"
#include "domain/entity/ids.h"
#include "infrastructure/cuthistory/store.h"
#include "infrastructure/ffmpeg/invocation/encode_progress.h"
#include "infrastructure/ffmpeg/invocation/render_encoders.h"
#include "infrastructure/ffmpeg/media/even_loudness.h"
#include "infrastructure/ffmpeg/media/loudness.h"
#include "infrastructure/ffmpeg/media/media_tools.h"
#include "infrastructure/ffmpeg/media/thumbnail.h"
#include "infrastructure/ffmpeg/render/render_audio.h"
#include "infrastructure/ffmpeg/render/render_effects.h"
#include "infrastructure/ffmpeg/render/render_overlays.h"
#include "infrastructure/ffmpeg/splitter/splitter.h"
#include "infrastructure/ffmpeg/splitter/splitter_leftovers.h"
#include "infrastructure/ffmpeg/splitter/splitter_log.h"
#include "infrastructure/ffmpeg/splitter/splitter_names.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

using bridge::ojson;
using SteadyClock = std::chrono::steady_clock;

// The kind under which jobs are started and cancelled; StartCutJob and CancelCutJob must use the
// same value for Cancel to find the job.
constexpr const char* kCutJobKind = "cut";

// Everything one background run needs, passed to runJob by value. formats holds the single default
// format unless StartCutJob supplies the parsed list.
struct JobRun {
  App* app;
  std::string jobID;
  std::string historyID;  // trimmed
  StartCutJobInput in;
  ContextPtr ctx;
  SteadyClock::time_point started;
  std::vector<entity::OutputFormat> formats = {entity::kDefaultOutputFormat};
};

// Every platform gets the same 1080 x 1920 picture and sound, so the ranges are rendered once
// and the other platforms receive their own files by link, with their own names, progress and
// results.
// Each output format is its own render (one encode per range) in its own folder; progress counts
// the formats in order, so it never goes back when the next format starts.
std::vector<CutJobResult> runPlatformCuts(JobRun& job, const ffmpeg::VideoSplitter& splitter, const std::string& jobDir,
                                          const std::string& stem, const std::vector<ffmpeg::TimeRange>& ranges,
                                          bool telemetry,
                                          const entity::OutputFormat& format = entity::kDefaultOutputFormat,
                                          size_t formatIndex = 0, size_t formatCount = 1) {
  // Slots follow the order of job.in.Platforms, so results keep request order. An unsupported
  // platform keeps its slot, holding a failure.
  std::vector<CutJobResult> slots(job.in.Platforms.size());
  ProgressThrottle throttle;
  // The platforms share one render, so one estimate covers every encode of the job.
  std::mutex etaMu;
  TimeLeftEstimator eta;  // guarded by etaMu
  std::vector<ffmpeg::PlatformTarget> targets;
  // Unsupported platforms get no target, so target k maps back to its slot through slotOf[k].
  std::vector<size_t> slotOf;  // target -> slot
  for (size_t i = 0; i < job.in.Platforms.size(); ++i) {
    const std::string& platform = job.in.Platforms[i];
    auto prefix = platformPrefix(platform);
    if (!prefix) {
      // The error text comes from platformPrefix; the platform is never handed to the splitter.
      slots[i] = CutJobResult{platform, "", {}, prefix.error().Text(), false, {}, std::string(format.Name)};
      continue;
    }
    // platform and format are captured by copy, so each target's function reports for its own
    // platform.
    ffmpeg::SplitProgressFn progress = [&job, &throttle, &etaMu, &eta, platform, format, formatIndex,
                                        formatCount](const ffmpeg::SplitProgress& one) {
      // Rescales one format's progress to the whole job. With formatCount 2 and formatIndex 1, one
      // step 3 of 4 at fraction 0.75 becomes 7 of 8 at (1 + 0.75) / 2 = 0.875.
      const auto n = static_cast<int>(formatCount), k = static_cast<int>(formatIndex);
      const ffmpeg::SplitProgress p{k * one.Total + one.Current, n * one.Total, one.Stage, one.Path,
                                    (static_cast<double>(k) + one.Fraction) / static_cast<double>(n)};
      const int64_t now = ffmpeg::elapsedMs(job.started);
      TimeLeft estimate;
      {
        // Report and At run under the same lock, so an estimate is never read between another
        // platform's report and its own.
        std::lock_guard lock(etaMu);
        eta.Report(now, p.Fraction);
        estimate = eta.At(now);
      }
      // The last encode step bypasses the per-platform throttle, so listeners always see a
      // platform reach its total.
      bool force = p.Stage == "encode" && p.Current == p.Total;
      if (!throttle.shouldEmit(platform, SteadyClock::now(), force)) return;
      // A fraction of 0.875 gives 87; clamping keeps stray fractions inside 0..100.
      const int percent = std::clamp(static_cast<int>(p.Fraction * 100), 0, 100);
      // 0 says "finishing": the estimate ran out while the job goes on.
      const std::optional<int64_t> left = estimate.finishing ? std::optional<int64_t>(0) : estimate.leftMs;
      job.app->runningJobs->CutJobProgress(job.jobID, platform, p.Current, p.Total, p.Stage, percent,
                                           left.value_or(-1));
      ojson event{{"historyRecordId", job.historyID},
                  {"jobId", job.jobID},
                  {"platform", platform},
                  {"current", p.Current},
                  {"total", p.Total},
                  {"stage", p.Stage},
                  {"outputPath", p.Path},
                  {"percent", percent}};
      // A job with only the default format keeps its events without a format member.
      if (formatCount > 1 || format != entity::kDefaultOutputFormat) event["format"] = format.Name;
      if (left) event["timeLeftMs"] = *left;
      job.app->Emit("cut:progress", event);
    };
    targets.push_back(
        ffmpeg::PlatformTarget{formatPlatformDir(jobDir, format, platform), *prefix, std::move(progress)});
    slotOf.push_back(i);
  }
  // When no platform was supported there is nothing to render, and every slot already holds its
  // failure.
  if (targets.empty()) return slots;

  auto started = SteadyClock::now();
  // outcomes lines up with targets, one list of clip files or one error per target.
  auto outcomes =
      splitter.SplitVideoSocialForPlatforms(job.ctx, job.in.SourceFilePath, stem, targets, ranges, format.Frame);
  // Measures the whole shared split call, so each platform reports the same elapsed time.
  const std::string elapsed = ffmpeg::attrValue(ffmpeg::elapsedMs(started));
  for (size_t k = 0; k < targets.size(); ++k) {
    const std::string& platform = job.in.Platforms[slotOf[k]];
    const std::string& dir = targets[k].OutputDir;
    const auto& files = outcomes[k];
    if (!files) {
      ffmpeg::LogJobEvent(
          telemetry, "platform_failed",
          {{"job_id", job.jobID}, {"platform", platform}, {"elapsed_ms", elapsed}, {"error", files.error().Text()}});
      slots[slotOf[k]] = CutJobResult{platform, "", {}, files.error().Text(), false, {}, std::string(format.Name)};
      continue;
    }
    ffmpeg::LogJobEvent(telemetry, "platform_done",
                        {{"job_id", job.jobID},
                         {"platform", platform},
                         {"cuts", ffmpeg::attrValue(files->size())},
                         {"elapsed_ms", elapsed}});
    log::Printf("cut job {}: platform={} format={} cuts={} dir={}", job.jobID, platform, format.Name, files->size(),
                dir);
    // A success carries the platform's folder and clip files; subtitle files and loudness are
    // added later by runJob.
    slots[slotOf[k]] = CutJobResult{platform, dir, *files, "", true, {}, std::string(format.Name)};
  }
  return slots;
}

// any and all summarise every result across all formats and platforms.
void emitDone(const JobRun& job, const std::vector<CutJobResult>& results, bool any, bool all) {
  job.app->Emit("cut:job:done",
                ojson{{"jobId", job.jobID},
                      {"historyRecordId", job.historyID},
                      {"sourceFileName", std::filesystem::path(job.in.SourceFilePath).filename().string()},
                      {"results", cutJobResultsJSON(results)},
                      {"anySucceeded", any},
                      {"allSucceeded", all}});
}

// The folder of the running-job notes; empty without a workspace.
std::filesystem::path journalDir(const Services& s) {
  // Without a workspace the journal is skipped. A failing Subdir is logged and also yields the
  // empty path, so the job still runs without journal notes.
  if (!s.ws) return {};
  auto dir = s.ws->Subdir(kRenderJournalFolder);
  if (!dir) log::Printf("render journal: {}", dir.error().Text());
  return dir ? *dir : std::filesystem::path();
}

// The clips (and their thumbnails) of the platforms that succeeded: what a job keeps.
std::set<std::string> deliveredFiles(const std::vector<CutJobResult>& results) {
  // The set of paths RemoveJobLeftovers must keep: clips, the thumbnails ThumbnailImagePath names
  // for them, and subtitle files, from successful results only.
  std::set<std::string> kept;
  for (const auto& r : results) {
    if (!r.Success) continue;
    for (const std::string& f : r.Files) {
      kept.insert(f);
      if (auto thumb = ffmpeg::ThumbnailImagePath(f)) kept.insert(*thumb);
    }
    // The subtitle files beside the clips are delivered with them.
    kept.insert(r.SubtitleFiles.begin(), r.SubtitleFiles.end());
  }
  return kept;
}

// Runs on the job runner's thread and owns its copy of the run data.
void runJob(JobRun job) {
  App& app = *job.app;
  const Services& s = app.services();
  std::optional<Error> cfgErr;
  config::Config cfg;
  // A config that fails to load does not stop the job: cfg keeps its defaults, and the error is
  // passed on to the caption step.
  if (s.loadConfig) {
    if (auto loaded = s.loadConfig()) {
      cfg = *loaded;
    } else {
      cfgErr = loaded.error();
      log::Printf("start cut job {}: load config: {}", job.jobID, loaded.error().Text());
    }
  }
  const bool telemetry = config::RenderTelemetryEnabled(cfg);
  ffmpeg::LogJobEvent(telemetry, "job_start",
                      {{"job_id", job.jobID},
                       {"history_id", job.historyID},
                       {"platforms", ffmpeg::attrValue(job.in.Platforms.size())},
                       {"ranges", ffmpeg::attrValue(job.in.Ranges.size())}});

  std::optional<entity::TranscriptionHistoryRecord> record;
  // A missing or unreadable record just leaves rec null, so ranges render without
  // stored-transcript cues.
  if (!job.historyID.empty() && s.history) {
    if (auto got = s.history->Get(job.ctx, job.historyID)) record = std::move(*got);
  }
  const entity::TranscriptionHistoryRecord* rec = record ? &*record : nullptr;

  // Audio tracks are applied before the ranges are built, because buildSplitRanges copies opts
  // into each range.
  ffmpeg::CutOutputOptions opts = ffmpeg::EffectiveCutOptions(rec, cfg);
  ffmpeg::applyAudioTracksToOptions(
      ffmpeg::AudioRequest{job.in.AudioTracks, job.in.BgAudioPath, job.in.BgAudioVolume, job.in.BgAudioOffsetMs}, opts);
  auto [ranges, styles] = buildSplitRanges(job.in.Ranges, opts);
  const std::optional<double> loudness = jobLoudnessTarget(job.in, cfg);
  // Every range of the job is evened to the same target, or to none.
  for (ffmpeg::TimeRange& r : ranges) r.LoudnessTargetLufs = loudness;
  // When no range is usable the job ends at once: no folder, no journal note, and a done event
  // with no results and both flags false.
  if (ranges.empty()) {
    app.runningJobs->EndCutJob(job.jobID);
    emitDone(job, {}, false, false);
    return;
  }
  const auto& rangeStyles = styles;
  // The callback fills captions on all ranges. The returned cues are kept for the sidecar files
  // written after rendering.
  const SidecarCues sidecarCues = PrepareCaptionsAndSidecarCues(ranges, [&](std::vector<ffmpeg::TimeRange>& all) {
    applySubtitlesToCutRanges(all, rec, cfgErr, job.in.SubtitleStyle, cfg, rangeStyles,
                              SubtitleTranscribeEnv{s.appConfigPath, s.ws ? s.ws->TempDirOrEmpty().string() : ""});
  });

  const std::string stem = ffmpeg::sourceStem(job.in.SourceFilePath);
  const std::string parent = resolveCutsParentDir(job.in.SourceFilePath, cfg);
  // The job folder is planned under the parent as a unique base named after the source stem.
  const std::string jobDir = ffmpeg::PlanUniqueCutOutputBase(parent, stem);
  // Noted before the first clip, so a start after a kill can remove what this job left.
  const std::filesystem::path journal = journalDir(s);
  if (!journal.empty()) {
    std::error_code ec;
    const std::string absJobDir = std::filesystem::absolute(jobDir, ec).string();
    // A journal that cannot be written is only logged; the render goes ahead.
    if (auto st = NoteRenderStarted(journal, job.jobID, job.historyID, absJobDir); !st) {
      log::Printf("cut job {}: render journal: {}", job.jobID, st.error().Text());
    }
  }

  ffmpeg::EncoderSelector selector = ffmpeg::buildEncoderSelector(job.ctx, cfg);
  ffmpeg::VideoSplitter splitter(s.appConfigPath, s.renderExec, selector, app.renderSem, app.renderWorkers);
  const ffmpeg::EncodeProfile plain = ffmpeg::DefaultEncodeProfile();
  ffmpeg::LogJobEvent(
      telemetry, "encoder_selected",
      {{"job_id", job.jobID},
       {"platform_goos", std::string(ffmpeg::kRenderPlatform)},
       {"encoder", selector.SelectedVideoCodec()},
       {"hwaccel_active", ffmpeg::attrValue(selector.PickProfile(plain).VideoCodec != plain.VideoCodec)},
       {"render_workers", ffmpeg::attrValue(app.renderWorkers)}});

  std::vector<CutJobResult> results;
  // Formats render one after another. A cancellation stops the loop, so later formats are never
  // started.
  for (size_t f = 0; f < job.formats.size() && !job.ctx->Done(); ++f) {
    auto one = runPlatformCuts(job, splitter, jobDir, stem, ranges, telemetry, job.formats[f], f, job.formats.size());
    results.insert(results.end(), std::make_move_iterator(one.begin()), std::make_move_iterator(one.end()));
  }
  // Written once the clips are final, before the index records them.
  for (auto& r : results) {
    // Sidecars go only beside clips of successful platforms, and only after every format has
    // rendered.
    if (r.Success) r.SubtitleFiles = WriteClipSubtitles(r.Files, sidecarCues);
  }
  // Loudness is not measured for a cancelled job, whose files are about to be removed.
  if (!job.ctx->Done()) measureClipLoudness(job.ctx, ffmpeg::ProgramOrDefault(cfg.FFmpegPath, "ffmpeg"), results);
  // all starts false for an empty result list, so a job with no results never counts as fully
  // successful.
  bool any = false, all = !results.empty();
  for (const auto& r : results) {
    any = any || r.Success;
    all = all && r.Success;
  }
  const std::string elapsed = ffmpeg::attrValue(ffmpeg::elapsedMs(job.started));
  // Off the board before the final event (see RunningJobs).
  app.runningJobs->EndCutJob(job.jobID);
  // This checks cancellation again, so a cancel during measuring also discards the job.
  if (job.ctx->Done()) {
    // A cancelled job is not recorded: nothing of it stays, finished clips included.
    ffmpeg::RemoveJobLeftovers(jobDir, {});
    if (!journal.empty()) NoteRenderEnded(journal, job.jobID);
    ffmpeg::LogJobEvent(telemetry, "job_cancelled", {{"job_id", job.jobID}, {"elapsed_ms", elapsed}});
    app.Emit("cut:job:cancelled", ojson{{"jobId", job.jobID}, {"historyRecordId", job.historyID}});
    return;
  }
  ffmpeg::LogJobEvent(telemetry, "job_done",
                      {{"job_id", job.jobID},
                       {"elapsed_ms", elapsed},
                       {"all_succeeded", ffmpeg::attrValue(all)},
                       {"any_succeeded", ffmpeg::attrValue(any)}});
  // Recorded before the final event, so a screen that lists the clips on that event finds them.
  std::vector<cuthistory::PlatformResult> records;
  for (const auto& r : results) {
    // Labels are attached only to successful platforms; failed ones are recorded with their error
    // and no labels.
    records.push_back({r.Platform, r.OutputDir, r.Files, r.Error, r.Success, r.SubtitleFiles,
                       r.Success ? clipLabels(job.in.Ranges, r.Files) : std::map<std::string, cuthistory::ClipLabel>{},
                       r.Loudness, r.Format});
  }
  cuthistory::persistRenderedCuts(s.cutHistory.get(), job.jobID, job.historyID, records);
  // Clips of platforms that failed are not recorded either; nor is an empty folder kept.
  ffmpeg::RemoveJobLeftovers(jobDir, deliveredFiles(results));
  if (!journal.empty()) NoteRenderEnded(journal, job.jobID);
  emitDone(job, results, any, all);
}

}  // namespace

// Measures the files of the first successful result by position, then copies figures by index to
// every successful result. A result with more files than the first gets no figures for the extra
// ones.
void measureClipLoudness(const ContextPtr& ctx, const std::string& ffmpegBin, std::vector<CutJobResult>& results) {
  std::vector<std::optional<cuthistory::ClipLoudness>> byRange;
  bool measured = false;
  for (CutJobResult& r : results) {
    if (!r.Success) continue;
    if (!measured) {
      measured = true;
      for (const std::string& f : r.Files) {
        auto got = ffmpeg::MeasureFileLoudness(ctx, ffmpegBin, f);
        // A failed measurement still pushes an empty entry, which keeps byRange aligned with file
        // positions.
        if (!got) log::Printf("clip loudness: {}: {}", f, got.error().Text());
        // Silence has no peak to show (-inf); such a clip keeps no figures.
        const bool finite = got && std::isfinite(got->integratedLufs) && std::isfinite(got->truePeakDb);
        byRange.push_back(finite ? std::optional(cuthistory::ClipLoudness{got->integratedLufs, got->truePeakDb})
                                 : std::nullopt);
      }
    }
    for (size_t i = 0; i < r.Files.size() && i < byRange.size(); ++i) {
      if (byRange[i]) r.Loudness[r.Files[i]] = *byRange[i];
    }
  }
}

// StartCutJob has already parsed in.Loudness, so a non-empty request normally parses here too.
std::optional<double> jobLoudnessTarget(const StartCutJobInput& in, const config::Config& cfg) {
  // The request's choice when it makes one (checked when the job starts), else the user's setting.
  auto fromRequest = ffmpeg::ParseLoudnessSetting(in.Loudness);
  // A request that parses to nothing, such as "off", returns no target. A blank request falls
  // through to the setting.
  if (!text::Trimmed(in.Loudness).empty() && fromRequest) return *fromRequest;
  auto fromSetting = ffmpeg::ParseLoudnessSetting(config::EvenLoudnessSetting(cfg));
  // A setting that fails to parse falls back to the default target instead of failing the job.
  return fromSetting ? *fromSetting : std::optional<double>(ffmpeg::kDefaultLoudnessTargetLufs);
}

// The id names the job on the board, in events, in the journal and for cancellation.
std::string newCutJobID() { return "job-" + entity::RandomHex(8); }

Result<std::string> platformPrefix(const std::string& platform) {
  // Matching ignores surrounding spaces and case. The error quotes the platform exactly as given.
  std::string p = text::ToLowerAscii(text::TrimSpace(platform));
  if (p == "instagram") return std::string("ig");
  if (p == "youtube_shorts") return std::string("yts");
  if (p == "tiktok") return std::string("tt");
  return Failf("unsupported platform: {}", platform);
}

std::vector<ffmpeg::FocusKeyframe> convertFocusKeyframes(const std::vector<FocusKeyframeInput>& in) {
  std::vector<ffmpeg::FocusKeyframe> out;
  out.reserve(in.size());
  for (const auto& k : in) {
    // Any transition other than "ease", empty included, becomes "snap".
    const bool ease = text::ToLowerAscii(text::TrimSpace(k.Transition)) == "ease";
    out.push_back(ffmpeg::FocusKeyframe{k.AtMs, k.X, ease ? "ease" : "snap"});
  }
  return out;
}

// Mirroring and both overlay lists always come from the range, so a range without overlays clears
// any the job options held.
ffmpeg::CutOutputOptions mergeCutOutForRange(const ffmpeg::CutOutputOptions& job, const CutRangeInput& r) {
  ffmpeg::CutOutputOptions o = job;
  // A range's own effect replaces the job's; an unknown one means none.
  if (std::string s = text::Trimmed(r.CutEffectStart); !s.empty()) {
    o.EffectStart = entity::IsCutEntryEffect(s) ? s : entity::kCutEffectNone;
  }
  if (std::string e = text::Trimmed(r.CutEffectEnd); !e.empty()) {
    o.EffectEnd = entity::IsCutExitEffect(e) ? e : entity::kCutEffectNone;
  }
  o.MirrorHorizontal = r.MirrorHorizontal;
  o.ImageOverlays = ffmpeg::convertImageOverlays(r.ImageOverlays);
  o.VideoOverlays = ffmpeg::convertVideoOverlays(r.VideoOverlays);
  return o;
}

namespace {
// A range must start at 0 or later and end after it starts; 500..500 or 800..300 is dropped.
// buildSplitRanges and clipLabels share this test, so their orders line up.
bool usableRange(const CutRangeInput& in) { return in.StartMs >= 0 && in.StartMs < in.EndMs; }
}  // namespace

std::map<std::string, cuthistory::ClipLabel> clipLabels(const std::vector<CutRangeInput>& ranges,
                                                        const std::vector<std::string>& files) {
  std::vector<const CutRangeInput*> usable;
  for (const CutRangeInput& r : ranges) {
    if (usableRange(r)) usable.push_back(&r);
  }
  std::map<std::string, cuthistory::ClipLabel> out;
  // For example, three usable ranges but two files means the clips cannot be matched, so no labels
  // are given.
  if (usable.size() != files.size()) return out;
  for (size_t i = 0; i < files.size(); ++i) {
    // A range with neither title nor description gets no entry in the map.
    if (usable[i]->ContextTitle.empty() && usable[i]->Description.empty()) continue;
    out.emplace(files[i], cuthistory::ClipLabel{usable[i]->ContextTitle, usable[i]->Description});
  }
  return out;
}

std::pair<std::vector<ffmpeg::TimeRange>, std::vector<std::optional<ffmpeg::CutDraftSubtitleStyle>>> buildSplitRanges(
    const std::vector<CutRangeInput>& ranges, const ffmpeg::CutOutputOptions& opts) {
  std::vector<ffmpeg::TimeRange> out;
  std::vector<std::optional<ffmpeg::CutDraftSubtitleStyle>> styles;
  for (const CutRangeInput& in : ranges) {
    if (!usableRange(in)) continue;
    ffmpeg::TimeRange r;
    r.StartMs = in.StartMs;
    r.EndMs = in.EndMs;
    r.BurnSubtitles = in.BurnSubtitles;
    r.CutOut = mergeCutOutForRange(opts, in);
    for (const auto& rem : in.RemovalIntervals) {
      // Empty or reversed removal intervals are dropped silently.
      if (rem.StartMs < rem.EndMs) r.RemovalIntervals.push_back({rem.StartMs, rem.EndMs});
    }
    r.FocusKeyframes = convertFocusKeyframes(in.FocusKeyframes);
    // A layout without X or X2 gets 0.5 for the missing one.
    for (const auto& l : in.Layouts) r.Layouts.push_back({l.AtMs, l.Layout, l.X.value_or(0.5), l.X2.value_or(0.5)});
    r.Title = in.ContextTitle;
    for (const auto& c : in.SubtitleCues) {
      // Zero-length or reversed editor cues are dropped. The two trailing fields start at 0.
      if (c.StartMs < c.EndMs) r.Cues.push_back(ffmpeg::SubtitleCue{c.StartMs, c.EndMs, c.Text, 0, 0});
    }
    out.push_back(std::move(r));
    // A style is pushed only for kept ranges, so styles stays parallel to out.
    styles.push_back(in.SubtitleStyle);
  }
  return {std::move(out), std::move(styles)};
}

std::string formatPlatformDir(const std::string& jobDir, const entity::OutputFormat& format,
                              const std::string& platform) {
  // An empty Folder puts platform folders directly under the job folder.
  if (format.Folder.empty()) return ffmpeg::SafeJoin(jobDir, {platform});
  return ffmpeg::SafeJoin(jobDir, {std::string(format.Folder), platform});
}

std::string resolveCutsParentDir(const std::string& sourcePath, const config::Config& cfg) {
  // Tries the trimmed configured path, then the default path. A blank candidate is skipped, and
  // one that cannot be created is logged before trying the next.
  for (const std::string& candidate : {text::Trimmed(cfg.OutputPath), config::DefaultCutsOutputPath().string()}) {
    if (candidate.empty()) continue;
    if (auto st = MkdirAll(candidate, std::filesystem::perms(0755)); !st) {
      log::Printf("resolve cuts parent dir: mkdir {} failed: {} — trying next candidate", ffmpeg::quoteText(candidate),
                  st.error().Text());
      continue;
    }
    return candidate;
  }
  std::string dir = std::filesystem::path(sourcePath).parent_path().string();
  // A bare file name such as "clip.mp4" has no parent, so "." is returned.
  return dir.empty() ? "." : dir;
}

ojson cutJobResultsJSON(const std::vector<CutJobResult>& results) {
  ojson arr = ojson::array();
  for (const auto& r : results) {
    ojson j = ojson::object();
    j["platform"] = r.Platform;
    j["outputDir"] = r.OutputDir;
    // files is written even when empty. subtitleFiles, loudness and error appear only when
    // non-empty.
    j["files"] = r.Files;  // [] on failure
    if (!r.SubtitleFiles.empty()) j["subtitleFiles"] = r.SubtitleFiles;
    if (!r.Loudness.empty()) j["loudness"] = cuthistory::LoudnessJSON(r.Loudness);
    if (!r.Error.empty()) j["error"] = r.Error;
    j["success"] = r.Success;
    j["format"] = r.Format;
    arr.push_back(std::move(j));
  }
  return arr;
}

Result<std::string> StartCutJob(App& app, const StartCutJobInput& in) {
  // All checks run before anything is registered, so a rejected request leaves no board entry.
  if (text::TrimSpace(in.SourceFilePath).empty()) return Fail("start cut job: empty source file path");
  if (in.Platforms.empty()) return Fail("start cut job: no platforms");
  if (in.Ranges.empty()) return Fail("start cut job: no ranges");
  if (auto target = ffmpeg::ParseLoudnessSetting(in.Loudness); !target)
    return FailWrap("start cut job", target.error());
  auto formats = entity::ParseOutputFormats(in.Formats);
  if (!formats) return FailWrap("start cut job", formats.error());

  std::string id = newCutJobID();
  RunningCutJob board;
  board.jobId = id;
  board.historyRecordId = text::Trimmed(in.HistoryRecordID);
  board.sourceFileName = std::filesystem::path(in.SourceFilePath).filename().string();
  // The board shows the first platform. total counts every requested range, usable or not.
  board.platform = in.Platforms.front();
  board.stage = "starting";
  board.total = static_cast<int>(in.Ranges.size());
  board.sourceFilePath = text::Trimmed(in.SourceFilePath);
  for (const CutRangeInput& r : in.Ranges) board.ranges.emplace_back(r.StartMs, r.EndMs);
  // One render of a cut at a time: a second would write the same clip again beside the first.
  if (auto running = app.runningJobs->ClaimCutJob(board)) {
    return Failf("start cut job: this cut is already rendering (job {})", *running);
  }

  auto started =
      app.jobs().Start(JobInfo{kCutJobKind, id, board.sourceFileName},
                       [&app, id, historyID = board.historyRecordId, in, formats = *formats](const ContextPtr& ctx) {
                         runJob(JobRun{&app, id, historyID, in, ctx, SteadyClock::now(), formats});
                         app.runningJobs->EndCutJob(id);
                       });
  // A runner that refuses the job gets the claim released, so the same cut can be started again
  // later.
  if (!started.started) {
    app.runningJobs->EndCutJob(id);
    return Fail("start cut job: the application is shutting down");
  }
  return id;
}

Status CancelCutJob(App& app, const std::string& jobID) {
  // Cancel reports false for an id that is not registered under the cut kind, including one that
  // has finished.
  if (!app.jobs().Cancel(kCutJobKind, jobID)) return Failf("cut job {} not found or already finished", jobID);
  return Ok();
}

}  // namespace brisklet::app
