#pragma once
// The platform splitter: renders every range of one source video for one platform into one
// folder. Per range: an optional removal extract, pass 1 (framing, watermark, overlays, audio,
// effects), optionally a transcription of the clip and a subtitle pass (or an effects-only pass),
// then a background thumbnail. Ranges run in parallel up to a worker limit; every ffmpeg run
// holds one unit of the process-wide render semaphore.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "infrastructure/ffmpeg/render_encoders.h"
#include "infrastructure/ffmpeg/render_invocation.h"
#include "infrastructure/ffmpeg/render_records.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/sync.h"

namespace brisklet::ffmpeg {

// (current step, total steps, stage, clip path); stages are "transcribing", "subtitles", "encode".
using SplitProgressFn = std::function<void(int, int, const std::string&, const std::string&)>;

// Runs one tool command: (context, program, arguments) -> output and status.
using CommandRunner =
    std::function<CommandOutput(const ContextPtr&, const std::string&, const std::vector<std::string>&)>;

class VideoSplitter {
 public:
  // renderSem may be null (no shared limit); rangeWorkers <= 0 means no limit per platform.
  VideoSplitter(std::filesystem::path cfgPath, std::shared_ptr<CommandExecutor> exec, EncoderSelector selector,
                std::shared_ptr<WeightedSemaphore> renderSem, int rangeWorkers);

  // The clip paths in range order, or the first error. Thumbnail tasks have finished on return.
  Result<std::vector<std::string>> SplitVideoSocialWithProgress(const ContextPtr& ctx, const std::string& inputPath,
                                                                const std::string& outputDir,
                                                                const std::string& originalStem,
                                                                const std::string& platformPrefix,
                                                                const std::vector<TimeRange>& ranges,
                                                                const SplitProgressFn& progress) const;

  // One unit of the render semaphore (waiting under ctx) around one run of the executor.
  CommandOutput runWithSem(const ContextPtr& ctx, const std::string& program,
                           const std::vector<std::string>& args) const;

 private:
  struct Run;
  Result<std::string> renderRange(const ContextPtr& ctx, const Run& run, const TimeRange& r, size_t index) const;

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

// True when the error text names a segmentation fault, bus error, illegal instruction or kill.
bool isFFmpegSignalCrash(const Error& err);

}  // namespace brisklet::ffmpeg
