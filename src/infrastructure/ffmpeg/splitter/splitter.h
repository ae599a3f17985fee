#pragma once
// The platform splitter: renders every range of one source video for one platform into one
// folder. Per range, when its captions are known before encoding (or it has none): one run that
// cuts the removed spans, frames, composes, mixes and draws the captions. When its captions come
// from transcribing the clip: that run without the captions, the transcription, then a caption
// pass (or an effects-only pass). Then a background thumbnail. Ranges run in parallel up to a
// worker limit; every ffmpeg run holds one unit of the process-wide render semaphore.
// Several platforms receive the same picture and sound, so a job renders each range once and
// gives the other platforms their own files by hard link.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/sync.h"
#include "infrastructure/ffmpeg/invocation/render_encoders.h"
#include "infrastructure/ffmpeg/invocation/render_invocation.h"
#include "infrastructure/ffmpeg/invocation/render_records.h"
#include "infrastructure/ffmpeg/invocation/render_removals.h"
#include "infrastructure/ffmpeg/splitter/render_single_pass.h"

namespace brisklet::ffmpeg {

struct RenderTimer;

// One progress report of a platform run. Steps count the finished stages ("transcribing",
// "subtitles", "encode" = a clip is done); between them, "encoding" reports how far the running
// encodes are. Fraction is the share of the whole run done: each range counts equally, a range
// by how much of its output its encodes have written (two-run ranges: half each). It never
// goes back.
struct SplitProgress {
  int Current = 0;
  int Total = 0;
  std::string Stage;
  std::string Path;  // the clip the report is about
  double Fraction = 0;
};
using SplitProgressFn = std::function<void(const SplitProgress&)>;

// Runs one tool command: (context, program, arguments) -> output and status.
using CommandRunner =
    std::function<CommandOutput(const ContextPtr&, const std::string&, const std::vector<std::string>&)>;

// One platform of a job: its folder, its file-name prefix and its progress callback.
struct PlatformTarget {
  std::string OutputDir;
  std::string Prefix;
  SplitProgressFn Progress;
};

class VideoSplitter {
 public:
  // renderSem may be null (no shared limit); rangeWorkers <= 0 means no limit per platform.
  VideoSplitter(std::filesystem::path cfgPath, std::shared_ptr<CommandExecutor> exec, EncoderSelector selector,
                std::shared_ptr<WeightedSemaphore> renderSem, int rangeWorkers);

  // The clip paths in range order, or the first error. Thumbnail tasks have finished on return.
  Result<std::vector<std::string>> SplitVideoSocialWithProgress(
      const ContextPtr& ctx, const std::string& inputPath, const std::string& outputDir,
      const std::string& originalStem, const std::string& platformPrefix, const std::vector<TimeRange>& ranges,
      const SplitProgressFn& progress, entity::FrameSize frame = entity::kDefaultFrame) const;

  // Every platform of a job from one render: the ranges are rendered into the first target's
  // folder, and each other target gets the same clips and thumbnails by hard link (a copy where
  // linking fails) under its own names, with its own progress reports as each clip is ready.
  // One result per target, in order; a failed render fails every target with its error.
  // `frame` is the output format's frame: one render (one encode per range) per call.
  std::vector<Result<std::vector<std::string>>> SplitVideoSocialForPlatforms(
      const ContextPtr& ctx, const std::string& inputPath, const std::string& originalStem,
      const std::vector<PlatformTarget>& targets, const std::vector<TimeRange>& ranges,
      entity::FrameSize frame = entity::kDefaultFrame) const;

  // One unit of the render semaphore (waiting under ctx) around one run of the executor.
  // With onProgress set, the run reports its progress lines there.
  CommandOutput runWithSem(const ContextPtr& ctx, const std::string& program, const std::vector<std::string>& args,
                           const ProgressLineFn& onProgress = nullptr) const;

 private:
  struct Run;
  struct RangeJob;
  // Every range, at most rangeWorkers_ at once; the first failure cancels the others.
  Status renderAllRanges(const ContextPtr& ctx, const Run& run, const std::vector<TimeRange>& ranges,
                         std::vector<std::string>& outputs) const;
  Result<std::string> renderRange(const ContextPtr& ctx, const Run& run, const TimeRange& r, size_t index) const;
  // The clip in one run, captions included when the range has them.
  Status renderInOnePass(const ContextPtr& ctx, const RangeJob& job) const;
  // The clip into a temporary file, transcribed, then captioned (or finished) in a second run.
  Status renderThenCaption(const ContextPtr& ctx, const RangeJob& job) const;
  // The clip from the first run's file: captions drawn in a second run, else the deferred effects
  // alone, else the first run's file is the clip.
  Status finishCaptioned(const ContextPtr& ctx, const RangeJob& job, const std::string& pass1Out,
                         const std::string& captions) const;
  // The even-loudness chain for the range's mix: one audio-only run measures the mix as the
  // clip's run will make it; empty when the mix is left alone (near silence, no sound to measure).
  Result<std::string> evenLoudness(const ContextPtr& ctx, const Run& run, const RenderTimer& timer,
                                   const RangePlan& plan, const std::vector<KeepSegment>& keep, bool singlePass,
                                   double targetLufs) const;
  struct EncodeStep;
  // One encode of a clip (see EncodeStep); with a fallback, a signal crash of the first run
  // retries with the fallback.
  Status runEncode(const ContextPtr& ctx, const RangeJob& job, const EncodeStep& step, Invocation primary,
                   std::optional<Invocation> fallback = std::nullopt) const;
  // Encoder threads per run when `ranges` ranges may render at once.
  int encoderThreadsFor(size_t ranges) const;

  std::filesystem::path cfgPath_;
  std::shared_ptr<CommandExecutor> exec_;
  EncoderSelector selector_;
  std::shared_ptr<WeightedSemaphore> renderSem_;
  int rangeWorkers_;
};

// Runs the subtitle pass; when the tool dies by a crash signal, runs the fallback (the clip
// without subtitles) instead and succeeds if that works.
Status runBurnWithSignalFallback(const ContextPtr& ctx, const CommandRunner& runner, const std::string& program,
                                 const std::string& finalPath, const Invocation& primary, const Invocation& fallback);

// "<width>,<height>" as ffprobe prints a video stream's size; nothing when it does not parse.
std::optional<std::pair<int, int>> ParseProbedFrameSize(std::string_view output);

// True when the error text names a segmentation fault, bus error, illegal instruction or kill.
bool isFFmpegSignalCrash(const Error& err);

}  // namespace brisklet::ffmpeg
