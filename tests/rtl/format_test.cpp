// Format(), FloatToStr/FloatToStrF, FormatFloat and StrToFloat.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rtl/Exception.h"
#include "rtl/FloatText.h"
#include "rtl/Format.h"
#include "rtl/Utf.h"

using namespace rtl;

namespace {

// Starts from the invariant settings and fixes the currency symbol, both currency layouts at 0 and
// two currency decimals, so 1.5 prints as "$1.50" and -1.5 as "($1.50)". Each call returns a fresh
// copy, so a test that changes a separator affects no other test.
TFormatSettings Settings() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.CurrencyString = u"$";
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 0;
  fs.CurrencyDecimals = 2;
  return fs;
}

// The braced list turns each literal into a FormatArg, so an int, an int64_t, a uint64_t, a
// double, a long double, a Currency or a string each arrives as a different argument kind, which
// several cases below depend on.
String Fmt(const char16_t* f, std::initializer_list<FormatArg> args) { return Format(f, args, Settings()); }

}  // namespace

// Every case is formatted when the array is built, so an EConvertError from any of them fails the
// whole test before the loop compares anything. The width of the argument decides the unsigned
// wrap: %u of int -1 gives 4294967295, while int64_t -1 gives the 64-bit maximum; %x of int -1
// likewise stops at eight F digits.
TEST(Format, Directives) {
  // Only its address is used. The digits of a real pointer vary from run to run, so that case
  // compares a length flag: %p pads to 16 hex digits, as it does for null.
  const int pointee = 0;
  struct Case { String got; const char16_t* expected; } cases[] = {
      {Fmt(u"%d", {42}), u"42"},
      {Fmt(u"%d", {-42}), u"-42"},
      {Fmt(u"%d", {int64_t{-9223372036854775807 - 1}}), u"-9223372036854775808"},
      {Fmt(u"%d", {uint64_t{18446744073709551615u}}), u"18446744073709551615"},
      {Fmt(u"%.5d", {-42}), u"-00042"},
      {Fmt(u"%u", {-1}), u"4294967295"},
      {Fmt(u"%u", {int64_t{-1}}), u"18446744073709551615"},
      {Fmt(u"%x", {255}), u"FF"},
      {Fmt(u"%.4x", {255}), u"00FF"},
      {Fmt(u"%x", {-1}), u"FFFFFFFF"},
      {Fmt(u"%e", {1.5}), u"1.50000000000000E+000"},
      {Fmt(u"%.3e", {-12345.678}), u"-1.23E+004"},
      {Fmt(u"%f", {1.5}), u"1.50"},
      {Fmt(u"%.0f", {2.5}), u"3"},
      {Fmt(u"%.3f", {-0.0005}), u"-0.001"},
      {Fmt(u"%g", {1.5}), u"1.5"},
      {Fmt(u"%g", {1e20}), u"1E020"},
      {Fmt(u"%g", {0.0001}), u"0.0001"},
      {Fmt(u"%n", {1234567.891}), u"1,234,567.89"},
      {Fmt(u"%.0n", {999.5}), u"1,000"},
      {Fmt(u"%m", {1234.5}), u"$1,234.50"},
      {Fmt(u"%m", {-1.5}), u"($1.50)"},
      {Fmt(u"%m", {Currency::FromRaw(12345)}), u"$1.23"},
      {Fmt(u"%f", {Currency::FromRaw(-5)}), u"0.00"},
      {Fmt(u"%s", {u"text"}), u"text"},
      {Fmt(u"%s", {String(u"wide")}), u"wide"},
      {Fmt(u"%s", {"utf8 \xC3\xA9"}), u"utf8 \u00E9"},
      {Fmt(u"%s", {std::string("ansi")}), u"ansi"},
      {Fmt(u"%s", {u'c'}), u"c"},
      {Fmt(u"%.2s", {u"abcdef"}), u"ab"},
      {Fmt(u"%p", {static_cast<const void*>(nullptr)}), u"0000000000000000"},
      {Fmt(u"%p", {static_cast<const void*>(&pointee)}).size() == 16 ? String(u"16") : String(u"?"), u"16"},
      {Fmt(u"100%%", {}), u"100%"},
      {Fmt(u"%D|%S|%X", {1, u"s", 10}), u"1|s|A"},
      {Fmt(u"%f", {1.25L}), u"1.25"},
  };
  // The expected text is streamed as UTF-8 so a failure message names the case that broke.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << ToUtf8(c.expected);
}

// A width narrower than the text never truncates (12345 in %2d). "*" takes the next argument:
// "%-*.*f" with {7, 1, 2.25} reads width 7, precision 1, then 2.25, giving "2.3" padded on the
// right to seven. An explicit index moves the sequential counter: in "%1:s %s %0:s %s" over a, b,
// c, the bare %s after %1: takes index 2, and the last one takes index 1.
TEST(Format, WidthPrecisionIndexAndStar) {
  struct Case { String got; const char16_t* expected; } cases[] = {
      {Fmt(u"[%5d]", {42}), u"[   42]"},
      {Fmt(u"[%-5d]", {42}), u"[42   ]"},
      {Fmt(u"[%2d]", {12345}), u"[12345]"},
      {Fmt(u"[%8.3f]", {3.14159}), u"[   3.142]"},
      {Fmt(u"[%-8s]", {u"ab"}), u"[ab      ]"},
      {Fmt(u"[%*d]", {4, 7}), u"[   7]"},
      {Fmt(u"[%-*.*f]", {7, 1, 2.25}), u"[2.3    ]"},
      {Fmt(u"%1:s %0:s", {u"a", u"b"}), u"b a"},
      {Fmt(u"%1:s %s %0:s %s", {u"a", u"b", u"c"}), u"b c a b"},
      {Fmt(u"%0:s%0:s", {u"x"}), u"xx"},
      {Fmt(u"[%0:-4d]", {5}), u"[5   ]"},
      {Fmt(u"[%.*s]", {3, u"abcdef"}), u"[abc]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << ToUtf8(c.expected);
}

// ADD_FAILURE records the miss without leaving the loop, so every case is still tried. There are
// only two messages: a directive that does not fit its argument (including an unknown letter, a
// trailing "%", a non-integer or Boolean "*" and any Boolean), and running out of arguments
// (including an index past the end, or a "*" that used up the only argument).
TEST(Format, Errors) {
  struct Case { const char16_t* format; std::initializer_list<FormatArg> args; const char16_t* message; };
  const Case cases[] = {
      {u"%d", {1.5}, u"Format '%d' invalid or incompatible with argument"},
      {u"%f", {1}, u"Format '%f' invalid or incompatible with argument"},
      {u"%s", {1}, u"Format '%s' invalid or incompatible with argument"},
      {u"%x", {u"a"}, u"Format '%x' invalid or incompatible with argument"},
      {u"%p", {1}, u"Format '%p' invalid or incompatible with argument"},
      {u"%k", {1}, u"Format '%k' invalid or incompatible with argument"},
      {u"abc %", {1}, u"Format 'abc %' invalid or incompatible with argument"},
      {u"%*d", {u"w", 1}, u"Format '%*d' invalid or incompatible with argument"},
      {u"%d %d", {1}, u"No argument for format '%d %d'"},
      {u"%5:d", {1}, u"No argument for format '%5:d'"},
      {u"%*d", {5}, u"No argument for format '%*d'"},
      {u"%s", {FormatArg::Boolean(true)}, u"Format '%s' invalid or incompatible with argument"},
      {u"%d", {FormatArg::Boolean(false)}, u"Format '%d' invalid or incompatible with argument"},
      {u"%*d", {FormatArg::Boolean(true), 1}, u"Format '%*d' invalid or incompatible with argument"},
  };
  for (const auto& c : cases) {
    try {
      Format(c.format, c.args, Settings());
      ADD_FAILURE() << ToUtf8(c.format) << " did not raise";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// A Boolean is refused only when a directive consumes it; an extra one left over after the last
// directive raises nothing.
TEST(Format, BooleanUnreachedByAnyDirectiveIsIgnored) {
  EXPECT_EQ(Format(u"%s", {u"a", FormatArg::Boolean(true)}, Settings()), u"a");
}

// The char overload takes a UTF-8 format and needs no settings. The separators apply to %n, %f and
// %g alike, but only %n groups thousands, so 1234.5 becomes "1.234,50".
TEST(Format, Utf8FormatAndSettingsSeparators) {
  EXPECT_EQ(Format("%s=%d", {"k", 3}), u"k=3");
  TFormatSettings fs = Settings();
  fs.DecimalSeparator = u',';
  fs.ThousandSeparator = u'.';
  EXPECT_EQ(Format(u"%n|%f|%g", {1234.5, 0.5, 2.25}, fs), u"1.234,50|0,50|2,25");
}

// Output keeps 15 significant digits: 1/3 prints fifteen 3s, and 2/3 rounds its last digit to 7.
// Fixed form is kept from 0.0001 up to 15 integer digits; 1e-5 and 1e15 switch to an exponent with
// no plus sign and no padding. 999999999999999.9 rounds at the fifteenth digit and carries to
// 1E15, and the binary error in 0.1 + 0.2 lies beyond that digit, so it prints "0.3".
TEST(FloatText, FloatToStrGeneral) {
  const TFormatSettings fs = Settings();
  struct Case { long double v; const char16_t* expected; } cases[] = {
      {0, u"0"}, {1.5, u"1.5"}, {-1.5, u"-1.5"}, {0.1, u"0.1"}, {1.0 / 3, u"0.333333333333333"},
      {2.0 / 3, u"0.666666666666667"}, {100, u"100"}, {1e15, u"1E15"}, {1e14, u"100000000000000"},
      {123456789012345678.0, u"1.23456789012346E17"}, {1e20, u"1E20"}, {1e-5, u"1E-5"},
      {0.0001, u"0.0001"}, {-0.00012345, u"-0.00012345"}, {1.25e-10, u"1.25E-10"},
      {-0.0, u"0"}, {NAN, u"NAN"}, {INFINITY, u"INF"}, {-INFINITY, u"-INF"},
      {999999999999999.9, u"1E15"}, {0.1 + 0.2, u"0.3"}, {1.7976931348623157e308, u"1.79769313486232E308"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.v, fs), c.expected) << static_cast<double>(c.v);
}

// Precision counts significant digits. Digits means something different in each layout: a minimum
// exponent width for ffGeneral ("1.2E03"), the exponent width plus a forced sign for ffExponent,
// and the decimal count for ffFixed and ffNumber. 1.23456789 with precision 4 and digits 6 is
// first rounded to 1.235 and then padded to 1.235000. A fixed value too large for the precision
// (1e20) falls back to exponent form, and a negative that rounds to zero loses its sign.
TEST(FloatText, FloatToStrFLayouts) {
  TFormatSettings fs = Settings();
  struct Case { long double v; TFloatFormat f; int precision, digits; const char16_t* expected; } cases[] = {
      {1234.5678, ffGeneral, 6, 0, u"1234.57"},
      {1234.5678, ffGeneral, 2, 0, u"1.2E3"},
      {1234.5678, ffGeneral, 2, 2, u"1.2E03"},
      {1234.5678, ffExponent, 4, 2, u"1.235E+03"},
      {-0.000123, ffExponent, 3, 0, u"-1.23E-4"},
      {0, ffExponent, 3, 2, u"0.00E+00"},
      {1234.5678, ffFixed, 15, 2, u"1234.57"},
      {1.23456789, ffFixed, 4, 6, u"1.235000"},
      {0.125, ffFixed, 15, 2, u"0.13"},
      {-0.001, ffFixed, 15, 2, u"0.00"},
      {1e20, ffFixed, 15, 2, u"1E20"},
      {1234567.891, ffNumber, 15, 2, u"1,234,567.89"},
      {-999.999, ffNumber, 15, 2, u"-1,000.00"},
      {1234.5, ffCurrency, 15, 2, u"$1,234.50"},
      {0.1L, ffGeneral, 18, 0, u"0.1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloatToStrF(c.v, c.f, c.precision, c.digits, fs), c.expected) << ToUtf8(c.expected);
}

// The first loop leaves CurrencyFormat at 3, yet the negative expectations still match, so
// NegCurrFormat alone places the symbol, the sign, the space and any parentheses for negative
// amounts.
TEST(FloatText, CurrencyLayouts) {
  TFormatSettings fs = Settings();
  const char16_t* positive[] = {u"$1.50", u"1.50$", u"$ 1.50", u"1.50 $"};
  for (int i = 0; i < 4; ++i) {
    fs.CurrencyFormat = static_cast<uint8_t>(i);
    EXPECT_EQ(FloatToStrF(1.5, ffCurrency, 15, 2, fs), positive[i]) << i;
  }
  const char16_t* negative[] = {u"($1.50)", u"-$1.50", u"$-1.50", u"$1.50-", u"(1.50$)", u"-1.50$",
                                u"1.50-$", u"1.50$-", u"-1.50 $", u"-$ 1.50", u"1.50 $-", u"$ 1.50-",
                                u"$ -1.50", u"1.50- $", u"($ 1.50)", u"(1.50 $)"};
  for (int i = 0; i < 16; ++i) {
    fs.NegCurrFormat = static_cast<uint8_t>(i);
    EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 2, fs), negative[i]) << i;
  }
}

// "0" forces a digit and "#" prints one only when needed, so "#" on zero is empty. A "," in the
// integer part turns on grouping. "E+" always signs the exponent, while "E-" signs only negative
// ones. The sections are positive;negative;zero. The zero section is chosen when the value rounds
// to zero in the first section's format, so 0.04 under "0.0" prints "zero". An empty negative
// section reuses the positive one with a minus sign. Quoted text is copied as it stands, and an
// empty picture behaves like FloatToStr.
TEST(FloatText, FormatFloatPictures) {
  const TFormatSettings fs = Settings();
  struct Case { const char16_t* format; long double v; const char16_t* expected; } cases[] = {
      {u"0.00", 1234.567, u"1234.57"},
      {u"#,##0.00", 1234567.891, u"1,234,567.89"},
      {u"#,##0.00", -1234.5, u"-1,234.50"},
      {u"0.##", 1, u"1"},
      {u"0.##", 1.5, u"1.5"},
      {u"#.##", 0.5, u".5"},
      {u"000", 7, u"007"},
      {u"#", 0, u""},
      {u"0", 0.4, u"0"},
      {u"0.00E+00", 12345, u"1.23E+04"},
      {u"0.00E-00", 12345, u"1.23E04"},
      {u"0.00E+00", 0.00012345, u"1.23E-04"},
      {u"0.0;(0.0);zero", -2.25, u"(2.3)"},
      {u"0.0;(0.0);zero", 0, u"zero"},
      {u"0.0;(0.0);zero", 0.04, u"zero"},
      {u"0.0;;zero", -2, u"-2.0"},
      {u"'Total: '0.00", 5, u"Total: 5.00"},
      {u"\"x\"#,##0", 1000, u"x1,000"},
      {u"", 1.5, u"1.5"},
      {u"0.00", 0.125, u"0.13"},
      {u"#,##0", 999999.5, u"1,000,000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.format, c.v, fs), c.expected) << ToUtf8(c.format);
}

// Spaces around the text are trimmed, the sign is optional, and digits may be missing on one side
// of the separator but not after an exponent letter. Underflow (1e-400) reads as 0, while overflow
// (1e400) is refused. Each refused text leaves the out value at 7 and makes StrToFloatDef return
// its default of 9. Setting the separator to ',' makes "1,5" valid and "1.5" invalid.
TEST(FloatText, StrToFloat) {
  TFormatSettings fs = Settings();
  struct Case { const char16_t* text; double expected; } cases[] = {
      {u"1.5", 1.5}, {u" -2.25 ", -2.25}, {u"+3", 3}, {u".5", 0.5}, {u"5.", 5}, {u"1e3", 1000},
      {u"1E-3", 0.001}, {u"0.1", 0.1}, {u"1e-400", 0}, {u"123456789012345678901234567890", 1.2345678901234568e29},
  };
  // Each result is compared exactly as a double, so the 30-digit text must round to the nearest
  // double.
  for (const auto& c : cases) EXPECT_EQ(StrToFloat(c.text, fs), c.expected) << ToUtf8(c.text);
  EXPECT_TRUE(std::isnan(StrToFloat(u"NAN", fs)));
  EXPECT_EQ(StrToFloat(u"-inf", fs), -std::numeric_limits<double>::infinity());
  for (const char16_t* bad : {u"", u" ", u"abc", u"1,5", u"1e", u"1e+", u"--1", u"1.2.3", u"1e400", u"0x10", u"1 2"}) {
    double out = 7;
    EXPECT_FALSE(TryStrToFloat(bad, out, fs)) << ToUtf8(bad);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(StrToFloatDef(bad, 9, fs), 9);
  }
  try {
    StrToFloat(u"1,5", fs);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'1,5' is not a valid floating point value");
  }
  fs.DecimalSeparator = u',';
  EXPECT_EQ(StrToFloat(u"1,5", fs), 1.5);
  double out;
  EXPECT_FALSE(TryStrToFloat(u"1.5", out, fs));
}

TEST(FloatText, FloatToStrReadsBack) {
  const TFormatSettings fs = Settings();
  // 15 digits survive a text round trip for values that have at most 15.
  for (double v : {0.1, 1.5, -123.456, 1e-7, 6.02214076e23, 98765.4321, 1e300}) {
    // Equality is exact: the printed text must read back to the same bits.
    EXPECT_EQ(StrToFloat(FloatToStr(v, fs), fs), v) << v;
  }
}
