#pragma once
// Long recordings are recognised in windows of about ten minutes, each cut in the quietest moment
// near its nominal end so that no word is split between two windows. Works on the 16 kHz mono
// 16-bit PCM WAV the audio extraction writes; any other file is recognised whole.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "base/error.h"

namespace brisklet::transcription {

// Where the samples of a WAV file lie.
struct WavLayout {
  uint64_t dataOffset = 0;  // first byte of the samples
  uint64_t dataBytes = 0;   // bounded by the file's real size
  int64_t DurationMs() const { return static_cast<int64_t>(dataBytes / 32); }
};

// The layout of a 16 kHz mono 16-bit PCM WAV file; nothing for any other file.
std::optional<WavLayout> ReadWavLayout(const std::filesystem::path& path);

struct AudioWindow {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  bool operator==(const AudioWindow&) const = default;
};

struct WindowPlanOptions {
  int64_t windowMs = 600'000;  // nominal length of a window
  int64_t searchMs = 2'000;    // span around the nominal end searched for the quietest cut
};

// Level (mean square of the samples) of each 10 ms frame of the search span.
using FrameLevels = std::span<const double>;

// The cut inside a search span: the middle of the longest run of frames at the quietest level
// (within a small tolerance), so the cut falls in the middle of a pause rather than at its edge.
// Returned as a frame index; levels must not be empty.
size_t QuietestFrame(FrameLevels levels);

// Windows covering the whole recording in order, each cut on a 10 ms frame. A recording shorter
// than one and a half windows is one window. Reads only the search spans, never the whole file.
Result<std::vector<AudioWindow>> PlanWindows(const std::filesystem::path& wav, const WavLayout& layout,
                                             const WindowPlanOptions& options = {});

// Writes the window's samples as a WAV file of the same format (not atomic: the caller owns the
// name and removes it).
Status WriteWavWindow(const std::filesystem::path& wav, const WavLayout& layout, const AudioWindow& window,
                      const std::filesystem::path& out);

}  // namespace brisklet::transcription
