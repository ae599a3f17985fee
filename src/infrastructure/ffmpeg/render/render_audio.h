#pragma once
// Audio of a clip: the source's own sound, optionally mixed with extra tracks placed on the
// clip's timeline and with the sound of video overlays. Builds filter-graph text only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "infrastructure/ffmpeg/invocation/render_records.h"

namespace brisklet::ffmpeg {

// One track as the interface sends it (times may be fractional milliseconds).
struct AudioTrackInput {
  std::string ID;
  std::string Path;
  double Volume = 0;
  double FileOffsetMs = 0;
  double TimelineStartMs = 0;
  double DurationMs = 0;
};
// Reads {"id","path","volume","fileOffsetMs","timelineStartMs","durationMs"}; missing members stay 0.
void from_json(const nlohmann::json& j, AudioTrackInput& in);

// The audio part of a job request: extra tracks, or the older single background track.
struct AudioRequest {
  std::vector<AudioTrackInput> AudioTracks;
  std::string BgAudioPath;
  double BgAudioVolume = 0;
  int64_t BgAudioOffsetMs = 0;
};

// One track ready for mixing.
struct AudioTrackFilter {
  std::string BgLabel;  // the input's audio label, e.g. "[2:a]"
  double Vol = 0;
  double FileOffsetSec = 0;
  int64_t TimelineStartMs = 0;
  int64_t DurationMs = 0;
  bool operator==(const AudioTrackFilter&) const = default;
};

// Request tracks with a path; volume <= 0 becomes 0.5, > 1 becomes 1; times rounded to ms.
std::vector<AudioTrack> convertAudioTracks(const std::vector<AudioTrackInput>& inputs);

// Puts the request's audio into the job options: its tracks, else its background track,
// else the options keep what they have.
void applyAudioTracksToOptions(const AudioRequest& request, CutOutputOptions& opts);

// Tracks unchanged when given; otherwise one track from the older background form (or none).
std::vector<AudioTrack> NormalizeLegacyAudioTracks(const std::vector<AudioTrack>& tracks, std::string_view bgPath,
                                                   int64_t fileOffsetMs, double volume);

// Track i reads input firstInput + i.
std::vector<AudioTrackFilter> BuildAudioTrackFilters(const std::vector<AudioTrack>& tracks, int firstInput);

// Main audio plus every track that starts inside the clip, mixed without normalising, then the
// effects filter; ends in "[aout]".
std::string BuildMultiAudioMixChain(std::string_view mainLabel, const std::vector<AudioTrackFilter>& filters,
                                    std::string_view post, double durSec);

// The older two-input mix of main audio and one background track; ends in "[aout]".
std::string BuildAudioMixChain(std::string_view mainLabel, std::string_view bgLabel, std::string_view post,
                               double volume, double durSec, double fileOffsetSec);

// The pass-1 mix of the plan's tracks and video-overlay sound; firstTrackInput is 2 with a
// watermark, 1 without.
std::string buildPass1AudioMixChain(int firstTrackInput, const RangePlan& plan);

}  // namespace brisklet::ffmpeg
