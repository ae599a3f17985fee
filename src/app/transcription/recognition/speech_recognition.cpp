/*
 * Runs whisper-cli for WhisperTranscriber and turns its output into an entity::Transcription.
 * Transcribe reads the configuration file on every call, refuses to run without both program and
 * model paths, and offers the glossary as a prompt. It then joins the post-processed phrases into
 * the full text, keeps the trimmed non-blank words and applies the glossary to the result.
 * OptionsKey builds its key from the same program, model, filler and glossary settings.
 */
#include "app/transcription/recognition/speech_recognition.h"

#include <fmt/format.h>

#include "app/transcription/transcriptedit/glossary.h"
#include "base/log.h"
#include "config/config.h"
#include "infrastructure/whisper/transcriber.h"
#include "text/text.h"

namespace brisklet::recognition {

// When no glossary entry matches a word, the transcript is left untouched; otherwise words,
// phrases and full text are replaced together, so the three stay consistent.
void ApplyGlossary(entity::Transcription& tr, const std::vector<std::string>& glossary) {
  auto edits = transcriptedit::GlossaryEdits(tr.Words, glossary);
  if (edits.empty()) return;
  auto text = transcriptedit::ApplyWordEditsToText(tr.Words, tr.Phrases, edits);
  if (!text) {
    // Edits come from the words themselves, so this means a fault in building them: keep the transcript.
    log::Printf("whisper transcriber: glossary: {}", text.error().Text());
    return;
  }
  for (auto& w : text->Words) w.Edited = false;  // part of the transcription, not a user's correction
  tr.Words = std::move(text->Words);
  tr.Phrases = std::move(text->Phrases);
  tr.FullText = std::move(text->FullText);
}

Result<entity::Transcription> WhisperTranscriber::Transcribe(const ContextPtr& ctx, const std::string& audioPath,
                                                             const std::string& language,
                                                             const transcription::ProgressFunc& progress,
                                                             const transcription::SegmentFunc& segment) {
  auto cfg = config::LoadFromFile(cfgPath_);
  if (!cfg) return FailWrap("whisper transcriber: load config", cfg.error());
  if (text::TrimSpace(cfg->WhisperCLIPath).empty()) {
    return Fail("whisper transcriber: whisper_cli_path not configured");
  }
  if (text::TrimSpace(cfg->WhisperModelPath).empty()) {
    return Fail("whisper transcriber: whisper_model_path not configured");
  }

  std::string temp = tempDir_ ? tempDir_().string() : std::string();
  // Loaded once, so the prompt and the later ApplyGlossary use the same list even if the stored
  // glossary changes during the run.
  const std::vector<std::string> glossary = glossary_ ? glossary_() : std::vector<std::string>{};
  whisper::Transcriber runner(cfg->WhisperCLIPath, cfg->WhisperModelPath, temp, config::KeepFillerWordsEnabled(*cfg),
                              transcriptedit::GlossaryPrompt(glossary));
  auto res = runner.Transcribe(ctx, audioPath, language, progress, segment);
  if (!res) return FailWrap("whisper transcriber", res.error());

  entity::Transcription out;
  // A space joins each phrase after the first: phrases "Hello." and "World." give the full text
  // "Hello. World.".
  for (const auto& p : whisper::PostProcess(res->Phrases)) {
    if (!out.Phrases.empty()) out.FullText += ' ';
    out.FullText += p.Text;
    out.Phrases.push_back({p.Text, p.StartMs, p.EndMs});
  }
  for (const auto& w : res->Words) {
    // Blank words are dropped, so there can be fewer words than the recogniser returned.
    std::string t = text::Trimmed(w.Text);
    if (!t.empty()) out.Words.push_back({t, w.StartMs, w.EndMs});
  }
  // The end of the last phrase; the duration stays zero when there are no phrases.
  if (!out.Phrases.empty()) out.Duration = std::chrono::milliseconds(out.Phrases.back().EndMs);
  out.Language = res->Language;
  ApplyGlossary(out, glossary);
  return out;
}

std::string WhisperTranscriber::OptionsKey() const {
  auto cfg = config::LoadFromFile(cfgPath_);
  // A fixed key, so every unreadable configuration gives the same key.
  if (!cfg) return "unreadable configuration";  // the run itself then fails with the cause
  const std::vector<std::string> glossary = glossary_ ? glossary_() : std::vector<std::string>{};
  return fmt::format("{}\n{}\n{}\n{}", text::TrimSpace(cfg->WhisperCLIPath), text::TrimSpace(cfg->WhisperModelPath),
                     config::KeepFillerWordsEnabled(*cfg), transcriptedit::GlossaryPrompt(glossary));
}

}  // namespace brisklet::recognition
