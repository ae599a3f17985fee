#pragma once
// The shapes a clip can be rendered in. The frame size of every render comes from here: a cut
// (its removals, keyframes, captions and overlays) is the same in every shape; only the output
// frame differs.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brisklet::entity {

// Width and height of the output frame in pixels.
struct FrameSize {
  int Width = 1080;
  int Height = 1920;
  bool operator==(const FrameSize&) const = default;
};

// One output shape: its name as the interface and requests write it, its frame, and the folder
// inside a job's folder its clips go to (empty: the job's folder itself).
struct OutputFormat {
  std::string_view Name;
  FrameSize Frame;
  std::string_view Folder;
  bool operator==(const OutputFormat&) const = default;
};

inline constexpr std::array<OutputFormat, 4> kOutputFormats = {{
    {"9:16", {1080, 1920}, ""},
    {"4:5", {1080, 1350}, "portrait"},
    {"1:1", {1080, 1080}, "square"},
    {"16:9", {1920, 1080}, "landscape"},
}};

// The vertical format every render had before shapes could be chosen, and the default.
inline constexpr OutputFormat kDefaultOutputFormat = kOutputFormats[0];
inline constexpr FrameSize kDefaultFrame = kDefaultOutputFormat.Frame;

// The format of that name (surrounding blanks ignored); an error naming the known formats otherwise.
Result<OutputFormat> FindOutputFormat(std::string_view name);

// The formats of a request in order, duplicates dropped; none given means the default alone.
Result<std::vector<OutputFormat>> ParseOutputFormats(const std::vector<std::string>& names);

// The names of the known formats joined with ", ".
std::string OutputFormatNames();

}  // namespace brisklet::entity
