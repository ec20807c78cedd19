/*
 * Checks win32's UTF-8 and UTF-16 conversions. Well-formed text converts either way unchanged,
 * surrogate pairs included. Ill-formed input in either direction becomes U+FFFD instead of failing
 * or being dropped.
 */
#include <gtest/gtest.h>

#include "Win32Text.h"

namespace {

struct Utf8Case {
  const char* what;
  std::string utf8;
  std::u16string utf16;
};

TEST(Win32Text, WellFormedTextRoundTrips) {
  const Utf8Case cases[] = {
      {"empty", "", u""},
      {"ASCII", "Host name:", u"Host name:"},
      {"two-byte letters", "Va\xC5\xA1\x65 IP:", u"Va\u0161e IP:"},
      {"three-byte sign", "\xE2\x82\xAC 5", u"\u20AC 5"},
      {"four-byte: a surrogate pair", "a\xF0\x9F\x98\x80z", u"a\xD83D\xDE00z"},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  // Each case is checked in both directions against the same pair, and the embedded-NUL case has
  // explicit lengths, so neither function may stop at a NUL.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(win32::Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(win32::Utf16ToUtf8(c.utf16), c.utf8);
  }
}

TEST(Win32Text, MalformedUtf8BecomesReplacementCharacters) {
  const Utf8Case cases[] = {
      {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
      {"lead byte at the end", "IP \xC5", u"IP \uFFFD"},
      {"cut-off sequence resumes at the next byte", "\xE2\x82z", u"\uFFFDz"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
      {"invalid lead byte",
       "\xFF"
       "a",
       u"\uFFFDa"},
  };
  // Only UTF-8 to UTF-16 is checked, since U+FFFD cannot convert back to the malformed bytes. A
  // cut-off sequence gives one U+FFFD, and decoding resumes at the byte that broke it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(win32::Utf8ToUtf16(c.utf8), c.utf16);
  }
}

// Each lone surrogate, whether high (D800, DBFF) or low (DC00), becomes EF BF BD, the UTF-8 form
// of U+FFFD, and the text around it is kept.
TEST(Win32Text, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(win32::Utf16ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(win32::Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
  EXPECT_EQ(win32::Utf16ToUtf8(std::u16string(1, char16_t(0xDBFF))), "\xEF\xBF\xBD");
}

}  // namespace
