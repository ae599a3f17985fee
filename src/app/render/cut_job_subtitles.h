#pragma once
// Where the burned captions of a render job come from, per range: the editor's own cues, else cues
// built from the stored transcript's word timings, else a transcription of the rendered clip
// (a transcribe function the splitter calls after pass 1). When none can work the range renders
// without captions.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "domain/entity/transcription_history.h"
#include "infrastructure/ffmpeg/captions/subtitle_style.h"
#include "infrastructure/ffmpeg/invocation/render_records.h"

namespace brisklet::app {

using OptionalDraftStyle = std::optional<ffmpeg::CutDraftSubtitleStyle>;

// What the clip transcription needs from the application.
struct SubtitleTranscribeEnv {
  std::filesystem::path appConfigPath;  // for the audio converter's tool paths
  std::string tempDir;                  // scratch folders of the recogniser; empty: system temp
};

// Fills Cues/Style or TranscribeFn of every range that burns captions, or switches burning off.
// record may be null; cfgErr is the error of loading cfg, if any; perRange parallels ranges.
void applySubtitlesToCutRanges(std::vector<ffmpeg::TimeRange>& ranges, const entity::TranscriptionHistoryRecord* record,
                               const std::optional<Error>& cfgErr, const OptionalDraftStyle& jobStyle,
                               const config::Config& cfg, const std::vector<OptionalDraftStyle>& perRange,
                               const SubtitleTranscribeEnv& env);

// Editor cues kept as they are, otherwise cues from the record's timings in clip time.
void applyStoredTranscriptCues(std::vector<ffmpeg::TimeRange>& ranges, const entity::TranscriptionHistoryRecord& record,
                               const std::vector<ffmpeg::SubtitleStyle>& styles, const ffmpeg::SubtitleStyle& base);

// A transcribe function for clips: audio to "<clip>_sub.wav", whisper-cli, phrases grouped into
// cues for style; the WAV file is always removed.
ffmpeg::TranscribeFn makeWhisperTranscribeFn(const SubtitleTranscribeEnv& env, ffmpeg::SubtitleStyle style,
                                             std::string whisperBin, std::string whisperModel);

}  // namespace brisklet::app
