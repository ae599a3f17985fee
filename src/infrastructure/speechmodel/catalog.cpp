/*
 * Holds the fixed list of downloadable speech models and builds their download addresses from a
 * configurable base. FindModel searches that list, and ModelURL joins a cleaned base address with
 * the model's file name.
 */
#include "infrastructure/speechmodel/catalog.h"

#include "text/text.h"

namespace brisklet::speechmodel {

namespace {
constexpr int64_t kMiB = 1024 * 1024;
}

const std::vector<ModelInfo>& Catalog() {
  // Built once on first use, in display order, with sizes in mebibytes.
  static const std::vector<ModelInfo> models = {
      {"tiny", 75 * kMiB, false},     {"tiny.en", 75 * kMiB, true},     {"base", 142 * kMiB, false},
      {"base.en", 142 * kMiB, true},  {"small", 466 * kMiB, false},     {"small.en", 466 * kMiB, true},
      {"medium", 1500 * kMiB, false}, {"medium.en", 1500 * kMiB, true}, {"large-v3-turbo", 1550 * kMiB, false},
  };
  return models;
}

std::optional<ModelInfo> FindModel(std::string_view name) {
  for (const auto& m : Catalog()) {
    // The match is exact and case-sensitive, so "Base" finds nothing. A copy of the entry is
    // returned.
    if (m.name == name) return m;
  }
  return std::nullopt;
}

std::string BaseURLOrDefault(std::string_view configured) {
  // Spaces, tabs and line ends around the address are dropped, then trailing slashes.
  std::string_view base = text::TrimRightChars(text::TrimChars(configured, " \t\r\n"), "/");
  // For example, "  <base>//\n" gives "<base>", while a blank or all-whitespace value gives the
  // default.
  return base.empty() ? std::string(kDefaultBaseURL) : std::string(base);
}

std::string ModelURL(std::string_view baseURL, const ModelInfo& model) {
  // For the "base.en" entry this ends in "/ggml-base.en.bin".
  return BaseURLOrDefault(baseURL) + "/" + model.FileName();
}

}  // namespace brisklet::speechmodel
