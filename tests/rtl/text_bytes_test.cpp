// rtl/TextBytes.h: the well-formed UTF-8 check against the decoder itself (a
// text is well-formed exactly when decoding and encoding it again gives the same
// bytes), over every text of one and two bytes and the edge cases of longer
// forms; the 7-bit check; the ANSI page's 7-bit mapping.
#include <gtest/gtest.h>

#include <string>

#include "rtl/CodePage.h"
#include "rtl/TextBytes.h"
#include "rtl/Utf.h"

namespace {

bool RoundTrips(const std::string& bytes) { return rtl::ToUtf8(rtl::FromUtf8(bytes)) == bytes; }

TEST(TextBytes, WellFormedUtf8IsWhatDecodesAndEncodesBackToItself) {
  EXPECT_TRUE(rtl::IsWellFormedUtf8(""));
  for (int a = 0; a < 256; ++a) {
    const std::string one(1, static_cast<char>(a));
    ASSERT_EQ(rtl::IsWellFormedUtf8(one), RoundTrips(one)) << a;
    for (int b = 0; b < 256; ++b) {
      const std::string two = one + static_cast<char>(b);
      ASSERT_EQ(rtl::IsWellFormedUtf8(two), RoundTrips(two)) << a << " " << b;
    }
  }
  const char* longer[] = {
      "\xE5\xA4\xA9",      "\xE0\x80\x80",      "\xE0\xA0\x80",      "\xED\x9F\xBF",
      "\xED\xA0\x80",      "\xEE\x80\x80",      "\xEF\xBF\xBD",      "\xEF\xBF\xBF",
      "\xF0\x8F\xBF\xBF",  "\xF0\x90\x80\x80",  "\xF4\x8F\xBF\xBF",  "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80",  "\xE5\xA4",          "\xF0\x9F\x98",      "a\xF0\x9F\x98\x80b",
      "\xE5\xA4\xA9\x80",  "\xC3\xA9\xC3",      "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"};
  for (const char* text : longer) EXPECT_EQ(rtl::IsWellFormedUtf8(text), RoundTrips(text)) << text;
}

TEST(TextBytes, AsciiBytes) {
  EXPECT_TRUE(rtl::IsAsciiBytes(""));
  EXPECT_TRUE(rtl::IsAsciiBytes(std::string("a\0\x7F", 3)));
  EXPECT_FALSE(rtl::IsAsciiBytes("abc\x80"));
  EXPECT_FALSE(rtl::IsAsciiBytes("\xFF"));
}

TEST(TextBytes, AnsiPagesThatMapAsciiToItself) {
  for (const char* page : {"windows-1252", "UTF-8", "windows-950", "ISO-8859-5"}) {
    rtl::SetAnsiCodePage(page);
    EXPECT_TRUE(rtl::AnsiMapsAsciiToItself()) << page;
  }
  rtl::SetAnsiCodePage("IBM037");  // EBCDIC: 7-bit bytes are other characters
  EXPECT_FALSE(rtl::AnsiMapsAsciiToItself());
  rtl::SetAnsiCodePage("windows-1252");
}

}  // namespace
