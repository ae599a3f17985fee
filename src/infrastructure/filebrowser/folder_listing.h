#pragma once
// One folder's entries as the in-page file browser shows them: folders and the files a field
// accepts, hidden names left out unless asked for. A folder the process cannot read is refused,
// never listed in part.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brisklet::filebrowser {

// What a field asks for. Folder and Font pick a folder; the others pick a file.
enum class BrowseKind { Video, Clip, Image, Watermark, Audio, Font, Executable, Model, Folder };

// "video", "clip", "image", "watermark", "audio", "font", "executable", "model", "folder";
// anything else: `unknown browse kind "<text>"`.
Result<BrowseKind> ParseBrowseKind(std::string_view text);
std::string_view KindName(BrowseKind kind);
// True for the kinds whose answer is a folder.
bool PicksFolder(BrowseKind kind);
// Whether a file is offered for the kind: by extension (any letter case), or for Executable by
// its execute permission. Folder offers no files; Font shows font files beside the folders.
bool OffersFile(BrowseKind kind, std::string_view name, bool executable);

inline constexpr ErrorKind kNotReadable{"this folder cannot be read"};

struct FolderEntry {
  std::string Name;
  bool Folder = false;       // a folder, or a link to one
  int64_t Size = 0;          // bytes; 0 for folders
  int64_t ModifiedUnix = 0;  // seconds
  bool Link = false;         // a symbolic link (reported by what it points to)
  bool Readable = true;      // a folder that can be opened, a file that can be read
};

struct FolderListing {
  std::string Path;                  // absolute, normalised, without a trailing "/" (except "/")
  std::string Parent;                // "" at "/"
  std::vector<FolderEntry> Entries;  // folders first, then by name ignoring letter case
  std::string File;                  // when the path named a file: its name (Path is then its folder)
  bool Truncated = false;            // more entries than the limit: the first ones by order are kept
};

struct ListOptions {
  BrowseKind Kind = BrowseKind::Folder;
  bool ShowHidden = false;
  size_t MaxEntries = 5000;
  std::filesystem::path Home;  // what "~" means
};

// The path as the browser understands it: "~" and "~/x" from opts.Home, then normalised.
// Refuses a NUL byte (kNulInPath) and a relative path ("<text quoted>: not a full path ...").
Result<std::filesystem::path> ResolveBrowsePath(std::string_view text, const std::filesystem::path& home);

// Lists the folder at path, or the folder of the file at path (naming the file in File).
// Errors read "list folder: <path>: <why>": no such file or folder (kNotExist), permission
// denied: this folder cannot be read (kNotReadable), or the refusals of ResolveBrowsePath.
Result<FolderListing> ListFolder(std::string_view path, const ListOptions& opts);

}  // namespace brisklet::filebrowser
