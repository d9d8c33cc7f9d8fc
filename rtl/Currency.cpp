// Currency arithmetic and conversions (see Currency.h).
#include "rtl/Currency.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "rtl/Exception.h"
#include "rtl/FloatText.h"
#include "rtl/Utf.h"

namespace rtl {
namespace {

// An overflowing currency value raises EOverflow with the floating point overflow message.
[[noreturn]] void Overflow() { throw EOverflow("Floating point overflow"); }

// Sums, differences and products of two int64 values are exact in __int128, so only the narrowing
// back needs a check. For example, raw INT64_MAX plus raw 1 raises EOverflow.
int64_t Checked(__int128 v) {
  if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min()) Overflow();
  return static_cast<int64_t>(v);
}

// num / den rounded half to even. REQUIRES: den != 0.
__int128 DivRoundEven(__int128 num, __int128 den) {
  // With a positive divisor, the remainder's sign follows num alone, because C++ division
  // truncates toward zero.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  __int128 q = num / den;
  __int128 r = num % den;  // same sign as num
  const __int128 twice = (r < 0 ? -r : r) * 2;
  // For 25/10, q is 2 and r is 5; twice equals den and q is even, so the result is 2. 35/10 rounds
  // to 4, -25/10 gives -2, and -35/10 gives -4.
  if (twice > den || (twice == den && (q & 1) != 0)) q += (num < 0) ? -1 : 1;
  return q;
}

// Exact digits of |c| as a TFloatRec, rounded half up to `decimals` places
// when decimals < 4.
TFloatRec CurrencyRec(Currency c, int decimals) {
  TFloatRec rec;
  rec.Negative = c.Value < 0;
  // The magnitude is taken in unsigned arithmetic, so INT64_MIN, whose negation overflows int64_t,
  // still converts.
  const uint64_t mag = c.Value < 0 ? 0 - static_cast<uint64_t>(c.Value) : static_cast<uint64_t>(c.Value);
  if (mag == 0) {
    rec.Negative = false;
    return rec;
  }
  std::string d = std::to_string(mag);
  const int n = static_cast<int>(d.size());
  // Raw values carry four implied decimals, so Exponent is the count of digits before the point:
  // raw 12345 (1.2345) gives "12345" and Exponent 1.
  rec.Exponent = n - 4;
  int keep = decimals < 4 ? rec.Exponent + decimals : n;
  if (keep < n) {
    // Rounds half up on the first dropped digit. Raw 19999 with 2 decimals keeps "199", sees a 9
    // and carries to "200", which is stripped to "2" meaning 2.00. Raw 9999 with 0 decimals keeps
    // nothing, and the carry inserts "1" with Exponent 1. A negative keep means the value is below
    // half a place and becomes zero.
    const bool up = keep >= 0 && d[keep] >= '5';
    d.resize(keep < 0 ? 0 : keep);
    if (up) {
      int i = keep - 1;
      while (i >= 0 && d[i] == '9') d[i--] = '0';
      if (i >= 0) ++d[i];
      else { d.insert(0, 1, '1'); ++rec.Exponent; }
    }
  }
  while (!d.empty() && d.back() == '0') d.pop_back();
  // A value that rounded to nothing becomes a positive zero record with Exponent 0.
  if (d.empty()) {
    rec.Exponent = 0;
    rec.Negative = false;
  }
  // Copies the terminating NUL as well.
  std::memcpy(rec.Digits, d.c_str(), d.size() + 1);
  return rec;
}

}  // namespace

bool TryFloatToCurr(double value, Currency& out) {
  // The platform multiplies in extended precision and stores with the FPU's
  // round-to-nearest-even; long double on x86-64 is that extended format.
  const long double scaled = static_cast<long double>(value) * 10000.0L;
  // NaN, infinities and values outside the int64 range after scaling return false and leave out
  // untouched.
  if (!std::isfinite(scaled) || scaled >= 9223372036854775807.5L || scaled < -9223372036854775808.5L) return false;
  // nearbyint uses the current rounding mode, normally nearest-even; 1.23456 scales to 12345.6 and
  // stores raw 12346.
  const long double r = std::nearbyint(scaled);
  // Catches values that pass the first bound but that nearbyint rounds to 2^63 or beyond.
  if (r >= 9223372036854775808.0L || r < -9223372036854775808.0L) return false;
  out.Value = static_cast<int64_t>(r);
  return true;
}

Currency FloatToCurr(double value) {
  Currency c;
  if (!TryFloatToCurr(value, c)) throw EConvertError(u"'" + FloatToStr(value) + u"' is not a valid currency value");
  return c;
}

// Uses the same scaling and rounding as TryFloatToCurr, but takes a long double and raises
// EConvertError instead of returning false.
Currency LongDoubleToCurr(long double value) {
  const long double scaled = value * 10000.0L;
  if (!std::isfinite(scaled) || scaled >= 9223372036854775807.5L || scaled < -9223372036854775808.5L)
    throw EConvertError(u"'" + FloatToStr(value) + u"' is not a valid currency value");
  const long double r = std::nearbyint(scaled);
  if (r >= 9223372036854775808.0L) throw EConvertError(u"'" + FloatToStr(value) + u"' is not a valid currency value");
  return Currency::FromRaw(static_cast<int64_t>(r));
}

// Divides in long double; CurrToFloat then rounds that quotient to double.
long double CurrToLongDouble(Currency c) { return static_cast<long double>(c.Value) / 10000.0L; }
double CurrToFloat(Currency c) { return static_cast<double>(CurrToLongDouble(c)); }

Currency IntToCurr(int64_t value) { return Currency::FromRaw(Checked(static_cast<__int128>(value) * CurrencyScale)); }
// Integer division truncates toward zero, so raw -15000 (-1.5) gives -1.
int64_t CurrToInt64(Currency c) { return c.Value / CurrencyScale; }
// Rounds half to even on whole units: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
int64_t CurrRound(Currency c) { return static_cast<int64_t>(DivRoundEven(c.Value, CurrencyScale)); }

Currency operator+(Currency a, Currency b) { return Currency::FromRaw(Checked(static_cast<__int128>(a.Value) + b.Value)); }
Currency operator-(Currency a, Currency b) { return Currency::FromRaw(Checked(static_cast<__int128>(a.Value) - b.Value)); }
Currency operator-(Currency a) { return Currency::FromRaw(Checked(-static_cast<__int128>(a.Value))); }
Currency operator*(Currency a, int64_t b) { return Currency::FromRaw(Checked(static_cast<__int128>(a.Value) * b)); }

// The raw product carries eight decimals and is divided back to four with half-even rounding. For
// 1.5 * 1.0001, 15000 * 10001 = 150015000, and 150015000 / 10000 = 15001.5 rounds to 15002, which
// is 1.5002.
Currency operator*(Currency a, Currency b) {
  return Currency::FromRaw(Checked(DivRoundEven(static_cast<__int128>(a.Value) * b.Value, CurrencyScale)));
}

// Scaling the dividend first keeps four decimals in the quotient. For 1 / 3, 100000000 / 30000 =
// 3333.33, which rounds to 3333, or 0.3333.
Currency operator/(Currency a, Currency b) {
  if (b.Value == 0) throw EZeroDivide("Floating point division by zero");
  return Currency::FromRaw(Checked(DivRoundEven(static_cast<__int128>(a.Value) * CurrencyScale, b.Value)));
}

String CurrToStr(Currency c, const TFormatSettings& fs) {
  // Every digit of the value is exact in the record, so general format with 19 digits shows it
  // without rounding.
  return FormatFloatRec(CurrencyRec(c, 4), ffGeneral, 19, 0, fs);
}
String CurrToStr(Currency c) { return CurrToStr(c, FormatSettings()); }

String CurrToStrF(Currency c, TFloatFormat format, int digits, const TFormatSettings& fs) {
  if (format == ffGeneral) return CurrToStr(c, fs);
  // Only exponent format goes through long double, with 18 digits, instead of the exact digit
  // record.
  if (format == ffExponent) return FloatToStrF(CurrToLongDouble(c), ffExponent, 18, digits, fs);
  // Negative digits mean zero decimals. With 4 or more, every digit is kept, because CurrencyRec
  // rounds only below 4.
  if (digits < 0) digits = 0;
  return FormatFloatRec(CurrencyRec(c, digits), format, 19, digits, fs);
}
String CurrToStrF(Currency c, TFloatFormat format, int digits) { return CurrToStrF(c, format, digits, FormatSettings()); }

bool TryStrToCurr(StringView s, Currency& out, const TFormatSettings& fs) {
  size_t i = 0, e = s.size();
  while (i < e && s[i] == u' ') ++i;
  while (e > i && s[e - 1] == u' ') --e;
  bool negative = false;
  // Only ASCII spaces are trimmed, and at most one sign is accepted.
  if (i < e && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  // Significant digits and the position of the decimal point among them.
  std::string digits;
  long pointPos = 0;  // digits before the point
  bool seenPoint = false, any = false, sticky = false;
  for (; i < e; ++i) {
    const char16_t c = s[i];
    if (c >= u'0' && c <= u'9') {
      any = true;
      // For "0.0012", the zeros leave digits empty and move pointPos to -2; then "12" follows,
      // giving 0.12 × 10^-2.
      if (digits.empty() && c == u'0') {
        if (seenPoint) --pointPos;  // leading zero after the point shifts the scale
        continue;
      }
      // 40 digits decide every value in range; later ones only matter as "not zero".
      if (digits.size() < 40) digits += static_cast<char>(c);
      else sticky |= c != u'0';
      // pointPos counts every digit before the point, including those beyond the 40 that are kept.
      if (!seenPoint) ++pointPos;
    } else if (c == fs.DecimalSeparator && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  // Input with no digit at all, such as "", "-" or ".", is rejected.
  if (!any) return false;
  if (i < e && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    bool expNeg = false;
    if (i < e && (s[i] == u'+' || s[i] == u'-')) expNeg = s[i++] == u'-';
    long exp = 0;
    bool expAny = false;
    for (; i < e && s[i] >= u'0' && s[i] <= u'9'; ++i) {
      expAny = true;
      // The cap keeps exp from overflowing; any exponent that large is already far outside the
      // range.
      if (exp < 100000) exp = exp * 10 + (s[i] - u'0');
    }
    // An "e" with no digits after it, as in "1e", is rejected.
    if (!expAny) return false;
    pointPos += expNeg ? -exp : exp;
  }
  if (i != e) return false;
  // Only zeros were given, as in "0", "-0.00" or "0e9", so the result is zero.
  if (digits.empty()) {
    out.Value = 0;
    return true;
  }
  // value = 0.digits * 10^pointPos; scaled by 10^4 the integer part has pointPos + 4 digits.
  const long intLen = pointPos + 4;
  // A raw int64 has at most 19 digits; a 19-digit value that still exceeds the range is caught
  // after the sign is applied.
  if (intLen > 19) return false;
  __int128 v = 0;
  for (long k = 0; k < intLen; ++k) v = v * 10 + (k < static_cast<long>(digits.size()) ? digits[k] - '0' : 0);
  if (intLen >= 0 && intLen < static_cast<long>(digits.size())) {
    const char first = digits[intLen];
    bool rest = sticky;
    for (size_t k = intLen + 1; k < digits.size(); ++k) rest |= digits[k] != '0';
    // For "12.345678": digits is "12345678", pointPos 2, intLen 6 and v 123456; the next digit is
    // 7, so v becomes 123457, or 12.3457. "0.00015" gives v 1 with a 5 and nothing after, and v is
    // odd, so it becomes 2; "0.00005" stays 0.
    if (first > '5' || (first == '5' && (rest || (v & 1)))) ++v;
  }  // intLen < 0: below half of the last place, rounds to zero
  if (negative) v = -v;
  // Because the check comes after negation, raw INT64_MIN is accepted while its positive
  // counterpart fails.
  if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min()) return false;
  out.Value = static_cast<int64_t>(v);
  return true;
}

bool TryStrToCurr(StringView s, Currency& out) { return TryStrToCurr(s, out, FormatSettings()); }

Currency StrToCurr(StringView s, const TFormatSettings& fs) {
  Currency c;
  if (!TryStrToCurr(s, c, fs)) throw EConvertError(u"'" + String(s) + u"' is not a valid floating point value");
  return c;
}
Currency StrToCurr(StringView s) { return StrToCurr(s, FormatSettings()); }
Currency StrToCurrDef(StringView s, Currency def, const TFormatSettings& fs) {
  Currency c;
  // Any parse failure yields def.
  return TryStrToCurr(s, c, fs) ? c : def;
}
Currency StrToCurrDef(StringView s, Currency def) { return StrToCurrDef(s, def, FormatSettings()); }

}  // namespace rtl
