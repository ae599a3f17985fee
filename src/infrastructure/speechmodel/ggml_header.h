#pragma once
// Reads and checks the header of a whisper.cpp ggml model file: the magic number and the model's
// hyper-parameters. A file that passes is at least shaped like a model whisper-cli can load.
#include <cstdint>
#include <filesystem>

#include "base/error.h"

namespace brisklet::speechmodel {

struct GgmlHeader {
  int32_t nVocab = 0, nAudioCtx = 0, nAudioState = 0, nAudioHead = 0, nAudioLayer = 0;
  int32_t nTextCtx = 0, nTextState = 0, nTextHead = 0, nTextLayer = 0, nMels = 0, ftype = 0;
};

// "lmgg" on disk: the little-endian 0x67676d6c.
inline constexpr uint32_t kGgmlMagic = 0x67676d6c;

// Fails with "not a ggml speech model: ..." when the file is too short, has another magic
// number or implausible sizes.
Result<GgmlHeader> ReadGgmlHeader(const std::filesystem::path& path);

}  // namespace brisklet::speechmodel
