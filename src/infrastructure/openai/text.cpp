/*
 * Steps through UTF-8 text one decoded sequence at a time, advancing by each reported length, to
 * count code points or turn a code point index into a byte offset.
 */
#include "infrastructure/openai/text.h"

#include <cstdint>

#include "text/utf8.h"

namespace brisklet::openai {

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

}  // namespace brisklet::openai
