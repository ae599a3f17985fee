#pragma once
// The speech-recognition models users can download: whisper.cpp's ggml files, with their
// approximate published download sizes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisklet::speechmodel {

// Where whisper.cpp's ggml models are published; "<base>/ggml-<name>.bin" is one model.
inline constexpr std::string_view kDefaultBaseURL = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main";

struct ModelInfo {
  std::string name;         // "base", "base.en", "large-v3-turbo"
  int64_t approxBytes = 0;  // published download size, rounded; for display only
  bool englishOnly = false;
  std::string FileName() const { return "ggml-" + name + ".bin"; }
};

const std::vector<ModelInfo>& Catalog();
std::optional<ModelInfo> FindModel(std::string_view name);

// The configured base address without trailing slashes, or the default when blank.
std::string BaseURLOrDefault(std::string_view configured);
// "<base>/ggml-<name>.bin".
std::string ModelURL(std::string_view baseURL, const ModelInfo& model);

}  // namespace brisklet::speechmodel
