// Currency: a 64-bit integer counting ten-thousandths.
//
// Conversions from floating point round to four places half-to-even (the FPU's
// default rounding, which the platform relies on). Arithmetic is exact where
// the result fits; results that leave the 64-bit range raise EOverflow
// "Floating point overflow"; division by zero raises EZeroDivide
// "Floating point division by zero".
#pragma once

#include <cstdint>

#include "rtl/FormatSettings.h"
#include "rtl/StringTypes.h"
#include "rtl/ValueTypes.h"

namespace rtl {

inline constexpr int64_t CurrencyScale = 10000;

// EConvertError "'%s' is not a valid currency value" when out of range or not
// finite.
Currency FloatToCurr(double value);
bool TryFloatToCurr(double value, Currency& out);
Currency LongDoubleToCurr(long double value);
double CurrToFloat(Currency c);             // nearest double
long double CurrToLongDouble(Currency c);   // exact
Currency IntToCurr(int64_t value);          // EOverflow outside +-922337203685477
int64_t CurrToInt64(Currency c);            // truncates toward zero
int64_t CurrRound(Currency c);              // half to even

Currency operator+(Currency a, Currency b);
Currency operator-(Currency a, Currency b);
Currency operator-(Currency a);
Currency operator*(Currency a, Currency b);  // rounded half to even
Currency operator/(Currency a, Currency b);  // rounded half to even
Currency operator*(Currency a, int64_t b);

// General format: up to four decimals, trailing zeros dropped ("1.5", "-3", "0").
String CurrToStr(Currency c);
String CurrToStr(Currency c, const TFormatSettings& fs);
// Like FloatToStrF, but exact for all currency values.
String CurrToStrF(Currency c, TFloatFormat format, int digits);
String CurrToStrF(Currency c, TFloatFormat format, int digits, const TFormatSettings& fs);
// Accepts blanks around, a sign, digits with the decimal separator, and an
// exponent; more than four decimals round half to even.
// EConvertError "'%s' is not a valid floating point value".
Currency StrToCurr(StringView s);
Currency StrToCurr(StringView s, const TFormatSettings& fs);
bool TryStrToCurr(StringView s, Currency& out);
bool TryStrToCurr(StringView s, Currency& out, const TFormatSettings& fs);
Currency StrToCurrDef(StringView s, Currency def);
Currency StrToCurrDef(StringView s, Currency def, const TFormatSettings& fs);

}  // namespace rtl
