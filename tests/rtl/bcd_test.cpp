// BCD, currency and 80-bit extended conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "rtl/Bcd.h"
#include "rtl/Currency.h"
#include "rtl/Extended.h"
#include "rtl/Utf.h"

using namespace rtl;

namespace {

// Built once on first use and shared by every helper below, so parsing and printing never depend
// on the process-wide settings. Its decimal separator is not a comma, so "1,5" is rejected under
// it.
const TFormatSettings& Dot() {
  static const TFormatSettings fs = TFormatSettings::Invariant();
  return fs;
}

// B throws on invalid text, as the error tests below show, so every literal passed to it must be
// valid.
TBcd B(const char16_t* s) { return StrToBcd(s, Dot()); }
String S(const TBcd& b) { return BcdToStr(b, Dot()); }

}  // namespace

// Trailing zeros are dropped, and leading zeros and surrounding spaces are ignored. Negative zero
// prints as "0", and a 40-digit integer comes back unchanged.
TEST(Bcd, TextRoundTripsAndLayout) {
  struct Case { const char16_t* in; const char16_t* out; } cases[] = {
      {u"0", u"0"},         {u"12.5", u"12.5"},       {u"-12.50", u"-12.5"},
      {u"  007.250 ", u"7.25"}, {u"0.001", u"0.001"}, {u"-0.000", u"0"},
      {u"+3", u"3"},        {u".5", u"0.5"},          {u"1234567890123456789012345678901234567890", u"1234567890123456789012345678901234567890"},
  };
  for (const auto& c : cases) EXPECT_EQ(S(B(c.in)), c.out) << ToUtf8(c.in);

  // -12.5 has three significant digits, so Precision is 3. SignSpecialPlaces holds the sign bit
  // 0x80 plus one decimal place. The digits are packed two per byte, high nibble first (1,2 then
  // 5,0), and every later byte stays zero.
  const TBcd b = B(u"-12.5");
  EXPECT_EQ(b.Precision, 3);
  EXPECT_EQ(b.SignSpecialPlaces, 0x80 | 1);
  EXPECT_EQ(b.Fraction[0], 0x12);
  EXPECT_EQ(b.Fraction[1], 0x50);
  for (int i = 2; i < 32; ++i) EXPECT_EQ(b.Fraction[i], 0);
  EXPECT_EQ(BcdScale(b), 1);
  EXPECT_TRUE(IsBcdNegative(b));
  // A minus sign on an all-zero value is not kept, just as "-0.000" prints as "0".
  EXPECT_FALSE(IsBcdNegative(B(u"-0.00")));
}

TEST(Bcd, InvalidTextAndOverflow) {
  // Rejected in turn: empty text, a lone sign, two points, an exponent, a letter, a comma under
  // Dot's settings, and a point followed by a space.
  for (const char16_t* s : {u"", u"-", u"1.2.3", u"1e5", u"12a", u"1,5", u". "}) {
    TBcd out{};
    EXPECT_FALSE(TryStrToBcd(s, out, Dot())) << ToUtf8(s);
  }
  try {
    B(u"12a");
    FAIL();
  } catch (const EBcdException& e) {
    EXPECT_EQ(e.Message(), u"'12a' is not a valid BCD value");
  }
  // 65 nines overflow while 64 fit, so the digit limit lies between the two. Overflow throws its
  // own exception type with a fixed message, not the invalid-text one.
  const String digits65(65, u'9');
  EXPECT_THROW(B(digits65.c_str()), EBcdOverflowException);
  try {
    B(digits65.c_str());
  } catch (const EBcdOverflowException& e) {
    EXPECT_EQ(e.Message(), u"BCD overflow");
  }
  TBcd out{};
  // The Try form reports the same limit by returning false instead of throwing.
  EXPECT_FALSE(TryStrToBcd(digits65, out, Dot()));
  EXPECT_TRUE(TryStrToBcd(String(64, u'9'), out, Dot()));
  // A comma is the separator when the settings say so.
  TFormatSettings comma = Dot();
  comma.DecimalSeparator = u',';
  EXPECT_EQ(BcdToStr(StrToBcd(u"1,5", comma), comma), u"1,5");
}

TEST(Bcd, CompareIsNumeric) {
  struct Case { const char16_t* a; const char16_t* b; int expected; } cases[] = {
      {u"1", u"1.000", 0},    {u"-0", u"0.0", 0},       {u"2", u"10", -1},
      {u"-2", u"-10", 1},     {u"-1", u"0.5", -1},      {u"0.0001", u"0.00009", 1},
      {u"123.45", u"123.451", -1}, {u"99", u"100", -1}, {u"-0.5", u"-0.5", 0},
  };
  // Each pair is compared in both orders, so the result must flip sign. The cases cover trailing
  // zeros, negative zero against zero, fewer digits against more, negatives reversing the order,
  // and differences in the fifth decimal place.
  for (const auto& c : cases) {
    EXPECT_EQ(BcdCompare(B(c.a), B(c.b)), c.expected) << ToUtf8(c.a) << " vs " << ToUtf8(c.b);
    EXPECT_EQ(BcdCompare(B(c.b), B(c.a)), -c.expected) << ToUtf8(c.b) << " vs " << ToUtf8(c.a);
  }
}

TEST(Bcd, NormalizeRoundsAndChecksRoom) {
  struct Case { const char16_t* in; int precision, places; bool ok; const char16_t* out; } cases[] = {
      {u"1.25", 10, 1, true, u"1.3"},     {u"-1.25", 10, 1, true, u"-1.3"}, {u"1.24", 10, 1, true, u"1.2"},
      {u"9.99", 10, 1, true, u"10"},      {u"12.5", 10, 4, true, u"12.5"},  {u"123", 4, 2, false, nullptr},
      {u"99.5", 2, 0, false, nullptr},    {u"99.4", 2, 0, true, u"99"},     {u"0.00004", 5, 4, true, u"0"},
  };
  // out starts as 7 so a failed call can be seen to leave it untouched. Halves round away from
  // zero: 1.25 gives 1.3 and -1.25 gives -1.3. 9.99 carries to 10. 123 needs 5 digits at 2 places,
  // more than precision 4. 99.5 rounds to 100, which needs 3 digits, more than precision 2, while
  // 99.4 gives 99. 12.5 at 4 places prints as 12.5 but keeps scale 4.
  for (const auto& c : cases) {
    TBcd out = B(u"7");
    EXPECT_EQ(NormalizeBcd(B(c.in), out, c.precision, c.places), c.ok) << ToUtf8(c.in);
    if (c.ok) {
      EXPECT_EQ(S(out), c.out) << ToUtf8(c.in);
      EXPECT_EQ(out.Precision, c.precision);
      EXPECT_EQ(BcdScale(out), c.places);
    } else {
      EXPECT_EQ(S(out), u"7");  // untouched
    }
  }
}

TEST(Bcd, MalformedInputIsReadSafely) {
  TBcd b;
  // Even with every field at its highest value, the record must print and compare without
  // throwing.
  std::memset(&b, 0xFF, sizeof b);  // precision 255, places 63, nibbles 15
  EXPECT_NO_THROW(S(b));
  EXPECT_NO_THROW(BcdCompare(b, B(u"1")));
  TBcd leadingFraction{};
  leadingFraction.Precision = 1;
  leadingFraction.SignSpecialPlaces = 3;  // places beyond the stored digits
  leadingFraction.Fraction[0] = 0x50;
  // When places exceed the stored digits, the printed fraction is padded with leading zeros: one
  // digit 5 at three places reads 0.005.
  EXPECT_EQ(S(leadingFraction), u"0.005");
}

TEST(Bcd, NumberConversions) {
  struct Case { double v; const char16_t* text; } cases[] = {
      {0, u"0"}, {1.5, u"1.5"}, {-2.25, u"-2.25"}, {0.1, u"0.1"}, {1e20, u"100000000000000000000"},
      {1.0 / 3, u"0.333333333333333"}, {-1e-7, u"-0.0000001"}, {123456789012345.0, u"123456789012345"},
  };
  // Each double must print as the listed text and convert back to the double that parses from that
  // text. 1/3 shows that 15 significant digits are kept.
  for (const auto& c : cases) {
    const TBcd b = DoubleToBcd(c.v);
    EXPECT_EQ(S(b), c.text) << c.v;
    EXPECT_EQ(BcdToDouble(b), std::stod(ToUtf8(c.text))) << c.v;
  }
  EXPECT_THROW(DoubleToBcd(NAN), EBcdException);

  // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit in an
  // int. BcdToInt64 rounds halves away from zero (2.5 gives 3, -2.5 gives -3) unless its second
  // argument is true; then -2.5 gives -2.
  EXPECT_EQ(S(IntegerToBcd(-2147483647 - 1)), u"-2147483648");
  EXPECT_EQ(S(Int64ToBcd(INT64_MAX)), u"9223372036854775807");
  EXPECT_EQ(BcdToInt64(Int64ToBcd(INT64_MIN)), INT64_MIN);
  EXPECT_EQ(BcdToInt64(B(u"2.5")), 3);
  EXPECT_EQ(BcdToInt64(B(u"-2.5")), -3);
  EXPECT_EQ(BcdToInt64(B(u"-2.5"), true), -2);
  EXPECT_EQ(BcdToInteger(B(u"2.4")), 2);
  EXPECT_THROW(BcdToInt64(B(u"9223372036854775808")), EBcdOverflowException);
  EXPECT_THROW(BcdToInteger(B(u"2147483648")), EBcdOverflowException);
}

TEST(Bcd, CurrencyConversions) {
  TBcd b{};
  // Raw values are the amount times 10000, so -123456 is -12.3456. The default conversion gives
  // Precision 32 and scale 4. With 10 digits and 2 places, 12.3456 rounds to 12.35, and INT64_MAX
  // does not fit, so the call returns false.
  ASSERT_TRUE(CurrToBCD(Currency::FromRaw(-123456), b));  // -12.3456
  EXPECT_EQ(S(b), u"-12.3456");
  EXPECT_EQ(b.Precision, 32);
  EXPECT_EQ(BcdScale(b), 4);
  ASSERT_TRUE(CurrToBCD(Currency::FromRaw(123456), b, 10, 2));
  EXPECT_EQ(S(b), u"12.35");
  EXPECT_FALSE(CurrToBCD(Currency::FromRaw(INT64_MAX), b, 10, 2));
  ASSERT_TRUE(CurrToBCD(Currency::FromRaw(INT64_MIN), b));
  EXPECT_EQ(S(b), u"-922337203685477.5808");

  struct Case { const char16_t* text; int64_t raw; } cases[] = {
      {u"12.3456", 123456}, {u"1.00005", 10000}, {u"1.00015", 10002}, {u"1.000050001", 10001},
      {u"-1.00015", -10002}, {u"0.00004999", 0}, {u"922337203685477.5807", INT64_MAX},
  };
  for (const auto& c : cases) {
    Currency cur;
    ASSERT_TRUE(BCDToCurr(B(c.text), cur)) << ToUtf8(c.text);
    EXPECT_EQ(cur.Value, c.raw) << ToUtf8(c.text);
  }
  Currency cur;
  // One unit past the largest raw value fails, as does 10^16, whose raw value 10^20 is beyond
  // int64.
  EXPECT_FALSE(BCDToCurr(B(u"922337203685477.5808"), cur));
  EXPECT_FALSE(BCDToCurr(B(u"10000000000000000"), cur));
  // Values that differ only past the fourth place meet as currency.
  Currency a, c;
  ASSERT_TRUE(BCDToCurr(B(u"1.23451"), a));
  ASSERT_TRUE(BCDToCurr(B(u"1.23449"), c));
  EXPECT_EQ(a, c);
}

TEST(Currency, FromAndToDouble) {
  // No double is exactly halfway between two ten-thousandths, so the nearest
  // one wins: 0.00005 is slightly above the half, 0.00015 slightly below.
  struct Case { double v; int64_t raw; } cases[] = {
      {1.5, 15000}, {-1.5, -15000}, {0.00005, 1}, {0.00015, 1}, {0.00025, 3}, {-0.00025, -3}, {0.00004, 0},
      {0.1, 1000}, {123.45678, 1234568}, {922337203685477.0, 9223372036854770000},
  };
  // 1e15 fails because its raw value, 1e19, exceeds INT64_MAX (about 9.22e18). The largest whole
  // amount in range, 922337203685477, converts to exactly that times 10000.
  for (const auto& c : cases) EXPECT_EQ(FloatToCurr(c.v).Value, c.raw) << c.v;
  EXPECT_EQ(CurrToFloat(Currency::FromRaw(15000)), 1.5);
  EXPECT_EQ(CurrToFloat(Currency::FromRaw(1)), 0.0001);
  Currency out;
  EXPECT_FALSE(TryFloatToCurr(1e15, out));
  EXPECT_FALSE(TryFloatToCurr(NAN, out));
  try {
    FloatToCurr(1e20);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'1E20' is not a valid currency value");
  }
}

TEST(Currency, Arithmetic) {
  const Currency a = Currency::FromRaw(15000);  // 1.5
  const Currency b = Currency::FromRaw(2500);   // 0.25
  // Results are scaled raw values. 1.5 * 0.25 = 0.375 gives 3750, and 1.5 / 0.25 = 6 gives 60000.
  EXPECT_EQ((a + b).Value, 17500);
  EXPECT_EQ((b - a).Value, -12500);
  EXPECT_EQ((a * b).Value, 3750);
  EXPECT_EQ((a / b).Value, 60000);
  EXPECT_EQ((-a).Value, -15000);
  EXPECT_EQ((a * int64_t{3}).Value, 45000);
  // 0.0001 * 0.5 = 0.00005 -> even; 0.0003 * 0.5 -> 0.0002
  EXPECT_EQ((Currency::FromRaw(1) * Currency::FromRaw(5000)).Value, 0);
  // Products round half to even: 0.0003 * 0.5 = 0.00015 lands on 2. One third gives 3333.
  EXPECT_EQ((Currency::FromRaw(3) * Currency::FromRaw(5000)).Value, 2);
  EXPECT_EQ((Currency::FromRaw(10000) / Currency::FromRaw(30000)).Value, 3333);
  EXPECT_THROW(a / Currency::FromRaw(0), EZeroDivide);
  // Overflow is reported as EOverflow: INT64_MAX plus one, negating INT64_MIN, and
  // IntToCurr(10^15), whose raw value 10^19 does not fit.
  EXPECT_THROW(Currency::FromRaw(INT64_MAX) + Currency::FromRaw(1), EOverflow);
  EXPECT_THROW(-Currency::FromRaw(INT64_MIN), EOverflow);
  EXPECT_THROW(IntToCurr(1000000000000000), EOverflow);
  EXPECT_EQ(IntToCurr(-7).Value, -70000);
  EXPECT_EQ(CurrToInt64(Currency::FromRaw(-25000)), -2);
  // CurrRound sends halves to the even whole number: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(CurrRound(Currency::FromRaw(25000)), 2);
  EXPECT_EQ(CurrRound(Currency::FromRaw(35000)), 4);
}

TEST(Currency, Text) {
  const TFormatSettings& fs = Dot();
  struct Case { int64_t raw; const char16_t* text; } cases[] = {
      {0, u"0"}, {15000, u"1.5"}, {-30000, u"-3"}, {1, u"0.0001"}, {INT64_MAX, u"922337203685477.5807"},
      {INT64_MIN, u"-922337203685477.5808"}, {1234567890000, u"123456789"},
  };
  // Printing drops trailing zeros, and the extreme raw values keep all four decimal places.
  for (const auto& c : cases) {
    EXPECT_EQ(CurrToStr(Currency::FromRaw(c.raw), fs), c.text);
    EXPECT_EQ(StrToCurr(c.text, fs).Value, c.raw) << ToUtf8(c.text);
  }
  struct Parse { const char16_t* text; int64_t raw; } parses[] = {
      {u" 1.23456 ", 12346}, {u"1.23455", 12346}, {u"1.23445", 12344}, {u"1E2", 1000000},
      {u"-2.5e-3", -25}, {u"+.5", 5000}, {u"0.00005", 0},
  };
  for (const auto& p : parses) EXPECT_EQ(StrToCurr(p.text, fs).Value, p.raw) << ToUtf8(p.text);
  // "922337203685478" is one more than the largest whole amount. For every bad text, StrToCurrDef
  // returns the default (raw 9).
  for (const char16_t* bad : {u"", u"abc", u"1,5", u"1e", u"922337203685478", u"--1"}) {
    Currency out;
    EXPECT_FALSE(TryStrToCurr(bad, out, fs)) << ToUtf8(bad);
    EXPECT_EQ(StrToCurrDef(bad, Currency::FromRaw(9), fs).Value, 9);
  }
  try {
    StrToCurr(u"x1", fs);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'x1' is not a valid floating point value");
  }
  TFormatSettings money = fs;
  money.CurrencyString = u"$";
  money.CurrencyFormat = 0;
  money.NegCurrFormat = 1;
  // With CurrencyFormat 0 the symbol goes before the number with no space, and with NegCurrFormat
  // 1 a negative amount starts with "-$". ffFixed rounds 1.2345 to 1.235 at 3 places, and -0.0004
  // at 2 places prints as 0.00 with no minus sign.
  EXPECT_EQ(CurrToStrF(Currency::FromRaw(12345678900), ffCurrency, 2, money), u"$1,234,567.89");
  EXPECT_EQ(CurrToStrF(Currency::FromRaw(-12345), ffCurrency, 2, money), u"-$1.23");
  EXPECT_EQ(CurrToStrF(Currency::FromRaw(12345), ffFixed, 3, fs), u"1.235");
  EXPECT_EQ(CurrToStrF(Currency::FromRaw(INT64_MAX), ffNumber, 4, fs), u"922,337,203,685,477.5807");
  EXPECT_EQ(CurrToStrF(Currency::FromRaw(-4), ffFixed, 2, fs), u"0.00");
}

TEST(Extended, KnownEncodings) {
  struct Case { double v; uint8_t bytes[10]; } cases[] = {
      {1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {12.5, {0, 0, 0, 0, 0, 0, 0, 0xC8, 0x02, 0x40}},
      {-2.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
      {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  // Each double must encode to exactly the listed ten bytes, and those bytes must decode back to
  // the same double.
  for (const auto& c : cases) {
    uint8_t out[10];
    DoubleToExtended80(c.v, out);
    EXPECT_EQ(std::memcmp(out, c.bytes, 10), 0) << c.v;
    EXPECT_EQ(Extended80ToDouble(c.bytes), c.v);
  }
}

TEST(Extended, DoublesRoundTripExactly) {
  const double values[] = {0.1, -0.0, 1e308, -1e-308, 4.9406564584124654e-324, 2.2250738585072009e-308,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 3.141592653589793, 123456789.123};
  for (double v : values) {
    uint8_t bytes[10];
    DoubleToExtended80(v, bytes);
    const double back = Extended80ToDouble(bytes);
    // Results are compared bit for bit, so the sign of -0.0 and both infinities count. The values
    // include subnormals and the largest finite double.
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << v;
    // The host's long double agrees with the bit-level encoding.
    EXPECT_EQ(Extended80ToLongDouble(bytes), static_cast<long double>(v)) << v;
    uint8_t fromLong[10];
    LongDoubleToExtended80(static_cast<long double>(v), fromLong);
    EXPECT_EQ(std::memcmp(fromLong, bytes, 10), 0) << v;
  }
  uint8_t nan[10];
  DoubleToExtended80(std::numeric_limits<double>::quiet_NaN(), nan);
  // NaN is only checked to stay NaN; its bits are not compared.
  EXPECT_TRUE(std::isnan(Extended80ToDouble(nan)));
}

TEST(Extended, NarrowingRoundsToNearestEven) {
  // Extended values the double cannot hold: compare with the host's rounding.
  const long double values[] = {1.0L / 3, 0.1L, 1e4000L, 1e-4000L, 1.0L + 0x1p-53L, 1.0L + 0x1p-53L + 0x1p-60L,
                                1.0L + 3 * 0x1p-53L, -2.5e-310L, 0x1.fffffffffffff8p1023L};
  // 1 + 2^-53 lies halfway between two doubles and ties to even, down to 1.0. A little more,
  // 2^-60, tips it upward, and 1 + 3*2^-53 ties up to the even neighbour. The last value is
  // halfway past the largest double, and 1e4000 is out of range entirely. Each result is compared
  // with the host's own conversion.
  for (long double v : values) {
    uint8_t bytes[10];
    LongDoubleToExtended80(v, bytes);
    const double expected = static_cast<double>(v);
    const double got = Extended80ToDouble(bytes);
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << static_cast<double>(v);
  }
}
