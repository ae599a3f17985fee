/*
 * Turns the interface's audio request into AudioTrack records and then into ffmpeg filter-graph
 * text. Request JSON is read by from_json and moved into CutOutputOptions by
 * applyAudioTracksToOptions, with a fallback to the older single background track.
 * BuildAudioTrackFilters then gives each track an input label, and BuildMultiAudioMixChain joins
 * them with the main audio into one chain ending in "[aout]". buildPass1AudioMixChain adds the
 * video overlays' sound filters after the tracks before mixing.
 */
#include "infrastructure/ffmpeg/render/render_audio.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "infrastructure/ffmpeg/invocation/render_invocation.h"
#include "infrastructure/ffmpeg/render/render_overlays.h"
#include "text/text.h"

namespace brisklet::ffmpeg {

namespace {

double RequestVolume(double v) {
  if (v <= 0) return 0.5;
  return std::min(v, 1.0);
}

// A missing key or a non-number value (a string "5" included) reads as 0.
double NumberOr0(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

// Resets the target first, so a reused object keeps nothing from an earlier read.
void from_json(const nlohmann::json& j, AudioTrackInput& in) {
  in = AudioTrackInput{};
  if (auto it = j.find("id"); it != j.end() && it->is_string()) in.ID = it->get<std::string>();
  if (auto it = j.find("path"); it != j.end() && it->is_string()) in.Path = it->get<std::string>();
  in.Volume = NumberOr0(j, "volume");
  in.FileOffsetMs = NumberOr0(j, "fileOffsetMs");
  in.TimelineStartMs = NumberOr0(j, "timelineStartMs");
  in.DurationMs = NumberOr0(j, "durationMs");
}

std::vector<AudioTrack> convertAudioTracks(const std::vector<AudioTrackInput>& inputs) {
  std::vector<AudioTrack> out;
  for (const AudioTrackInput& in : inputs) {
    std::string path = text::TrimmedUnicode(in.Path);
    if (path.empty()) continue;
    // Fractional milliseconds are rounded to the nearest, e.g. 1500.6 becomes 1501.
    out.push_back(AudioTrack{std::move(path), RequestVolume(in.Volume), std::llround(in.FileOffsetMs),
                             std::llround(in.TimelineStartMs), std::llround(in.DurationMs)});
  }
  return out;
}

void applyAudioTracksToOptions(const AudioRequest& request, CutOutputOptions& opts) {
  // Tracks take precedence; the background fields are then ignored and the options' own background
  // fields are left as they were.
  if (!request.AudioTracks.empty()) {
    opts.AudioTracks = convertAudioTracks(request.AudioTracks);
    return;
  }
  const std::string bg = text::TrimmedUnicode(request.BgAudioPath);
  if (bg.empty()) return;
  const double volume = RequestVolume(request.BgAudioVolume);
  opts.BgAudioPath = bg;
  opts.BgAudioVolume = volume;
  opts.BgAudioOffsetMs = request.BgAudioOffsetMs;
  // Passing no tracks makes the helper build the single track from bg, starting at timeline 0 with
  // duration 0 (to the clip's end). RequestVolume is applied again there, but it leaves an already
  // normalised volume unchanged.
  opts.AudioTracks = NormalizeLegacyAudioTracks({}, bg, request.BgAudioOffsetMs, volume);
}

std::vector<AudioTrack> NormalizeLegacyAudioTracks(const std::vector<AudioTrack>& tracks, std::string_view bgPath,
                                                   int64_t fileOffsetMs, double volume) {
  if (!tracks.empty()) return tracks;
  std::string path = text::TrimmedUnicode(bgPath);
  if (path.empty()) return {};
  return {AudioTrack{std::move(path), RequestVolume(volume), fileOffsetMs, 0, 0}};
}

std::vector<AudioTrackFilter> BuildAudioTrackFilters(const std::vector<AudioTrack>& tracks, int firstInput) {
  std::vector<AudioTrackFilter> out;
  out.reserve(tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i) {
    const AudioTrack& t = tracks[i];
    // With firstInput 2 and three tracks the labels are [2:a], [3:a], [4:a]; a 1500 ms file offset
    // becomes 1.5 s.
    out.push_back(AudioTrackFilter{fmt::format("[{}:a]", firstInput + static_cast<int>(i)),
                                   std::clamp(t.Volume, 0.0, 1.0), static_cast<double>(t.FileOffsetMs) / 1000.0,
                                   t.TimelineStartMs, t.DurationMs});
  }
  return out;
}

std::string BuildMultiAudioMixChain(std::string_view mainLabel, const std::vector<AudioTrackFilter>& filters,
                                    std::string_view post, double durSec) {
  std::vector<std::string> chains;
  chains.push_back(fmt::format("{}asetpts=PTS-STARTPTS[_a0]", mainLabel));
  std::string labels = "[_a0]";
  for (const AudioTrackFilter& f : filters) {
    // With durSec 10 and a start of 4000 ms, remaining is 6 s. A duration of 0 then gives length
    // 6, and with a 1.5 s file offset the track is trimmed to 1.5:7.5 and delayed by 4000 ms.
    const double remaining = durSec - static_cast<double>(f.TimelineStartMs) / 1000.0;
    if (remaining <= 0) continue;  // starts after the clip ends
    const double length = f.DurationMs <= 0 ? remaining : static_cast<double>(f.DurationMs) / 1000.0;
    const double fileStart = std::max(f.FileOffsetSec, 0.0);
    // The label comes from the number of kept chains, so skipped tracks leave no gaps in the _a
    // numbering.
    const std::string label = fmt::format("[_a{}]", chains.size());
    chains.push_back(fmt::format("{}atrim={}:{},asetpts=PTS-STARTPTS,adelay={}:all=1,volume={:.4f}{}", f.BgLabel,
                                 Sec6(fileStart), Sec6(std::min(remaining, length) + fileStart), f.TimelineStartMs,
                                 std::clamp(f.Vol, 0.0, 1.0), label));
    labels += label;
  }
  // When no track was kept there is nothing to mix, and the main audio passes through alone.
  if (chains.size() == 1) {
    if (!post.empty()) return fmt::format("{}asetpts=PTS-STARTPTS,{}[aout]", mainLabel, post);
    return fmt::format("{}asetpts=PTS-STARTPTS[aout]", mainLabel);
  }
  // normalize=0 keeps each input at its own level instead of scaling by the number of inputs.
  std::string mix = fmt::format("{}amix=inputs={}:normalize=0", labels, chains.size());
  if (!post.empty()) mix += fmt::format(",{}", post);
  mix += "[aout]";
  chains.push_back(std::move(mix));
  std::string out;
  for (size_t i = 0; i < chains.size(); ++i) {
    if (i > 0) out += ';';
    out += chains[i];
  }
  return out;
}

std::string BuildAudioMixChain(std::string_view mainLabel, std::string_view bgLabel, std::string_view post,
                               double volume, double durSec, double fileOffsetSec) {
  // A negative offset is clamped to 0. The track starts at the clip's start with no delay, and the
  // volume is used as given.
  const double o = std::max(fileOffsetSec, 0.0);
  std::string s = fmt::format(
      "{}asetpts=PTS-STARTPTS[_a0];{}atrim={}:{},asetpts=PTS-STARTPTS,volume={:.4f}[_a1];[_a0][_a1]amix=inputs=2:"
      "normalize=0",
      mainLabel, bgLabel, Sec6(o), Sec6(o + durSec), volume);
  if (!post.empty()) s += fmt::format(",{}", post);
  return s + "[aout]";
}

// Overlay sound filters are appended after the tracks, so their labels follow the tracks' labels
// in the mix.
std::string buildPass1AudioMixChain(int firstTrackInput, const RangePlan& plan) {
  std::vector<AudioTrackFilter> filters = BuildAudioTrackFilters(plan.AudioTracks, firstTrackInput);
  if (plan.HasVideoOverlays) {
    const auto items = BuildVideoOverlayItems(plan.VideoOverlays, firstVideoOverlayInput(plan), plan.DurSec);
    const auto extra = BuildVideoOverlayAudioFilters(items);
    filters.insert(filters.end(), extra.begin(), extra.end());
  }
  return BuildMultiAudioMixChain("[0:a]", filters, plan.Pass1AudioPost, plan.DurSec);
}

}  // namespace brisklet::ffmpeg
