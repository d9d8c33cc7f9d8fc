// Floating-point text conversions (see FloatText.h).
//
// Digits come from std::to_chars (exact, locale-free) rounded first to 18
// significant digits, then rounded half up to what the format asks for; this
// is the platform's two-step rounding, so 0.125 with two decimals gives 0.13.
#include "rtl/FloatText.h"

#include <charconv>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "rtl/Exception.h"
#include "rtl/Utf.h"

namespace rtl {
namespace {

// This is the upper bound for significant digits throughout; FloatToDecimal always generates this
// many digits before it rounds.
constexpr int kMaxPrecision = 18;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Rounds rec's digit string half up to `keep` digits; keep may be 0 or negative.
void RoundDigits(TFloatRec& rec, int keep) {
  const int n = static_cast<int>(std::strlen(rec.Digits));
  if (keep >= n) return;
  // A negative keep means the value lies below the first place to be kept, as with 0.001 at 1
  // decimal; the digits empty out, and TrimTrailingZeros then turns that into zero.
  if (keep < 0) {
    rec.Digits[0] = 0;
    return;
  }
  // Only the first dropped digit decides, so "1249" kept to 2 digits gives "12"; together with the
  // 18-digit first pass, this produces the two-step rounding.
  const bool up = rec.Digits[keep] >= '5';
  rec.Digits[keep] = 0;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && rec.Digits[i] == '9') rec.Digits[i--] = 0;
    if (i >= 0) {
      ++rec.Digits[i];
    } else {
      // Every kept digit was 9, so the carry adds a digit: "999" kept to 2 digits becomes "1" with
      // Exponent one higher, which turns 0.999 into 1.
      rec.Digits[0] = '1';
      rec.Digits[1] = 0;
      ++rec.Exponent;
    }
  }
}

void TrimTrailingZeros(TFloatRec& rec) {
  int n = static_cast<int>(std::strlen(rec.Digits));
  while (n > 0 && rec.Digits[n - 1] == '0') rec.Digits[--n] = 0;
  // No digits left means zero, and zero always has Exponent 0.
  if (n == 0) {
    rec.Exponent = 0;
    rec.Negative = false;  // a value that rounds to zero loses its sign
  }
}

String Ascii(const std::string& s) {
  String r;
  r.reserve(s.size());
  for (char c : s) r += static_cast<char16_t>(c);
  return r;
}

// minDigits pads with leading zeros, so exp 5 with minDigits 3 gives "E005", or "E+005" when
// plusSign is set.
void AppendExponent(std::string& out, int exp, bool plusSign, int minDigits) {
  out += 'E';
  if (exp < 0) {
    out += '-';
    exp = -exp;
  } else if (plusSign) {
    out += '+';
  }
  std::string d = std::to_string(exp);
  if (static_cast<int>(d.size()) < minDigits) d.insert(0, minDigits - d.size(), '0');
  out += d;
}

// Digit i (0-based) of rec, '0' past the end.
char DigitAt(const TFloatRec& rec, int i) {
  return (i >= 0 && i < static_cast<int>(std::strlen(rec.Digits))) ? rec.Digits[i] : '0';
}

// Integer part of rec (at least "0"), with thousand separators when sep != 0.
std::string IntegerDigits(const TFloatRec& rec) {
  std::string s;
  // Exponent is the count of integer digits, and missing digits become '0'; digits "12" with
  // Exponent 4 give "1200".
  for (int i = 0; i < rec.Exponent; ++i) s += DigitAt(rec, i);
  if (s.empty()) s = "0";
  return s;
}

std::string FractionDigits(const TFloatRec& rec, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += DigitAt(rec, rec.Exponent + i);
  return s;
}

String Grouped(const std::string& intDigits, char16_t thousandSep) {
  String r;
  const size_t n = intDigits.size();
  for (size_t i = 0; i < n; ++i) {
    r += static_cast<char16_t>(intDigits[i]);
    // (n - 1 - i) % 3 == 0 marks each digit that has a multiple of three digits after it, so
    // "1234567" becomes "1,234,567".
    if (thousandSep && i + 1 < n && (n - 1 - i) % 3 == 0) r += thousandSep;
  }
  return r;
}

String Special(const TFloatRec& rec) {
  if (rec.Nan) return u"NAN";
  return rec.Negative ? u"-INF" : u"INF";
}

String GeneralText(const TFloatRec& rec, int precision, int digits, const TFormatSettings& fs) {
  if (rec.Digits[0] == 0) return u"0";
  std::string out;
  if (rec.Negative) out += '-';
  const int n = static_cast<int>(std::strlen(rec.Digits));
  // The scientific form is used when there are more integer digits than precision or the value is
  // below 0.0001. Exponent -3 (0.0001) still prints plainly, while 0.00001 has Exponent -4 and
  // prints as 1E-5.
  if (rec.Exponent > precision || rec.Exponent < -3) {
    out += rec.Digits[0];
    if (n > 1) {
      out += '.';
      out += rec.Digits + 1;
    }
    AppendExponent(out, rec.Exponent - 1, false, digits);
  } else if (rec.Exponent <= 0) {
    out += "0.";
    out.append(-rec.Exponent, '0');
    out += rec.Digits;
  } else {
    out += IntegerDigits(rec);
    if (n > rec.Exponent) {
      out += '.';
      out += rec.Digits + rec.Exponent;
    }
  }
  String r = Ascii(out);
  for (char16_t& c : r)
    if (c == u'.') c = fs.DecimalSeparator;
  return r;
}

String ExponentText(const TFloatRec& rec, int precision, int digits, const TFormatSettings& fs) {
  std::string out;
  if (rec.Negative) out += '-';
  out += DigitAt(rec, 0);
  String r = Ascii(out);
  // precision is the number of significant digits shown, padded with zeros past the stored digits.
  // For example, 1234.5 with precision 4 and digits 3 gives "1.235E+003".
  if (precision > 1) {
    r += fs.DecimalSeparator;
    for (int i = 1; i < precision; ++i) r += static_cast<char16_t>(DigitAt(rec, i));
  }
  std::string e;
  // Zero has no digits and shows exponent 0 with an explicit plus sign.
  AppendExponent(e, rec.Digits[0] ? rec.Exponent - 1 : 0, true, digits);
  return r + Ascii(e);
}

// The number without sign, for ffFixed/ffNumber/ffCurrency.
String FixedBody(const TFloatRec& rec, int decimals, char16_t thousandSep, const TFormatSettings& fs) {
  // Thousand separators appear only when thousandSep is nonzero; decimal places beyond the stored
  // digits print as zeros.
  String r = Grouped(IntegerDigits(rec), thousandSep);
  if (decimals > 0) {
    r += fs.DecimalSeparator;
    r += Ascii(FractionDigits(rec, decimals));
  }
  return r;
}

String CurrencyText(const String& body, bool negative, const TFormatSettings& fs) {
  const String& c = fs.CurrencyString;
  if (!negative) {
    // CurrencyFormat puts the symbol before the body for 0 and 2 and after it for 1 and 3, with a
    // space for 2 and 3; any other value acts as 0.
    switch (fs.CurrencyFormat) {
      case 1: return body + c;
      case 2: return c + u" " + body;
      case 3: return body + u" " + c;
      default: return c + body;
    }
  }
  // NegCurrFormat chooses among layouts of sign or parentheses, symbol and space; 0 and any value
  // outside 1-15 take the parenthesised layout with the symbol first.
  switch (fs.NegCurrFormat) {
    case 1: return u"-" + c + body;
    case 2: return c + u"-" + body;
    case 3: return c + body + u"-";
    case 4: return u"(" + body + c + u")";
    case 5: return u"-" + body + c;
    case 6: return body + u"-" + c;
    case 7: return body + c + u"-";
    case 8: return u"-" + body + u" " + c;
    case 9: return u"-" + c + u" " + body;
    case 10: return body + u" " + c + u"-";
    case 11: return c + u" " + body + u"-";
    case 12: return c + u" -" + body;
    case 13: return body + u"- " + c;
    case 14: return u"(" + c + u" " + body + u")";
    case 15: return u"(" + body + u" " + c + u")";
    default: return u"(" + c + body + u")";
  }
}

}  // namespace

TFloatRec FloatToDecimal(long double value, int precision, int decimals) {
  TFloatRec rec;
  precision = Clamp(precision, 1, kMaxPrecision);
  if (std::isnan(value)) {
    rec.Nan = true;
    return rec;
  }
  // The sign is recorded before the infinity test so that -INF keeps it; the zero case then drops
  // it, so -0 formats as 0.
  rec.Negative = std::signbit(value);
  if (std::isinf(value)) {
    rec.Inf = true;
    return rec;
  }
  if (value == 0) {
    rec.Negative = false;
    return rec;
  }
  char buf[64];
  // The scientific form with 17 fraction digits yields exactly 18 significant digits, correctly
  // rounded by to_chars.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                           kMaxPrecision - 1);
  *res.ptr = 0;
  // buf is "d.ddddde[+-]xx".
  int n = 0;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') rec.Digits[n++] = *p;
  rec.Digits[n] = 0;
  // Exponent makes the value 0.d1d2... times 10^Exponent, one more than the scientific exponent;
  // 1234 gives "123400000000000000" with Exponent 4.
  rec.Exponent = std::atoi(p + 1) + 1;
  RoundDigits(rec, precision);
  // decimals counts places after the point, so Exponent + decimals digits are kept. 0.125 with 2
  // decimals keeps 2 digits and rounds "125" to "13". 0.06 with 1 decimal keeps 0 digits and
  // carries to "1" with Exponent 0, which is 0.1.
  if (decimals >= 0) RoundDigits(rec, rec.Exponent + decimals);
  TrimTrailingZeros(rec);
  return rec;
}

String FormatFloatRec(const TFloatRec& rec, TFloatFormat format, int precision, int digits,
                      const TFormatSettings& fs) {
  precision = Clamp(precision, 1, kMaxPrecision + 1);
  if (rec.Nan || rec.Inf) return Special(rec);
  switch (format) {
    case ffExponent: return ExponentText(rec, precision, Clamp(digits, 0, 4), fs);
    case ffGeneral: return GeneralText(rec, precision, Clamp(digits, 0, 4), fs);
    default: break;
  }
  const int places = Clamp(digits, 0, 18);
  // A number with more integer digits than precision falls back to the general format with no
  // exponent padding; 1E20 at precision 15 prints as "1E20".
  if (rec.Exponent > precision) return GeneralText(rec, precision, 0, fs);
  // Currency always groups thousands, and it places the sign through NegCurrFormat rather than a
  // leading '-'.
  if (format == ffCurrency) return CurrencyText(FixedBody(rec, places, fs.ThousandSeparator, fs), rec.Negative, fs);
  String body = FixedBody(rec, places, format == ffNumber ? fs.ThousandSeparator : 0, fs);
  return rec.Negative ? u"-" + body : body;
}

String FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                   const TFormatSettings& fs) {
  precision = Clamp(precision, 1, kMaxPrecision);
  const bool fixedLike = format == ffFixed || format == ffNumber || format == ffCurrency;
  // Only the fixed-point formats round to a number of decimals; the other formats pass -1 and
  // round to precision alone.
  const TFloatRec rec = FloatToDecimal(value, precision, fixedLike ? Clamp(digits, 0, 18) : -1);
  return FormatFloatRec(rec, format, precision, digits, fs);
}

String FloatToStrF(long double value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings());
}

// This uses the general format with 15 significant digits, so 0.1 prints as "0.1" rather than its
// 18-digit expansion.
String FloatToStr(long double value, const TFormatSettings& fs) { return FloatToStrF(value, ffGeneral, 15, 0, fs); }
String FloatToStr(long double value) { return FloatToStr(value, FormatSettings()); }

namespace {

// Checks the text against [blanks][sign](digits[.digits]|.digits)[(e|E)[sign]digits][blanks]
// (or INF/NAN) and reads it as T, rounding once.
template <typename T>
bool ParseFloat(StringView s, T& out, const TFormatSettings& fs) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  std::string a;
  a.reserve(e - b);
  for (size_t i = b; i < e; ++i) {
    const char16_t c = s[i];
    // The settings' separator becomes '.'. A literal '.' that is not the separator, or any
    // non-ASCII character, rejects the text, so with ',' as the separator "1.5" fails.
    if (c == fs.DecimalSeparator) a += '.';
    else if (c < 128 && c != u'.') a += static_cast<char>(c);
    else return false;
  }
  size_t i = 0;
  bool negative = false;
  // The sign is stripped here because from_chars does not accept a leading '+'; it is applied
  // again to the result.
  if (i < a.size() && (a[i] == '+' || a[i] == '-')) negative = a[i++] == '-';
  std::string upper;
  for (size_t k = i; k < a.size(); ++k) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(a[k])));
  // INF and NAN match case-insensitively, and only as the whole rest of the text; a sign before
  // NAN is ignored.
  if (upper == "INF" || upper == "NAN") {
    out = upper == "NAN" ? std::numeric_limits<T>::quiet_NaN()
                         : (negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity());
    return true;
  }
  const size_t numStart = i;
  size_t mantissaDigits = 0;
  while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]))) ++i, ++mantissaDigits;
  if (i < a.size() && a[i] == '.') {
    ++i;
    while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]))) ++i, ++mantissaDigits;
  }
  // At least one mantissa digit is needed on either side of the point, so "." and "e5" fail, while
  // "5." and ".5" pass this check.
  if (mantissaDigits == 0) return false;
  if (i < a.size() && (a[i] == 'e' || a[i] == 'E')) {
    ++i;
    if (i < a.size() && (a[i] == '+' || a[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]))) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  // Anything left over after the number, as in "1.5x", rejects the text.
  if (i != a.size()) return false;
  T v = 0;
  auto res = std::from_chars(a.data() + numStart, a.data() + a.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is not a number we can hold. from_chars
    // leaves v untouched here, so tell the two apart by the decimal exponent.
    const size_t ePos = a.find_first_of("eE");
    const long exp = ePos == std::string::npos ? 0 : std::strtol(a.c_str() + ePos + 1, nullptr, 10);
    // An out-of-range text with no exponent, or with a positive one, is an overflow and fails;
    // "1e-400" reads as 0, while "1e400" fails.
    if (exp > 0 || ePos == std::string::npos) return false;
    v = 0;
  } else if (res.ec != std::errc() || res.ptr != a.data() + a.size()) {
    return false;
  }
  out = negative ? -v : v;
  return true;
}

}  // namespace

bool TryStrToFloat(StringView s, long double& out, const TFormatSettings& fs) { return ParseFloat(s, out, fs); }
bool TryStrToFloat(StringView s, double& out, const TFormatSettings& fs) { return ParseFloat(s, out, fs); }
bool TryStrToFloat(StringView s, double& out) { return TryStrToFloat(s, out, FormatSettings()); }

double StrToFloat(StringView s, const TFormatSettings& fs) {
  double v;
  if (!TryStrToFloat(s, v, fs))
    throw EConvertError(u"'" + String(s) + u"' is not a valid floating point value");
  return v;
}
double StrToFloat(StringView s) { return StrToFloat(s, FormatSettings()); }
double StrToFloatDef(StringView s, double def, const TFormatSettings& fs) {
  double v;
  return TryStrToFloat(s, v, fs) ? v : def;
}
double StrToFloatDef(StringView s, double def) { return StrToFloatDef(s, def, FormatSettings()); }

// ---- FormatFloat ----

namespace {

// One section of a picture format, measured.
struct PictureSection {
  StringView Text;
  int IntPlaceholders = 0;
  int IntZeros = 0;        // placeholders from the first '0' to the point
  int FracPlaceholders = 0;
  int FracZeros = 0;       // placeholders up to the last '0' after the point
  bool Thousands = false;
  bool Scientific = false;
};

// Splits on ';' outside quotes.
void SplitSections(StringView f, StringView out[3], int& count) {
  // Sections beyond the third are dropped; the pass at i == f.size() closes the last section, so a
  // format with no ';' yields one section.
  count = 0;
  size_t start = 0;
  char16_t quote = 0;
  for (size_t i = 0; i <= f.size(); ++i) {
    // Inside quotes, every character, ';' included, is skipped until the same quote character
    // closes the quote.
    if (i < f.size() && quote) {
      if (f[i] == quote) quote = 0;
      continue;
    }
    if (i < f.size() && (f[i] == u'\'' || f[i] == u'"')) {
      quote = f[i];
      continue;
    }
    if (i == f.size() || f[i] == u';') {
      if (count < 3) out[count++] = f.substr(start, i - start);
      start = i + 1;
    }
  }
}

bool IsExponentAt(StringView f, size_t i) {
  return (f[i] == u'E' || f[i] == u'e') && i + 1 < f.size() && (f[i + 1] == u'+' || f[i + 1] == u'-');
}

PictureSection Measure(StringView f) {
  PictureSection sec;
  sec.Text = f;
  bool afterPoint = false;
  char16_t quote = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    const char16_t c = f[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'0' || c == u'#') {
      if (afterPoint) {
        ++sec.FracPlaceholders;
        // FracZeros is the index of the last '0', so "0.0#0#" has 4 fraction placeholders and
        // FracZeros 3.
        if (c == u'0') sec.FracZeros = sec.FracPlaceholders;
      } else {
        ++sec.IntPlaceholders;
        // IntZeros starts at the first '0' and then counts every placeholder after it, so "#,#00"
        // has 4 integer placeholders and IntZeros 2.
        if (c == u'0' && sec.IntZeros == 0) sec.IntZeros = 1;
        else if (sec.IntZeros > 0) ++sec.IntZeros;
      }
    } else if (c == u'.') {
      afterPoint = true;
    } else if (c == u',') {
      sec.Thousands = true;
    } else if (IsExponentAt(f, i)) {
      sec.Scientific = true;
      break;  // the exponent's own zeros are not digit placeholders
    }
  }
  return sec;
}

String ApplyPicture(const PictureSection& sec, long double value, const TFormatSettings& fs) {
  TFloatRec rec;
  std::string intDigits, fracDigits;
  int exponent = 0;
  if (sec.Scientific) {
    // All placeholders together set the significant digits. "0.00E+00" on 1234.5 keeps the 3
    // digits "123" and sets exponent to 4 - 1 = 3, which prints as 1.23E+03.
    const int sig = Clamp(sec.IntPlaceholders + sec.FracPlaceholders, 1, kMaxPrecision);
    rec = FloatToDecimal(value, sig);
    const int intCount = sec.IntPlaceholders > 0 ? sec.IntPlaceholders : 0;
    exponent = rec.Digits[0] ? rec.Exponent - intCount : 0;
    for (int i = 0; i < intCount; ++i) intDigits += DigitAt(rec, i);
    // Leading zeros of the integer part only show where '0' placeholders ask.
    while (static_cast<int>(intDigits.size()) > sec.IntZeros && !intDigits.empty() && intDigits[0] == '0')
      intDigits.erase(0, 1);
    for (int i = 0; i < sec.FracPlaceholders; ++i) fracDigits += DigitAt(rec, intCount + i);
  } else {
    // The fixed form rounds to the fraction placeholders at full precision; intDigits is empty for
    // values below 1 until it is padded to IntZeros.
    rec = FloatToDecimal(value, kMaxPrecision, sec.FracPlaceholders);
    for (int i = 0; i < rec.Exponent; ++i) intDigits += DigitAt(rec, i);
    while (static_cast<int>(intDigits.size()) < sec.IntZeros) intDigits.insert(0, 1, '0');
    // The trailing zeros of fracDigits are then trimmed down to FracZeros, so "0.0#" shows 1.5 as
    // "1.5" and 1.25 as "1.25".
    fracDigits = FractionDigits(rec, sec.FracPlaceholders);
  }
  while (static_cast<int>(fracDigits.size()) > sec.FracZeros && fracDigits.back() == '0') fracDigits.pop_back();

  const StringView f = sec.Text;
  String out;
  const int n = static_cast<int>(intDigits.size());
  int intSeen = 0, fracSeen = 0;
  bool afterPoint = false;
  char16_t quote = 0;
  // Separators are placed by a digit's distance from the end of intDigits, not by where the commas
  // stand in the format.
  auto emitInt = [&](int j) {  // digit j of intDigits, with a separator after it when due
    out += static_cast<char16_t>(intDigits[j]);
    if (sec.Thousands && j + 1 < n && (n - 1 - j) % 3 == 0) out += fs.ThousandSeparator;
  };
  for (size_t i = 0; i < f.size(); ++i) {
    const char16_t c = f[i];
    if (quote) {
      if (c == quote) quote = 0;
      else out += c;
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quote = c;
    } else if ((c == u'0' || c == u'#') && !afterPoint) {
      const int k = intSeen++;
      // The first integer placeholder also emits the digits that have no placeholder of their own.
      // "#,##0.00" on 1234567.891 has three such digits in "1234567" and prints "1,234,567.89".
      if (k == 0)
        for (int j = 0; j < n - sec.IntPlaceholders; ++j) emitInt(j);
      const int j = n - sec.IntPlaceholders + k;
      // j is negative when there are more placeholders than digits, and then both '#' and '0' stay
      // silent, because zero padding was already done through IntZeros.
      if (j >= 0) emitInt(j);
    } else if ((c == u'0' || c == u'#') && afterPoint) {
      const int k = fracSeen++;
      if (k < static_cast<int>(fracDigits.size())) out += static_cast<char16_t>(fracDigits[k]);
    } else if (c == u'.') {
      if (!afterPoint) {
        // With no integer placeholders, the integer digits appear at the point, so ".00" on 12.5
        // gives "12.50".
        if (sec.IntPlaceholders == 0)
          for (int j = 0; j < n; ++j) emitInt(j);
        afterPoint = true;
        // The separator is left out when no fraction digit remains, so "0.##" shows 2 as "2".
        if (!fracDigits.empty()) out += fs.DecimalSeparator;
      }
    } else if (c == u',') {
      // only switches grouping on
    } else if (IsExponentAt(f, i)) {
      out += c;
      // A minus is always written for a negative exponent, and a plus only when the format has E+.
      if (exponent < 0) out += u'-';
      else if (f[i + 1] == u'+') out += u'+';
      i += 2;
      int width = 0;
      while (i < f.size() && f[i] == u'0' && width < 4) ++i, ++width;
      std::string d = std::to_string(exponent < 0 ? -exponent : exponent);
      if (static_cast<int>(d.size()) < width) d.insert(0, width - d.size(), '0');
      out += Ascii(d);
      --i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

String FormatFloat(StringView format, long double value, const TFormatSettings& fs) {
  if (format.empty()) return FloatToStr(value, fs);
  if (std::isnan(value) || std::isinf(value)) return FloatToStr(value, fs);
  StringView sections[3];
  int count = 0;
  SplitSections(format, sections, count);
  PictureSection sec = Measure(sections[0]);
  // The value as the positive section would show it decides "zero".
  const int places = sec.Scientific ? kMaxPrecision : sec.FracPlaceholders;
  // Zero is decided by how the first section rounds: with "0.00", the value 0.004 rounds to no
  // digits and takes the zero section. A scientific section tests at 18 decimals.
  const bool roundsToZero = FloatToDecimal(value, kMaxPrecision, places).Digits[0] == 0 || value == 0;
  if (roundsToZero) {
    if (count >= 3 && !sections[2].empty()) return ApplyPicture(Measure(sections[2]), 0, fs);
    return ApplyPicture(sec, 0, fs);
  }
  if (value < 0) {
    // The negative section receives the magnitude and shows a sign only through its own literals;
    // without that section, '-' is prefixed to the first section's text.
    if (count >= 2 && !sections[1].empty()) return ApplyPicture(Measure(sections[1]), -value, fs);
    return u"-" + ApplyPicture(sec, -value, fs);
  }
  return ApplyPicture(sec, value, fs);
}

String FormatFloat(StringView format, long double value) { return FormatFloat(format, value, FormatSettings()); }

}  // namespace rtl
