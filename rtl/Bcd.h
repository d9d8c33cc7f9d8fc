// TBcd: packed binary-coded decimal of up to 64 digits.
//
// Layout: Precision digits, left-aligned, two per byte of Fraction (high nibble
// first); the last Places (= SignSpecialPlaces & 0x3F) of them lie after the
// decimal point; bit 7 of SignSpecialPlaces is the sign. Zero may carry either
// sign and any precision; all functions here treat every zero alike.
// Values StrToBcd and the number conversions produce store no leading integer
// zeros (0.5 is Precision 1, Places 1; zero is Precision 1, Places 0);
// CurrToBCD and NormalizeBcd produce exactly the precision and places asked
// for. Nibbles beyond Precision are 0. Reading tolerates malformed values
// (a nibble above 9 reads as 0, Precision above 64 as 64, Places above
// Precision as leading fraction zeros), so no input can make these read
// outside the 34 bytes.
#pragma once

#include <cstdint>

#include "rtl/Exception.h"
#include "rtl/FormatSettings.h"
#include "rtl/StringTypes.h"
#include "rtl/ValueTypes.h"

namespace rtl {

RTL_DECLARE_EXCEPTION(EBcdException, Exception);
RTL_DECLARE_EXCEPTION(EBcdOverflowException, EBcdException);

inline constexpr int MaxFMTBcdFractionSize = 64;

// Text: optional blanks, sign, digits, the decimal separator, digits, blanks.
// EBcdException "'%s' is not a valid BCD value"; more than 64 significant
// digits raise EBcdOverflowException "BCD overflow".
TBcd StrToBcd(StringView s);
TBcd StrToBcd(StringView s, const TFormatSettings& fs);
bool TryStrToBcd(StringView s, TBcd& out);
bool TryStrToBcd(StringView s, TBcd& out, const TFormatSettings& fs);
// Plain decimal text, no exponent, trailing fractional zeros dropped ("12.5",
// "-0.001", "0").
String BcdToStr(const TBcd& bcd);
String BcdToStr(const TBcd& bcd, const TFormatSettings& fs);

// Through the value's 15-significant-digit text; not finite -> EBcdException.
TBcd DoubleToBcd(double value);
double BcdToDouble(const TBcd& bcd);
// Exact; returns false when the value does not fit precision/decimals.
bool CurrToBCD(Currency curr, TBcd& bcd, int precision = 32, int decimals = 4);
// Rounds to four places half to even; false when out of currency range.
bool BCDToCurr(const TBcd& bcd, Currency& curr);
TBcd IntegerToBcd(int32_t value);
TBcd Int64ToBcd(int64_t value);
// Rounds half away from zero unless truncate; EBcdOverflowException when
// out of range.
int64_t BcdToInt64(const TBcd& bcd, bool truncate = false);
int32_t BcdToInteger(const TBcd& bcd, bool truncate = false);

// -1, 0 or 1.
int BcdCompare(const TBcd& a, const TBcd& b);
// Rescales to `places` decimals (rounding half away from zero when places
// drop) and checks that the integer digits fit precision - places. Returns
// false (out untouched) when they do not.
bool NormalizeBcd(const TBcd& in, TBcd& out, int precision, int places);
// Digits the value needs at its scale: integer digits without leading zeros
// plus BcdScale (a value below one counts one integer digit).
int BcdPrecision(const TBcd& bcd);
int BcdScale(const TBcd& bcd);
bool IsBcdNegative(const TBcd& bcd);  // false for every zero
bool IsBcdZero(const TBcd& bcd);

}  // namespace rtl
