#include "app/transcription/transcribe/transcribe_usecase.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "app/transcription/transcribe/window_store.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/scoped_file.h"
#include "domain/entity/ids.h"
#include "text/quote.h"
#include "text/text.h"

namespace brisklet::transcription {

namespace fs = std::filesystem;

namespace {

// Extension from the last "." of the last path element, lower-cased; "" when there is none.
std::string lowerExt(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return text::ToLowerAscii(path.substr(dot));
}

// Last path element without its extension.
std::string stem(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

// 0 when the path exists, ENOENT when it does not, another errno when the query failed.
int statErr(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? 0 : errno;
}

int64_t shifted(int64_t v, int64_t offset) { return std::max<int64_t>(0, v + offset); }

// An empty file "brisklet-XXXXXX.wav" in dir (start-up removes such names when a run was killed).
Result<ScopedFile> makeTempWAV(const fs::path& dir) {
  std::string tmpl = (dir / "brisklet-XXXXXX.wav").string();
  int fd = ::mkstemps(tmpl.data(), 4);
  if (fd < 0) return Failf("create temp file: {}", PathErrorText("open", tmpl, errno));
  ScopedFile file{fs::path(tmpl)};
  if (::close(fd) != 0) return Failf("create temp file: close: {}", PathErrorText("close", tmpl, errno));
  return file;
}

// The WAV to recognise: the input itself, a kept file in the audio folder, the store's copy, or a
// temporary file that goes when this goes.
struct PreparedAudio {
  std::string path;
  ScopedFile temporary;
};

// Conversion fills 0-30 %, recognition 30-100 %; a WAV input goes straight to recognition.
struct StageProgress {
  ProgressFunc conversion, recognition;
};
StageProgress mapStages(bool isWAV, const ProgressFunc& progress) {
  if (isWAV || !progress) return {nullptr, progress};
  return {[progress](int p) { progress(std::min(p * 30 / 100, 30)); },
          [progress](int p) {
            int scaled = p * 70 / 100;
            progress(scaled > 70 ? 100 : scaled + 30);
          }};
}

void shiftTranscription(entity::Transcription& tr, int64_t offset) {
  if (offset == 0) return;
  for (auto& w : tr.Words) w = {w.Text, shifted(w.StartMs, offset), shifted(w.EndMs, offset), w.Edited};
  for (auto& p : tr.Phrases) p = {p.Text, shifted(p.StartMs, offset), shifted(p.EndMs, offset)};
  const auto off = std::chrono::milliseconds(offset);
  for (auto& s : tr.Segments) {
    s.Start = std::max<std::chrono::nanoseconds>(std::chrono::nanoseconds(0), s.Start + off);
    s.End = std::max<std::chrono::nanoseconds>(std::chrono::nanoseconds(0), s.End + off);
  }
}

// Appends a window's transcript (already on the recording's timeline) to the joined one.
void appendWindow(entity::Transcription& joined, entity::Transcription&& part) {
  if (joined.Language.empty()) joined.Language = part.Language;
  if (!part.FullText.empty()) joined.FullText += (joined.FullText.empty() ? "" : " ") + part.FullText;
  std::move(part.Words.begin(), part.Words.end(), std::back_inserter(joined.Words));
  std::move(part.Phrases.begin(), part.Phrases.end(), std::back_inserter(joined.Phrases));
  std::move(part.Segments.begin(), part.Segments.end(), std::back_inserter(joined.Segments));
  if (part.Duration > std::chrono::nanoseconds(0)) joined.Duration = part.Duration;
}

// Recognition progress over the whole recording: the windows before plus the share of this one.
ProgressFunc windowProgress(const ProgressFunc& progress, const AudioWindow& w, int64_t totalMs) {
  if (!progress) return nullptr;
  if (totalMs <= 0) return progress;
  return [progress, w, totalMs](int p) {
    progress(static_cast<int>((w.StartMs * 100 + p * (w.EndMs - w.StartMs)) / totalMs));
  };
}

TranscribeResponse buildResponse(const entity::Transcription& tr, const std::string& language) {
  TranscribeResponse resp;
  for (const auto& s : tr.Segments) {
    resp.Segments.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(s.Start).count(),
                             std::chrono::duration_cast<std::chrono::milliseconds>(s.End).count(), s.Text});
  }
  resp.FullText = tr.FullText;
  for (const auto& w : tr.Words) resp.Words.push_back({w.Text, w.StartMs, w.EndMs});
  for (const auto& p : tr.Phrases) resp.Phrases.push_back({p.Text, p.StartMs, p.EndMs});
  resp.Language = language;
  resp.DetectedLanguage = tr.Language;
  resp.DurationMs = std::chrono::duration_cast<std::chrono::milliseconds>(tr.Duration).count();
  if (resp.FullText.empty() && !resp.Segments.empty()) {
    for (size_t i = 0; i < resp.Segments.size(); ++i) resp.FullText += (i ? " " : "") + resp.Segments[i].Text;
  }
  return resp;
}

}  // namespace

Result<fs::path> UniqueWAVPath(const fs::path& dir, const std::string& baseName) {
  for (int n = 0; n <= 9999; ++n) {
    fs::path candidate = dir / (n == 0 ? baseName + ".wav" : fmt::format("{}-{}.wav", baseName, n));
    int e = statErr(candidate);
    if (e == ENOENT) return candidate;
    if (e != 0) return Fail(PathErrorText("stat", candidate, e));
  }
  return Failf("could not allocate unique wav path in {}", dir.string());
}

TranscribeUseCase::TranscribeUseCase(std::shared_ptr<TranscriptionService> transcriptionService,
                                     std::shared_ptr<AudioConverter> audioConverter,
                                     std::shared_ptr<repository::TranscriptionHistory> history,
                                     std::shared_ptr<AudioProbe> audioProbe, std::function<fs::path()> tempDir,
                                     WindowPlanOptions windows)
    : transcriptionService_(std::move(transcriptionService)),
      audioConverter_(std::move(audioConverter)),
      history_(std::move(history)),
      audioProbe_(std::move(audioProbe)),
      tempDir_(std::move(tempDir)),
      windows_(windows) {}

fs::path TranscribeUseCase::ScratchDir() const {
  fs::path dir = tempDir_ ? tempDir_() : fs::path();
  std::error_code ec;
  if (dir.empty()) dir = fs::temp_directory_path(ec);
  return dir;
}

namespace {

// The store of finished windows for this file and these options; none when the file cannot be
// read, the folder cannot be made or another run of the same file holds it (that run then works
// without one: nothing is kept, nothing is shared).
std::optional<WindowStore> openStore(const fs::path& scratch, const TranscribeRequest& req, const std::string& options,
                                     const WindowPlanOptions& plan) {
  auto key = SourceKey(req.FilePath,
                       fmt::format("{}|{}|{}|{}", text::Trimmed(req.Language), options, plan.windowMs, plan.searchMs));
  if (!key) return std::nullopt;
  auto store = WindowStore::Open(scratch, req.FilePath, *key);
  if (!store) {
    log::Printf("transcribe: windows of {} are not kept: {}", GoQuote(req.FilePath), store.error().Text());
    return std::nullopt;
  }
  return std::move(*store);
}

struct AudioStep {
  const ContextPtr& ctx;
  const TranscribeRequest& req;
  AudioConverter& converter;
  WindowStore* store;
  fs::path scratch;
  ProgressFunc progress;
};

// Converts into the kept file of the audio folder, the store (where a resumed run finds it again)
// or a temporary file. Nothing half-made is left behind on failure.
Result<PreparedAudio> convertAudio(const AudioStep& s) {
  PreparedAudio audio;
  fs::path target;
  std::string outDir = text::Trimmed(s.req.AudioOutputDir);
  std::error_code ec;
  if (!outDir.empty() && fs::is_directory(outDir, ec)) {
    std::string name = stem(s.req.FilePath);
    auto path = UniqueWAVPath(outDir, name.empty() ? "audio" : name);
    if (!path) return std::unexpected(path.error());
    target = *path;
  } else if (s.store) {
    const fs::path whole = s.store->Dir() / "audio.wav";
    if (fs::exists(whole, ec)) {
      if (s.progress) s.progress(100);
      return PreparedAudio{whole.string(), {}};
    }
    ScopedFile part{s.store->Dir() / "audio.part.wav"};
    if (auto st = s.converter.ConvertToWAV(s.ctx, s.req.FilePath, part.Path().string(), s.progress); !st) {
      return std::unexpected(st.error());
    }
    fs::rename(part.Path(), whole, ec);
    if (ec) return Fail(PathErrorText("rename", whole, ec.value()));
    return PreparedAudio{whole.string(), {}};
  } else {
    auto tmp = makeTempWAV(s.scratch);
    if (!tmp) return std::unexpected(tmp.error());
    audio.temporary = std::move(*tmp);
    target = audio.temporary.Path();
  }
  if (auto st = s.converter.ConvertToWAV(s.ctx, s.req.FilePath, target.string(), s.progress); !st) {
    if (audio.temporary.Path().empty()) fs::remove(target, ec);  // a temporary goes with its scope
    return std::unexpected(st.error());
  }
  audio.path = target.string();
  return audio;
}

int64_t probeOffset(const ContextPtr& ctx, AudioProbe* probe, const std::string& path) {
  int64_t offset = 0;
  if (probe) {
    auto off = probe->AudioStreamStartMs(ctx, path);
    offset = off ? *off : 0;
  }
  // Quoted: a newline in a file name must not start a forged log line.
  log::Printf("transcribe: source={} audioStartOffsetMs={}", GoQuote(path), offset);
  return offset;
}

struct RecogniseStep {
  const ContextPtr& ctx;
  TranscriptionService& service;
  const std::string& audioPath;
  const std::string& language;
  WindowStore* store;
  fs::path scratch;
  WindowPlanOptions plan;
  ProgressFunc progress;
  SegmentFunc segment;
  WindowFunc window;
};

// The windows of the audio: the plan an earlier run saved, else a new one (one window when the
// file is not the extraction's WAV format).
Result<std::vector<AudioWindow>> windowsOf(RecogniseStep& s, const std::optional<WavLayout>& layout) {
  if (!layout) return std::vector<AudioWindow>{};
  if (s.store && !s.store->Plan().empty()) return s.store->Plan();
  auto plan = PlanWindows(s.audioPath, *layout, s.plan);
  if (!plan) return std::unexpected(plan.error());
  if (s.store && plan->size() > 1) {
    if (auto st = s.store->SavePlan(*plan); !st) log::Printf("transcribe: keep window plan: {}", st.error().Text());
  }
  return plan;
}

// One window: its finished transcript from the store, else recognised from a slice of the audio
// and stored at once.
Result<entity::Transcription> recogniseWindow(RecogniseStep& s, const WavLayout& layout, size_t i,
                                              const AudioWindow& w) {
  if (s.store) {
    if (auto done = s.store->Load(i, w)) {
      for (const auto& p : done->Phrases) {
        if (s.segment) s.segment(p.Text);
      }
      return *done;
    }
  }
  ScopedFile slice;
  if (s.store) {
    slice = ScopedFile{s.store->Dir() / fmt::format("window-{:04}.wav", i)};
  } else {
    auto tmp = makeTempWAV(s.scratch);
    if (!tmp) return std::unexpected(tmp.error());
    slice = std::move(*tmp);
  }
  if (auto st = WriteWavWindow(s.audioPath, layout, w, slice.Path()); !st) return FailWrap("cut window", st.error());
  auto tr = s.service.Transcribe(s.ctx, slice.Path().string(), s.language,
                                 windowProgress(s.progress, w, layout.DurationMs()), s.segment);
  if (!tr) return tr;
  shiftTranscription(*tr, w.StartMs);
  if (tr->Duration > std::chrono::nanoseconds(0)) tr->Duration += std::chrono::milliseconds(w.StartMs);
  if (s.store) {
    // A window that could not be kept is only recognised again by a resumed run.
    if (auto st = s.store->Save(i, w, *tr); !st)
      log::Printf("transcribe: keep window {}: {}", i + 1, st.error().Text());
  }
  return tr;
}

Result<entity::Transcription> recognise(RecogniseStep& s) {
  const auto layout = ReadWavLayout(s.audioPath);
  auto plan = windowsOf(s, layout);
  if (!plan) return std::unexpected(plan.error());
  if (plan->size() <= 1) {
    // One window is the whole file: recognised as it is, nothing worth keeping half-way.
    if (s.window) s.window(1, 1);
    return s.service.Transcribe(s.ctx, s.audioPath, s.language, s.progress, s.segment);
  }
  const int count = static_cast<int>(plan->size());
  entity::Transcription joined;
  for (size_t i = 0; i < plan->size(); ++i) {
    if (s.window) s.window(static_cast<int>(i) + 1, count);
    auto part = recogniseWindow(s, *layout, i, (*plan)[i]);
    if (!part) return part;
    appendWindow(joined, std::move(*part));
  }
  return joined;
}

// Files the transcript in the history before returning, so the caller can announce the record and
// the interface can read it at once. A failure is only logged.
void fileRecord(repository::TranscriptionHistory& history, const TranscribeRequest& req,
                const entity::Transcription& tr, int64_t offset, TranscribeResponse& resp) {
  entity::TranscriptionHistoryRecord rec;
  rec.ID = entity::NewUUIDv4();
  rec.SourceFilePath = req.FilePath;
  rec.FullText = resp.FullText;
  rec.Words = tr.Words;
  rec.Phrases = tr.Phrases;
  rec.Language = resp.Language;
  rec.DetectedLanguage = resp.DetectedLanguage;
  rec.DurationMs = resp.DurationMs;
  rec.AudioStartOffsetMs = offset;
  resp.HistoryRecordID = rec.ID;
  if (auto st = history.Save(Context::Background(), &rec); !st) {
    log::Printf("save history: {}", st.error().Text());
  }
}

}  // namespace

Result<TranscribeResponse> TranscribeUseCase::Execute(const ContextPtr& ctx, const TranscribeRequest& req,
                                                      const ProgressFunc& progress, const SegmentFunc& segment) const {
  return Execute(ctx, req, progress, segment, nullptr);
}

Result<TranscribeResponse> TranscribeUseCase::Execute(const ContextPtr& ctx, const TranscribeRequest& req,
                                                      const ProgressFunc& progress, const SegmentFunc& segment,
                                                      const WindowFunc& window) const {
  const bool isWAV = lowerExt(req.FilePath) == ".wav";
  const StageProgress stages = mapStages(isWAV, progress);
  const fs::path scratch = ScratchDir();
  std::optional<WindowStore> store = openStore(scratch, req, transcriptionService_->OptionsKey(), windows_);
  WindowStore* kept = store ? &*store : nullptr;
  // An ending without a finished window leaves nothing worth resuming.
  auto finish = [&](bool success) {
    if (store && (success || !store->HasFinishedWindow())) store->Remove();
  };

  PreparedAudio audio{req.FilePath, {}};
  if (!isWAV) {
    auto prepared = convertAudio({ctx, req, *audioConverter_, kept, scratch, stages.conversion});
    if (!prepared) {
      finish(false);
      return FailWrap("prepare audio", prepared.error());
    }
    audio = std::move(*prepared);
  }
  const int64_t offset = probeOffset(ctx, audioProbe_.get(), req.FilePath);

  RecogniseStep step{ctx,      *transcriptionService_, audio.path, req.Language, kept, scratch,
                     windows_, stages.recognition,     segment,    window};
  auto tr = recognise(step);
  if (!tr) {
    finish(false);
    return FailWrap("transcribe", tr.error());
  }
  shiftTranscription(*tr, offset);
  TranscribeResponse resp = buildResponse(*tr, req.Language);
  // The transcription lasts as long as its file, not until its last word; the recogniser's
  // end of speech stays the answer only when the file cannot be probed.
  if (const int64_t fileMs = audioProbe_ ? audioProbe_->MediaDurationMs(ctx, req.FilePath) : 0; fileMs > 0) {
    resp.DurationMs = fileMs;
  }
  if (history_) fileRecord(*history_, req, *tr, offset, resp);
  finish(true);
  return resp;
}

}  // namespace brisklet::transcription
