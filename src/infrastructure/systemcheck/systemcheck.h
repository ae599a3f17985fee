#pragma once
// Checks that the media tools can be run and reports their version lines, and probes the length
// of a media file. Failures carry one of two sentinel kinds so the interface can offer the right
// remedy; anything else is a failure to run.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace brisklet::systemcheck {

inline constexpr ErrorKind kBinaryNotInstalled{"binary not installed or not on PATH"};
inline constexpr ErrorKind kInvalidVersionOutput{"invalid version output"};

struct ToolCheck {
  std::string version;       // first line of "-version", trimmed; empty on failure
  std::string resolvedPath;  // the program actually run; empty when it was not found
  std::optional<Error> err;
};

// program: the configured path, trimmed; blank means the tool's own name looked up on PATH.
ToolCheck CheckFFmpeg(const ContextPtr& ctx, const std::string& configuredPath);
ToolCheck CheckFFprobe(const ContextPtr& ctx, const std::string& configuredPath);

// whisper-cli: the configured path only (no search), run with "-h"; version is its first usage or
// version line. Blank means not configured (not_installed).
ToolCheck CheckWhisperCLI(const ContextPtr& ctx, const std::string& configuredPath);

// The speech model file: present, readable, with a ggml header. version describes it
// ("ggml model, 147.95 MB, 6 audio layers"); a file without the header is invalid_output.
ToolCheck CheckWhisperModel(const std::string& configuredPath);

// The desktop window's engine (WebKitGTK) decodes video through GStreamer, whose H.264 and AAC
// decoders come from its libav plugin. Looks for the plugin file where GStreamer loads plugins
// from: GST_PLUGIN_PATH_1_0, then GST_PLUGIN_SYSTEM_PATH_1_0 when set (it replaces the system
// folders), else the usual system and per-user folders. version names the file found; a missing
// file is not_installed, with the package that brings it.
ToolCheck CheckVideoDecoder();

// The folders searched above, in order, from the environment as it is now.
std::vector<std::filesystem::path> GStreamerPluginDirs();

// "not_installed", "invalid_output" or "run_failed".
std::string ErrorKindOf(const Error& err);

// Length of a media file in seconds from ffprobe's format duration (must be above 0).
Result<double> ProbeDurationSeconds(const ContextPtr& ctx, const std::string& ffprobePath,
                                    const std::string& mediaPath);

}  // namespace brisklet::systemcheck
