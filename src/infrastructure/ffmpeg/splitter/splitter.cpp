#include "infrastructure/ffmpeg/splitter/splitter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/log.h"
#include "config/config.h"
#include "infrastructure/ffmpeg/captions/drawtext.h"
#include "infrastructure/ffmpeg/invocation/render_removals.h"
#include "infrastructure/ffmpeg/media/even_loudness.h"
#include "infrastructure/ffmpeg/media/loudness.h"
#include "infrastructure/ffmpeg/media/probe.h"
#include "infrastructure/ffmpeg/media/thumbnail.h"
#include "infrastructure/ffmpeg/render/render_framing.h"
#include "infrastructure/ffmpeg/render/render_ranges.h"
#include "infrastructure/ffmpeg/splitter/render_passes.h"
#include "infrastructure/ffmpeg/splitter/render_single_pass.h"
#include "infrastructure/ffmpeg/splitter/splitter_leftovers.h"
#include "infrastructure/ffmpeg/splitter/splitter_log.h"
#include "infrastructure/ffmpeg/splitter/splitter_names.h"
#include "infrastructure/ffmpeg/wordcaptions/word_filter.h"
#include "text/text.h"

namespace brisklet::ffmpeg {

namespace {

void removeQuietly(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

// Runs an action when the scope ends, whatever the outcome.
template <typename F>
struct OnExit {
  F fn;
  ~OnExit() { fn(); }
};
template <typename F>
OnExit(F) -> OnExit<F>;

void logEmptyCaptionFilter() {
  log::Line(
      "[subtitle burn] BurnSubtitles enabled but drawtext filter is empty; output will have no burned captions "
      "(e.g. macOS font unresolved, or all cue text empty after trim)");
}

// Encoder threads for each run, so that the runs allowed at once share the cores without
// oversubscribing them.
void addThreads(Invocation& inv, int threads) {
  if (threads > 0) inv.OutputArgs.insert(inv.OutputArgs.begin(), {"-threads", std::to_string(threads)});
}

// "<text>: <cause>" kept as the cause's wrapper, with the tool output after a line break.
Error withOutput(std::string_view context, const Error& err, std::string_view output) {
  return err.WithText(fmt::format("{}: {}\n{}", context, err.Text(), output));
}

// What a failed step of one clip says: "split video social <step> [<path>]".
std::string stepFailure(std::string_view step, std::string_view path) {
  return fmt::format("split video social {} [{}]", step, path);
}

// Runs a prepared run's clean-up (its filter scripts) when the scope ends, whatever the outcome.
template <typename Prepared>
auto cleanupAtExit(Prepared& prep) {
  return OnExit{[&prep] {
    if (prep.Cleanup) prep.Cleanup();
  }};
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
  int encoderThreads = 0;  // 0: the encoder's own choice
  double outputFps = 0;    // constant rate the clips are written at; 0: the source's as ffmpeg reads it
  entity::FrameSize frame{};
  FramingSource sourceSize;  // probed only for frames other than the default
  int total = 0;
  mutable std::atomic<int> counter{0};
  mutable std::mutex thumbMu;
  mutable std::vector<std::thread> thumbnails;
  mutable std::mutex doneMu;
  mutable std::vector<double> rangeDone;  // share of each range done, 0 to 1; guarded by doneMu

  void report(const std::string& stage, const std::string& path) const {
    int current = ++counter;
    if (progress) progress(SplitProgress{current, total, stage, path, fraction()});
  }
  // A range's encodes have written `done` of it: reported when that moves the range forward.
  void advance(size_t index, double done, const std::string& path) const {
    {
      std::lock_guard lock(doneMu);
      if (done <= rangeDone[index]) return;
      rangeDone[index] = done;
    }
    if (progress) progress(SplitProgress{counter.load(), total, "encoding", path, fraction()});
  }
  // The range's clip is done: the "encode" step.
  void finishRange(size_t index, const std::string& path) const {
    {
      std::lock_guard lock(doneMu);
      rangeDone[index] = 1;
    }
    report("encode", path);
  }
  double fraction() const {
    std::lock_guard lock(doneMu);
    if (rangeDone.empty()) return 0;
    double sum = 0;
    for (double d : rangeDone) sum += d;
    return sum / static_cast<double>(rangeDone.size());
  }
};

// One range on its way through the pipeline.
struct VideoSplitter::RangeJob {
  const Run& run;
  const RenderTimer& timer;
  const TimeRange& range;
  const RangePlan& plan;
  const std::vector<KeepSegment>& keep;
  const std::string& finalPath;
  const std::string& outPath;  // where the runs write: a temporary name beside finalPath
  const std::string& id;
  int64_t clipMs;
  const std::string& thumbnail;    // written by the clip's own run when not empty (a temporary name too)
  size_t index;                    // the range's place in the run
  double pass1Share;               // of the range's progress: 1 for one run, half of two
  const std::string& audioFinish;  // follows the mix in the clip's run (the even-loudness gain)

  // Reads one run's progress lines into the range's share between `from` and `to`.
  ProgressLineFn progressOf(double from, double to) const {
    auto parser = std::make_shared<EncodeProgressParser>(clipMs);
    return [this, parser, from, to](std::string_view line) {
      if (auto f = parser->Line(line)) run.advance(index, from + (to - from) * *f, finalPath);
    };
  }
};

namespace {

// Clips shorter than this may have fewer frames than the thumbnail frame's index.
constexpr int64_t kMinClipMsForRunThumbnail = 2000;
constexpr size_t kMaxFileNameBytes = 255;

// Where the clip's one run writes its thumbnail, or "" when a separate extraction makes it:
// captions that need the rendered clip's own transcription (two runs), clips too short to hold
// the thumbnail frame, a name the file system would refuse.
std::string runThumbnailPath(const TimeRange& r, int64_t clipMs, const std::string& clipPath) {
  if ((r.BurnSubtitles && r.TranscribeFn) || clipMs < kMinClipMsForRunThumbnail) return "";
  auto path = ThumbnailImagePath(clipPath);
  if (!path || std::filesystem::path(*path).filename().string().size() > kMaxFileNameBytes) return "";
  return *path;
}

// True when the run left a non-empty thumbnail; its time is then set to now, after the clip's,
// so it is not taken for stale and made again.
bool keepRunThumbnail(const std::string& path) {
  struct stat sb {};
  if (path.empty() || ::stat(path.c_str(), &sb) != 0 || sb.st_size == 0) return false;
  (void)MarkOwnImage(path);  // best effort: an unmarked thumbnail is only never shown or replaced
  return ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0;
}

LogAttrs stageAttrs(const RangePlan& plan, const std::vector<KeepSegment>& keep, const Invocation& inv) {
  return {{"dur_sec", attrValue(plan.DurSec)},
          {"has_watermark", attrValue(plan.HasWatermark)},
          {"has_overlays", attrValue(plan.HasImageOverlays || plan.HasVideoOverlays)},
          {"keep_segments", attrValue(keep.size())},
          {"encoder", inv.Profile.VideoCodec}};
}

}  // namespace

VideoSplitter::VideoSplitter(std::filesystem::path cfgPath, std::shared_ptr<CommandExecutor> exec,
                             EncoderSelector selector, std::shared_ptr<WeightedSemaphore> renderSem, int rangeWorkers)
    : cfgPath_(std::move(cfgPath)),
      exec_(exec ? std::move(exec) : std::make_shared<OSCommandExecutor>()),
      selector_(std::move(selector)),
      renderSem_(std::move(renderSem)),
      rangeWorkers_(rangeWorkers) {}

CommandOutput VideoSplitter::runWithSem(const ContextPtr& ctx, const std::string& program,
                                        const std::vector<std::string>& args, const ProgressLineFn& onProgress) const {
  auto run = [&] {
    return onProgress ? exec_->RunReportingProgress(ctx, program, args, onProgress) : exec_->Run(ctx, program, args);
  };
  if (!renderSem_) return run();
  if (auto st = renderSem_->Acquire(ctx, 1); !st) return CommandOutput{"", std::unexpected(st.error())};
  OnExit release{[this] { renderSem_->Release(1); }};
  return run();
}

namespace {

Status checkSplitRequest(const std::string& originalStem, const std::string& platformPrefix,
                         const std::string& inputPath, const std::string& outputDir,
                         const std::vector<TimeRange>& ranges) {
  if (text::TrimSpace(originalStem).empty()) return Fail("split video social: empty original stem");
  if (text::TrimSpace(platformPrefix).empty()) return Fail("split video social: empty platform prefix");
  if (text::TrimSpace(inputPath).empty()) return Fail("split video social: empty input path");
  if (text::TrimSpace(outputDir).empty()) return Fail("split video social: empty output directory");
  if (ranges.empty()) return Fail("split video social: no ranges");
  for (size_t i = 0; i < ranges.size(); ++i) {
    const TimeRange& r = ranges[i];
    if (r.StartMs < 0 || r.StartMs >= r.EndMs) {
      return Failf("split video social: invalid range at index {}: startMs={} endMs={}", i, r.StartMs, r.EndMs);
    }
  }
  return Ok();
}

}  // namespace

Status VideoSplitter::renderAllRanges(const ContextPtr& ctx, const Run& run, const std::vector<TimeRange>& ranges,
                                      std::vector<std::string>& outputs) const {
  TaskGroup group(ctx);
  std::shared_ptr<WeightedSemaphore> limit;
  if (rangeWorkers_ > 0) limit = std::make_shared<WeightedSemaphore>(rangeWorkers_);
  for (size_t i = 0; i < ranges.size(); ++i) {
    group.Go([this, &run, &outputs, &ranges, limit, i](const ContextPtr& gctx) -> Status {
      if (limit) {
        if (auto st = limit->Acquire(gctx, 1); !st) return st;
      }
      OnExit release{[&limit] {
        if (limit) limit->Release(1);
      }};
      TimeRange copy = ranges[i];  // each task works on its own copy
      auto out = renderRange(gctx, run, copy, i);
      if (!out) return std::unexpected(out.error());
      outputs[i] = *out;
      return Ok();
    });
  }
  return group.Wait();
}

Result<std::vector<std::string>> VideoSplitter::SplitVideoSocialWithProgress(
    const ContextPtr& ctx, const std::string& inputPath, const std::string& outputDir, const std::string& originalStem,
    const std::string& platformPrefix, const std::vector<TimeRange>& ranges, const SplitProgressFn& progress,
    entity::FrameSize frame) const {
  if (auto st = checkSplitRequest(originalStem, platformPrefix, inputPath, outputDir, ranges); !st)
    return Fail(st.error());
  if (auto st = MkdirAll(outputDir, std::filesystem::perms(0755)); !st) {
    return FailWrap("split video social: mkdir output", st.error());
  }

  config::Config cfg;
  if (auto loaded = config::LoadFromFile(cfgPath_)) cfg = *loaded;
  Run run;
  run.callerCtx = ctx;
  run.source = inputPath;
  run.outputDir = outputDir;
  run.ffmpegBin = text::TrimSpace(cfg.FFmpegPath).empty() ? "ffmpeg" : text::Trimmed(cfg.FFmpegPath);
  run.ffprobeBin = text::TrimSpace(cfg.FFprobePath).empty() ? "ffprobe" : text::Trimmed(cfg.FFprobePath);
  run.telemetry = config::RenderTelemetryEnabled(cfg);
  // A variable-rate recording is written at its average rate, a faster one than 60 at 60.
  run.outputFps = UploadFrameRate(ProbeFrameRate(ctx, run.ffprobeBin, inputPath));
  run.progress = progress;
  run.frame = frame;
  if (frame != entity::kDefaultFrame) {
    // The framing of other shapes depends on whether the source is narrower than the frame.
    CommandOutput probed = exec_->Run(
        ctx, run.ffprobeBin,
        {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0", inputPath});
    if (auto size = probed.Result ? ParseProbedFrameSize(probed.Output) : std::nullopt) {
      run.sourceSize = FramingSource{size->first, size->second};
    } else {
      log::Printf("split video social: source size of {} unknown; framing as a wide source", inputPath);
    }
  }
  const auto started = std::chrono::steady_clock::now();
  LogJobEvent(run.telemetry, "split_start",
              {{"platform_prefix", platformPrefix},
               {"ranges", attrValue(ranges.size())},
               {"output_dir", outputDir},
               {"encoder", selector_.SelectedVideoCodec()}});

  run.prefix = SanitizePathToken(platformPrefix);
  run.ext = sourceExtension(inputPath);
  for (const TimeRange& r : ranges) {
    run.total += 1;
    if (r.BurnSubtitles && r.TranscribeFn) {
      run.total += 2;
    } else if (r.BurnSubtitles && !r.Cues.empty()) {
      run.total += 1;
    }
  }

  run.encoderThreads = encoderThreadsFor(ranges.size());
  run.rangeDone.assign(ranges.size(), 0.0);

  std::vector<std::string> outputs(ranges.size());
  Status groupStatus = renderAllRanges(ctx, run, ranges, outputs);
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
  const std::string id = newShortPartID();
  auto finalPath = ClipOutputPath(run.outputDir, run.prefix, r.Title, id, run.ext);
  if (!finalPath) return FailWrap("split video social", finalPath.error());

  int64_t clipMs = r.EndMs - r.StartMs;
  std::vector<FocusKeyframe> keyframes =
      r.RemovalIntervals.empty() ? r.FocusKeyframes
                                 : remapFocusKeyframesForRemovals(clipMs, r.RemovalIntervals, r.FocusKeyframes);
  RenderTimer timer{run.telemetry,
                    {{"range_idx", attrValue(index)},
                     {"platform_prefix", run.prefix},
                     {"range_dur_ms", attrValue(r.EndMs - r.StartMs)}}};
  OnExit endTotal{timer.Stage("range_total")};

  // Removed spans are cut inside the clip's own run: the source is opened at the first kept span
  // and the kept spans are joined in the filter graph.
  int64_t sourceStartMs = r.StartMs;
  std::vector<KeepSegment> keep;
  if (!r.RemovalIntervals.empty()) keep = computeKeepSegments(r.StartMs, r.EndMs, r.RemovalIntervals);
  if (!keep.empty()) {
    double keptSec = 0;
    for (const KeepSegment& s : keep) keptSec += s.endSec - s.startSec;
    clipMs = static_cast<int64_t>(keptSec * 1000);
    sourceStartMs = std::llround(keep.front().startSec * 1000);
  }

  std::string watermark = text::Trimmed(r.CutOut.WatermarkPath);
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
  for (VideoOverlay& v : inputs.VideoOverlays) v.HasAudio = ProbeHasAudioStream(ctx, v.FilePath, run.ffprobeBin);
  RangePlan plan = PlanRange(r, inputs, clipMs, sourceStartMs, keyframes);
  plan.Frame = run.frame;
  plan.SourceWidth = run.sourceSize.Width;
  plan.SourceHeight = run.sourceSize.Height;
  if (run.frame != entity::kDefaultFrame) plan.CropX = BuildCropXExpression(keyframes, run.frame);
  // The runs write temporary names; the clip and its thumbnail take their final names only once
  // the clip is whole, and a failed or cancelled run leaves neither behind.
  const std::string thumbnail = runThumbnailPath(r, clipMs, *finalPath);
  const std::string outPath = TempClipPath(run.outputDir, id, run.ext);
  const std::string outThumb = thumbnail.empty() ? "" : *ThumbnailImagePath(outPath);
  OnExit removeTemps{[&] {
    removeQuietly(outPath);
    removeQuietly(outThumb);
  }};
  const bool twoRuns = r.BurnSubtitles && r.TranscribeFn;
  std::string audioFinish;
  if (r.LoudnessTargetLufs) {
    auto gain = evenLoudness(ctx, run, timer, plan, keep, !twoRuns, *r.LoudnessTargetLufs);
    if (!gain) return FailWrap(stepFailure("measure loudness", *finalPath), gain.error());
    audioFinish = std::move(*gain);
  }
  const RangeJob job{
      run, timer, r, plan, keep, *finalPath, outPath, id, clipMs, outThumb, index, twoRuns ? 0.5 : 1.0, audioFinish};

  Status done = twoRuns ? renderThenCaption(ctx, job) : renderInOnePass(ctx, job);
  if (!done) return std::unexpected(done.error());
  if (::rename(outPath.c_str(), finalPath->c_str()) != 0) {
    Error cause(fmt::format("rename {} {}: {}", outPath, *finalPath, OsErrorText(errno)));
    return FailWrap(stepFailure("rename", *finalPath), cause);
  }

  run.finishRange(index, *finalPath);
  if (keepRunThumbnail(outThumb) && ::rename(outThumb.c_str(), thumbnail.c_str()) == 0) return *finalPath;

  // Thumbnail in the background; the run waits for it before returning.
  {
    std::lock_guard lock(run.thumbMu);
    run.thumbnails.emplace_back([&run, timer, path = *finalPath] {
      auto done = timer.Stage("thumbnail");
      auto thumb = EnsureThumbnailImage(run.callerCtx, path, {run.ffmpegBin});
      done();
      if (!thumb) log::Printf("cut thumbnail failed: path={} err={}", path, thumb.error().Text());
    });
  }
  return *finalPath;
}

Result<std::string> VideoSplitter::evenLoudness(const ContextPtr& ctx, const Run& run, const RenderTimer& timer,
                                                const RangePlan& plan, const std::vector<KeepSegment>& keep,
                                                bool singlePass, double targetLufs) const {
  auto prep = BuildMixLoudnessInvocation(run.source, plan, keep, singlePass);
  if (!prep) return std::unexpected(prep.error());
  auto cleanPrep = cleanupAtExit(*prep);
  OnExit stageDone{timer.Stage("loudness_measure")};
  CommandOutput out = runWithSem(ctx, run.ffmpegBin, prep->Inv.Args());
  if (auto err = ctx->Err()) return std::unexpected(*err);
  std::optional<LoudnessReading> mix = out.Result ? ParseLoudnessSummary(out.Output) : std::nullopt;
  if (!mix) {
    // A source without sound has no mix to measure; the clip is rendered as it would be without
    // the setting.
    log::Printf("even loudness: mix not measured ({}); the clip keeps its level",
                out.Result ? std::string("no meter summary") : out.Result.error().Text());
    return std::string();
  }
  std::string chain = EvenLoudnessFilter(*mix, targetLufs);
  log::Printf("even loudness: mix I={:.1f} LUFS TP={:.1f} dBTP target={:.1f} filter={}", mix->integratedLufs,
              mix->truePeakDb, targetLufs, chain.empty() ? "none" : chain);
  return chain;
}

// How one encode of a clip runs: the stage its timer records with that stage's attributes (the
// plan's when none are given; the encoder is added), the share of the range's progress it
// covers, and the step its failure names.
struct VideoSplitter::EncodeStep {
  const char* stage;
  std::string failure;
  double from = 0;
  double to = 1;
  std::optional<LogAttrs> attrs{};
};

Status VideoSplitter::runEncode(const ContextPtr& ctx, const RangeJob& job, const EncodeStep& step, Invocation primary,
                                std::optional<Invocation> fallback) const {
  for (Invocation* inv : {&primary, fallback ? &*fallback : nullptr}) {
    if (!inv) continue;
    inv->Profile = UploadReadyProfile(selector_.PickProfile(inv->Profile), job.run.outputFps);
    addThreads(*inv, job.run.encoderThreads);
  }
  LogAttrs attrs = step.attrs ? *step.attrs : stageAttrs(job.plan, job.keep, primary);
  if (step.attrs) attrs.push_back({"encoder", primary.Profile.VideoCodec});
  OnExit stageDone{job.timer.Stage(step.stage, std::move(attrs))};
  const ProgressLineFn progress = job.progressOf(step.from, step.to);
  if (!fallback) {
    CommandOutput out = runWithSem(ctx, job.run.ffmpegBin, primary.Args(), progress);
    if (!out.Result) return Fail(withOutput(step.failure, out.Result.error(), out.Output));
    return Ok();
  }
  CommandRunner runner = [this, progress](const ContextPtr& c, const std::string& p,
                                          const std::vector<std::string>& a) { return runWithSem(c, p, a, progress); };
  Status st = runBurnWithSignalFallback(ctx, runner, job.run.ffmpegBin, job.finalPath, primary, *fallback);
  if (!st) return FailWrap(step.failure, st.error());
  return Ok();
}

Status VideoSplitter::renderInOnePass(const ContextPtr& ctx, const RangeJob& job) const {
  const TimeRange& r = job.range;
  const std::string failure = stepFailure("ffmpeg cut", job.finalPath);
  std::string captions;
  if (r.BurnSubtitles && !r.Cues.empty()) {
    const SubtitleStyle& style = r.Style ? *r.Style : fallbackBurnSubtitleStyle;
    captions = wordcaptions::BuildCaptionFilter(r.Cues, style, job.plan.Frame);
    job.run.report("subtitles", job.finalPath);
    if (captions.empty()) logEmptyCaptionFilter();
  }
  auto prep = BuildSinglePassInvocation(job.run.source, job.plan, job.keep, captions, job.outPath, job.thumbnail,
                                        job.audioFinish);
  if (!prep) return FailWrap(failure, prep.error());
  auto cleanPrep = cleanupAtExit(*prep);
  const EncodeStep step{"pass1", failure, 0, job.pass1Share};
  if (captions.empty()) return runEncode(ctx, job, step, prep->Inv);

  // Captions are drawn in this run: when drawing them crashes the tool, the clip is rendered
  // again without them.
  auto fallback =
      BuildSinglePassInvocation(job.run.source, job.plan, job.keep, "", job.outPath, job.thumbnail, job.audioFinish);
  if (!fallback) return FailWrap(failure, fallback.error());
  auto cleanFallback = cleanupAtExit(*fallback);
  return runEncode(ctx, job, step, prep->Inv, fallback->Inv);
}

Status VideoSplitter::renderThenCaption(const ContextPtr& ctx, const RangeJob& job) const {
  const Run& run = job.run;
  const std::string& finalPath = job.finalPath;
  const std::string pass1Out = TempPassPath(run.outputDir, job.id, run.ext);
  OnExit removeTmp{[&pass1Out] { removeQuietly(pass1Out); }};  // never left behind

  {
    auto prep = BuildClipPassInvocation(run.source, job.plan, job.keep, pass1Out, job.audioFinish);
    const std::string failure = stepFailure("ffmpeg cut", pass1Out);
    if (!prep) return FailWrap(failure, prep.error());
    auto cleanPrep = cleanupAtExit(*prep);
    if (auto st = runEncode(ctx, job, EncodeStep{"pass1", failure, 0, job.pass1Share}, prep->Inv); !st) return st;
  }

  run.report("transcribing", finalPath);
  auto subs = [&] {
    OnExit doneTranscribe{job.timer.Stage("transcribe", {{"clip_dur_ms", attrValue(job.clipMs)}})};
    return job.range.TranscribeFn(ctx, pass1Out, job.clipMs);
  }();
  if (!subs) return FailWrap(stepFailure("transcribe", finalPath), subs.error());
  const std::string captions =
      subs->Cues.empty() ? "" : wordcaptions::BuildCaptionFilter(subs->Cues, subs->Style, job.plan.Frame);
  run.report("subtitles", finalPath);
  if (!subs->Cues.empty() && captions.empty()) logEmptyCaptionFilter();
  return finishCaptioned(ctx, job, pass1Out, captions);
}

Status VideoSplitter::finishCaptioned(const ContextPtr& ctx, const RangeJob& job, const std::string& pass1Out,
                                      const std::string& captions) const {
  const RangePlan& plan = job.plan;
  if (!captions.empty()) {
    std::string vf = plan.DeferPostToPass2 && !plan.VideoPost.empty() ? JoinVF({plan.VideoPost, captions}) : captions;
    std::string af = plan.DeferPostToPass2 ? plan.AudioPost : "";
    auto pass2 = BuildPass2Invocation(pass1Out, job.outPath, vf, af);
    const std::string failure = stepFailure("ffmpeg burn", job.finalPath);
    if (!pass2) return FailWrap(failure, pass2.error());
    auto cleanPass2 = cleanupAtExit(*pass2);
    const EncodeStep step{
        "pass2_burn", failure, job.pass1Share, 1,
        LogAttrs{{"audio_reencode", attrValue(!af.empty())}, {"cue_count", attrValue(job.range.Cues.size())}}};
    return runEncode(ctx, job, step, pass2->Inv, BuildBurnFallbackInvocation(pass1Out, job.outPath));
  }
  if (plan.DeferPostToPass2) {
    const EncodeStep step{"post_only", stepFailure("ffmpeg post-only", job.finalPath), job.pass1Share, 1, LogAttrs{}};
    return runEncode(ctx, job, step, BuildPostOnlyInvocation(pass1Out, job.outPath, plan.VideoPost, plan.AudioPost));
  }
  if (::rename(pass1Out.c_str(), job.outPath.c_str()) != 0) {
    Error cause(fmt::format("rename {} {}: {}", pass1Out, job.outPath, OsErrorText(errno)));
    return FailWrap(stepFailure("rename", job.finalPath), cause);
  }
  return Ok();
}

int VideoSplitter::encoderThreadsFor(size_t ranges) const {
  int64_t parallel = std::max<int64_t>(1, static_cast<int64_t>(ranges));
  if (rangeWorkers_ > 0) parallel = std::min<int64_t>(parallel, rangeWorkers_);
  if (renderSem_) parallel = std::min<int64_t>(parallel, renderSem_->Size());
  if (parallel <= 1) return 0;  // a lone encode keeps the encoder's own choice (all cores)
  const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::max<int64_t>(1, cores / parallel));
}

namespace {

// A hard link of the finished file `from` at `to`, or where the file system refuses links a copy
// made under a temporary name and renamed, so `to` never holds part of a file.
Status linkOrCopy(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return Ok();
  const int linkErr = errno;
  const std::filesystem::path target(to);
  const std::string tmp = (target.parent_path() / (".brisklet-copy-" + target.filename().string())).string();
  std::error_code ec;
  std::filesystem::copy_file(from, tmp, std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec && ::rename(tmp.c_str(), to.c_str()) != 0) ec = std::error_code(errno, std::generic_category());
  if (!ec) return Ok();
  removeQuietly(tmp);
  return Fail(Error(fmt::format("link {} {}: {}; copy: {}", from, to, OsErrorText(linkErr), ec.message())));
}

// A platform served by links to the clips rendered for the first platform.
struct LinkedPlatform {
  const PlatformTarget* target = nullptr;
  std::string prefix;  // sanitised
  std::mutex mu;
  std::map<std::string, std::string> names;  // rendered clip -> this platform's clip
  std::optional<Error> failed;

  // This platform's name for a rendered clip, chosen the first time the clip is reported; it
  // keeps the rendered clip's title part.
  Result<std::string> nameFor(const std::string& rendered, const std::string& renderedPrefix, const std::string& ext) {
    if (auto it = names.find(rendered); it != names.end()) return it->second;
    const std::string id = newShortPartID();
    const std::string slug = ClipNameSlug(std::filesystem::path(rendered).filename().string(), renderedPrefix);
    auto path = ClipOutputPath(target->OutputDir, prefix, slug, id, ext);
    if (!path) return FailWrap("split video social", path.error());
    names[rendered] = *path;
    return *path;
  }
};

}  // namespace

std::vector<Result<std::vector<std::string>>> VideoSplitter::SplitVideoSocialForPlatforms(
    const ContextPtr& ctx, const std::string& inputPath, const std::string& originalStem,
    const std::vector<PlatformTarget>& targets, const std::vector<TimeRange>& ranges, entity::FrameSize frame) const {
  std::vector<Result<std::vector<std::string>>> results(targets.size(), std::vector<std::string>{});
  if (targets.empty()) return results;
  const std::string ext = sourceExtension(inputPath);
  const std::string renderedPrefix = SanitizePathToken(targets[0].Prefix);
  std::vector<std::unique_ptr<LinkedPlatform>> linked(targets.size());
  for (size_t k = 1; k < targets.size(); ++k) {
    const PlatformTarget& t = targets[k];
    if (text::TrimSpace(t.Prefix).empty()) {
      results[k] = Fail("split video social: empty platform prefix");
    } else if (text::TrimSpace(t.OutputDir).empty()) {
      results[k] = Fail("split video social: empty output directory");
    } else if (auto st = MkdirAll(t.OutputDir, std::filesystem::perms(0755)); !st) {
      results[k] = FailWrap("split video social: mkdir output", st.error());
    } else {
      linked[k] = std::make_unique<LinkedPlatform>();
      linked[k]->target = &t;
      linked[k]->prefix = SanitizePathToken(t.Prefix);
    }
  }

  // Every report of the render reaches every platform under its own clip name; a finished clip
  // is linked into the other platforms' folders before they hear of it.
  SplitProgressFn fanOut = [&](const SplitProgress& p) {
    const std::string& path = p.Path;
    const std::string& stage = p.Stage;
    if (targets[0].Progress) targets[0].Progress(p);
    for (auto& l : linked) {
      if (!l) continue;
      std::string mine;
      {
        std::lock_guard lock(l->mu);
        if (l->failed) continue;
        auto name = l->nameFor(path, renderedPrefix, ext);
        if (!name) {
          l->failed = name.error();
          continue;
        }
        mine = *name;
        if (stage == "encode") {
          if (auto st = linkOrCopy(path, mine); !st) {
            l->failed = Wrap("split video social: link clip", st.error());
            continue;
          }
        }
      }
      if (l->target->Progress) l->target->Progress(SplitProgress{p.Current, p.Total, stage, mine, p.Fraction});
    }
  };
  auto rendered = SplitVideoSocialWithProgress(ctx, inputPath, targets[0].OutputDir, originalStem, targets[0].Prefix,
                                               ranges, targets.size() > 1 ? fanOut : targets[0].Progress, frame);
  results[0] = rendered;

  for (size_t k = 1; k < targets.size(); ++k) {
    if (!linked[k]) continue;
    LinkedPlatform& l = *linked[k];
    if (!rendered) {
      results[k] = std::unexpected(rendered.error());
      continue;
    }
    if (l.failed) {
      results[k] = std::unexpected(*l.failed);
      continue;
    }
    std::vector<std::string> files;
    for (const std::string& clip : *rendered) {
      const std::string& mine = l.names.at(clip);
      files.push_back(mine);
      // The thumbnail is the same picture: share it too (a failed one was already logged).
      auto from = ThumbnailImagePath(clip);
      auto to = ThumbnailImagePath(mine);
      std::error_code ec;
      if (from && to && std::filesystem::exists(*from, ec)) {
        if (auto st = linkOrCopy(*from, *to); !st) {
          log::Printf("cut thumbnail failed: path={} err={}", mine, st.error().Text());
        } else {
          (void)MarkOwnImage(*to);  // a copy does not keep the mark; best effort as above
        }
      }
    }
    results[k] = std::move(files);
  }
  return results;
}

Status runBurnWithSignalFallback(const ContextPtr& ctx, const CommandRunner& runner, const std::string& program,
                                 const std::string& finalPath, const Invocation& primary, const Invocation& fallback) {
  std::vector<std::string> args = primary.Args();
  logFFmpegCmd(program, args);
  CommandOutput out = runner(ctx, program, args);
  if (out.Result) return Ok();
  if (!isFFmpegSignalCrash(out.Result.error())) {
    return Fail(out.Result.error().WithText(fmt::format("{}\n{}", out.Result.error().Text(), out.Output)));
  }
  log::Printf("[WARNING] subtitle burn crashed (signal): {}\nffmpeg stderr:\n{}", out.Result.error().Text(),
              out.Output);
  std::vector<std::string> fbArgs = fallback.Args();
  logFFmpegCmd(program, fbArgs);
  CommandOutput fb = runner(ctx, program, fbArgs);
  if (!fb.Result) {
    return Fail(fb.Result.error().WithText(
        fmt::format("signal crash + fallback failed: {}\n{}", fb.Result.error().Text(), fb.Output)));
  }
  log::Printf("[WARNING] rendered {} without subtitles (signal fallback)", finalPath);
  return Ok();
}

std::optional<std::pair<int, int>> ParseProbedFrameSize(std::string_view output) {
  const std::string line(text::TrimSpace(output.substr(0, output.find('\n'))));
  const size_t comma = line.find(',');
  if (comma == std::string::npos) return std::nullopt;
  int w = 0, h = 0;
  const char* wEnd = line.data() + comma;
  const auto rw = std::from_chars(line.data(), wEnd, w);
  const auto rh = std::from_chars(wEnd + 1, line.data() + line.size(), h);
  if (rw.ec != std::errc() || rw.ptr != wEnd || rh.ec != std::errc() || rh.ptr != line.data() + line.size()) {
    return std::nullopt;
  }
  if (w <= 0 || h <= 0) return std::nullopt;
  return std::pair{w, h};
}

bool isFFmpegSignalCrash(const Error& err) {
  const std::string& t = err.Text();
  for (const char* s :
       {"signal: segmentation fault", "signal: bus error", "signal: illegal instruction", "signal: killed"}) {
    if (t.find(s) != std::string::npos) return true;
  }
  return false;
}

}  // namespace brisklet::ffmpeg
