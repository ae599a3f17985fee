/*
 * Writes SRT and VTT files beside rendered clips from cues parallel to them. A clip with unknown
 * cues is skipped, and a write failure is logged while the remaining clips are still processed.
 */
#include "app/render/clip_subtitles.h"

#include "base/log.h"
#include "infrastructure/subtitlefiles/subtitle_files.h"

namespace brisklet::app {

std::vector<std::string> WriteClipSubtitles(const std::vector<std::string>& clips, const SidecarCues& cues) {
  std::vector<std::string> written;
  // Pairs clips and cues only up to the shorter list; any extra entries in either list are
  // ignored.
  for (size_t i = 0; i < clips.size() && i < cues.size(); ++i) {
    if (!cues[i]) continue;
    auto paths = subtitlefiles::WriteSidecars(clips[i], *cues[i]);
    if (!paths) {
      log::Printf("clip subtitles: {}: {}", clips[i], paths.error().Text());
      continue;
    }
    written.push_back(paths->srt);
    written.push_back(paths->vtt);
  }
  return written;
}

}  // namespace brisklet::app
