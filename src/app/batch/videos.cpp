/*
 * Turns command-line names into one list of absolute video paths, with no duplicates. Each folder
 * is scanned one level deep through videosIn, and each file is kept as given. ShardOf then deals
 * that list round-robin among the tasks of an array job.
 */
#include "app/batch/videos.h"

#include <algorithm>
#include <set>

#include "base/path_text.h"
#include "text/text.h"

namespace brisklet::batch {

namespace fs = std::filesystem;

namespace {

bool hasVideoExtension(const fs::path& p) {
  // The extension is lowercased first, so ".MP4" and ".Mov" match too.
  static const std::set<std::string> kExt = {".mp4", ".mov", ".mkv", ".webm", ".avi", ".m4v", ".mpg", ".mpeg", ".ts"};
  return kExt.contains(text::ToLowerAscii(p.extension().string()));
}

std::vector<fs::path> videosIn(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  // An error that opens or advances the listing ends the scan quietly. The folder gives what was
  // gathered so far, and if that is nothing it is reported as empty.
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code tec;
    if (it->is_directory(tec) || !hasVideoExtension(it->path())) continue;
    if (it->path().filename().string().starts_with(".")) continue;  // hidden, or a clip being written
    out.push_back(it->path());
  }
  // Sorting makes the order, and so each shard, independent of the order in which the system lists
  // the folder.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

Result<std::vector<fs::path>> CollectVideos(const std::vector<std::string>& inputs,
                                            std::vector<fs::path>* emptyFolders) {
  std::vector<fs::path> out;
  // Keys are absolute, normalised paths. A file named directly and also found in a named folder is
  // kept once, at its first position.
  std::set<fs::path> seen;
  auto add = [&](const fs::path& p) {
    if (seen.insert(p).second) out.push_back(p);
  };
  for (const std::string& in : inputs) {
    if (auto st = CheckPathText(in); !st) return std::unexpected(st.error());
    std::error_code ec;
    // lexically_normal makes "a/./b.mp4" and "a/b.mp4" one key, but it does not follow links.
    const fs::path abs = fs::absolute(fs::path(in), ec).lexically_normal();
    if (ec) return Failf("{}: {}", in, ec.message());
    const fs::file_status st = fs::status(abs, ec);
    // A status error also leaves st as not existing, so it reads as "no such file or folder" too.
    if (!fs::exists(st)) return Failf("{}: no such file or folder", in);
    if (fs::is_directory(st)) {
      const std::vector<fs::path> found = videosIn(abs);
      if (found.empty() && emptyFolders) emptyFolders->push_back(abs);
      for (const fs::path& v : found) add(v);
    } else {
      // A named file is kept whatever its extension.
      add(abs);
    }
  }
  return out;
}

std::vector<fs::path> ShardOf(const std::vector<fs::path>& videos, int index, int count) {
  // With count 0 or 1 the whole list is returned and index is ignored.
  if (count <= 1) return videos;
  std::vector<fs::path> out;
  // For example, 7 videos with index 1 and count 3 give positions 1 and 4.
  for (size_t i = static_cast<size_t>(index); i < videos.size(); i += static_cast<size_t>(count))
    out.push_back(videos[i]);
  return out;
}

}  // namespace brisklet::batch
