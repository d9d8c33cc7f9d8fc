/*
 * Checks that UTF-16 and UTF-8 convert both ways across all four UTF-8 lengths, and that bad input
 * and lone surrogates become U+FFFD. Checks that an Exception gives its message as UTF-16 and,
 * through what(), as UTF-8. Checks the TSet operations on a three-value enum.
 */
#include <gtest/gtest.h>

#include "rtl/Exception.h"
#include "rtl/Set.h"
#include "rtl/Utf.h"

using namespace rtl;

TEST(Utf, RoundTripsAcrossPlanes) {
  const String s = u"J\u00e9\u8a9e\U0001F600";
  EXPECT_EQ(ToUtf8(s), "J\xC3\xA9\xE8\xAA\x9E\xF0\x9F\x98\x80");
  EXPECT_EQ(FromUtf8(ToUtf8(s)), s);
}

TEST(Utf, BadInputBecomesReplacementCharacter) {
  EXPECT_EQ(FromUtf8("a\xE8\xAA"), u"a\uFFFD\uFFFD");       // truncated sequence
  EXPECT_EQ(FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");         // overlong form
  EXPECT_EQ(ToUtf8(String(1, char16_t(0xD800))), "\xEF\xBF\xBD");  // lone surrogate
}

TEST(Exception, CarriesMessageInBothEncodings) {
  Exception e(u"\u6a94\u6848");
  EXPECT_EQ(e.Message(), u"\u6a94\u6848");
  EXPECT_STREQ(e.what(), "\xE6\xAA\x94\xE6\xA1\x88");
}

enum class Color { Red, Green, Blue };

TEST(TSet, BehavesAsASet) {
  TSet<Color> a{Color::Red, Color::Blue};
  EXPECT_TRUE(a.Contains(Color::Red));
  EXPECT_FALSE(a.Contains(Color::Green));
  TSet<Color> b{Color::Blue, Color::Green};
  EXPECT_EQ(a & b, TSet<Color>{Color::Blue});
  EXPECT_EQ(a - b, TSet<Color>{Color::Red});
  // The union holds all three colours, and 7 is the mask reported for that full set.
  EXPECT_EQ((a | b).Bits(), 7u);
  EXPECT_TRUE(TSet<Color>().Empty());
  a.Exclude(Color::Red).Include(Color::Green);
  EXPECT_EQ(a, b);
}
