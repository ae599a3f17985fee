/*
 * Turns a media file into a transcript response and, when a history store is given, a saved
 * record. Execute converts a non-WAV input to WAV, into a uniquely named file in the request's
 * audio folder when it exists or else into a temporary file, then passes the WAV to the
 * transcription service. Every time is shifted by the audio stream's start offset from the probe
 * before the response is built and the record saved. Conversion and recognition progress share one
 * 0-100 scale. A temporary WAV is removed on failure and at the end; a kept WAV stays.
 */
#include "usecase/transcription/transcribe_usecase.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/log.h"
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
  // A dot before the last slash is in a folder name: "/a.b/c" gives "", "clip.MP4" gives ".mp4".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return text::ToLowerAscii(path.substr(dot));
}

// Last path element without its extension.
std::string stem(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  // "/x/take.1.mov" gives "take.1"; ".hidden" gives an empty stem.
  return dot == std::string::npos ? base : base.substr(0, dot);
}

// 0 when the path exists, ENOENT when it does not, another errno when the query failed.
int statErr(const fs::path& p) {
  struct stat st {};
  // errno is read right after the failed stat, before any other call can change it.
  return ::stat(p.c_str(), &st) == 0 ? 0 : errno;
}

// Negative results become 0: with offset -500, a word at 300 ms starts at 0.
int64_t shifted(int64_t v, int64_t offset) { return std::max<int64_t>(0, v + offset); }

// The WAV to recognise: the input itself, a kept file in the audio folder, or a temporary file.
struct PreparedAudio {
  std::string path;
  bool temporary = false;
};

}  // namespace

Result<fs::path> UniqueWAVPath(const fs::path& dir, const std::string& baseName) {
  // Tries "talk.wav", then "talk-1.wav" up to "talk-9999.wav", taking the first that stat reports
  // missing.
  for (int n = 0; n <= 9999; ++n) {
    fs::path candidate = dir / (n == 0 ? baseName + ".wav" : fmt::format("{}-{}.wav", baseName, n));
    int e = statErr(candidate);
    if (e == ENOENT) return candidate;
    // Any stat error other than ENOENT stops the search.
    if (e != 0) return Fail(PathErrorText("stat", candidate, e));
  }
  return Failf("could not allocate unique wav path in {}", dir.string());
}

TranscribeUseCase::TranscribeUseCase(std::shared_ptr<TranscriptionService> transcriptionService,
                                     std::shared_ptr<AudioConverter> audioConverter,
                                     std::shared_ptr<repository::TranscriptionHistory> history,
                                     std::shared_ptr<AudioProbe> audioProbe, std::function<fs::path()> tempDir)
    : transcriptionService_(std::move(transcriptionService)),
      audioConverter_(std::move(audioConverter)),
      history_(std::move(history)),
      audioProbe_(std::move(audioProbe)),
      tempDir_(std::move(tempDir)) {}

Result<TranscribeResponse> TranscribeUseCase::Execute(const ContextPtr& ctx, const TranscribeRequest& req,
                                                      const ProgressFunc& progress, const SegmentFunc& segment) const {
  // Lower-casing makes ".WAV" count too.
  const bool isWAV = lowerExt(req.FilePath) == ".wav";

  // Conversion fills 0-30 %, recognition 30-100 %; a WAV input goes straight to recognition.
  ProgressFunc convProgress, recogProgress = progress;
  if (!isWAV && progress) {
    // Conversion at 50 shows as 15, capped at 30.
    convProgress = [progress](int p) { progress(std::min(p * 30 / 100, 30)); };
    recogProgress = [progress](int p) {
      int scaled = p * 70 / 100;
      // Recognition at 50 shows as 65; at 100, 70 plus 30 gives 100, and anything mapping above 70
      // shows 100.
      progress(scaled > 70 ? 100 : scaled + 30);
    };
  }

  PreparedAudio audio{req.FilePath, false};
  if (!isWAV) {
    auto prepare = [&]() -> Status {
      std::string outDir = text::Trimmed(req.AudioOutputDir);
      std::error_code ec;
      // A missing folder or one that is not a directory falls back to a temporary file; ec is not
      // reported.
      bool kept = !outDir.empty() && fs::is_directory(outDir, ec);
      if (kept) {
        std::string name = stem(req.FilePath);
        // An empty stem, as from ".mov", names the file "audio.wav".
        auto path = UniqueWAVPath(outDir, name.empty() ? "audio" : name);
        if (!path) return std::unexpected(path.error());
        audio.path = path->string();
      } else {
        // An empty result from tempDir_ falls back to the system temporary folder.
        fs::path dir = tempDir_ ? tempDir_() : fs::path();
        if (dir.empty()) dir = fs::temp_directory_path(ec);
        std::string tmpl = (dir / "brisklet-XXXXXX.wav").string();
        // The suffix length 4 keeps ".wav" while XXXXXX is replaced, and the file is created so
        // the name is taken.
        int fd = ::mkstemps(tmpl.data(), 4);
        if (fd < 0) return Failf("create temp file: {}", PathErrorText("open", tmpl, errno));
        // Closed at once; the converter writes by path.
        if (::close(fd) != 0) return Failf("create temp file: close: {}", PathErrorText("close", tmpl, errno));
        // Marked temporary only once the file exists, so removeTemp deletes it later.
        audio = {tmpl, true};
      }
      // convProgress is empty when no progress callback was given or the input is WAV.
      auto st = audioConverter_->ConvertToWAV(ctx, req.FilePath, audio.path, convProgress);
      if (!st) {
        // Nothing half-made is left behind: neither the kept file nor the temporary one.
        fs::remove(audio.path, ec);
        return st;
      }
      return Ok();
    };
    if (auto st = prepare(); !st) return FailWrap("prepare audio", st.error());
  }
  auto removeTemp = [&] {
    // The input or a kept WAV is never deleted.
    if (!audio.temporary) return;
    std::error_code ec;
    fs::remove(audio.path, ec);
  };

  int64_t offset = 0;
  if (audioProbe_) {
    auto off = audioProbe_->AudioStreamStartMs(ctx, req.FilePath);
    // A probe failure counts as offset 0, leaving the recogniser's times as they are.
    offset = off ? *off : 0;
  }
  // Quoted: a newline in a file name must not start a forged log line.
  log::Printf("transcribe: source={} audioStartOffsetMs={}", GoQuote(req.FilePath), offset);

  // Recognition reads the prepared WAV, while the offset was probed on the original file.
  auto tr = transcriptionService_->Transcribe(ctx, audio.path, req.Language, recogProgress, segment);
  if (!tr) {
    removeTemp();
    return FailWrap("transcribe", tr.error());
  }

  if (offset != 0) {
    for (auto& w : tr->Words) w = {w.Text, shifted(w.StartMs, offset), shifted(w.EndMs, offset)};
    for (auto& p : tr->Phrases) p = {p.Text, shifted(p.StartMs, offset), shifted(p.EndMs, offset)};
    auto off = std::chrono::milliseconds(offset);
    for (auto& s : tr->Segments) {
      // Segments are in nanoseconds; the millisecond offset is added and negatives clamped to 0.
      s.Start = std::max<std::chrono::nanoseconds>(std::chrono::nanoseconds(0), s.Start + off);
      s.End = std::max<std::chrono::nanoseconds>(std::chrono::nanoseconds(0), s.End + off);
    }
  }

  TranscribeResponse resp;
  for (const auto& s : tr->Segments) {
    // duration_cast truncates to whole milliseconds: 1999999 ns becomes 1 ms.
    resp.Segments.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(s.Start).count(),
                             std::chrono::duration_cast<std::chrono::milliseconds>(s.End).count(), s.Text});
  }
  resp.FullText = tr->FullText;
  for (const auto& w : tr->Words) resp.Words.push_back({w.Text, w.StartMs, w.EndMs});
  for (const auto& p : tr->Phrases) resp.Phrases.push_back({p.Text, p.StartMs, p.EndMs});
  resp.Language = req.Language;
  resp.DetectedLanguage = tr->Language;
  resp.DurationMs = std::chrono::duration_cast<std::chrono::milliseconds>(tr->Duration).count();
  if (resp.FullText.empty() && !resp.Segments.empty()) {
    // Without a full text, segments are joined with single spaces: "Hi" and "there" give "Hi
    // there".
    for (size_t i = 0; i < resp.Segments.size(); ++i) resp.FullText += (i ? " " : "") + resp.Segments[i].Text;
  }

  if (history_) {
    entity::TranscriptionHistoryRecord rec;
    rec.ID = entity::NewUUIDv4();
    rec.SourceFilePath = req.FilePath;
    rec.FullText = resp.FullText;
    // The record keeps the already shifted words and phrases, and AudioStartOffsetMs says by how
    // much.
    rec.Words = tr->Words;
    rec.Phrases = tr->Phrases;
    rec.Language = resp.Language;
    rec.DetectedLanguage = resp.DetectedLanguage;
    rec.DurationMs = resp.DurationMs;
    rec.AudioStartOffsetMs = offset;
    // The id is set before saving, so the response carries it even when the save fails.
    resp.HistoryRecordID = rec.ID;
    // Saved before returning (not in the background) so the caller can announce the record and
    // the interface can read it at once. A failure is only reported on the error stream.
    if (auto st = history_->Save(Context::Background(), &rec); !st) {
      // The failure does not fail the call.
      std::fprintf(stderr, "save history: %s\n", st.error().what());
    }
  }

  // Also on success: the temporary WAV is only needed during recognition.
  removeTemp();
  return resp;
}

}  // namespace brisklet::transcription
