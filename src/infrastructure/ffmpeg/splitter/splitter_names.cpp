#include "infrastructure/ffmpeg/splitter/splitter_names.h"
#include "text/quote.h"
#include "text/text.h"

#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace brisklet::ffmpeg {

namespace {

bool tokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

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
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  return hexOf(digest, len);
}

// Position of the extension's dot in the last path element, npos when none.
size_t extensionDot(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '/' || path[i] == '\\') return std::string_view::npos;
    if (path[i] == '.') return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::string SanitizePathToken(std::string_view text) {
  std::string out;
  for (char c : text::TrimSpace(text)) {
    char mapped = tokenChar(c) ? c : '_';  // spaces and every other character become "_"
    if (mapped == '_' && !out.empty() && out.back() == '_') continue;
    out += mapped;
  }
  std::string t(text::TrimChars(out, "_"));
  return t.empty() ? "video" : t;
}

std::string shortHashHex(std::string_view text, int n) {
  if (n <= 0) return "";
  return sha256Hex(text).substr(0, static_cast<size_t>(n));
}

std::string ShortPathToken(std::string_view text, int maxChars) {
  std::string s = SanitizePathToken(text);
  if (maxChars <= 0 || s.size() <= static_cast<size_t>(maxChars)) return s;
  if (maxChars <= 7) return shortHashHex(s, 6);
  std::string head(text::TrimRightChars(std::string_view(s).substr(0, static_cast<size_t>(maxChars - 7)), "_-"));
  if (head.empty()) head = "v";
  return head + "_" + shortHashHex(s, 6);
}

std::string newShortPartID() {
  unsigned char b[4];
  if (RAND_bytes(b, sizeof b) == 1) return hexOf(b, sizeof b);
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
    if (token.size() > 200) token = ShortPathToken(token, 200);
    p /= token;
  }
  return p.string();
}

std::string buildUniqueFolderName(std::string_view stem, std::string_view id) {
  std::string shortStem = ShortPathToken(stem, 32);
  std::string_view t = text::TrimChars(text::TrimSpace(shortStem), "_-");
  if (t.empty()) return fmt::format("cut_{}", id);
  return fmt::format("{}_{}", t, id);
}

std::string PlanUniqueCutOutputBase(std::string_view parent, std::string_view stem) {
  std::string id = newShortPartID();
  std::string p = (std::filesystem::path(parent) / buildUniqueFolderName(stem, id)).string();
  if (p.size() + kJobFolderReserve <= kMaxOutputPathChars) return p;
  return (std::filesystem::path(parent) / ("cut_" + id)).string();
}

std::string sourceExtension(std::string_view path) {
  size_t dot = extensionDot(path);
  if (dot == std::string_view::npos) return ".mp4";
  return text::ToLowerAscii(path.substr(dot));
}

std::string sourceStem(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = extensionDot(base);
  return std::string(dot == std::string_view::npos ? base : base.substr(0, dot));
}

std::string quoteText(std::string_view text) { return GoQuote(text); }

}  // namespace brisklet::ffmpeg
