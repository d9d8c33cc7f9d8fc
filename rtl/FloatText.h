// Floating-point numbers as text, the platform's way.
//
// FloatToStr gives 15 significant digits in general format ("1.5", "0.1",
// "1E20", "1E-5", "NAN", "INF", "-INF"). Values are formatted through long
// double so precisions up to 18 are meaningful for extended reals.
// Parsing accepts blanks around, a sign, digits with DecimalSeparator, an
// exponent "E"/"e" with optional sign, and "INF"/"NAN"; no thousand
// separators.
#pragma once

#include "rtl/FormatSettings.h"
#include "rtl/StringTypes.h"

namespace rtl {

String FloatToStr(long double value);
String FloatToStr(long double value, const TFormatSettings& fs);
// precision: significant digits (1..18). digits: ffGeneral/ffExponent the
// minimum exponent digits (0..4); ffFixed/ffNumber/ffCurrency the decimals.
String FloatToStrF(long double value, TFloatFormat format, int precision, int digits);
String FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                   const TFormatSettings& fs);
// Picture format: sections "positive;negative;zero" of 0 # . , E+ E- e+ e-
// and 'quoted' / "quoted" text. An empty format gives FloatToStr.
String FormatFloat(StringView format, long double value);
String FormatFloat(StringView format, long double value, const TFormatSettings& fs);

// EConvertError "'%s' is not a valid floating point value".
double StrToFloat(StringView s);
double StrToFloat(StringView s, const TFormatSettings& fs);
bool TryStrToFloat(StringView s, double& out);
bool TryStrToFloat(StringView s, double& out, const TFormatSettings& fs);
double StrToFloatDef(StringView s, double def);
double StrToFloatDef(StringView s, double def, const TFormatSettings& fs);
bool TryStrToFloat(StringView s, long double& out, const TFormatSettings& fs);

// Decimal digits of |value| rounded to `precision` significant digits:
// value ~ 0.d1d2d3... * 10^exponent. Digits holds no trailing zeros; zero has
// no digits and exponent 0. For callers that lay digits out themselves.
struct TFloatRec {
  int Exponent = 0;
  bool Negative = false;
  bool Nan = false;
  bool Inf = false;
  char Digits[21] = {};  // ASCII '0'..'9', NUL-terminated
};
// precision 1..18; with decimals >= 0 the digits are further limited to
// `decimals` places after the decimal point (rounded there).
TFloatRec FloatToDecimal(long double value, int precision, int decimals = -1);
// Lays out digits already rounded by the caller (FloatToStrF's layouts).
// Digits may hold up to 19 digits here (exact currency values).
String FormatFloatRec(const TFloatRec& rec, TFloatFormat format, int precision, int digits,
                      const TFormatSettings& fs);

}  // namespace rtl
