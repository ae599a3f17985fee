/*
 * Runs a transcription as a background job and turns its progress into events for the interface.
 * StartTranscriptionJob lists the job on the running-jobs board and hands runJob to the job
 * runner. runJob reads the configuration, probes the file's duration, then calls the transcribe
 * use case with callbacks that emit progress, segment and window events. Each progress value also
 * goes through a MilestoneTracker, which starts a separate frame job for every milestone newly
 * reached. The job leaves the board before its one final event, and WireTranscription builds the
 * use case that runJob calls.
 */
#include "app/transcription/transcription_jobs.h"

#include <atomic>
#include <chrono>

#include "app/transcription/recognition/speech_recognition.h"
#include "app/transcription/transcribe/transcribe_usecase.h"
#include "app/transcription/views/history_view.h"
#include "base/log.h"
#include "domain/entity/ids.h"
#include "infrastructure/ffmpeg/media/audio.h"
#include "infrastructure/ffmpeg/media/media_tools.h"
#include "infrastructure/ffmpeg/media/probe.h"
#include "infrastructure/ffmpeg/media/thumbnail.h"

namespace brisklet::app {

namespace {

using bridge::ojson;

// Bounds each frame extraction on its own, through Context::WithTimeout below, since frame jobs do
// not end with the transcription.
constexpr auto kFrameEventDeadline = std::chrono::seconds(30);

// CancelTranscriptionJob looks the job up under this same kind, so starting and cancelling must
// use one value.
constexpr const char* kTranscriptionJob = "transcription";

void runJob(App& app, const ContextPtr& ctx, const std::string& id, const std::string& filePath,
            const std::string& audioOutputDir) {
  // Every event of the job is this prefix plus a suffix, e.g. prefix + "progress".
  const std::string prefix = "transcription:" + id + ":";
  auto board = app.runningJobs;
  const Services& s = app.services();
  // A missing loader or a failed load leaves the default configuration.
  config::Config cfg;
  if (s.loadConfig) {
    if (auto loaded = s.loadConfig()) cfg = *loaded;
  }
  const std::string ffmpegBin = ffmpeg::ProgramOrDefault(cfg.FFmpegPath, "ffmpeg");
  const std::string ffprobeBin = ffmpeg::ProgramOrDefault(cfg.FFprobePath, "ffprobe");
  // Used only to place preview frames; FrameAtMs turns a duration that is not positive into frames
  // at 0 ms.
  const int64_t durationMs = ffmpeg::ProbeDurationMs(ctx, filePath, ffprobeBin);

  // Captured by value into the progress callback; its mutex lets Reach be called from whatever
  // thread reports progress.
  auto milestones = std::make_shared<MilestoneTracker>();
  auto checkMilestones = [&app, board, id, milestones, prefix, filePath, ffmpegBin, durationMs](int progress) {
    for (int m : milestones->Reach(progress)) {
      // Example: a 120000 ms file at milestone 25 gives a frame at 30000 ms.
      int64_t at = MilestoneTracker::FrameAtMs(durationMs, m);
      // Frames are not cancelled with the job; they may arrive after its final event. A deadline
      // still ends an extraction that never finishes (a named pipe as input).
      app.jobs().Start(JobInfo{"transcription-frame", "", id},
                       [&app, board, id, prefix, filePath, ffmpegBin, at](const ContextPtr& jobCtx) {
                         // Derived from the frame job's own context, not from the transcription's
                         // ctx, so cancelling the transcription does not stop it.
                         auto [frameCtx, cancel] = Context::WithTimeout(jobCtx, kFrameEventDeadline);
                         // The grab goes to the workspace's scratch folder, which start-up cleans after a kill.
                         const Services& s = app.services();
                         // Without a workspace there is no scratch folder and no frame; every
                         // early return calls cancel to release the timeout context.
                         if (!s.ws) {
                           cancel();
                           return;
                         }
                         auto scratch = s.ws->TempDir();
                         if (!scratch) {
                           cancel();
                           log::Printf("frame event {}: {}", prefix, scratch.error().Text());
                           return;
                         }
                         auto frame = ffmpeg::ExtractFrameAtMsBase64(frameCtx, filePath, at, *scratch, {ffmpegBin});
                         // The timeout context is released as soon as extraction returns, before
                         // logging or emitting.
                         cancel();
                         if (!frame) {
                           log::Printf("frame event {}: {}", prefix, frame.error().Text());
                           return;
                         }
                         board->TranscriptionFrame(id, *frame);
                         app.Emit(prefix + "frame", ojson{{"frameBase64", *frame}});
                       });
    }
  };
  // The window being recognised (number, count) rides along with progress once a recording is
  // long enough to have several.
  auto windowAt = std::make_shared<std::atomic<int64_t>>(0);
  // Reads the window packed by the window callback: high 32 bits the window number, low 32 bits
  // the count. Example: window 2 of 5 is stored as (2 << 32) | 5; the count 5 exceeds 1, so window
  // 2 and windowCount 5 are added. One atomic keeps both halves in step.
  auto emitProgress = [&app, board, id, prefix, windowAt](int p) {
    board->TranscriptionProgress(id, p);
    ojson payload{{"progress", p}, {"status", "processing"}};
    if (const int64_t w = windowAt->load(); (w & 0xffffffff) > 1) {
      payload["window"] = w >> 32;
      payload["windowCount"] = w & 0xffffffff;
    }
    app.Emit(prefix + "progress", payload);
  };

  // Progress 0 is reported before recognition starts, so the frame at 0 ms is requested at once.
  emitProgress(0);
  checkMilestones(0);

  // Without a use case the job ends with an error event carrying this text.
  Result<transcription::TranscribeResponse> res = Fail("transcription is not available");
  if (s.transcribe) {
    res = s.transcribe->Execute(
        ctx, {filePath, "auto", audioOutputDir},
        [&](int p) {
          emitProgress(p);
          checkMilestones(p);
        },
        [&app, board, id, prefix](const std::string& text) {
          board->TranscriptionSegment(id, text);
          app.Emit(prefix + "segment", ojson{{"text", text}});
        },
        [windowAt](int window, int count) { windowAt->store((int64_t{window} << 32) | count); });
  }
  // Off the board before the final event, so a page that lists running jobs after that event
  // never adopts a job whose ending it has missed.
  board->EndTranscription(id);
  if (res) {
    app.Emit(prefix + "complete", views::TranscriptionView(*res));
  } else if (Is(res.error(), kCancelled) || Is(res.error(), kDeadlineExceeded) || ctx->Done()) {
    app.Emit(prefix + "cancelled", nullptr);
  } else {
    app.Emit(prefix + "error", ojson{{"error", res.error().Text()}});
  }
}

}  // namespace

// Resumes after the last milestone reached and stops at the first one above progress. Example:
// with 0 reached, progress 60 returns 25 and 50; 60 again, or a lower value, returns nothing.
std::vector<int> MilestoneTracker::Reach(int progress) {
  MutexLock lock(mu_);
  std::vector<int> reached;
  for (int i = last_ + 1; i < static_cast<int>(kMilestones.size()); ++i) {
    if (kMilestones[i] > progress) break;
    last_ = i;
    reached.push_back(kMilestones[i]);
  }
  return reached;
}

int64_t MilestoneTracker::FrameAtMs(int64_t durationMs, int milestone) {
  if (durationMs <= 0) return 0;
  // Integer division truncates: 90001 ms at 75 gives 67500 ms.
  return durationMs * milestone / 100;
}

void WireTranscription(Services& s) {
  // An empty path stands for no workspace.
  auto tempDir = [ws = s.ws]() -> std::filesystem::path { return ws ? ws->TempDirOrEmpty() : std::filesystem::path(); };
  auto converter =
      std::make_shared<recognition::AudioConverterAdapter>(std::make_shared<ffmpeg::AudioConverter>(s.appConfigPath));
  auto probe = std::make_shared<recognition::AudioProbeAdapter>(std::make_shared<ffmpeg::Probe>(s.appConfigPath));
  // The user's glossary, read at every transcription; an unreadable configuration means none.
  auto glossary = [load = s.loadConfig]() -> std::vector<std::string> {
    if (!load) return {};
    auto cfg = load();
    return cfg ? cfg->TranscriptGlossary : std::vector<std::string>{};
  };
  auto speech = std::make_shared<recognition::WhisperTranscriber>(s.appConfigPath, tempDir, glossary);
  // Takes s.history as it is now, so the history store must be set before this call.
  s.transcribe = std::make_shared<transcription::TranscribeUseCase>(speech, converter, s.history, probe, tempDir);
}

std::string StartTranscriptionJob(App& app, const std::string& filePath, const std::string& audioOutputDir) {
  std::string id = "tx-" + entity::RandomHex(8);
  app.runningJobs->StartTranscription(id, filePath);
  auto started = app.jobs().Start(
      JobInfo{kTranscriptionJob, id, filePath},
      [&app, id, filePath, audioOutputDir](const ContextPtr& ctx) { runJob(app, ctx, id, filePath, audioOutputDir); });
  // Refused only while the App shuts down: the job ends as cancelled, like one cut short.
  if (!started.started) {
    // Undoes the board entry made above, so a refused job is not left listed as running.
    app.runningJobs->EndTranscription(id);
    app.Emit("transcription:" + id + ":cancelled", nullptr);
  }
  return id;
}

Status CancelTranscriptionJob(App& app, const std::string& jobID) {
  // Cancel returns false when no job of this kind and id is running.
  if (!app.jobs().Cancel(kTranscriptionJob, jobID)) {
    return Failf("transcription {} not found or already finished", jobID);
  }
  return Ok();
}

}  // namespace brisklet::app
