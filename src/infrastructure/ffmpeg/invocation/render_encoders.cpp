/*
 * Decides the encode settings for a render. It probes which encoders an ffmpeg program offers and
 * caches that set per program path for the life of the process. EncoderSelector swaps the software
 * H.264 profile for the VideoToolbox one only when hardware acceleration is on, the platform is
 * "darwin" and that encoder is listed. The file also reads a clip's frame rate through ffprobe and
 * layers upload settings (colour tags, constant rate, AAC options) onto a profile.
 * DetectAvailableEncoders is the only writer of the shared cache, and every read or write of it
 * holds CacheMutex.
 */
#include "infrastructure/ffmpeg/invocation/render_encoders.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/process.h"
#include "infrastructure/ffmpeg/media/media_tools.h"
#include "text/text.h"

namespace brisklet::ffmpeg {

namespace {

struct CachedEncoders {
  std::set<std::string> names;
  std::optional<Error> err;  // remembered so a failing program is not started again
};

// Function-local statics are built on first use, and C++11 makes that first construction
// thread-safe.
std::mutex& CacheMutex() {
  static std::mutex mu;
  return mu;
}
// Keyed by the trimmed program path; a failed probe also leaves an entry, so later lookups return
// its empty set without probing again.
std::map<std::string, CachedEncoders>& Cache() {
  static std::map<std::string, CachedEncoders> cache;
  return cache;
}

// Parsing stops at a line longer than this, so any encoders listed after it are dropped.
constexpr size_t kMaxEncoderLineBytes = 1 << 20;
constexpr double kMaxUploadFps = 60;

}  // namespace

EncodeProfile UploadReadyProfile(const EncodeProfile& profile, double fps) {
  EncodeProfile out = profile;
  // Arguments are appended in call order, after whatever ExtraArgs the profile already carries.
  auto add = [&out](std::initializer_list<std::string> args) { out.ExtraArgs.insert(out.ExtraArgs.end(), args); };
  if (out.VideoCodec == "libx264") add({"-profile:v", "high"});
  // Colour and rate options are added only when video is re-encoded: not with an empty codec and
  // not with "copy".
  if (!out.VideoCodec.empty() && out.VideoCodec != "copy") {
    add({"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-fps_mode", "cfr"});
    // Three decimals, e.g. 29.97002997 becomes "29.970".
    if (fps > 0) add({"-r", fmt::format("{:.3f}", fps)});
  }
  // Only an "aac" audio codec gets these options, so copied or other audio keeps its own settings.
  if (out.AudioCodec == "aac") add({"-profile:a", "aac_low", "-b:a", "192k", "-ar", "48000", "-ac", "2"});
  return out;
}

double UploadFrameRate(double sourceFps) {
  // Written as !(x > 0) so that NaN, for which every comparison is false, also yields 0; for
  // example, 120 gives 60 and 29.97 stays 29.97.
  if (!(sourceFps > 0) || !std::isfinite(sourceFps)) return 0;
  return std::min(sourceFps, kMaxUploadFps);
}

double ParseFrameRate(std::string_view text) {
  text = text::TrimUnicodeSpace(text);
  const size_t slash = text.find('/');
  // Yields 0 unless the whole text parses as a finite double, so "12abc" or an empty side gives 0.
  auto number = [](std::string_view t) {
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && end == t.data() + t.size() && std::isfinite(v) ? v : 0.0;
  };
  // A plain negative number is clamped to 0.
  if (slash == std::string_view::npos) return std::max(0.0, number(text));
  const double num = number(text.substr(0, slash)), den = number(text.substr(slash + 1));
  // "30000/1001" gives about 29.97; "0/0" and "-30/1" give 0 because both sides must be positive.
  return num > 0 && den > 0 ? num / den : 0;
}

double ProbeFrameRate(const ContextPtr& ctx, const std::string& ffprobeBin, const std::string& path) {
  ProcessOptions opts;
  opts.argv = {ffprobeBin,
               "-v",
               "error",
               "-select_streams",
               "v:0",
               "-show_entries",
               "stream=avg_frame_rate,r_frame_rate",
               "-of",
               "default=noprint_wrappers=1",
               path};
  opts.capture_stderr = false;
  ProcessResult r = RunProcess(ctx, opts);
  // A failed probe counts the same as an unknown rate.
  if (!r.status) return 0;
  double avg = 0, nominal = 0;
  std::string_view rest = r.stdout_text;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    // 15 and 13 are the lengths of the "avg_frame_rate=" and "r_frame_rate=" prefixes; if a key
    // repeats, its last line wins.
    if (line.starts_with("avg_frame_rate=")) avg = ParseFrameRate(line.substr(15));
    if (line.starts_with("r_frame_rate=")) nominal = ParseFrameRate(line.substr(13));
  }
  return avg > 0 ? avg : nominal;
}

std::set<std::string> parseEncoderList(std::string_view text) {
  std::set<std::string> out;
  bool pastMarker = false;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.size() > kMaxEncoderLineBytes) break;  // the reader gives up on absurd lines
    // Everything up to and including the first line whose trimmed text starts with "------" is
    // skipped.
    if (!pastMarker) {
      pastMarker = text::TrimUnicodeSpace(line).starts_with("------");
      continue;
    }
    // Second whitespace-separated field.
    std::vector<std::string_view> fields;
    size_t i = 0;
    // Gathers at most two fields, e.g. " V....D libx264  libx264 H.264 ..." yields "V....D" and
    // "libx264".
    while (i < line.size() && fields.size() < 2) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      const size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      if (i > start) fields.push_back(line.substr(start, i - start));
    }
    if (fields.size() < 2) continue;
    const std::string_view name = fields[1];
    // Text carrying '=', '(' or ')' is not taken as an encoder name.
    if (name.find_first_of("=()") != std::string_view::npos) continue;
    out.emplace(name);
  }
  return out;
}

std::set<std::string> DetectAvailableEncoders(const ContextPtr& ctx, std::string_view ffmpegPath) {
  // Trimmed first, so " ffmpeg " and "ffmpeg" share one cache entry.
  std::string program(text::TrimUnicodeSpace(ffmpegPath));
  if (program.empty()) program = "ffmpeg";
  {
    std::lock_guard lock(CacheMutex());
    // Returns a copy of the cached set, which is empty when the earlier probe failed.
    if (auto it = Cache().find(program); it != Cache().end()) return it->second.names;
  }
  // The probe runs outside the lock; two first callers may both probe, the later store wins.
  auto [probeCtx, cancel] = Context::WithTimeout(ctx, std::chrono::seconds(5));
  ProcessOptions opts;
  opts.argv = {program, "-hide_banner", "-encoders"};
  opts.capture_stderr = false;
  ProcessResult r = RunProcess(probeCtx, opts);
  cancel();
  CachedEncoders entry;
  if (r.status) {
    entry.names = parseEncoderList(r.stdout_text);
  } else {
    entry.err = r.status.error();
  }
  std::lock_guard lock(CacheMutex());
  // Overwrites any entry that a concurrent first caller stored meanwhile.
  Cache()[program] = entry;
  return entry.names;
}

void ResetEncoderCacheForTesting() {
  std::lock_guard lock(CacheMutex());
  Cache().clear();
}

EncoderSelector buildEncoderSelector(const ContextPtr& ctx, const config::Config& cfg) {
  EncoderSelector sel;
  // With kRenderPlatform set to "linux", the "darwin" test in PickProfile fails, so a selector
  // built here returns profiles unchanged.
  sel.Platform = std::string(kRenderPlatform);
  // An unset option counts as off.
  sel.HWAccelEnabled = cfg.HardwareAcceleration.value_or(false);
  sel.Available = DetectAvailableEncoders(ctx, ProgramOrDefault(cfg.FFmpegPath, "ffmpeg"));
  return sel;
}

EncodeProfile EncoderSelector::PickProfile(const EncodeProfile& profile) const {
  // Each of the four conditions is required; if any one fails, the input profile is returned
  // untouched.
  if (!HWAccelEnabled || Platform != "darwin" || profile.VideoCodec != "libx264" ||
      !Available.contains("h264_videotoolbox")) {
    return profile;
  }
  const EncodeProfile hw = HardwareEncodeProfile();
  EncodeProfile out = profile;
  out.VideoCodec = hw.VideoCodec;
  // The hardware bit-rate limits replace the input's ExtraArgs instead of being appended to them.
  out.ExtraArgs = hw.ExtraArgs;
  // Empty Preset and CRF make encodeArgs leave out "-preset" and "-crf", which the hardware
  // encoder is not given.
  out.Preset.clear();
  out.CRF.clear();
  // The caller's pixel format and movflags are kept when set.
  if (out.PixFmt.empty()) out.PixFmt = hw.PixFmt;
  if (out.MovFlags.empty()) out.MovFlags = hw.MovFlags;
  return out;
}

// "libx264" normally, "h264_videotoolbox" when PickProfile swaps the profile.
std::string EncoderSelector::SelectedVideoCodec() const { return PickProfile(DefaultEncodeProfile()).VideoCodec; }

}  // namespace brisklet::ffmpeg
