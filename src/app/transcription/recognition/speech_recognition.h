#pragma once
// Adapters that let the transcription use case reach ffmpeg, ffprobe and whisper-cli.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/transcription/transcribe/transcribe_usecase.h"
#include "infrastructure/ffmpeg/media/audio.h"
#include "infrastructure/ffmpeg/media/probe.h"

namespace brisklet::recognition {

// Speech recognition through whisper-cli. The machine file is read at every call for the program
// and model paths; the phrases are cleaned with the default post-processing. The user's glossary,
// when a loader is given, is offered to the program as a prompt and then applied to the words.
class WhisperTranscriber : public transcription::TranscriptionService {
 public:
  using GlossaryLoader = std::function<std::vector<std::string>()>;
  WhisperTranscriber(std::filesystem::path cfgPath, std::function<std::filesystem::path()> tempDir,
                     GlossaryLoader glossary = {})
      : cfgPath_(std::move(cfgPath)), tempDir_(std::move(tempDir)), glossary_(std::move(glossary)) {}

  Result<entity::Transcription> Transcribe(const ContextPtr& ctx, const std::string& audioPath,
                                           const std::string& language, const transcription::ProgressFunc& progress,
                                           const transcription::SegmentFunc& segment) override;
  // Program, model, filler setting and glossary as configured now.
  std::string OptionsKey() const override;

 private:
  std::filesystem::path cfgPath_;
  std::function<std::filesystem::path()> tempDir_;
  GlossaryLoader glossary_;
};

// Gives the glossary's spelling to the matching words of a new transcript (see
// transcriptedit::GlossaryEdits), rebuilding the phrases and full text; nothing is marked edited.
void ApplyGlossary(entity::Transcription& tr, const std::vector<std::string>& glossary);

// Forwards to the ffmpeg converter unchanged.
class AudioConverterAdapter : public transcription::AudioConverter {
 public:
  explicit AudioConverterAdapter(std::shared_ptr<ffmpeg::AudioConverter> conv) : conv_(std::move(conv)) {}
  Status ConvertToWAV(const ContextPtr& ctx, const std::string& input, const std::string& output,
                      const transcription::ProgressFunc& progress) override {
    return conv_->ConvertToWAV(ctx, input, output, progress);
  }

 private:
  std::shared_ptr<ffmpeg::AudioConverter> conv_;
};

class AudioProbeAdapter : public transcription::AudioProbe {
 public:
  explicit AudioProbeAdapter(std::shared_ptr<ffmpeg::Probe> probe) : probe_(std::move(probe)) {}
  Result<int64_t> AudioStreamStartMs(const ContextPtr& ctx, const std::string& path) override {
    return probe_->AudioStreamStartMs(ctx, path);
  }
  int64_t MediaDurationMs(const ContextPtr& ctx, const std::string& path) override {
    return probe_->DurationMs(ctx, path);
  }

 private:
  std::shared_ptr<ffmpeg::Probe> probe_;
};

}  // namespace brisklet::recognition
