/*
 * Cuts one source video into several clips in parallel, one per time range. Each range goes
 * through up to three ffmpeg steps: an optional removal extract, pass 1 from the planned inputs,
 * and an optional subtitle-burn or post-only pass. SplitVideoSocialWithProgress validates its
 * arguments, fills a shared Run, starts one task per range in a TaskGroup and collects the output
 * paths by range index. renderRange does the per-range work and queues a background thumbnail
 * thread on the Run. Each ffmpeg call goes through runWithSem, and all thumbnail threads are
 * joined before the split returns, whether it failed or not.
 */
#include "infrastructure/ffmpeg/splitter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "config/config.h"
#include "infrastructure/ffmpeg/drawtext.h"
#include "infrastructure/ffmpeg/probe.h"
#include "infrastructure/ffmpeg/render_framing.h"
#include "infrastructure/ffmpeg/render_passes.h"
#include "infrastructure/ffmpeg/render_ranges.h"
#include "infrastructure/ffmpeg/render_removals.h"
#include "infrastructure/ffmpeg/splitter_log.h"
#include "infrastructure/ffmpeg/splitter_names.h"
#include "infrastructure/ffmpeg/thumbnail.h"
#include "platform/fs.h"
#include "platform/log.h"

namespace brisklet::ffmpeg {

namespace {

// Strips only ASCII whitespace from both ends; a path with leading spaces and a trailing newline
// comes back without them.
std::string trimmed(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return std::string(s);
}

void removeQuietly(const std::string& path) {
  // The unlink result is ignored, so a file already moved or never created is not an error, and an
  // empty path is skipped.
  if (!path.empty()) ::unlink(path.c_str());
}

// Runs an action when the scope ends, whatever the outcome.
template <typename F>
struct OnExit {
  F fn;
  // The action runs in the destructor, so it fires on every return path of the enclosing scope,
  // early failures included.
  ~OnExit() { fn(); }
};
template <typename F>
OnExit(F) -> OnExit<F>;

// "<text>: <cause>" kept as the cause's wrapper, with the tool output after a line break.
Error withOutput(std::string_view context, const Error& err, std::string_view output) {
  // The new error keeps err as its cause; its text is the context and the cause's text, followed
  // by the tool output on the next line.
  return err.WithText(fmt::format("{}: {}\n{}", context, err.Text(), output));
}

}  // namespace

// What every range of one platform run shares.
struct VideoSplitter::Run {
  ContextPtr callerCtx;  // thumbnails run under the caller's context, not the group's
  std::string source;
  std::string outputDir;
  std::string prefix;  // sanitised
  std::string ext;
  std::string ffmpegBin;
  std::string ffprobeBin;
  bool telemetry = true;
  SplitProgressFn progress;
  int total = 0;
  // Range tasks report concurrently, so the step count is atomic.
  mutable std::atomic<int> counter{0};
  // Guards thumbnails, which range tasks append to while other tasks are still running.
  mutable std::mutex thumbMu;
  mutable std::vector<std::thread> thumbnails;

  void report(const std::string& stage, const std::string& path) const {
    // Pre-increment gives each call a distinct 1-based step, so with total computed up front the
    // callback can show, for example, 4 of 6.
    int current = ++counter;
    if (progress) progress(current, total, stage, path);
  }
};

// A null executor falls back to the OS command executor, so exec_ is never null.
VideoSplitter::VideoSplitter(std::filesystem::path cfgPath, std::shared_ptr<CommandExecutor> exec,
                             EncoderSelector selector, std::shared_ptr<WeightedSemaphore> renderSem, int rangeWorkers)
    : cfgPath_(std::move(cfgPath)),
      exec_(exec ? std::move(exec) : std::make_shared<OSCommandExecutor>()),
      selector_(std::move(selector)),
      renderSem_(std::move(renderSem)),
      rangeWorkers_(rangeWorkers) {}

CommandOutput VideoSplitter::runWithSem(const ContextPtr& ctx, const std::string& program,
                                        const std::vector<std::string>& args) const {
  // Without a render semaphore, commands run unthrottled.
  if (!renderSem_) return exec_->Run(ctx, program, args);
  // Each command takes weight 1. If the acquire fails, for example because ctx ended, the command
  // is not run and the acquire error is returned with empty output.
  if (auto st = renderSem_->Acquire(ctx, 1); !st) return CommandOutput{"", std::unexpected(st.error())};
  CommandOutput out = exec_->Run(ctx, program, args);
  // The weight is released only after the command returns, so the semaphore caps concurrent ffmpeg
  // processes across all callers that share it.
  renderSem_->Release(1);
  return out;
}

Result<std::vector<std::string>> VideoSplitter::SplitVideoSocialWithProgress(
    const ContextPtr& ctx, const std::string& inputPath, const std::string& outputDir, const std::string& originalStem,
    const std::string& platformPrefix, const std::vector<TimeRange>& ranges, const SplitProgressFn& progress) const {
  // A string made only of whitespace counts as empty.
  if (trimmed(originalStem).empty()) return Fail("split video social: empty original stem");
  if (trimmed(platformPrefix).empty()) return Fail("split video social: empty platform prefix");
  if (trimmed(inputPath).empty()) return Fail("split video social: empty input path");
  if (trimmed(outputDir).empty()) return Fail("split video social: empty output directory");
  if (ranges.empty()) return Fail("split video social: no ranges");
  // Each range must start at or after 0 and end after its start; start 5000 with end 5000 fails
  // and reports its index.
  for (size_t i = 0; i < ranges.size(); ++i) {
    const TimeRange& r = ranges[i];
    if (r.StartMs < 0 || r.StartMs >= r.EndMs) {
      return Failf("split video social: invalid range at index {}: startMs={} endMs={}", i, r.StartMs, r.EndMs);
    }
  }
  if (auto st = MkdirAll(outputDir, std::filesystem::perms(0755)); !st) {
    return FailWrap("split video social: mkdir output", st.error());
  }

  config::Config cfg;
  // A missing or unreadable config leaves the defaults in place, and empty binary paths fall back
  // to the bare names ffmpeg and ffprobe.
  if (auto loaded = config::LoadFromFile(cfgPath_)) cfg = *loaded;
  Run run;
  run.callerCtx = ctx;
  run.source = inputPath;
  run.outputDir = outputDir;
  run.ffmpegBin = trimmed(cfg.FFmpegPath).empty() ? "ffmpeg" : trimmed(cfg.FFmpegPath);
  run.ffprobeBin = trimmed(cfg.FFprobePath).empty() ? "ffprobe" : trimmed(cfg.FFprobePath);
  run.telemetry = config::RenderTelemetryEnabled(cfg);
  run.progress = progress;
  const auto started = std::chrono::steady_clock::now();
  LogJobEvent(run.telemetry, "split_start",
              {{"platform_prefix", platformPrefix},
               {"ranges", attrValue(ranges.size())},
               {"output_dir", outputDir},
               {"encoder", selector_.SelectedVideoCodec()}});

  run.prefix = SanitizePathToken(platformPrefix);
  run.ext = sourceExtension(inputPath);
  // total counts every report the ranges will make: one encode step each, plus transcribing and
  // subtitles for a transcribed range, or subtitles alone for a range with ready cues. One plain,
  // one transcribed and one cue range give 1 + 3 + 2 = 6.
  for (const TimeRange& r : ranges) {
    run.total += 1;
    if (r.BurnSubtitles && r.TranscribeFn) {
      run.total += 2;
    } else if (r.BurnSubtitles && !r.Cues.empty()) {
      run.total += 1;
    }
  }

  // The vector is pre-sized so each task writes only its own slot, which keeps output order equal
  // to range order without locking.
  std::vector<std::string> outputs(ranges.size());
  Status groupStatus;
  {
    TaskGroup group(ctx);
    std::shared_ptr<WeightedSemaphore> limit;
    // With rangeWorkers_ at zero or below, no per-run limit is made and all range tasks start at
    // once, throttled only by renderSem_ when it is set.
    if (rangeWorkers_ > 0) limit = std::make_shared<WeightedSemaphore>(rangeWorkers_);
    for (size_t i = 0; i < ranges.size(); ++i) {
      group.Go([this, &run, &outputs, &ranges, limit, i](const ContextPtr& gctx) -> Status {
        if (limit) {
          if (auto st = limit->Acquire(gctx, 1); !st) return st;
        }
        TimeRange copy = ranges[i];  // each task works on its own copy
        auto out = renderRange(gctx, run, copy, i);
        // The slot is freed before the result is checked, so it is released whether the render
        // succeeded or failed.
        if (limit) limit->Release(1);
        if (!out) return std::unexpected(out.error());
        outputs[i] = *out;
        return Ok();
      });
    }
    // The inner scope ends the group before the thumbnail threads are joined.
    groupStatus = group.Wait();
  }
  {
    std::vector<std::thread> pending;
    {
      std::lock_guard lock(run.thumbMu);
      pending.swap(run.thumbnails);
    }
    for (auto& t : pending) t.join();
  }

  if (!groupStatus) {
    LogJobEvent(run.telemetry, "split_failed",
                {{"platform_prefix", platformPrefix},
                 {"elapsed_ms", attrValue(elapsedMs(started))},
                 {"error", groupStatus.error().Text()}});
    return std::unexpected(groupStatus.error());
  }
  LogJobEvent(run.telemetry, "split_done",
              {{"platform_prefix", platformPrefix},
               {"ranges", attrValue(ranges.size())},
               {"elapsed_ms", attrValue(elapsedMs(started))}});
  return outputs;
}

Result<std::string> VideoSplitter::renderRange(const ContextPtr& ctx, const Run& run, const TimeRange& r,
                                               size_t index) const {
  // A fresh short ID names the final file and its temporaries, so ranges in one run do not share
  // names.
  const std::string id = newShortPartID();
  // The long prefixed name is passed together with a shorter c_ name as the alternative.
  auto finalPath = joinWithBudget(run.outputDir, fmt::format("{}_part_{}{}", run.prefix, id, run.ext),
                                  fmt::format("c_{}{}", id, run.ext));
  if (!finalPath) return FailWrap("split video social", finalPath.error());

  int64_t clipMs = r.EndMs - r.StartMs;
  // Removals shorten the clip timeline, so focus keyframes are remapped onto it; without removals
  // they are used as given.
  std::vector<FocusKeyframe> keyframes =
      r.RemovalIntervals.empty() ? r.FocusKeyframes
                                 : remapFocusKeyframesForRemovals(clipMs, r.RemovalIntervals, r.FocusKeyframes);
  RenderTimer timer{run.telemetry,
                    {{"range_idx", attrValue(index)},
                     {"platform_prefix", run.prefix},
                     {"range_dur_ms", attrValue(r.EndMs - r.StartMs)}}};
  // The range_total stage is closed on every return path.
  OnExit endTotal{timer.Stage("range_total")};

  int64_t sourceStartMs = r.StartMs;
  std::string pass1Input = run.source;

  // Removal extract: the kept spans joined into one temporary clip, deleted when the range ends.
  std::string prePath;
  // Declared after prePath, so it is destroyed first and still sees the path; it deletes the
  // extract only if one was named.
  OnExit removePre{[&prePath] { removeQuietly(prePath); }};
  if (!r.RemovalIntervals.empty()) {
    std::vector<keepSegment> segments = computeKeepSegments(r.StartMs, r.EndMs, r.RemovalIntervals);
    // If nothing is kept, the extract is skipped and pass 1 reads the source from the range start.
    if (!segments.empty()) {
      auto pre = joinWithBudget(run.outputDir, fmt::format("_pre_{}{}", id, run.ext), fmt::format("p_{}{}", id, run.ext));
      if (!pre) return FailWrap("split video social", pre.error());
      prePath = *pre;
      Invocation inv = BuildRemovalExtractInvocation(run.source, prePath, segments);
      inv.Profile = selector_.PickProfile(inv.Profile);
      auto done = timer.Stage("removal_extract",
                              {{"keep_segments", attrValue(segments.size())}, {"encoder", inv.Profile.VideoCodec}});
      CommandOutput out = runWithSem(ctx, run.ffmpegBin, inv.Args());
      done();
      if (!out.Err) return Fail(withOutput("apply removal intervals", out.Err.error(), out.Output));
      double keptSec = 0;
      for (const keepSegment& s : segments) keptSec += s.endSec - s.startSec;
      // From here pass 1 works on the extract, whose length is the sum of the kept spans and which
      // starts at zero; kept spans of 0 to 4 s and 6 to 10 s give clipMs 8000.
      clipMs = static_cast<int64_t>(keptSec * 1000);
      sourceStartMs = 0;
      pass1Input = prePath;
    }
  }

  std::string watermark = trimmed(r.CutOut.WatermarkPath);
  // A watermark that is named but cannot be stat'ed, or is a folder, fails the range; a missing
  // file keeps kNotExist in the cause.
  if (!watermark.empty()) {
    struct stat sb {};
    if (::stat(watermark.c_str(), &sb) != 0) {
      int e = errno;
      Error cause = e == ENOENT ? Error::Of(kNotExist, PathErrorText("stat", watermark, e))
                                : Error(PathErrorText("stat", watermark, e));
      return Fail(cause.WithText(fmt::format("watermark: {}: {}", quoteText(watermark), cause.Text())));
    }
    if (S_ISDIR(sb.st_mode)) return Failf("watermark: {}: not a file", quoteText(watermark));
  }

  RangeInputs inputs = ValidateRangeInputs(r.CutOut);
  // Audio presence is probed before planning, so the plan knows which video overlays have sound to
  // mix.
  for (VideoOverlay& v : inputs.VideoOverlays) v.HasAudio = ProbeHasAudioStream(ctx, v.FilePath, run.ffprobeBin);
  RangePlan plan = PlanRange(r, inputs, clipMs, sourceStartMs, keyframes);

  std::string pass1Out = *finalPath;
  std::string tmpPath;  // the pass-1 clip when a subtitle pass follows; never left behind
  OnExit removeTmp{[&tmpPath] { removeQuietly(tmpPath); }};
  // When subtitles are to be burned, pass 1 writes a temporary clip that a later pass or a rename
  // turns into the final file; removeTmp deletes whatever is left at that path when the range
  // ends.
  if (plan.BurnsSubtitles) {
    auto tmp = joinWithBudget(run.outputDir, fmt::format("_tmp_{}{}", id, run.ext), fmt::format("t_{}{}", id, run.ext));
    if (!tmp) return FailWrap("split video social", tmp.error());
    tmpPath = pass1Out = *tmp;
  }

  {
    Invocation inv = BuildPass1Invocation(pass1Input, plan, pass1Out);
    inv.Profile = selector_.PickProfile(inv.Profile);
    auto done = timer.Stage("pass1", {{"dur_sec", attrValue(plan.DurSec)},
                                      {"has_watermark", attrValue(plan.HasWatermark)},
                                      {"has_overlays", attrValue(plan.HasImageOverlays || plan.HasVideoOverlays)},
                                      {"encoder", inv.Profile.VideoCodec}});
    CommandOutput out = runWithSem(ctx, run.ffmpegBin, inv.Args());
    done();
    if (!out.Err) {
      return Fail(withOutput(fmt::format("split video social ffmpeg cut [{}]", pass1Out), out.Err.error(), out.Output));
    }
  }

  // burning records whether cues were actually found; a transcription with no cues leaves it
  // false, so the range falls through to the post-only or rename branch below.
  bool burning = false;
  std::string subtitleFilter;
  if (r.BurnSubtitles) {
    if (r.TranscribeFn) {
      run.report("transcribing", *finalPath);
      auto done = timer.Stage("transcribe", {{"clip_dur_ms", attrValue(clipMs)}});
      auto subs = r.TranscribeFn(ctx, pass1Out, clipMs);
      done();
      if (!subs) return FailWrap(fmt::format("split video social transcribe [{}]", *finalPath), subs.error());
      if (!subs->Cues.empty()) {
        subtitleFilter = BuildDrawtextFilter(subs->Cues, subs->Style);
        burning = true;
      }
      run.report("subtitles", *finalPath);
    } else if (!r.Cues.empty()) {
      const SubtitleStyle& style = r.Style ? *r.Style : fallbackBurnSubtitleStyle;
      subtitleFilter = BuildDrawtextFilter(r.Cues, style);
      run.report("subtitles", *finalPath);
      burning = true;
    }
  }
  if (burning && subtitleFilter.empty()) {
    log::Line(
        "[subtitle burn] BurnSubtitles enabled but drawtext filter is empty; output will have no burned captions "
        "(e.g. macOS font unresolved, or all cue text empty after trim)");
  }

  if (burning && !subtitleFilter.empty()) {
    // When post effects were deferred, they run before the subtitle filter in the same video chain
    // and the audio gets its post filter; otherwise only the subtitles are drawn.
    std::string vf = plan.DeferPostToPass2 && !plan.VideoPost.empty() ? JoinVF({plan.VideoPost, subtitleFilter})
                                                                       : subtitleFilter;
    std::string af = plan.DeferPostToPass2 ? plan.AudioPost : "";
    auto pass2 = BuildPass2Invocation(pass1Out, *finalPath, vf, af);
    if (!pass2) return FailWrap(fmt::format("split video social ffmpeg burn [{}]", *finalPath), pass2.error());
    pass2->Inv.Profile = selector_.PickProfile(pass2->Inv.Profile);
    // Built up front, so a signal crash during the burn can be retried by the fallback invocation.
    Invocation fallback = BuildBurnFallbackInvocation(pass1Out, *finalPath);
    fallback.Profile = selector_.PickProfile(fallback.Profile);
    auto done = timer.Stage("pass2_burn", {{"audio_reencode", attrValue(!af.empty())},
                                           {"cue_count", attrValue(r.Cues.size())},
                                           {"encoder", pass2->Inv.Profile.VideoCodec}});
    CommandRunner runner = [this](const ContextPtr& c, const std::string& p, const std::vector<std::string>& a) {
      return runWithSem(c, p, a);
    };
    Status st = runBurnWithSignalFallback(ctx, runner, run.ffmpegBin, *finalPath, pass2->Inv, fallback);
    done();
    // Cleanup runs before the status is checked, so it runs whether the burn succeeded or failed.
    if (pass2->Cleanup) pass2->Cleanup();
    if (!st) return FailWrap(fmt::format("split video social ffmpeg burn [{}]", *finalPath), st.error());
  } else if (plan.BurnsSubtitles) {
    if (plan.DeferPostToPass2) {
      Invocation inv = BuildPostOnlyInvocation(pass1Out, *finalPath, plan.VideoPost, plan.AudioPost);
      inv.Profile = selector_.PickProfile(inv.Profile);
      auto done = timer.Stage("post_only", {{"encoder", inv.Profile.VideoCodec}});
      CommandOutput out = runWithSem(ctx, run.ffmpegBin, inv.Args());
      done();
      if (!out.Err) {
        return Fail(withOutput(fmt::format("split video social ffmpeg post-only [{}]", *finalPath), out.Err.error(),
                               out.Output));
      }
    } else if (::rename(pass1Out.c_str(), finalPath->c_str()) != 0) {
      Error cause(fmt::format("rename {} {}: {}", pass1Out, *finalPath, OsErrorText(errno)));
      return FailWrap(fmt::format("split video social rename [{}]", *finalPath), cause);
    }
  }

  // Reported once per range after its final file exists, matching the one encode step counted for
  // each range.
  run.report("encode", *finalPath);

  // Thumbnail in the background; the run waits for it before returning.
  {
    std::lock_guard lock(run.thumbMu);
    // Capturing run by reference holds because the split joins these threads before it returns;
    // the thread keeps its own copy of the timer.
    run.thumbnails.emplace_back([&run, timer, path = *finalPath] {
      auto done = timer.Stage("thumbnail");
      // The thumbnail runs under the caller's context; a failure is only logged and never fails
      // the range.
      auto thumb = EnsureThumbnailImage(run.callerCtx, path, {run.ffmpegBin});
      done();
      if (!thumb) log::Printf("cut thumbnail failed: path={} err={}", path, thumb.error().Text());
    });
  }
  return *finalPath;
}

// A successful primary burn returns Ok. A failure that is not a signal crash returns its error
// with the tool output appended. A signal crash is logged and retried once with the fallback
// invocation, and only a failed fallback fails the call.
Status runBurnWithSignalFallback(const ContextPtr& ctx, const CommandRunner& runner, const std::string& program,
                                 const std::string& finalPath, const Invocation& primary, const Invocation& fallback) {
  std::vector<std::string> args = primary.Args();
  logFFmpegCmd(program, args);
  CommandOutput out = runner(ctx, program, args);
  if (out.Err) return Ok();
  if (!isFFmpegSignalCrash(out.Err.error())) {
    return Fail(out.Err.error().WithText(fmt::format("{}\n{}", out.Err.error().Text(), out.Output)));
  }
  log::Printf("[WARNING] subtitle burn crashed (signal): {}\nffmpeg stderr:\n{}", out.Err.error().Text(), out.Output);
  std::vector<std::string> fbArgs = fallback.Args();
  logFFmpegCmd(program, fbArgs);
  CommandOutput fb = runner(ctx, program, fbArgs);
  if (!fb.Err) {
    return Fail(fb.Err.error().WithText(
        fmt::format("signal crash + fallback failed: {}\n{}", fb.Err.error().Text(), fb.Output)));
  }
  log::Printf("[WARNING] rendered {} without subtitles (signal fallback)", finalPath);
  return Ok();
}

bool isFFmpegSignalCrash(const Error& err) {
  const std::string& t = err.Text();
  // Matches the error text by substring against four signal phrases; any other text returns false.
  for (const char* s : {"signal: segmentation fault", "signal: bus error", "signal: illegal instruction",
                        "signal: killed"}) {
    if (t.find(s) != std::string::npos) return true;
  }
  return false;
}

}  // namespace brisklet::ffmpeg
