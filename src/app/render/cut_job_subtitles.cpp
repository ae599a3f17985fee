/*
 * Decides how each burning range of a cut job gets its captions. applySubtitlesToCutRanges stops
 * when nothing burns and turns burning off when the fonts directory check fails. It builds a base
 * style from config and the job style, then one style per range. With a transcript in hand it
 * fills cues through applyStoredTranscriptCues; without one it attaches a whisper TranscribeFn per
 * burning range, which transcribes the rendered clip later. Every failure path clears
 * BurnSubtitles and logs it instead of returning an error, so the render goes on without captions.
 */
#include "app/render/cut_job_subtitles.h"

#include <unistd.h>

#include "base/log.h"
#include "base/scoped_file.h"
#include "infrastructure/ffmpeg/captions/cue_grouping.h"
#include "infrastructure/ffmpeg/captions/fonts.h"
#include "infrastructure/ffmpeg/media/audio.h"
#include "infrastructure/ffmpeg/splitter/splitter_names.h"
#include "infrastructure/ffmpeg/subtitle/cue_builder.h"
#include "infrastructure/ffmpeg/wordcaptions/word_timing.h"
#include "infrastructure/whisper/transcriber.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

// Used when no captions can be produced at all: no range burns afterwards.
void stopBurning(std::vector<ffmpeg::TimeRange>& ranges) {
  for (auto& r : ranges) r.BurnSubtitles = false;
}

}  // namespace

void applySubtitlesToCutRanges(std::vector<ffmpeg::TimeRange>& ranges, const entity::TranscriptionHistoryRecord* record,
                               const std::optional<Error>& cfgErr, const OptionalDraftStyle& jobStyle,
                               const config::Config& cfg, const std::vector<OptionalDraftStyle>& perRange,
                               const SubtitleTranscribeEnv& env) {
  bool any = false;
  for (const auto& r : ranges) any = any || r.BurnSubtitles;
  // With no burning range, neither the fonts directory nor whisper is checked.
  if (!any) return;

  // An empty FontsDir skips the check; a non-empty one that fails stops burning on every range.
  if (!cfg.FontsDir.empty()) {
    ffmpeg::FontsDirCheck check = ffmpeg::CheckFontsDir(cfg.FontsDir);
    if (!check.valid) {
      log::Printf("applySubtitles: fonts dir {} invalid ({}); skipping subtitle burn", ffmpeg::quoteText(cfg.FontsDir),
                  check.error);
      stopBurning(ranges);
      return;
    }
  }

  ffmpeg::SubtitleStyle base = ffmpeg::SubtitleStyleFromConfig(cfg.FcMatchPath, cfg.SubtitleStyle);
  // The job style layers over the config style only when the config loaded without error; cfgErr
  // also blocks whisper below.
  if (!cfgErr && jobStyle) base = ffmpeg::cutDraftStyleToFFmpegStyle(cfg.FcMatchPath, *jobStyle, base);
  // A custom font file found for the family overrides the one SubtitleStyleFromConfig chose.
  if (std::string f = ffmpeg::resolveCustomFontPath(cfg.FontsDir, base.FontFamily); !f.empty()) base.FontFile = f;

  std::vector<ffmpeg::SubtitleStyle> styles;
  styles.reserve(ranges.size());
  for (size_t j = 0; j < ranges.size(); ++j) {
    // Ranges past the end of perRange, or with no style of their own, use base. A per-range font
    // not found in FontsDir falls back to base's font file.
    if (j < perRange.size() && perRange[j]) {
      ffmpeg::SubtitleStyle s = ffmpeg::cutDraftStyleToFFmpegStyle(cfg.FcMatchPath, *perRange[j], base);
      if (std::string f = ffmpeg::resolveCustomFontPath(cfg.FontsDir, s.FontFamily); !f.empty()) {
        s.FontFile = f;
      } else {
        s.FontFile = base.FontFile;
      }
      styles.push_back(std::move(s));
    } else {
      styles.push_back(base);
    }
  }

  // A record with words or phrases always uses stored cues, and whisper is never used for any
  // range of the job.
  if (record != nullptr && (!record->Words.empty() || !record->Phrases.empty())) {
    applyStoredTranscriptCues(ranges, *record, styles, base);
    return;
  }

  std::string bin = text::Trimmed(cfg.WhisperCLIPath);
  std::string model = text::Trimmed(cfg.WhisperModelPath);
  // Whisper needs both paths after trimming whitespace and a config without error; otherwise every
  // range stops burning.
  if (cfgErr || bin.empty() || model.empty()) {
    log::Line("applySubtitles: whisper not configured; skipping subtitle burn");
    stopBurning(ranges);
    return;
  }
  for (size_t j = 0; j < ranges.size(); ++j) {
    if (!ranges[j].BurnSubtitles) continue;
    // Each function captures its range's own style, so per-range looks survive into transcription.
    ranges[j].TranscribeFn = makeWhisperTranscribeFn(env, styles[j], bin, model);
  }
}

// Ranges past the end of styles use base. Only ranges still marked to burn are touched, and a
// failure turns off burning for that range alone.
void applyStoredTranscriptCues(std::vector<ffmpeg::TimeRange>& ranges, const entity::TranscriptionHistoryRecord& record,
                               const std::vector<ffmpeg::SubtitleStyle>& styles, const ffmpeg::SubtitleStyle& base) {
  for (size_t i = 0; i < ranges.size(); ++i) {
    ffmpeg::TimeRange& r = ranges[i];
    if (!r.BurnSubtitles) continue;
    const ffmpeg::SubtitleStyle& style = i < styles.size() ? styles[i] : base;
    // Non-empty cues came from the editor and are kept unchanged; only the style and, for word
    // modes, the word timings are added.
    if (!r.Cues.empty()) {
      r.Style = std::make_shared<const ffmpeg::SubtitleStyle>(style);
      // Cues from the editor carry text only; word modes light words at their stored times.
      if (ffmpeg::normalizeCaptionMode(style.CaptionMode) != "classic") {
        wordcaptions::AttachWordTimings(r.Cues,
                                        subtitle::ClipWordsForRange(record, r.StartMs, r.EndMs, r.RemovalIntervals, 0));
      }
      log::Printf("[subtitle burn] range #{}: using {} custom cues from preview (already compressed, removals={})", i,
                  r.Cues.size(), r.RemovalIntervals.size());
      continue;
    }
    // Builds cues from the transcript for this range, with removals cut out of clip time.
    auto cues = subtitle::buildCuesForRange(record, r.StartMs, r.EndMs, r.RemovalIntervals, 0, style);
    if (!cues) {
      // A record too old for word timing gets its own log line; every other failure is logged with
      // its error. In both cases only this range stops burning.
      if (Is(cues.error(), subtitle::errTranscriptPredatesTiming)) {
        log::Printf(
            "burn-in: history {} pre-dates timing fix; skipping subtitles for range #{} (re-transcribe to enable)",
            record.ID, i);
      } else {
        log::Printf("burn-in: build cues for range #{}: {}", i, cues.error().Text());
      }
      r.BurnSubtitles = false;
      continue;
    }
    r.Cues = std::move(*cues);
    r.Style = std::make_shared<const ffmpeg::SubtitleStyle>(style);
    // Word timings are attached only when the normalised caption mode is not "classic", as for
    // editor cues.
    if (ffmpeg::normalizeCaptionMode(style.CaptionMode) != "classic") {
      wordcaptions::AttachWordTimings(r.Cues,
                                      subtitle::ClipWordsForRange(record, r.StartMs, r.EndMs, r.RemovalIntervals, 0));
    }
  }
}

// Captures the environment, style and paths by value, so the function can run after the caller
// returns. Each call extracts the clip's audio to "<clip>_sub.wav", transcribes it, and groups the
// phrases into cues for 0..clipMs with the captured style.
ffmpeg::TranscribeFn makeWhisperTranscribeFn(const SubtitleTranscribeEnv& env, ffmpeg::SubtitleStyle style,
                                             std::string whisperBin, std::string whisperModel) {
  return [env, style = std::move(style), bin = std::move(whisperBin), model = std::move(whisperModel)](
             const ContextPtr& ctx, const std::filesystem::path& clip,
             int64_t clipMs) -> Result<ffmpeg::TranscribedSubtitles> {
    const std::string wav = clip.string() + "_sub.wav";
    const ScopedFile removeWav{wav};
    ffmpeg::AudioConverter converter(env.appConfigPath);
    if (auto st = converter.ConvertToWAV(ctx, clip.string(), wav, nullptr); !st) {
      // Conversion and transcription errors are wrapped with their step name, so the render's
      // error shows which one failed.
      return FailWrap("subtitle wav", st.error());
    }
    whisper::Transcriber transcriber(bin, model, env.tempDir);
    auto res = transcriber.Transcribe(ctx, wav, "", nullptr, nullptr);
    if (!res) return FailWrap("subtitle transcribe", res.error());
    std::vector<entity::Phrase> phrases;
    phrases.reserve(res->Phrases.size());
    // Copies only the text and times of each whisper phrase into the entity type the grouping
    // takes.
    for (const auto& p : res->Phrases) phrases.push_back(entity::Phrase{p.Text, p.StartMs, p.EndMs});
    return ffmpeg::TranscribedSubtitles{ffmpeg::GroupPhrasesIntoCuesForStyle(phrases, 0, clipMs, style), style};
  };
}

}  // namespace brisklet::app
