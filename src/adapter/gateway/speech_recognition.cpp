/*
 * Runs speech recognition by reading the config file anew on each call and building a whisper
 * transcriber from its program and model paths. The raw phrases and words it returns are turned
 * into the domain transcription.
 */
#include "adapter/gateway/speech_recognition.h"

#include "config/config.h"
#include "infrastructure/whisper/transcriber.h"
#include "text/text.h"

namespace brisklet::gateway {

namespace {}  // namespace

Result<entity::Transcription> WhisperTranscriber::Transcribe(const ContextPtr& ctx, const std::string& audioPath,
                                                             const std::string& language,
                                                             const transcription::ProgressFunc& progress,
                                                             const transcription::SegmentFunc& segment) {
  // The config is loaded per call, so an edited file takes effect on the next transcription.
  auto cfg = config::LoadFromFile(cfgPath_);
  if (!cfg) return FailWrap("whisper transcriber: load config", cfg.error());
  // A path made only of whitespace counts as not configured.
  if (text::TrimSpace(cfg->WhisperCLIPath).empty()) {
    return Fail("whisper transcriber: whisper_cli_path not configured");
  }
  if (text::TrimSpace(cfg->WhisperModelPath).empty()) {
    return Fail("whisper transcriber: whisper_model_path not configured");
  }

  // With no temp-dir function, the runner gets an empty string.
  std::string temp = tempDir_ ? tempDir_().string() : std::string();
  whisper::Transcriber runner(cfg->WhisperCLIPath, cfg->WhisperModelPath, temp, config::KeepFillerWordsEnabled(*cfg));
  auto res = runner.Transcribe(ctx, audioPath, language, progress, segment);
  if (!res) return FailWrap("whisper transcriber", res.error());

  entity::Transcription out;
  // Phrases are post-processed first, and FullText joins their texts with single spaces. For
  // example, "Hi" and "there" give "Hi there".
  for (const auto& p : whisper::PostProcess(res->Phrases)) {
    if (!out.Phrases.empty()) out.FullText += ' ';
    out.FullText += p.Text;
    out.Phrases.push_back({p.Text, p.StartMs, p.EndMs});
  }
  // Words skip post-processing; each is trimmed and dropped if nothing is left.
  for (const auto& w : res->Words) {
    std::string t = text::Trimmed(w.Text);
    if (!t.empty()) out.Words.push_back({t, w.StartMs, w.EndMs});
  }
  // Duration is the last phrase's end, so trailing audio after it is not counted, and with no
  // phrases Duration keeps its default.
  if (!out.Phrases.empty()) out.Duration = std::chrono::milliseconds(out.Phrases.back().EndMs);
  out.Language = res->Language;
  return out;
}

}  // namespace brisklet::gateway
