/*
 * Lists one folder for the in-page file browser. ListFolder resolves the request with
 * ResolveBrowsePath and switches to the parent when the path names a file. It refuses a folder
 * lacking read or search permission, then feeds each name to readEntry. readEntry stats the entry
 * relative to the open directory, follows links, and drops hidden names, broken links, non-regular
 * files and files OffersFile rejects. The kept entries are sorted folders-first by case-folded
 * name and cut to MaxEntries. The kinds table supplies both the names used by ParseBrowseKind and
 * KindName and the extension lists used by OffersFile.
 */
#include "infrastructure/filebrowser/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/path_text.h"
#include "text/quote.h"

namespace brisklet::filebrowser {

namespace fs = std::filesystem;

namespace {

struct KindInfo {
  BrowseKind kind;
  std::string_view name;
  std::vector<std::string_view> extensions;  // lower case, with the dot
};

// A function-local static, built on the first call. Its last row must stay Folder: infoOf falls
// back to it, and its empty extension list makes an unknown kind offer no files.
const std::vector<KindInfo>& kinds() {
  static const std::vector<KindInfo> kKinds = {
      {BrowseKind::Video, "video", {".mp4", ".mov", ".m4v", ".webm", ".avi", ".mkv", ".ogv"}},
      {BrowseKind::Clip, "clip", {".mp4", ".mov", ".m4v", ".webm", ".avi", ".mkv", ".ogv"}},
      {BrowseKind::Image, "image", {".png", ".jpg", ".jpeg", ".webp"}},
      {BrowseKind::Watermark, "watermark", {".png", ".jpg", ".jpeg", ".webp", ".gif"}},
      {BrowseKind::Audio, "audio", {".mp3", ".wav", ".aac", ".ogg", ".flac", ".m4a"}},
      {BrowseKind::Font, "font", {".ttf", ".otf", ".ttc"}},
      {BrowseKind::Executable, "executable", {}},
      {BrowseKind::Model, "model", {".bin"}},
      {BrowseKind::Folder, "folder", {}},
  };
  return kKinds;
}

const KindInfo& infoOf(BrowseKind kind) {
  for (const KindInfo& k : kinds()) {
    if (k.kind == kind) return k;
  }
  return kinds().back();
}

// Returns the text from the last dot, dot included, lowered for ASCII only: "clip.MP4" gives
// ".mp4". A name whose only dot is its first character, such as ".bashrc", has no extension.
std::string lowerExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  std::string ext(name.substr(dot));
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

// Lowers only ASCII letters; other bytes, including multi-byte UTF-8, pass through unchanged.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// Keeps the cause's kind and prefixes its text with the folder path.
Error listError(const fs::path& path, Error cause) {
  return cause.WithText(fmt::format("list folder: {}: {}", path.string(), cause.Text()));
}

Error osError(const fs::path& path, int err) {
  // A missing path and a non-folder path component both read as kNotExist. Permission errors keep
  // the OS text in front of kNotReadable's text, and any other errno becomes plain OS text.
  if (err == ENOENT || err == ENOTDIR) return listError(path, Error::Of(kNotExist, "no such file or folder"));
  if (err == EACCES || err == EPERM) {
    return listError(path, Error::Of(kNotReadable, fmt::format("{}: {}", OsErrorText(err), kNotReadable.text)));
  }
  return listError(path, Error(OsErrorText(err)));
}

// Deleter for unique_ptr, so the directory is closed on every return path of ListFolder.
struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// One directory entry, or nothing when it is hidden, a broken link, or not offered for the kind.
std::optional<FolderEntry> readEntry(int dirFd, const std::string& name, const ListOptions& opts) {
  // Hidden names are dropped before any system call is made.
  if (!opts.ShowHidden && name.starts_with('.')) return std::nullopt;
  struct stat ls {};
  // This stat does not follow links; it only tells whether the entry itself is a link.
  if (::fstatat(dirFd, name.c_str(), &ls, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  struct stat st = ls;
  const bool link = S_ISLNK(ls.st_mode);
  // For a link, this second stat follows it, so everything below describes the target, including
  // its size and time.
  if (link && ::fstatat(dirFd, name.c_str(), &st, 0) != 0) return std::nullopt;  // broken link
  FolderEntry e;
  e.Name = name;
  e.Link = link;
  e.ModifiedUnix = static_cast<int64_t>(st.st_mtim.tv_sec);
  if (S_ISDIR(st.st_mode)) {
    e.Folder = true;
    // A folder counts as readable only with both read and search permission, the same test
    // ListFolder applies before listing.
    e.Readable = ::faccessat(dirFd, name.c_str(), R_OK | X_OK, 0) == 0;
    return e;
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;  // devices, sockets, pipes are never picked
  // Requires an execute bit in the mode and also that this process may execute the file.
  const bool executable = (st.st_mode & 0111) != 0 && ::faccessat(dirFd, name.c_str(), X_OK, 0) == 0;
  if (!OffersFile(opts.Kind, name, executable)) return std::nullopt;
  e.Size = static_cast<int64_t>(st.st_size);
  e.Readable = ::faccessat(dirFd, name.c_str(), R_OK, 0) == 0;
  return e;
}

// Ties between names that differ only in case fall back to byte order. For example, "b", "a", "A"
// sort as "A", "a", "b", because 'A' sorts before 'a'.
void sortEntries(std::vector<FolderEntry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    if (a.Folder != b.Folder) return a.Folder;
    const std::string la = lowerAscii(a.Name), lb = lowerAscii(b.Name);
    return la != lb ? la < lb : a.Name < b.Name;
  });
}

}  // namespace

Result<BrowseKind> ParseBrowseKind(std::string_view text) {
  for (const KindInfo& k : kinds()) {
    if (k.name == text) return k.kind;
  }
  // Only the exact lower-case names match. At most 64 bytes of an unknown text are quoted into the
  // error.
  return Failf("unknown browse kind {}", GoQuote(text.substr(0, 64)));
}

std::string_view KindName(BrowseKind kind) { return infoOf(kind).name; }

bool PicksFolder(BrowseKind kind) { return kind == BrowseKind::Folder || kind == BrowseKind::Font; }

bool OffersFile(BrowseKind kind, std::string_view name, bool executable) {
  // Executable ignores the name entirely. Folder has no extensions, so it never offers a file.
  if (kind == BrowseKind::Executable) return executable;
  const std::string ext = lowerExtension(name);
  if (ext.empty()) return false;
  const auto& exts = infoOf(kind).extensions;
  return std::find(exts.begin(), exts.end(), ext) != exts.end();
}

Result<fs::path> ResolveBrowsePath(std::string_view text, const fs::path& home) {
  if (auto st = CheckPathText(text); !st) return std::unexpected(st.error());
  std::string s(text);
  // Only "~" and "~/..." are expanded, and only when home is known. "~user" stays relative and is
  // refused below.
  if ((s == "~" || s.starts_with("~/")) && !home.empty()) s = home.string() + s.substr(1);
  fs::path p(s);
  if (!p.is_absolute()) {
    return Failf("{}: not a full path (start it with / or ~)", GoQuote(text.substr(0, 512)));
  }
  // With home /home/u, "~/Videos/../x/" becomes "/home/u/x/" here; the loop below then strips the
  // slash. For "/", the size check keeps the single slash.
  p = p.lexically_normal();
  std::string norm = p.string();
  while (norm.size() > 1 && norm.back() == '/') norm.pop_back();
  return fs::path(norm);
}

Result<FolderListing> ListFolder(std::string_view path, const ListOptions& opts) {
  auto resolved = ResolveBrowsePath(path, opts.Home);
  if (!resolved) return FailWrap("list folder", resolved.error());
  fs::path folder = *resolved;
  FolderListing out;
  struct stat st {};
  // stat follows links, so a link to a folder lists the folder it points to.
  if (::stat(folder.c_str(), &st) != 0) return Fail(osError(folder, errno));
  if (!S_ISDIR(st.st_mode)) {
    out.File = folder.filename().string();
    folder = folder.parent_path();
  }
  // Reading names needs R, reading their details needs X: a folder without both is refused.
  if (::access(folder.c_str(), R_OK | X_OK) != 0) return Fail(osError(folder, errno));
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return Fail(osError(folder, errno));

  const int fd = ::dirfd(dir.get());
  // errno is reset before each readdir. This lets a null return with errno 0 mean "end of folder",
  // while a nonzero errno means a read error; the reset after each entry clears anything
  // readEntry's own calls left in errno.
  errno = 0;
  while (const dirent* d = ::readdir(dir.get())) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    if (auto e = readEntry(fd, name, opts)) out.Entries.push_back(std::move(*e));
    errno = 0;
  }
  if (errno != 0) return Fail(osError(folder, errno));
  sortEntries(out.Entries);
  // Cutting after sorting keeps the first entries in display order, so folders are kept before
  // files.
  if (out.Entries.size() > opts.MaxEntries) {
    out.Entries.resize(opts.MaxEntries);
    out.Truncated = true;
  }
  out.Path = folder.string();
  // has_relative_path is false only for "/", so only the root has no parent.
  out.Parent = folder.has_relative_path() ? folder.parent_path().string() : "";
  return out;
}

}  // namespace brisklet::filebrowser
