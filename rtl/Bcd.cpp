// Packed-decimal conversions (see Bcd.h).
//
// Every operation unpacks into Decimal (one digit per byte, the integer part
// without leading zeros followed by the fraction), works there and packs back.
#include "rtl/Bcd.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "rtl/FloatText.h"
#include "rtl/Utf.h"

namespace rtl {
namespace {

// D holds IntLen integer digits and then FracLen fraction digits. Its 130 slots cover the 128
// digits ParseDecimal accepts plus a carry digit that Rescale may add.
struct Decimal {
  bool Negative = false;
  int IntLen = 0;   // integer digits, no leading zeros
  int FracLen = 0;  // fraction digits (the scale)
  uint8_t D[130] = {};

  bool IsZero() const {
    for (int i = 0; i < IntLen + FracLen; ++i)
      if (D[i]) return false;
    return true;
  }
  // Digits past FracLen read as 0, so comparisons and rounding can index beyond the scale.
  uint8_t Frac(int i) const { return i < FracLen ? D[IntLen + i] : 0; }
};

[[noreturn]] void Overflow() { throw EBcdOverflowException("BCD overflow"); }

Decimal Unpack(const TBcd& bcd) {
  Decimal d;
  const int precision = bcd.Precision > MaxFMTBcdFractionSize ? MaxFMTBcdFractionSize : bcd.Precision;
  const int places = bcd.SignSpecialPlaces & 0x3F;
  d.Negative = (bcd.SignSpecialPlaces & 0x80) != 0;
  uint8_t stored[MaxFMTBcdFractionSize];
  for (int i = 0; i < precision; ++i) {
    // Digit i is the high nibble of byte i/2 when i is even, and the low nibble when it is odd.
    // Fraction[0] = 0x45 gives 4 and 5.
    const uint8_t nib = (i % 2 == 0) ? (bcd.Fraction[i / 2] >> 4) : (bcd.Fraction[i / 2] & 0x0F);
    stored[i] = nib > 9 ? 0 : nib;
  }
  // Precision 3, places 1, nibbles 0,4,5: the leading 0 is skipped, IntLen is 1 and the value is
  // 4.5.
  const int intStored = precision - places;
  int k = 0;
  if (intStored >= 0) {
    for (int i = 0; i < intStored; ++i) {
      if (k == 0 && stored[i] == 0) continue;  // leading integer zero
      d.D[k++] = stored[i];
    }
    d.IntLen = k;
    for (int i = intStored; i < precision; ++i) d.D[k++] = stored[i];
  } else {
    // Precision 2, places 4, nibbles 1,2: two zeros are written first, giving 0.0012.
    for (int z = 0; z < -intStored; ++z) d.D[k++] = 0;  // places beyond precision
    for (int i = 0; i < precision; ++i) d.D[k++] = stored[i];
  }
  d.FracLen = places;
  return d;
}

// Packs with `precision` digits total (leading zeros added as needed).
// REQUIRES: d.IntLen + d.FracLen <= precision <= 64, d.FracLen <= 63.
TBcd PackTo(const Decimal& d, int precision) {
  TBcd b;
  std::memset(&b, 0, sizeof b);
  b.Precision = static_cast<uint8_t>(precision);
  // A zero never keeps the sign bit.
  const bool negative = d.Negative && !d.IsZero();
  b.SignSpecialPlaces = static_cast<uint8_t>((negative ? 0x80 : 0) | d.FracLen);
  // Leading zero nibbles pad the value to the requested precision. With precision 4 and 1.5 (two
  // digits), lead is 2.
  const int lead = precision - d.IntLen - d.FracLen;
  for (int i = 0; i < d.IntLen + d.FracLen; ++i) {
    const int pos = lead + i;
    const uint8_t nib = d.D[i];
    if (pos % 2 == 0) b.Fraction[pos / 2] |= static_cast<uint8_t>(nib << 4);
    else b.Fraction[pos / 2] |= nib;
  }
  return b;
}

TBcd Pack(const Decimal& d) {
  int precision = d.IntLen + d.FracLen;
  if (precision > MaxFMTBcdFractionSize || d.FracLen > 63) Overflow();
  // Zero parsed from "0" has no digits at all and is stored as Precision 1 with a single 0 nibble.
  if (precision == 0) precision = 1;
  return PackTo(d, precision);
}

// Rounds/extends d to `places` fraction digits; half away from zero, or
// truncating. Carries may lengthen the integer part.
Decimal Rescale(const Decimal& d, int places, bool truncate) {
  Decimal r;
  r.Negative = d.Negative;
  r.IntLen = d.IntLen;
  r.FracLen = places;
  for (int i = 0; i < d.IntLen; ++i) r.D[i] = d.D[i];
  for (int i = 0; i < places; ++i) r.D[d.IntLen + i] = d.Frac(i);
  // Only the first dropped digit decides. 2.45 to one place becomes 2.5. 9.96 to one place becomes
  // 9.9, the carry turns both nines to zero, and the memmove path produces 10.0.
  if (!truncate && places < d.FracLen && d.Frac(places) >= 5) {
    int i = r.IntLen + r.FracLen - 1;
    while (i >= 0 && r.D[i] == 9) r.D[i--] = 0;
    if (i >= 0) {
      ++r.D[i];
    } else {
      std::memmove(r.D + 1, r.D, r.IntLen + r.FracLen);
      r.D[0] = 1;
      ++r.IntLen;
    }
  }
  return r;
}

bool ParseDecimal(StringView s, Decimal& d, const TFormatSettings& fs) {
  size_t i = 0, e = s.size();
  while (i < e && s[i] == u' ') ++i;
  while (e > i && s[e - 1] == u' ') --e;
  d = Decimal();
  if (i < e && (s[i] == u'+' || s[i] == u'-')) d.Negative = s[i++] == u'-';
  bool any = false, point = false;
  int n = 0;
  for (; i < e; ++i) {
    const char16_t c = s[i];
    if (c >= u'0' && c <= u'9') {
      any = true;
      // Leading integer zeros are dropped, so IntLen counts significant digits only. Zeros after
      // the separator are kept as scale.
      if (!point && n == 0 && c == u'0') continue;  // leading zero
      // Up to 128 digits are collected here; Pack then rejects more than 64.
      if (n >= 128) Overflow();
      d.D[n++] = static_cast<uint8_t>(c - u'0');
      if (point) ++d.FracLen;
      else ++d.IntLen;
    } else if (c == fs.DecimalSeparator && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // At least one digit is required, so "", "-" and "." fail.
  return any;
}

String ToText(const Decimal& d, char16_t sep) {
  int frac = d.FracLen;
  while (frac > 0 && d.D[d.IntLen + frac - 1] == 0) --frac;
  String r;
  if (d.Negative && (frac > 0 || !d.IsZero())) r += u'-';
  if (d.IntLen == 0) r += u'0';
  for (int i = 0; i < d.IntLen; ++i) r += static_cast<char16_t>(u'0' + d.D[i]);
  if (frac > 0) {
    r += sep;
    for (int i = 0; i < frac; ++i) r += static_cast<char16_t>(u'0' + d.D[d.IntLen + i]);
  }
  return r;
}

// |a| vs |b|.
int CompareMagnitude(const Decimal& a, const Decimal& b) {
  // Relies on Unpack dropping leading integer zeros, so the longer integer part is the larger one.
  if (a.IntLen != b.IntLen) return a.IntLen < b.IntLen ? -1 : 1;
  for (int i = 0; i < a.IntLen; ++i)
    if (a.D[i] != b.D[i]) return a.D[i] < b.D[i] ? -1 : 1;
  const int n = a.FracLen > b.FracLen ? a.FracLen : b.FracLen;
  for (int i = 0; i < n; ++i)
    if (a.Frac(i) != b.Frac(i)) return a.Frac(i) < b.Frac(i) ? -1 : 1;
  return 0;
}

TBcd FromInt(int64_t v) {
  return StrToBcd(FromUtf8(std::to_string(v)), TFormatSettings::Invariant());
}

}  // namespace

bool TryStrToBcd(StringView s, TBcd& out, const TFormatSettings& fs) {
  try {
    Decimal d;
    if (!ParseDecimal(s, d, fs)) return false;
    out = Pack(d);
    return true;
  } catch (const EBcdOverflowException&) {
    return false;
  }
}
bool TryStrToBcd(StringView s, TBcd& out) { return TryStrToBcd(s, out, FormatSettings()); }

TBcd StrToBcd(StringView s, const TFormatSettings& fs) {
  Decimal d;
  if (!ParseDecimal(s, d, fs)) throw EBcdException(u"'" + String(s) + u"' is not a valid BCD value");
  return Pack(d);
}
TBcd StrToBcd(StringView s) { return StrToBcd(s, FormatSettings()); }

String BcdToStr(const TBcd& bcd, const TFormatSettings& fs) { return ToText(Unpack(bcd), fs.DecimalSeparator); }
String BcdToStr(const TBcd& bcd) { return BcdToStr(bcd, FormatSettings()); }

TBcd DoubleToBcd(double value) {
  if (!std::isfinite(value)) throw EBcdException(u"'" + FloatToStr(value) + u"' is not a valid BCD value");
  // The value is 0.Digits times ten to the power Exponent. Digits "12345" with Exponent 3 is
  // 123.45. Digits "123" with Exponent -2 is 0.00123: FracLen 5, digits 0,0,1,2,3.
  const TFloatRec rec = FloatToDecimal(value, 15);
  Decimal d;
  d.Negative = rec.Negative;
  const int n = static_cast<int>(std::strlen(rec.Digits));
  // No digits means the value is zero.
  if (n == 0) return Pack(d);
  if (rec.Exponent >= n) {
    if (rec.Exponent > MaxFMTBcdFractionSize) Overflow();
    for (int i = 0; i < rec.Exponent; ++i) d.D[i] = i < n ? rec.Digits[i] - '0' : 0;
    d.IntLen = rec.Exponent;
  } else if (rec.Exponent > 0) {
    for (int i = 0; i < n; ++i) d.D[i] = rec.Digits[i] - '0';
    d.IntLen = rec.Exponent;
    d.FracLen = n - rec.Exponent;
  } else {
    d.FracLen = n - rec.Exponent;
    // The fraction is built out to at most 128 digits and then rounded to 63 places, the most the
    // scale field holds, so 1e-70 becomes zero.
    if (d.FracLen > 63) {
      // Too small to hold: keep what fits, rounded.
      Decimal full = d;
      for (int i = 0; i < -rec.Exponent && i < 128; ++i) full.D[i] = 0;
      full.FracLen = d.FracLen > 128 ? 128 : d.FracLen;
      for (int i = 0; i < n && -rec.Exponent + i < 128; ++i) full.D[-rec.Exponent + i] = rec.Digits[i] - '0';
      return Pack(Rescale(full, 63, false));
    }
    for (int i = 0; i < -rec.Exponent; ++i) d.D[i] = 0;
    for (int i = 0; i < n; ++i) d.D[-rec.Exponent + i] = rec.Digits[i] - '0';
  }
  return Pack(d);
}

double BcdToDouble(const TBcd& bcd) {
  const std::string text = ToUtf8(ToText(Unpack(bcd), u'.'));
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

bool CurrToBCD(Currency curr, TBcd& bcd, int precision, int decimals) {
  if (precision < 1 || precision > MaxFMTBcdFractionSize || decimals < 0 || decimals > precision) return false;
  TBcd exact;
  // The magnitude is taken in unsigned arithmetic so that INT64_MIN does not overflow on negation.
  const uint64_t mag = curr.Value < 0 ? 0 - static_cast<uint64_t>(curr.Value) : static_cast<uint64_t>(curr.Value);
  std::string digits = std::to_string(mag);
  // Currency counts ten-thousandths. Value 5 pads to "00005" and becomes "0.0005"; -123456 becomes
  // "-12.3456".
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  digits.insert(digits.size() - 4, 1, '.');
  if (curr.Value < 0) digits.insert(0, 1, '-');
  exact = StrToBcd(FromUtf8(digits), TFormatSettings::Invariant());
  return NormalizeBcd(exact, bcd, precision, decimals);
}

bool BCDToCurr(const TBcd& bcd, Currency& curr) {
  const Decimal d = Unpack(bcd);
  // Currency holds at most 15 integer digits.
  if (d.IntLen > 15) return false;
  __int128 v = 0;
  for (int i = 0; i < d.IntLen; ++i) v = v * 10 + d.D[i];
  for (int i = 0; i < 4; ++i) v = v * 10 + d.Frac(i);
  if (d.FracLen > 4) {
    bool rest = false;
    for (int i = 5; i < d.FracLen; ++i) rest |= d.Frac(i) != 0;
    const uint8_t first = d.Frac(4);
    // Rounds half to even on the fifth place: 0.00005 gives 0 and 0.00015 gives 2. Any nonzero
    // digit after a 5 rounds up.
    if (first > 5 || (first == 5 && (rest || (v & 1)))) ++v;
  }
  if (d.Negative) v = -v;
  if (v > INT64_MAX || v < INT64_MIN) return false;
  curr.Value = static_cast<int64_t>(v);
  return true;
}

TBcd IntegerToBcd(int32_t value) { return FromInt(value); }
TBcd Int64ToBcd(int64_t value) { return FromInt(value); }

int64_t BcdToInt64(const TBcd& bcd, bool truncate) {
  const Decimal d = Rescale(Unpack(bcd), 0, truncate);
  // More than 19 integer digits cannot fit in int64_t.
  if (d.IntLen > 19) Overflow();
  __int128 v = 0;
  for (int i = 0; i < d.IntLen; ++i) v = v * 10 + d.D[i];
  if (d.Negative) v = -v;
  if (v > INT64_MAX || v < INT64_MIN) Overflow();
  return static_cast<int64_t>(v);
}

int32_t BcdToInteger(const TBcd& bcd, bool truncate) {
  const int64_t v = BcdToInt64(bcd, truncate);
  if (v > INT32_MAX || v < INT32_MIN) Overflow();
  return static_cast<int32_t>(v);
}

int BcdCompare(const TBcd& a, const TBcd& b) {
  const Decimal x = Unpack(a), y = Unpack(b);
  // Zeros of either sign compare as nonnegative.
  const bool xn = x.Negative && !x.IsZero(), yn = y.Negative && !y.IsZero();
  if (xn != yn) return xn ? -1 : 1;
  const int m = CompareMagnitude(x, y);
  return xn ? -m : m;
}

bool NormalizeBcd(const TBcd& in, TBcd& out, int precision, int places) {
  // places is capped at 63 because the scale occupies six bits of SignSpecialPlaces.
  if (precision < 1 || precision > MaxFMTBcdFractionSize || places < 0 || places > precision || places > 63)
    return false;
  const Decimal d = Rescale(Unpack(in), places, false);
  // Checked after rounding. 99.96 with precision 4 and places 1 becomes 100.0 and fits; with
  // precision 3 the three integer digits do not fit in 2, so it fails.
  if (d.IntLen > precision - places) return false;
  out = PackTo(d, precision);
  return true;
}

int BcdPrecision(const TBcd& bcd) {
  const Decimal d = Unpack(bcd);
  return (d.IntLen > 0 ? d.IntLen : 1) + d.FracLen;
}

// Reads the stored scale directly, so a malformed value can report more places than its precision.
int BcdScale(const TBcd& bcd) { return bcd.SignSpecialPlaces & 0x3F; }

bool IsBcdZero(const TBcd& bcd) { return Unpack(bcd).IsZero(); }

bool IsBcdNegative(const TBcd& bcd) {
  const Decimal d = Unpack(bcd);
  return d.Negative && !d.IsZero();
}

}  // namespace rtl
