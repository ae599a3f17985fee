/*
 * Builds names for render outputs: title slugs, sanitised path tokens, hash-shortened tokens,
 * random part ids, and paths checked against kMaxOutputPathChars. ClipOutputPath and
 * joinWithBudget fall back step by step to shorter names until one fits or an error results.
 * PlanUniqueCutOutputBase keeps kJobFolderReserve characters free for the platform folders and
 * clip names that will go inside the job folder. Hashes come from OpenSSL SHA-256 and ids from
 * RAND_bytes.
 */
#include "infrastructure/ffmpeg/splitter/splitter_names.h"
#include "text/quote.h"
#include "text/text.h"
#include "text/utf8.h"

#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace brisklet::ffmpeg {

namespace {

// ASCII ranges compared directly, so the check does not depend on the locale.
bool tokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Two lower-case digits per byte, high nibble first: 0xA5 gives "a5".
std::string hexOf(const unsigned char* bytes, size_t n) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

std::string sha256Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // For SHA-256, len comes back as 32, giving 64 hex digits.
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  return hexOf(digest, len);
}

// Position of the extension's dot in the last path element, npos when none.
size_t extensionDot(std::string_view path) {
  // Scans backward and stops at the first separator, so "dir.d/file" has no extension. A dot at
  // index 0 of the element also counts.
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '/' || path[i] == '\\') return std::string_view::npos;
    if (path[i] == '.') return i;
  }
  return std::string_view::npos;
}

// The ASCII letters of a Latin letter with an accent (U+00C0..U+00FF, and the two ligatures
// U+0152, U+0153); empty for a character that is not a letter.
std::string_view latinBase(uint32_t cp) {
  static constexpr std::string_view kLatin1[64] = {
      "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // C0..CF
      "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",  // D0..DF
      "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // E0..EF
      "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y",   // F0..FF
  };
  // The table is indexed by cp - 0xC0. Its empty entries mark the two non-letters in that block,
  // which then act as separators.
  if (cp >= 0xC0 && cp <= 0xFF) return kLatin1[cp - 0xC0];
  if (cp == 0x152 || cp == 0x153) return "oe";
  return "";
}

}  // namespace

std::string TitleSlug(std::string_view title, size_t maxChars) {
  std::string out;
  bool gap = false;  // a separator is owed before the next letter
  for (size_t i = 0; i < title.size();) {
    size_t len = 1;
    // Decode reports how many bytes it read in len, and the loop advances by that.
    const uint32_t cp = utf8::Decode(title, i, len);
    i += len;
    // Skipped without setting gap, so the word stays joined instead of splitting at the
    // apostrophe.
    if (cp == '\'' || cp == 0x2019) continue;  // "don't" reads "dont"
    char ascii[2] = {0, 0};
    if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9')) {
      ascii[0] = static_cast<char>(cp);
    } else if (cp >= 'A' && cp <= 'Z') {
      ascii[0] = static_cast<char>(cp - 'A' + 'a');
    }
    // Plain ASCII gives one character; anything else goes through latinBase, where "" means a
    // separator.
    const std::string_view letters = ascii[0] ? std::string_view(ascii, 1) : latinBase(cp);
    if (letters.empty()) {
      gap = true;
      continue;
    }
    // The dash is owed, not written, so leading and trailing separators never appear: "Hello,
    // World!" gives "hello-world".
    if (gap && !out.empty()) out += '-';
    gap = false;
    out += letters;
  }
  if (out.size() > maxChars) {
    // Cut between words when a word boundary lies in the last third, else inside the word.
    const size_t dash = out.rfind('-', maxChars);
    // With maxChars 40 the threshold is 26. A dash at 30 cuts the slug to 30 characters; a nearest
    // dash at 10 gives a hard cut at 40.
    out.resize(dash != std::string::npos && dash >= maxChars * 2 / 3 ? dash : maxChars);
    while (!out.empty() && out.back() == '-') out.pop_back();
  }
  return out;
}

std::string ClipFileName(std::string_view prefix, std::string_view title, std::string_view id, std::string_view ext) {
  const std::string slug = TitleSlug(title);
  // An empty slug gives "ig_part_0a1b2c3d.mp4" with no doubled underscore.
  if (slug.empty()) return fmt::format("{}_part_{}{}", prefix, id, ext);
  return fmt::format("{}_{}_part_{}{}", prefix, slug, id, ext);
}

std::string ClipNameSlug(std::string_view fileName, std::string_view prefix) {
  // The name must start with prefix directly followed by "_"; substr(0, 1) yields "" instead of
  // throwing when nothing follows the prefix.
  if (prefix.empty() || !fileName.starts_with(prefix) || fileName.substr(prefix.size()).substr(0, 1) != "_") return "";
  const std::string_view rest = fileName.substr(prefix.size() + 1);
  const size_t part = rest.rfind("_part_");
  // rfind takes the last "_part_", and an empty title part counts as no slug.
  if (part == std::string_view::npos || part == 0) return "";
  const std::string_view slug = rest.substr(0, part);
  // Only what TitleSlug makes; anything else is not a title part.
  for (char c : slug) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return "";
  }
  return std::string(slug);
}

Result<std::string> ClipOutputPath(std::string_view folder, std::string_view prefix, std::string_view title,
                                   std::string_view id, std::string_view ext) {
  const std::string titled = ClipFileName(prefix, title, id, ext);
  const std::string plain = ClipFileName(prefix, "", id, ext);
  // When the title gives no slug the two names are equal, and the titled attempt is skipped.
  if (titled != plain) {
    std::string p = (std::filesystem::path(folder) / titled).string();
    if (p.size() <= kMaxOutputPathChars) return p;
  }
  // Tries the untitled name next, then the shortest "c_<id><ext>".
  return joinWithBudget(folder, plain, fmt::format("c_{}{}", id, ext));
}

std::string SanitizePathToken(std::string_view text) {
  std::string out;
  for (char c : text::TrimSpace(text)) {
    // Each byte of a multi-byte UTF-8 character maps to "_" here, and the run then collapses to
    // one.
    char mapped = tokenChar(c) ? c : '_';  // spaces and every other character become "_"
    if (mapped == '_' && !out.empty() && out.back() == '_') continue;
    out += mapped;
  }
  // "  My Clip! " becomes "My_Clip_" in the loop and "My_Clip" after the trim.
  std::string t(text::TrimChars(out, "_"));
  return t.empty() ? "video" : t;
}

std::string shortHashHex(std::string_view text, int n) {
  if (n <= 0) return "";
  // substr clamps, so an n above 64 returns the whole digest.
  return sha256Hex(text).substr(0, static_cast<size_t>(n));
}

std::string ShortPathToken(std::string_view text, int maxChars) {
  std::string s = SanitizePathToken(text);
  if (maxChars <= 0 || s.size() <= static_cast<size_t>(maxChars)) return s;
  // At 7 or fewer there is no room for a head plus "_" plus six digits, so only the hash is
  // returned.
  if (maxChars <= 7) return shortHashHex(s, 6);
  // The head takes maxChars - 7 characters so that head, "_" and six digits fit: with 32 that is
  // 25 + 1 + 6. Trimming "_" and "-" may shorten it further.
  std::string head(text::TrimRightChars(std::string_view(s).substr(0, static_cast<size_t>(maxChars - 7)), "_-"));
  if (head.empty()) head = "v";
  return head + "_" + shortHashHex(s, 6);
}

std::string newShortPartID() {
  unsigned char b[4];
  if (RAND_bytes(b, sizeof b) == 1) return hexOf(b, sizeof b);
  // Used only when RAND_bytes fails: eight hex digits of a hash of the process id.
  return sha256Hex(fmt::format("fallback-{}", ::getpid())).substr(0, 8);
}

Result<std::string> joinWithBudget(std::string_view folder, std::string_view name, std::string_view fallback) {
  std::string p = (std::filesystem::path(folder) / name).string();
  if (p.size() <= kMaxOutputPathChars) return p;
  p = (std::filesystem::path(folder) / fallback).string();
  if (p.size() <= kMaxOutputPathChars) return p;
  return Failf("output path too long ({} > {} chars) — choose a shallower folder in Settings → Output path: {}",
               p.size(), kMaxOutputPathChars, quoteText(p));
}

std::string SafeJoin(std::string_view base, const std::vector<std::string>& parts) {
  std::filesystem::path p(base);
  for (const std::string& part : parts) {
    std::string token = SanitizePathToken(part);
    // Tokens longer than 200 characters are cut to exactly 200 by ShortPathToken.
    if (token.size() > 200) token = ShortPathToken(token, 200);
    p /= token;
  }
  return p.string();
}

std::string buildUniqueFolderName(std::string_view stem, std::string_view id) {
  std::string shortStem = ShortPathToken(stem, 32);
  // Trims the "_" and "-" that ShortPathToken may leave at either end.
  std::string_view t = text::TrimChars(text::TrimSpace(shortStem), "_-");
  if (t.empty()) return fmt::format("cut_{}", id);
  return fmt::format("{}_{}", t, id);
}

std::string PlanUniqueCutOutputBase(std::string_view parent, std::string_view stem) {
  std::string id = newShortPartID();
  std::string p = (std::filesystem::path(parent) / buildUniqueFolderName(stem, id)).string();
  // With a reserve of 40 the planned folder may be at most 190 characters; the "cut_<id>" fallback
  // is not measured again.
  if (p.size() + kJobFolderReserve <= kMaxOutputPathChars) return p;
  return (std::filesystem::path(parent) / ("cut_" + id)).string();
}

std::string sourceExtension(std::string_view path) {
  size_t dot = extensionDot(path);
  // "Clip.MOV" gives ".mov"; a name without a dot defaults to ".mp4".
  if (dot == std::string_view::npos) return ".mp4";
  return text::ToLowerAscii(path.substr(dot));
}

std::string sourceStem(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  // Both "/" and "\" count as separators, so Windows-style paths split too.
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = extensionDot(base);
  return std::string(dot == std::string_view::npos ? base : base.substr(0, dot));
}

std::string quoteText(std::string_view text) { return GoQuote(text); }

}  // namespace brisklet::ffmpeg
