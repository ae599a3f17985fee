#pragma once
// Adapters that let the transcription use case reach ffmpeg, ffprobe and whisper-cli.
#include <filesystem>
#include <functional>
#include <memory>

#include "infrastructure/ffmpeg/media/audio.h"
#include "infrastructure/ffmpeg/media/probe.h"
#include "usecase/transcription/transcribe_usecase.h"

namespace brisklet::gateway {

// Speech recognition through whisper-cli. The machine file is read at every call for the program
// and model paths; the phrases are cleaned with the default post-processing.
class WhisperTranscriber : public transcription::TranscriptionService {
 public:
  WhisperTranscriber(std::filesystem::path cfgPath, std::function<std::filesystem::path()> tempDir)
      : cfgPath_(std::move(cfgPath)), tempDir_(std::move(tempDir)) {}

  Result<entity::Transcription> Transcribe(const ContextPtr& ctx, const std::string& audioPath,
                                           const std::string& language, const transcription::ProgressFunc& progress,
                                           const transcription::SegmentFunc& segment) override;

 private:
  std::filesystem::path cfgPath_;
  std::function<std::filesystem::path()> tempDir_;
};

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

 private:
  std::shared_ptr<ffmpeg::Probe> probe_;
};

}  // namespace brisklet::gateway
