// rtl/TextBytes.h: the well-formed UTF-8 check against the decoder itself (a
// text is well-formed exactly when decoding and encoding it again gives the same
// bytes), over every text of one and two bytes and the edge cases of longer
// forms; the 7-bit check; the ANSI page's 7-bit mapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/CodePage.h"
#include "rtl/TextBytes.h"
#include "rtl/Utf.h"

namespace {

bool RoundTrips(const std::string& bytes) { return rtl::ToUtf8(rtl::FromUtf8(bytes)) == bytes; }

// What WellFormedUtf8Units must answer: the decoder's unit count for a text
// that round-trips, -1 for any other.
int64_t ExpectedUnits(const std::string& bytes) {
  return RoundTrips(bytes) ? static_cast<int64_t>(rtl::FromUtf8(bytes).size()) : -1;
}

TEST(TextBytes, WellFormedUtf8IsWhatDecodesAndEncodesBackToItself) {
  EXPECT_TRUE(rtl::IsWellFormedUtf8(""));
  for (int a = 0; a < 256; ++a) {
    const std::string one(1, static_cast<char>(a));
    ASSERT_EQ(rtl::IsWellFormedUtf8(one), RoundTrips(one)) << a;
    ASSERT_EQ(rtl::WellFormedUtf8Units(one), ExpectedUnits(one)) << a;
    for (int b = 0; b < 256; ++b) {
      const std::string two = one + static_cast<char>(b);
      ASSERT_EQ(rtl::IsWellFormedUtf8(two), RoundTrips(two)) << a << " " << b;
      ASSERT_EQ(rtl::WellFormedUtf8Units(two), ExpectedUnits(two)) << a << " " << b;
    }
  }
  const char* longer[] = {
      "\xE5\xA4\xA9",      "\xE0\x80\x80",      "\xE0\xA0\x80",      "\xED\x9F\xBF",
      "\xED\xA0\x80",      "\xEE\x80\x80",      "\xEF\xBF\xBD",      "\xEF\xBF\xBF",
      "\xF0\x8F\xBF\xBF",  "\xF0\x90\x80\x80",  "\xF4\x8F\xBF\xBF",  "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80",  "\xE5\xA4",          "\xF0\x9F\x98",      "a\xF0\x9F\x98\x80b",
      "\xE5\xA4\xA9\x80",  "\xC3\xA9\xC3",      "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"};
  for (const char* text : longer) {
    EXPECT_EQ(rtl::IsWellFormedUtf8(text), RoundTrips(text)) << text;
    EXPECT_EQ(rtl::WellFormedUtf8Units(text), ExpectedUnits(text)) << text;
  }
}

// Every lead byte of three and four bytes with every second byte, and the
// third and fourth bytes at the edges of the continuation range and just
// outside it; then each such character at every place of a 7-bit text (the
// 7-bit bytes are stepped over a word at a time up to the first other byte).
TEST(TextBytes, UnitsOfLongerFormsAndWhereTheyStand) {
  const unsigned char edges[] = {0x7F, 0x80, 0xBF, 0xC0};
  for (int lead = 0xE0; lead <= 0xF7; ++lead)
    for (int second = 0; second < 256; ++second)
      for (unsigned char third : edges) {
        const std::string three = {static_cast<char>(lead), static_cast<char>(second),
                                   static_cast<char>(third)};
        ASSERT_EQ(rtl::WellFormedUtf8Units(three), ExpectedUnits(three)) << lead << " " << second;
        for (unsigned char fourth : edges) {
          const std::string four = three + static_cast<char>(fourth);
          ASSERT_EQ(rtl::WellFormedUtf8Units(four), ExpectedUnits(four)) << lead << " " << second;
        }
      }
  for (const char* character : {"\xC3\xA9", "\xE5\xA4\xA9", "\xF0\x9F\x98\x80", "\xE5\xA4",
                                "\x80", "\xED\xA0\x80"}) {
    for (size_t at = 0; at <= 17; ++at) {
      std::string text = std::string(at, 'a') + character + std::string(17 - at, 'b');
      EXPECT_EQ(rtl::WellFormedUtf8Units(text), ExpectedUnits(text)) << at;
      text += std::string(1, character[0]);  // a cut character at the end
      EXPECT_EQ(rtl::WellFormedUtf8Units(text), -1) << at;
    }
  }
}

TEST(TextBytes, AsciiBytes) {
  EXPECT_TRUE(rtl::IsAsciiBytes(""));
  EXPECT_TRUE(rtl::IsAsciiBytes(std::string("a\0\x7F", 3)));
  EXPECT_FALSE(rtl::IsAsciiBytes("abc\x80"));
  EXPECT_FALSE(rtl::IsAsciiBytes("\xFF"));
  // The high byte at every place of texts longer than a word.
  for (size_t length : {8u, 9u, 16u, 23u}) {
    EXPECT_TRUE(rtl::IsAsciiBytes(std::string(length, '\x7F')));
    for (size_t at = 0; at < length; ++at) {
      std::string text(length, 'a');
      text[at] = '\x80';
      EXPECT_FALSE(rtl::IsAsciiBytes(text)) << length << " " << at;
    }
  }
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
