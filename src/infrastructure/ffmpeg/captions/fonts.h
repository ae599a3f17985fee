#pragma once
// Fonts for burned subtitles: a user-chosen fonts folder scanned for TrueType/OpenType files, and
// resolution of a font pattern ("Impact:bold") to a file that drawtext can open. Two caches (folder
// scans keyed by the folder's modification time, pattern resolutions keyed by pattern + matcher)
// each guarded by its own read-write lock; ClearFontResolveCache empties both.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace brisklet::ffmpeg {

struct FontEntry {
  std::string Name;  // file name without its extension, case kept
  std::string Path;  // fonts folder joined with the file name
  bool operator==(const FontEntry&) const = default;
};

// Lists the .ttf/.otf files (extension in any case) whose first bytes carry a font signature.
// Errors: "fonts directory not accessible: ...", "fonts path is not a directory: <dir>",
// "cannot read fonts directory: ...", "no valid .ttf/.otf fonts found in directory: <dir>".
// A result (entries and error) is reused until the folder's modification time changes.
Result<std::vector<FontEntry>> ScanFontsDir(const std::string& dir);

struct FontsDirCheck {
  std::string dir;
  bool valid = false;
  int64_t count = 0;  // -1 when no folder is configured
  std::string error;  // empty when valid
};
// Empty dir: valid with count -1 (nothing configured). Scan failure: not valid, count 0, error.
FontsDirCheck CheckFontsDir(const std::string& dir);

// True when the file's first four bytes are 00 01 00 00, "true" or "OTTO" (collections refused).
bool isSafeFontFile(const std::filesystem::path& path);

// The built-in family table against a system fonts folder ("C:\Windows\Fonts" on Windows): the
// table's file for the lower-cased, trimmed pattern when the folder holds it, else the first
// fallback file present (arial, verdana, tahoma), else empty.
std::string resolveFontFileWindows(const std::string& pattern, const std::filesystem::path& systemFontsDir);

// Resolves a pattern with the font-matching program (fcMatchBin, "fc-match" when empty); empty
// when the program is missing, fails, or names a file that does not exist.
std::string resolveFontFileFcMatch(const std::string& pattern, const std::string& fcMatchBin);

// Font file for drawtext's fontfile option, or empty (the caller then names the font by pattern).
// Cached per (pattern, fcMatchBin) until ClearFontResolveCache; never fails.
std::string resolveFontFileForDrawtext(const std::string& pattern, const std::string& fcMatchBin);

// Family names for the interface: the scanned names of the fonts folder (empty on a scan error,
// which the interface receives as null), or the built-in families that resolve to a file.
std::vector<std::string> AvailableFontFamilies(const std::string& fontsDir, const std::string& fcMatchBin);

// Path of the fonts-folder entry whose name equals family exactly; empty otherwise.
std::string resolveCustomFontPath(const std::string& fontsDir, const std::string& family);

// Empties the scan cache and the resolve cache (settings saves call it).
void ClearFontResolveCache();

// The folders listed to the interface as the system's default font locations.
std::vector<std::string> DefaultFontDirs();

}  // namespace brisklet::ffmpeg
