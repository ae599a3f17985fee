#pragma once
// The audio-level check behind pause removal: ffmpeg's silencedetect over one range of a source.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "infrastructure/tighten/tighten.h"

namespace brisklet::tighten {

// Quieter than this counts as silence; speech, laughter and music stay well above it.
inline constexpr int kQuietNoiseDb = -35;
// Shorter quiet stretches are not reported.
inline constexpr int64_t kQuietMinMs = 100;

// The silencedetect output (its standard error) as quiet spans in source milliseconds: the filter's
// times are relative to rangeStartMs, and a silence still open at the end closes at rangeEndMs.
std::vector<Span> ParseSilenceDetect(std::string_view output, int64_t rangeStartMs, int64_t rangeEndMs);

// The ffmpeg arguments (after the program) that measure the first audio stream of source over the range.
std::vector<std::string> SilenceDetectArgs(const std::string& source, int64_t rangeStartMs, int64_t rangeEndMs);

// Runs ffmpeg (argv only, killed when ctx ends) and returns the quiet spans of the range.
Result<std::vector<Span>> DetectQuiet(const ContextPtr& ctx, const std::string& ffmpegBin, const std::string& source,
                                      int64_t rangeStartMs, int64_t rangeEndMs);

}  // namespace brisklet::tighten
