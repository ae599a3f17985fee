#include "infrastructure/openai/text.h"

#include <cstdint>

#include "base/utf8.h"

namespace brisklet::openai {

std::string_view TrimSpace(std::string_view s) {
  size_t b = 0;
  size_t i = 0;
  bool seen = false;
  size_t e = 0;  // end of the last code point that is not a space
  while (i < s.size()) {
    size_t len;
    bool space = utf8::IsSpace(utf8::Decode(s, i, len));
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
    utf8::Decode(s, i, len);
    i += len;
  }
  return n;
}

size_t CodePointOffset(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) {
    size_t len;
    utf8::Decode(s, i, len);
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
