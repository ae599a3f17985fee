#pragma once
// Small UTF-8 text helpers used by the suggester.
#include <cstddef>
#include <string>
#include <string_view>

namespace brisklet::openai {

// Removes leading and trailing white space (ASCII and the Unicode space characters).
std::string_view TrimSpace(std::string_view s);
// Number of code points in a UTF-8 text (invalid bytes count one each).
size_t CountCodePoints(std::string_view s);
// Byte offset of code point number n (or the text's length when it has fewer).
size_t CodePointOffset(std::string_view s, size_t n);
// ASCII lower case; enough for locale tags and finish reasons.
std::string AsciiLower(std::string_view s);

}  // namespace brisklet::openai
