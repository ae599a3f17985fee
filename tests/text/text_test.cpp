#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace brisklet::text {
namespace {

using namespace std::string_literals;

struct TrimCase {
  std::string in;
  std::string ascii;    // TrimSpace
  std::string unicode;  // TrimUnicodeSpace
  std::string decoded;  // TrimDecodedSpace
};

// The three white space readings side by side: where they agree and the bytes where they part.
TEST(TextTrim, AsciiUnicodeAndDecodedReadings) {
  const std::vector<TrimCase> cases = {
      {"", "", "", ""},
      {" \t\n\v\f\r", "", "", ""},
      {"\t a b \r\n", "a b", "a b", "a b"},
      {"  inner  space  ", "inner  space", "inner  space", "inner  space"},
      // NUL and DEL are not white space in any reading.
      {"\0x\0"s, "\0x\0"s, "\0x\0"s, "\0x\0"s},
      {"\x7F"
       "x",
       "\x7F"
       "x",
       "\x7F"
       "x",
       "\x7F"
       "x"},
      // Unicode spaces: NBSP, NEL, U+1680, U+2000, U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
      {"\xC2\xA0x\xC2\x85", "\xC2\xA0x\xC2\x85", "x", "x"},
      {"\xE1\x9A\x80x\xE2\x80\x80", "\xE1\x9A\x80x\xE2\x80\x80", "x", "x"},
      {"\xE2\x80\x8Ax\xE2\x80\xA8", "\xE2\x80\x8Ax\xE2\x80\xA8", "x", "x"},
      {"\xE2\x80\xA9x\xE2\x80\xAF", "\xE2\x80\xA9x\xE2\x80\xAF", "x", "x"},
      {"\xE2\x81\x9Fx\xE3\x80\x80", "\xE2\x81\x9Fx\xE3\x80\x80", "x", "x"},
      // Neighbours of those code points are kept: U+200B (zero width space), U+00A1, U+3001.
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
      {"x\xC2\xA1", "x\xC2\xA1", "x\xC2\xA1", "x\xC2\xA1"},
      {"\xE3\x80\x81x", "\xE3\x80\x81x", "\xE3\x80\x81x", "\xE3\x80\x81x"},
      // A lone NBSP byte is not a character.
      {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},
      // Malformed UTF-8: an overlong space only counts when decoded ...
      {"\xC0\xA0x", "\xC0\xA0x", "\xC0\xA0x", "x"},
      // ... and "E2 80" with a byte up to 0x8A only when the bytes are matched.
      {"x\xE2\x80"
       "A",
       "x\xE2\x80"
       "A",
       "x",
       "x\xE2\x80"
       "A"},
      // A multi-byte character ending the text stays whole.
      {"x\xE2\x82\xAC ", "x\xE2\x82\xAC", "x\xE2\x82\xAC", "x\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(TrimSpace(c.in), c.ascii);
    EXPECT_EQ(Trimmed(c.in), c.ascii);
    EXPECT_EQ(TrimUnicodeSpace(c.in), c.unicode);
    EXPECT_EQ(TrimmedUnicode(c.in), c.unicode);
    EXPECT_EQ(TrimDecodedSpace(c.in), c.decoded);
  }
}

TEST(TextTrim, ViewsPointIntoTheGivenText) {
  const std::string s = "  abc  ";
  EXPECT_EQ(TrimSpace(s).data(), s.data() + 2);
  EXPECT_EQ(TrimUnicodeSpace(s).data(), s.data() + 2);
  EXPECT_EQ(TrimDecodedSpace(s).data(), s.data() + 2);
  EXPECT_EQ(TrimChars(s, " a").data(), s.data() + 3);
}

TEST(TextTrim, ChosenCharactersAtEitherEnd) {
  struct Case {
    std::string_view in, chars, both, left, right;
  };
  const std::vector<Case> cases = {
      {"__a_b__", "_", "a_b", "a_b__", "__a_b"},
      {"-_x-_", "_-", "x", "x-_", "-_x"},
      {"____", "_", "", "", ""},
      {"", "_", "", "", ""},
      {"abc", "", "abc", "abc", "abc"},
      {" \tv \t", " \t", "v", "v \t", " \tv"},
      {"\r\n v \r\n", " \t", "\r\n v \r\n", "\r\n v \r\n", "\r\n v \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)) + " / " + std::string(c.chars));
    EXPECT_EQ(TrimChars(c.in, c.chars), c.both);
    EXPECT_EQ(TrimLeftChars(c.in, c.chars), c.left);
    EXPECT_EQ(TrimRightChars(c.in, c.chars), c.right);
  }
}

TEST(TextFields, SplitAtRunsOfUnicodeSpace) {
  EXPECT_EQ(UnicodeFields(""), std::vector<std::string>{});
  EXPECT_EQ(UnicodeFields(" \xE3\x80\x80 "), std::vector<std::string>{});
  EXPECT_EQ(UnicodeFields("one"), std::vector<std::string>{"one"});
  EXPECT_EQ(UnicodeFields("\tone  two\xC2\xA0three\xE2\x80\x89"), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(UnicodeFields("caf\xC3\xA9 cr\xC3\xA8me"), (std::vector<std::string>{"caf\xC3\xA9", "cr\xC3\xA8me"}));
}

TEST(TextCase, OnlyAsciiLettersFold) {
  EXPECT_EQ(ToLowerAscii("MiXeD 09 @[`{ .MP4"), "mixed 09 @[`{ .mp4");
  // Bytes above 0x7F (here "ÀÉ" in UTF-8 and Latin-1) are left alone.
  EXPECT_EQ(ToLowerAscii("\xC3\x80\xC3\x89\xC0"), "\xC3\x80\xC3\x89\xC0");

  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"", "", true},
      {"historyId", "HISTORYID", true},
      {"startMs", "startms", true},
      {"startMs", "startM", false},
      {"a", "b", false},
      {"@", "`", false},  // 0x40 and 0x60 differ by the case bit but are not letters
      {"[", "{", false},
      {"\xC0", "\xE0", false},  // À and à in Latin-1: not ASCII
      {"\xC3\x80", "\xC3\xA0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualFoldAscii(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(EqualFoldAscii(c.b, c.a), c.equal) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace brisklet::text
