/*
 * Turns subtitle cues into SRT and WebVTT text and writes or deletes those files beside a clip.
 * PathsFor derives both paths from the clip path, and both formats share the same cue filtering,
 * blank-line removal and millisecond clock.
 */
#include "infrastructure/subtitlefiles/subtitle_files.h"

#include <unistd.h>
#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "base/fs.h"
#include "text/text.h"

namespace brisklet::subtitlefiles {

namespace {

// Lines of a cue's text without blank ones, joined by "\n".
std::string CueLines(std::string_view text) {
  std::string out;
  size_t pos = 0;
  // Looping while pos ≤ size also handles the last line, which has no newline. For example, "a\n\n
  // b " gives "a\nb". Empty text gives "".
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text::TrimSpace(text.substr(pos, nl - pos));
    if (!line.empty()) {
      if (!out.empty()) out += '\n';
      out += line;
    }
    pos = nl + 1;
  }
  return out;
}

std::string Clock(int64_t ms, char sep) {
  if (ms < 0) ms = 0;
  // For example, 3723045 ms gives "01:02:03,045". Hours are not wrapped, so 100 hours prints as
  // "100:00:00,000".
  return fmt::format("{:02}:{:02}:{:02}{}{:03}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, sep, ms % 1000);
}

std::string VttEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      // Escaping ">" turns any "-->" in the text into "--&gt;", so it cannot be read as a timing
      // line.
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Status RemoveQuiet(const std::string& path) {
  // A file that is already missing counts as removed. Other unlink errors are returned.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Fail(PathErrorText("remove", path, errno));
  return Ok();
}

}  // namespace

Result<SidecarPaths> PathsFor(std::string_view clipPath) {
  std::string clip = text::Trimmed(clipPath);
  if (clip.empty()) return Fail("subtitle files: empty clip path");
  std::filesystem::path p(clip);
  // The last extension is removed, so "clip.mp4" gives "clip.srt" and "clip.vtt". A path without
  // an extension just gets the suffixes added.
  p.replace_extension();
  return SidecarPaths{p.string() + ".srt", p.string() + ".vtt"};
}

std::string SrtTime(int64_t ms) { return Clock(ms, ','); }
std::string VttTime(int64_t ms) { return Clock(ms, '.'); }

std::string FormatSrt(const std::vector<ffmpeg::SubtitleCue>& cues) {
  std::string out;
  int n = 0;
  for (const auto& c : cues) {
    std::string lines = CueLines(c.Text);
    if (lines.empty() || c.EndMs <= c.StartMs) continue;
    // Numbering counts only the cues written, so SRT numbers stay consecutive when cues are
    // skipped.
    out += fmt::format("{}\n{} --> {}\n{}\n\n", ++n, SrtTime(c.StartMs), SrtTime(c.EndMs), lines);
  }
  return out;
}

std::string FormatVtt(const std::vector<ffmpeg::SubtitleCue>& cues) {
  std::string out = "WEBVTT\n\n";
  for (const auto& c : cues) {
    std::string lines = CueLines(c.Text);
    if (lines.empty() || c.EndMs <= c.StartMs) continue;
    out += fmt::format("{} --> {}\n{}\n\n", VttTime(c.StartMs), VttTime(c.EndMs), VttEscape(lines));
  }
  return out;
}

Result<SidecarPaths> WriteSidecars(std::string_view clipPath, const std::vector<ffmpeg::SubtitleCue>& cues) {
  auto paths = PathsFor(clipPath);
  if (!paths) return std::unexpected(paths.error());
  if (auto st = WriteFileAtomic(paths->srt, FormatSrt(cues)); !st) return FailWrap("write subtitles", st.error());
  // The SRT file is written first. When the VTT write fails, the SRT file stays on disk.
  if (auto st = WriteFileAtomic(paths->vtt, FormatVtt(cues)); !st) return FailWrap("write subtitles", st.error());
  return paths;
}

Status RemoveSidecars(std::string_view clipPath) {
  auto paths = PathsFor(clipPath);
  // An empty clip path has no sidecar files, so there is nothing to remove and the call succeeds.
  if (!paths) return Ok();
  if (auto st = RemoveQuiet(paths->srt); !st) return FailWrap("remove subtitles", st.error());
  if (auto st = RemoveQuiet(paths->vtt); !st) return FailWrap("remove subtitles", st.error());
  return Ok();
}

}  // namespace brisklet::subtitlefiles
