// whisper-cli writes its JSON result by hand and escapes only quotes and backslashes, while token
// texts are raw bytes of a byte-level vocabulary: a character split over two tokens leaves each
// token with invalid UTF-8, and a token may hold a control character. A strict JSON reader would
// reject the whole file and lose the transcript. The repair below makes the text valid JSON while
// keeping every byte: control characters inside strings become \u escapes, and each byte that is
// not part of valid UTF-8 becomes a private-use code point (U+F700 + byte). Once tokens are joined
// into words, RestoreTokenBytes turns those code points back into bytes, so a character split over
// two tokens comes out whole; anything still invalid then becomes U+FFFD.
#include <fmt/format.h>

#include "infrastructure/whisper/transcriber.h"

namespace brisklet::whisper {

namespace {

constexpr uint32_t kByteBase = 0xF700;

// Length of the valid UTF-8 sequence starting at i (RFC 3629: no overlongs, no surrogates,
// nothing above U+10FFFF), or 0 when the bytes there are not one.
size_t validSequenceLength(std::string_view s, size_t i) {
  auto at = [&](size_t k) -> int { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : -1; };
  auto cont = [&](size_t k, int lo = 0x80, int hi = 0xBF) {
    int b = at(k);
    return b >= lo && b <= hi;
  };
  int c = at(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

void appendCodePoint(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string RepairResultJSON(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  bool inString = false, escaped = false;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t n = validSequenceLength(text, i);
      if (n == 0) {
        appendCodePoint(out, kByteBase + c);
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      escaped = false;
      continue;
    }
    ++i;
    if (!inString) {
      if (c == '"') inString = true;
      out += static_cast<char>(c);
      continue;
    }
    if (escaped) {
      escaped = false;
      out += static_cast<char>(c);
    } else if (c == '\\') {
      escaped = true;
      out += '\\';
    } else if (c == '"') {
      inString = false;
      out += '"';
    } else if (c < 0x20) {
      out += fmt::format("\\u{:04x}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string RestoreTokenBytes(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = validSequenceLength(text, i);
    if (n == 3) {
      const uint32_t cp = (static_cast<unsigned char>(text[i]) & 0x0F) << 12 |
                          (static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6 |
                          (static_cast<unsigned char>(text[i + 2]) & 0x3F);
      if (cp >= kByteBase + 0x80 && cp <= kByteBase + 0xFF) {
        raw += static_cast<char>(cp - kByteBase);
        i += 3;
        continue;
      }
    }
    if (n == 0) n = 1;
    raw.append(text.substr(i, n));
    i += n;
  }
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    size_t n = validSequenceLength(raw, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
    } else {
      out.append(raw, i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace brisklet::whisper
