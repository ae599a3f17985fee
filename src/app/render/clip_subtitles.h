#pragma once
// Subtitle files beside every rendered clip: the cues the render burned into the clip, or, for a
// clip rendered without captions, the cues it would have burned; in clip time after removals.
#include <optional>
#include <string>
#include <vector>

#include "infrastructure/ffmpeg/invocation/render_records.h"

namespace brisklet::app {

// Cues per range for the subtitle files, parallel to ranges (nullopt: none can be known before
// the render, as when the captions come from transcribing the clip itself).
using SidecarCues = std::vector<std::optional<std::vector<ffmpeg::SubtitleCue>>>;

// Runs prepare (the job's caption set-up) with every range asked to burn captions, then puts
// back the ranges that were not to burn them, keeping the cues they would have burned.
template <typename Prepare>
SidecarCues PrepareCaptionsAndSidecarCues(std::vector<ffmpeg::TimeRange>& ranges, Prepare&& prepare);

// Writes "<clip>.srt" and "<clip>.vtt" for every clip (files parallel to cues); returns the
// files written. A failure is logged and leaves that clip without subtitle files.
std::vector<std::string> WriteClipSubtitles(const std::vector<std::string>& clips, const SidecarCues& cues);

// --- template body ---
template <typename Prepare>
SidecarCues PrepareCaptionsAndSidecarCues(std::vector<ffmpeg::TimeRange>& ranges, Prepare&& prepare) {
  std::vector<bool> burning;
  burning.reserve(ranges.size());
  for (auto& r : ranges) {
    burning.push_back(r.BurnSubtitles);
    r.BurnSubtitles = true;
  }
  prepare(ranges);
  SidecarCues out(ranges.size());
  for (size_t i = 0; i < ranges.size(); ++i) {
    ffmpeg::TimeRange& r = ranges[i];
    if (!r.TranscribeFn && r.BurnSubtitles) out[i] = r.Cues;
    if (!burning[i]) {
      r.BurnSubtitles = false;
      r.TranscribeFn = nullptr;
    }
  }
  return out;
}

}  // namespace brisklet::app
