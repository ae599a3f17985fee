#pragma once
// Which video encoders the configured ffmpeg offers, and the encode profile each run uses.
#include <set>
#include <string>
#include <string_view>

#include "base/context.h"
#include "config/config.h"
#include "infrastructure/ffmpeg/invocation/render_invocation.h"

namespace brisklet::ffmpeg {

// The operating system name this build reports for encoder choice.
inline constexpr std::string_view kRenderPlatform = "linux";

struct EncoderSelector {
  std::string Platform;
  bool HWAccelEnabled = false;
  std::set<std::string> Available;

  // The profile a run should use: the hardware encoder on macOS when enabled and offered,
  // otherwise the profile unchanged.
  EncodeProfile PickProfile(const EncodeProfile& profile) const;
  // The video codec the default profile becomes.
  std::string SelectedVideoCodec() const;
};

// The profile with what the feeds expect of an upload: H.264 High (software encoder) with BT.709
// colour tags and a constant frame rate, AAC-LC at 192 kb/s, 48 kHz stereo. Audio that is
// copied keeps its own settings. fps > 0 sets the constant output rate (see UploadFrameRate).
EncodeProfile UploadReadyProfile(const EncodeProfile& profile, double fps = 0);

// The frame rate a clip is written at: the source's, capped at 60; 0 when the source's is unknown.
double UploadFrameRate(double sourceFps);

// "30000/1001" or "25" as frames per second; 0 for anything else ("0/0", "N/A").
double ParseFrameRate(std::string_view text);

// The average frame rate of a file's first video stream (what a variable-rate phone recording
// plays at on average), else its nominal rate; 0 when neither is known.
double ProbeFrameRate(const ContextPtr& ctx, const std::string& ffprobeBin, const std::string& path);

// Encoder names from the text of "ffmpeg -hide_banner -encoders".
std::set<std::string> parseEncoderList(std::string_view text);

// Encoders the given ffmpeg offers (empty path means "ffmpeg"); probed once per path for the
// life of the process, an empty set when the probe fails.
std::set<std::string> DetectAvailableEncoders(const ContextPtr& ctx, std::string_view ffmpegPath);

// The selector for this machine's configuration.
EncoderSelector buildEncoderSelector(const ContextPtr& ctx, const config::Config& cfg);

// Forgets every probed encoder list (tests only).
void ResetEncoderCacheForTesting();

}  // namespace brisklet::ffmpeg
