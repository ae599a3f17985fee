/*
 * Finds font files for drawtext and lists the font families on offer. Font folders are scanned for
 * .ttf and .otf files that pass a four-byte signature check. Each folder's result, error included,
 * is cached until the folder's modification time changes. A fontconfig-style pattern is resolved
 * to a file by running fc-match, or on Windows through a fixed family table in the system fonts
 * folder, and the result is cached per pattern and binary. Each cache has its own shared mutex, so
 * lookups only take shared locks, and ClearFontResolveCache empties both caches.
 */
#include "infrastructure/ffmpeg/captions/fonts.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/context.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/process.h"
#include "text/quote.h"
#include "text/text.h"

namespace brisklet::ffmpeg {

namespace fs = std::filesystem;

namespace {

// Built-in family table: lower-case key -> file in the system fonts folder.
const std::array<std::pair<const char*, const char*>, 20> kFontTable = {{
    {"impact", "impact.ttf"},         {"impact:bold", "impact.ttf"},
    {"arial", "arial.ttf"},           {"arial:bold", "arialbd.ttf"},
    {"arial:italic", "ariali.ttf"},   {"arial:bolditalic", "arialbi.ttf"},
    {"sans-serif", "arial.ttf"},      {"sans-serif:bold", "arialbd.ttf"},
    {"times new roman", "times.ttf"}, {"times new roman:bold", "timesbd.ttf"},
    {"courier new", "cour.ttf"},      {"courier new:bold", "courbd.ttf"},
    {"verdana", "verdana.ttf"},       {"verdana:bold", "verdanab.ttf"},
    {"tahoma", "tahoma.ttf"},         {"tahoma:bold", "tahomabd.ttf"},
    {"georgia", "georgia.ttf"},       {"georgia:bold", "georgiab.ttf"},
    {"trebuchet ms", "trebuc.ttf"},   {"trebuchet ms:bold", "trebucbd.ttf"},
}};
// These files are tried in order when the pattern is not in the table or its file is absent.
const std::array<const char*, 3> kFallbackFiles = {"arial.ttf", "verdana.ttf", "tahoma.ttf"};

constexpr auto kFcMatchTimeout = std::chrono::seconds(10);

// One folder's cached scan: the folder's mtime at scan time, plus either the entries or the error,
// so failures are cached too.
struct ScanEntry {
  int64_t mtimeNs = 0;
  std::vector<FontEntry> entries;
  std::optional<Error> err;
};

std::shared_mutex scanMu;
std::map<std::string, ScanEntry> scanCache;

std::shared_mutex resolveMu;
std::map<std::string, std::string> resolveCache;

bool isRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The extension of a file name: from the last '.', none when a separator comes after it.
std::string_view extensionOf(std::string_view name) {
  // For "a.b/c", the last '.', '/' or '\' is the slash, so there is no extension; for "Font.TTF",
  // the extension is ".TTF".
  size_t pos = name.find_last_of("./\\");
  if (pos == std::string_view::npos || name[pos] != '.') return {};
  return name.substr(pos);
}

}  // namespace

bool isSafeFontFile(const fs::path& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  unsigned char head[4];
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // A file shorter than four bytes is rejected.
  if (n < 4) return false;
  static constexpr unsigned char kTrueType[4] = {0x00, 0x01, 0x00, 0x00};
  return std::memcmp(head, kTrueType, 4) == 0 || std::memcmp(head, "true", 4) == 0 || std::memcmp(head, "OTTO", 4) == 0;
}

Result<std::vector<FontEntry>> ScanFontsDir(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    return Fail(Error(PathErrorText("stat", dir, errno)).Wrapped("fonts directory not accessible"));
  }
  if (!S_ISDIR(st.st_mode)) return Failf("fonts path is not a directory: {}", dir);
  // Adding or removing a file changes the folder's mtime, which invalidates the cached scan.
  // Editing an existing file in place leaves the mtime unchanged.
  const int64_t mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;

  {
    std::shared_lock lock(scanMu);
    auto it = scanCache.find(dir);
    // A hit with the same mtime returns the cached entries or error without reading the folder.
    if (it != scanCache.end() && it->second.mtimeNs == mtimeNs) {
      if (it->second.err) return Fail(*it->second.err);
      return it->second.entries;
    }
  }

  // Names are gathered and sorted first, so entries come out in byte order whatever the order the
  // directory lists them in.
  std::vector<std::pair<std::string, bool>> listing;  // name, is directory
  {
    std::error_code ec;
    fs::directory_iterator iter(dir, ec);
    if (ec) return Fail(Error(PathErrorText("open", dir, ec.value())).Wrapped("cannot read fonts directory"));
    for (const auto& ent : iter) {
      std::error_code dec;
      // If telling whether an entry is a directory fails, the entry counts as not a directory, and
      // the extension and signature checks decide.
      listing.emplace_back(ent.path().filename().string(), ent.is_directory(dec));
    }
  }
  std::sort(listing.begin(), listing.end());

  ScanEntry result{mtimeNs, {}, std::nullopt};
  for (const auto& [name, isDir] : listing) {
    if (isDir) continue;
    std::string_view ext = extensionOf(name);
    std::string lowExt = text::ToLowerAscii(std::string(ext));
    if (lowExt != ".ttf" && lowExt != ".otf") continue;
    fs::path full = fs::path(dir) / name;
    if (!isSafeFontFile(full)) {
      log::Printf("[font scan] skipping {}: failed magic bytes check", GoQuote(full.string()));
      continue;
    }
    // The entry name is the file name without its extension; for example, "MyFont-Bold.ttf" gives
    // "MyFont-Bold".
    result.entries.push_back({name.substr(0, name.size() - ext.size()), full.string()});
  }
  // A folder with no usable font is an error, and this error is cached like any other result.
  if (result.entries.empty()) {
    result.err = Error(fmt::format("no valid .ttf/.otf fonts found in directory: {}", dir));
  }

  {
    // The scan runs outside any lock, so concurrent misses may each scan the folder; the last
    // write stays.
    std::unique_lock lock(scanMu);
    scanCache[dir] = result;
  }
  if (result.err) return Fail(*result.err);
  return result.entries;
}

FontsDirCheck CheckFontsDir(const std::string& dir) {
  // An empty folder setting counts as valid, with count -1 to set it apart from a scanned folder.
  if (dir.empty()) return {"", true, -1, ""};
  auto scanned = ScanFontsDir(dir);
  if (!scanned) return {dir, false, 0, scanned.error().Text()};
  return {dir, true, static_cast<int64_t>(scanned->size()), ""};
}

std::string resolveFontFileWindows(const std::string& pattern, const fs::path& systemFontsDir) {
  // Keys are compared after trimming and ASCII lower-casing, so "Arial:Bold" finds "arial:bold". A
  // listed family whose file is missing falls through to the fallback files.
  const std::string key = text::ToLowerAscii(text::TrimSpace(pattern));
  for (const auto& [k, file] : kFontTable) {
    if (key == k) {
      fs::path p = systemFontsDir / file;
      if (isRegularFile(p)) return p.string();
      break;
    }
  }
  for (const char* file : kFallbackFiles) {
    fs::path p = systemFontsDir / file;
    if (isRegularFile(p)) return p.string();
  }
  return "";
}

std::string resolveFontFileFcMatch(const std::string& pattern, const std::string& fcMatchBin) {
  // A blank binary setting means plain "fc-match".
  const std::string bin = text::TrimSpace(fcMatchBin).empty() ? std::string("fc-match") : text::Trimmed(fcMatchBin);
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), kFcMatchTimeout);
  ProcessOptions opts;
  // "--" keeps a pattern that starts with '-' from being read as an option.
  opts.argv = {bin, "-f", "%{file}", "--", text::Trimmed(pattern)};
  ProcessResult res = RunProcess(ctx, opts);
  cancel();
  // A failed run, or output that is not an existing regular file, gives an empty path.
  if (!res.status) return "";
  std::string file = text::Trimmed(res.stdout_text);
  if (file.empty() || !isRegularFile(file)) return "";
  return file;
}

std::string resolveFontFileForDrawtext(const std::string& pattern, const std::string& fcMatchBin) {
  // The unit-separator byte keeps the two parts apart, so pattern "a" with binary "bc" and pattern
  // "ab" with binary "c" get different keys.
  const std::string key = pattern + '\x1f' + fcMatchBin;
  {
    std::shared_lock lock(resolveMu);
    auto it = resolveCache.find(key);
    if (it != resolveCache.end()) return it->second;
  }
#ifdef _WIN32
  // On Windows, the binary setting is ignored and the table decides.
  std::string path = resolveFontFileWindows(pattern, "C:\\Windows\\Fonts");
#else
  std::string path = resolveFontFileFcMatch(pattern, fcMatchBin);
#endif
  {
    std::unique_lock lock(resolveMu);
    // Empty results are cached too, so a failed lookup is not retried until ClearFontResolveCache.
    resolveCache[key] = path;
  }
  return path;
}

namespace {
// "times new roman" -> "Times New Roman"; a word ends at any non-alphanumeric, non-underscore.
std::string titleCase(const std::string& s) {
  std::string out = s;
  bool atWordStart = true;
  for (auto& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool wordChar = std::isalnum(u) || c == '_';
    if (wordChar && atWordStart) c = static_cast<char>(std::toupper(u));
    atWordStart = !wordChar;
  }
  return out;
}
}  // namespace

std::vector<std::string> AvailableFontFamilies(const std::string& fontsDir, const std::string& fcMatchBin) {
  std::vector<std::string> out;
  // With a fonts folder, its scanned names are the only families, in file-name order, and a failed
  // scan gives an empty list.
  if (!fontsDir.empty()) {
    auto scanned = ScanFontsDir(fontsDir);
    if (!scanned) return out;
    for (const auto& e : *scanned) out.push_back(e.Name);
    return out;
  }
  std::set<std::string> families;
  for (const auto& [key, file] : kFontTable) {
    std::string_view k(key);
    // Table keys collapse to their title-cased family part. A family is listed once any of its
    // keys resolves to a file; later keys of a listed family are skipped.
    std::string family = titleCase(std::string(k.substr(0, k.find(':'))));
    if (families.contains(family)) continue;
    if (!resolveFontFileForDrawtext(key, fcMatchBin).empty()) families.insert(family);
  }
  out.assign(families.begin(), families.end());  // std::set orders by bytes
  return out;
}

std::string resolveCustomFontPath(const std::string& fontsDir, const std::string& family) {
  if (fontsDir.empty() || family.empty()) return "";
  auto scanned = ScanFontsDir(fontsDir);
  if (!scanned) return "";
  for (const auto& e : *scanned) {
    // Names must match exactly, case included.
    if (e.Name == family) return e.Path;
  }
  return "";
}

void ClearFontResolveCache() {
  {
    // The two locks are taken one after the other, never held together.
    std::unique_lock lock(scanMu);
    scanCache.clear();
  }
  {
    std::unique_lock lock(resolveMu);
    resolveCache.clear();
  }
}

std::vector<std::string> DefaultFontDirs() {
  std::vector<std::string> dirs = {"/usr/share/fonts"};
  // If HOME is unset or empty, only the system folder is returned.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    dirs.push_back((fs::path(home) / ".local/share/fonts").string());
  }
  return dirs;
}

}  // namespace brisklet::ffmpeg
