#pragma once
// Subtitle files beside a rendered clip: "<clip base>.srt" and "<clip base>.vtt", with the cues
// the clip's captions use, in clip time.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "infrastructure/ffmpeg/captions/subtitle_style.h"

namespace brisklet::subtitlefiles {

struct SidecarPaths {
  std::string srt;
  std::string vtt;
};

// The clip's path with its extension replaced; an empty clip path gives an error.
Result<SidecarPaths> PathsFor(std::string_view clipPath);

// "00:01:02,345" (SRT) and "00:01:02.345" (WebVTT); negative times are 0.
std::string SrtTime(int64_t ms);
std::string VttTime(int64_t ms);

// Cues in order; empty cues (no text, or end not after start) are left out. Line breaks inside a
// cue are kept, blank lines inside one are dropped (a blank line ends a cue in both formats).
std::string FormatSrt(const std::vector<ffmpeg::SubtitleCue>& cues);
// "WEBVTT" header; "&", "<" and ">" escaped, and "-->" cannot appear in a cue's text.
std::string FormatVtt(const std::vector<ffmpeg::SubtitleCue>& cues);

// Writes both files atomically beside the clip; returns their paths.
Result<SidecarPaths> WriteSidecars(std::string_view clipPath, const std::vector<ffmpeg::SubtitleCue>& cues);
// Deletes both files; missing ones are fine.
Status RemoveSidecars(std::string_view clipPath);

}  // namespace brisklet::subtitlefiles
