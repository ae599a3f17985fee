#pragma once
// Small UTF-8 text helpers used by the suggester.
#include <cstddef>
#include <string>
#include <string_view>

namespace brisklet::openai {

// Number of code points in a UTF-8 text (invalid bytes count one each).
size_t CountCodePoints(std::string_view s);
// Byte offset of code point number n (or the text's length when it has fewer).
size_t CodePointOffset(std::string_view s, size_t n);

}  // namespace brisklet::openai
