/*
 * Trims and splits text by ASCII white space, chosen characters or Unicode white space, and folds
 * ASCII case. Trims return views into the input; when everything is trimmed the view is empty but
 * still points into it. UnicodeSpaceLength matches encoded bytes and serves both TrimUnicodeSpace
 * and UnicodeFields, while TrimDecodedSpace decodes with utf8::Decode and tests utf8::IsSpace.
 */
#include "text/text.h"

#include "text/utf8.h"

namespace brisklet::text {

std::string_view TrimSpace(std::string_view s) { return TrimChars(s, kAsciiSpace); }

std::string Trimmed(std::string_view s) { return std::string(TrimSpace(s)); }

std::string_view TrimLeftChars(std::string_view s, std::string_view chars) {
  size_t b = s.find_first_not_of(chars);
  // When every byte is in chars the result is the empty view at the end of s.
  return b == std::string_view::npos ? s.substr(s.size()) : s.substr(b);
}

std::string_view TrimRightChars(std::string_view s, std::string_view chars) {
  size_t e = s.find_last_not_of(chars);
  // All bytes trimmed gives the empty view at the start of s.
  return e == std::string_view::npos ? s.substr(0, 0) : s.substr(0, e + 1);
}

std::string_view TrimChars(std::string_view s, std::string_view chars) {
  return TrimRightChars(TrimLeftChars(s, chars), chars);
}

// Requires i < s.size(): s[i] is read unchecked.
size_t UnicodeSpaceLength(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // '\t'..'\r' is bytes 9-13: tab, line feed, vertical tab, form feed, carriage return.
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && i + 1 < s.size()) {
    unsigned char d = static_cast<unsigned char>(s[i + 1]);
    // A C2 as the last byte falls through to the three-byte check, which returns 0.
    return (d == 0x85 || d == 0xA0) ? 2 : 0;
  }
  if (i + 2 >= s.size()) return 0;
  unsigned char d = static_cast<unsigned char>(s[i + 1]);
  unsigned char e = static_cast<unsigned char>(s[i + 2]);
  if (c == 0xE1 && d == 0x9A && e == 0x80) return 3;  // U+1680
  // Third bytes 80-8A are U+2000..U+200A, A8 and A9 are U+2028 and U+2029, AF is U+202F.
  if (c == 0xE2 && d == 0x80 && (e <= 0x8A || e == 0xA8 || e == 0xA9 || e == 0xAF)) return 3;
  if (c == 0xE2 && d == 0x81 && e == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && d == 0x80 && e == 0x80) return 3;  // U+3000
  return 0;
}

namespace {

// Length of the white space character that ends at s[end-1], or 0.
size_t UnicodeSpaceLengthBefore(std::string_view s, size_t end) {
  // Tries starts one, two and three bytes back; e.g. "a" C2 A0 with end 3: A0 alone gives 0, C2 A0
  // gives 2.
  for (size_t n = 1; n <= 3 && n <= end; ++n) {
    if (UnicodeSpaceLength(s, end - n) == n) return n;
  }
  return 0;
}

}  // namespace

std::string_view TrimUnicodeSpace(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    size_t n = UnicodeSpaceLength(s, b);
    if (n == 0) break;
    b += n;
  }
  size_t e = s.size();
  // e > b stops the back scan from crossing the front one, so an all-space text gives an empty
  // view.
  while (e > b) {
    size_t n = UnicodeSpaceLengthBefore(s, e);
    if (n == 0) break;
    e -= n;
  }
  return s.substr(b, e - b);
}

std::string TrimmedUnicode(std::string_view s) { return std::string(TrimUnicodeSpace(s)); }

std::vector<std::string> UnicodeFields(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0, start = 0;
  bool inWord = false;
  while (i < s.size()) {
    size_t n = UnicodeSpaceLength(s, i);
    if (n > 0) {
      if (inWord) out.emplace_back(s.substr(start, i - start));
      inWord = false;
      i += n;
    } else {
      if (!inWord) start = i;
      inWord = true;
      // A byte that starts no space joins the current field, so a multi-byte character stays
      // whole.
      ++i;
    }
  }
  if (inWord) out.emplace_back(s.substr(start));
  return out;
}

std::string_view TrimDecodedSpace(std::string_view s) {
  size_t i = 0, b = 0, e = 0;  // e: end of the last code point that is not a space
  bool seen = false;
  while (i < s.size()) {
    size_t len;
    // Decode always sets len to at least 1, so the loop advances.
    if (!utf8::IsSpace(utf8::Decode(s, i, len))) {
      if (!seen) b = i;
      seen = true;
      e = i + len;
    }
    i += len;
  }
  // An all-space text gives an empty view at its end.
  return seen ? s.substr(b, e - b) : s.substr(s.size());
}

namespace {
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  // Different lengths are never equal; bytes outside A-Z and a-z must match exactly.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace brisklet::text
