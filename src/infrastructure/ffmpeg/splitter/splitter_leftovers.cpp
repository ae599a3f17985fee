/*
 * Recognises the names a render gives its temporaries and finished clips, builds temporary paths,
 * and sweeps a job folder of such leftovers. The name checks are pure string matches on a bare
 * file name and never touch the disk. RemoveJobLeftovers reads the job folder, collects its
 * subfolders, sweeps each one level deep, and then tries rmdir on each subfolder and on the job
 * folder. Because rmdir only succeeds on an empty folder, any file with a name outside these
 * patterns keeps its folder in place.
 */
#include "infrastructure/ffmpeg/splitter/splitter_leftovers.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/log.h"
#include "text/quote.h"

namespace brisklet::ffmpeg {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempClip = ".brisklet-part-";
constexpr std::string_view kTempPass = ".brisklet-pass1-";
constexpr std::string_view kTempCopy = ".brisklet-copy-";
constexpr std::string_view kTempImage = ".brisklet-img-";  // side-car images (media/thumbnail.cpp)
constexpr std::string_view kThumbSuffix = "_thumbnail.jpg";

// Only lower-case hex passes, and only at exactly n characters, so "0A1B2C3D" fails on the
// capitals.
bool isHex(std::string_view s, size_t n) {
  if (s.size() != n) return false;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
  }
  return true;
}

// Length must lie in [min, max], and every character must be a letter or digit as std::isalnum
// sees it.
bool isAlnum(std::string_view s, size_t min, size_t max) {
  if (s.size() < min || s.size() > max) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// "<8 hex>" followed by "_thumbnail.jpg" or ".<extension>".
bool isIdThenEnding(std::string_view s) {
  // "0a1b2c3d.mp4" and "0a1b2c3d_thumbnail.jpg" pass; "0a1b2c3d" alone fails because its ending is
  // empty.
  if (s.size() < 8 || !isHex(s.substr(0, 8), 8)) return false;
  std::string_view end = s.substr(8);
  if (end == kThumbSuffix) return true;
  // The extension after the dot is 1 to 5 letters or digits, so ".mp4" passes and ".tar.gz" fails
  // on its second dot.
  return end.size() > 1 && end.front() == '.' && isAlnum(end.substr(1), 1, 5);
}

// "<lower-case letters, digits and inner dashes>_", the title part of a clip's name.
bool isSlugThenUnderscore(std::string_view s) {
  // Rejects "_" on its own, a leading dash, and a dash just before the final underscore.
  if (s.size() < 2 || s.back() != '_' || s.front() == '-' || s[s.size() - 2] == '-') return false;
  for (char c : s.substr(0, s.size() - 1)) {
    if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '-') {
      return false;
    }
  }
  return true;
}

// Lexical only, with no symlink resolution, so that keep entries and iterated paths compare equal
// despite "./" or "x/../" segments.
std::string normal(const fs::path& p) { return p.lexically_normal().string(); }

}  // namespace

// ext is appended as given, so it carries its own dot: "out", "0a1b2c3d", ".mp4" gives
// "out/.brisklet-part-0a1b2c3d.mp4".
std::string TempClipPath(std::string_view folder, std::string_view id, std::string_view ext) {
  return (fs::path(folder) / (std::string(kTempClip) + std::string(id) + std::string(ext))).string();
}

std::string TempPassPath(std::string_view folder, std::string_view id, std::string_view ext) {
  return (fs::path(folder) / (std::string(kTempPass) + std::string(id) + std::string(ext))).string();
}

bool IsRenderOutputName(std::string_view name) {
  // "c_<id>" is the short fallback name that ClipOutputPath uses when a path is over budget.
  if (name.starts_with("c_") && isIdThenEnding(name.substr(2))) return true;
  for (std::string_view prefix : {"ig_", "yts_", "tt_"}) {
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = name.substr(prefix.size());
    // An optional title part ("<slug>_") before "part_<id>".
    const size_t part = rest.rfind("part_");
    // Returning rather than trying the next prefix is enough, because none of the three prefixes
    // starts another.
    if (part == std::string_view::npos) return false;
    const std::string_view slug = rest.substr(0, part);
    // An empty slug is the untitled form "ig_part_<id>.<ext>".
    if (!slug.empty() && !isSlugThenUnderscore(slug)) return false;
    return isIdThenEnding(rest.substr(part + 5));
  }
  return false;
}

bool IsRenderTemporaryName(std::string_view name) {
  // The thumbnail of a temporary clip, "<prefix><id>_thumbnail.jpg", passes here through
  // isIdThenEnding.
  for (std::string_view prefix : {kTempClip, kTempPass}) {
    if (name.starts_with(prefix) && isIdThenEnding(name.substr(prefix.size()))) return true;
  }
  // A copy temporary wraps a complete output name, so the output rules decide it.
  if (name.starts_with(kTempCopy)) return IsRenderOutputName(name.substr(kTempCopy.size()));
  if (name.starts_with(kTempImage)) {
    std::string_view rest = name.substr(kTempImage.size());
    // Exactly six letters or digits and ".jpg", ten characters after the prefix.
    return rest.size() == 10 && rest.ends_with(".jpg") && isAlnum(rest.substr(0, 6), 6, 6);
  }
  return false;
}

int RemoveJobLeftovers(const fs::path& jobDir, const std::set<std::string>& keep) {
  std::set<std::string> kept;
  // Normalised once here, because each candidate path is normalised the same way before the
  // lookup.
  for (const std::string& k : keep) kept.insert(normal(k));
  int removed = 0;
  // folders is non-null only for the job folder. Subfolders found inside a platform folder are
  // neither collected nor entered, so the sweep goes two levels deep at most.
  auto sweep = [&](const fs::path& dir, std::vector<fs::path>* folders) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // An error opening or advancing the iterator ends this sweep without a log line; the files
    // seen so far stay handled.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code tec;
      // A symlink is never treated as a folder. It is judged by its own name, and unlink removes
      // the link itself.
      const bool link = it->is_symlink(tec);
      if (!link && it->is_directory(tec)) {
        if (folders) folders->push_back(it->path());
        continue;
      }
      const std::string name = it->path().filename().string();
      // Temporaries go whether or not they are kept. Output names go only when their normalised
      // full path is absent from keep, so keep must hold paths, not bare names.
      const bool ours = IsRenderTemporaryName(name) || (IsRenderOutputName(name) && !kept.contains(normal(it->path())));
      if (!ours) continue;
      // Folders were filtered out above, so unlink only meets files and links. A failure is logged
      // and not counted.
      if (::unlink(it->path().c_str()) == 0) {
        ++removed;
      } else {
        log::Printf("remove render leftover {}: {}", GoQuote(it->path().string()), std::strerror(errno));
      }
    }
  };
  std::vector<fs::path> platforms;
  sweep(jobDir, &platforms);
  for (const fs::path& p : platforms) {
    sweep(p, nullptr);
    // rmdir fails on a folder that still holds anything, such as a kept clip or a foreign file,
    // and then it is neither removed nor counted.
    if (::rmdir(p.c_str()) == 0) ++removed;  // only when empty
  }
  // Tried only after the platform folders, so the job folder can be empty by now.
  if (::rmdir(jobDir.c_str()) == 0) ++removed;
  return removed;
}

}  // namespace brisklet::ffmpeg
