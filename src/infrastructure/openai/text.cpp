#include "infrastructure/openai/text.h"

#include <cstdint>

namespace brisklet::openai {

namespace {

// Length of the UTF-8 sequence starting with lead byte c (1 for invalid bytes).
size_t SeqLen(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c >> 5) == 0x6) return 2;
  if ((c >> 4) == 0xE) return 3;
  if ((c >> 3) == 0x1E) return 4;
  return 1;
}

// Decodes the code point at i; sets len. Invalid sequences decode as the single byte.
uint32_t Decode(std::string_view s, size_t i, size_t& len) {
  unsigned char c = s[i];
  len = SeqLen(c);
  if (c < 0x80) return c;
  if (len == 1 || i + len > s.size()) {
    len = 1;
    return 0xFFFD;
  }
  uint32_t cp = c & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = s[i + k];
    if ((b & 0xC0) != 0x80) {
      len = 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

bool IsSpace(uint32_t cp) {
  switch (cp) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace

std::string_view TrimSpace(std::string_view s) {
  size_t b = 0;
  size_t i = 0;
  bool seen = false;
  size_t e = 0;  // end of the last code point that is not a space
  while (i < s.size()) {
    size_t len;
    bool space = IsSpace(Decode(s, i, len));
    if (!space) {
      if (!seen) b = i;
      seen = true;
      e = i + len;
    }
    i += len;
  }
  if (!seen) return s.substr(s.size());
  return s.substr(b, e - b);
}

size_t CountCodePoints(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    size_t len;
    Decode(s, i, len);
    i += len;
  }
  return n;
}

size_t CodePointOffset(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) {
    size_t len;
    Decode(s, i, len);
    i += len;
  }
  return i;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace brisklet::openai
