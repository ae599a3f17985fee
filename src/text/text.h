#pragma once
// Text helpers every layer shares: trimming (ASCII white space, chosen characters, Unicode white
// space over UTF-8) and ASCII letter case. Views returned point into the text given.
#include <string>
#include <string_view>
#include <vector>

namespace brisklet::text {

// ASCII white space: space, tab, line feed, vertical tab, form feed, carriage return. These are
// the bytes std::isspace accepts in the C locale and in every UTF-8 locale.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

// s without ASCII white space at either end.
std::string_view TrimSpace(std::string_view s);
// The same as an owned string.
std::string Trimmed(std::string_view s);

// s without any of chars at both ends, at the front only, or at the back only.
std::string_view TrimChars(std::string_view s, std::string_view chars);
std::string_view TrimLeftChars(std::string_view s, std::string_view chars);
std::string_view TrimRightChars(std::string_view s, std::string_view chars);

// Unicode white space over UTF-8: the ASCII set above plus U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000. There are two readings, equal on well-formed UTF-8
// and kept apart because their callers treat malformed bytes differently:
//
// UnicodeSpaceLength / TrimUnicodeSpace / UnicodeFields match the encoded bytes of those
// characters; they also take "E2 80" followed by any byte up to 0x8A (an ASCII one too) as a space.
// Used by the caption and render code.
//
// TrimDecodedSpace decodes code points first (utf8::Decode: a bad byte is U+FFFD, an overlong
// form reads as the value it encodes, so "C0 A0" is a space). Used by the suggestion code.

// Bytes taken by the white space character that starts at s[i], or 0 when none starts there.
size_t UnicodeSpaceLength(std::string_view s, size_t i);
std::string_view TrimUnicodeSpace(std::string_view s);
std::string TrimmedUnicode(std::string_view s);
// The pieces of s between runs of Unicode white space (none for a blank text).
std::vector<std::string> UnicodeFields(std::string_view s);

std::string_view TrimDecodedSpace(std::string_view s);

// s with A-Z turned into a-z; every other byte unchanged.
std::string ToLowerAscii(std::string_view s);
// a and b equal when A-Z and a-z are not told apart.
bool EqualFoldAscii(std::string_view a, std::string_view b);

}  // namespace brisklet::text
