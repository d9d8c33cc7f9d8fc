// Variant conversions: the platform's rules for turning one kind into another.
//
// Text is read and written with the process-wide FormatSettings(). Null
// converts to nothing but "" through VarToStr; empty is 0, "", False.
// Reals become integers by rounding half to even; True is -1.
#include <cfloat>
#include <cmath>
#include <limits>

#include "rtl/Bcd.h"
#include "rtl/CodePage.h"
#include "rtl/Currency.h"
#include "rtl/DateTime.h"
#include "rtl/FloatText.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf.h"
#include "rtl/VariantArray.h"
#include "rtl/VariantInternal.h"

namespace rtl {
namespace varimpl {

// The array bit is tested before the switch, so an array of any element kind is Array. Kinds that
// are not listed map to Empty.
VClass ClassOf(TVarType type) noexcept {
  if (type & varArray) return VClass::Array;
  switch (type) {
    case varEmpty: return VClass::Empty;
    case varNull: return VClass::Null;
    case varBoolean: return VClass::Bool;
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64:
      return VClass::Int;
    case varUInt64: return VClass::UInt;
    case varSingle: case varDouble: return VClass::Real;
    case varCurrency: return VClass::Curr;
    case varDate: return VClass::Date;
    case varUString: case varOleStr: return VClass::Str;
    case varString: return VClass::AStr;
    case varSQLTimeStamp: return VClass::SQLTS;
    case varFMTBcd: return VClass::Bcd;
    default: return VClass::Empty;
  }
}

namespace {
// Replaces the first two "%s" in order. The second search starts after the inserted text, so a
// "%s" inside `a` is left alone.
String FillTwo(const char* tmpl, const String& a, const String& b) {
  String text = FromUtf8(tmpl);
  size_t p = text.find(u"%s");
  text.replace(p, 2, a);
  p = text.find(u"%s", p + a.size());
  text.replace(p, 2, b);
  return text;
}
}  // namespace

// Each error is thrown with both kind names filled into the platform text.
void CastError(TVarType from, TVarType to) {
  throw EVariantTypeCastError(
      FillTwo(SVarTypeCouldNotConvert, VarTypeAsText(from), VarTypeAsText(to)));
}

void OverflowError(TVarType from, TVarType to) {
  throw EVariantOverflowError(
      FillTwo(SVarTypeConvertOverflow, VarTypeAsText(from), VarTypeAsText(to)));
}

void InvalidOp() { throw EVariantInvalidOpError(SInvalidVarOp); }

// Only meaningful for the string kinds: varString is converted from the ANSI page, and the others
// are read as UTF-16.
String TextOf(const Variant& v) {
  if (v.VarType() == varString) return AnsiToString(v.RawAnsiString());
  return v.RawString();
}

// The words are tried before numbers. Any number counts: "0" is False, and "2.5" and "-1" are
// True.
bool TryTextToBool(StringView s, bool& out) {
  if (SameText(s, u"True")) {
    out = true;
    return true;
  }
  if (SameText(s, u"False")) {
    out = false;
    return true;
  }
  double d;
  if (TryStrToFloat(s, d)) {
    out = d != 0;
    return true;
  }
  return false;
}

// nearbyint follows the current rounding mode (half to even by default): 2.5 gives 2 and 3.5 gives
// 4. The range test is on the rounded value, so 32767.4 fits Smallint but 32767.5 rounds to 32768
// and fails.
bool RoundToRange(long double value, int64_t lo, int64_t hi, int64_t& out) {
  if (!std::isfinite(value)) return false;
  long double r = std::nearbyint(value);  // default rounding: half to even
  if (r < static_cast<long double>(lo) || r > static_cast<long double>(hi)) return false;
  out = static_cast<int64_t>(r);
  return true;
}

// Real, BCD and unlisted kinds get Integer 0. Both date kinds get date 0.
Variant ZeroLike(const Variant& other) {
  switch (ClassOf(other)) {
    case VClass::Str: return Variant(String());
    case VClass::AStr: return Variant(AnsiString());
    case VClass::Bool: return Variant(false);
    case VClass::Curr: return Variant(Currency{});
    case VClass::Date:
    case VClass::SQLTS: return Variant::Date(0);
    default: return Variant(0);
  }
}

}  // namespace varimpl

using namespace varimpl;

namespace {

struct IntRange {
  int64_t Lo, Hi;
};

// Limits of each integer kind. varInt64 and every kind not listed get the full Int64 range.
IntRange RangeOf(TVarType type) {
  switch (type) {
    case varSmallint: return {INT16_MIN, INT16_MAX};
    case varInteger: return {INT32_MIN, INT32_MAX};
    case varShortInt: return {INT8_MIN, INT8_MAX};
    case varByte: return {0, UINT8_MAX};
    case varWord: return {0, UINT16_MAX};
    case varLongWord: return {0, UINT32_MAX};
    default: return {INT64_MIN, INT64_MAX};
  }
}

// Only called for the four rounding classes. SQL timestamps count as day numbers and BCD goes
// through double.
long double NumberForRounding(const Variant& v) {
  switch (ClassOf(v)) {
    case VClass::Real:
    case VClass::Date: return v.RawDouble();
    case VClass::SQLTS: return SQLTimeStampToDateTime(v.RawSQLTimeStamp());
    case VClass::Bcd: return BcdToDouble(v.RawBcd());
    default: return 0;
  }
}

// The value as an integer of kind `target` (range checked).
int64_t ToIntIn(const Variant& v, TVarType target) {
  // The target's range is applied after every successful branch, either through RoundToRange or
  // through the final check.
  IntRange range = RangeOf(target);
  int64_t result = 0;
  switch (ClassOf(v)) {
    case VClass::Empty: return 0;
    // True becomes -1, so converting True to varByte or varWord overflows at the final check.
    case VClass::Bool: result = v.RawInt() ? -1 : 0; break;
    case VClass::Int: result = v.RawInt(); break;
    case VClass::UInt:
      if (v.RawUInt() > uint64_t(INT64_MAX)) OverflowError(v.VarType(), target);
      result = int64_t(v.RawUInt());
      break;
    case VClass::Real:
    case VClass::Date:
    case VClass::SQLTS:
    case VClass::Bcd:
      // Real, date and BCD values are rounded and range-checked in one step, then returned
      // directly.
      if (!RoundToRange(NumberForRounding(v), range.Lo, range.Hi, result)) {
        OverflowError(v.VarType(), target);
      }
      return result;
    // Currency is rounded by CurrRound, then range-checked below.
    case VClass::Curr: result = CurrRound(v.RawCurrency()); break;
    case VClass::Str:
    case VClass::AStr: {
      String text = TextOf(v);
      double d;
      bool b;
      // Integer syntax is tried first, then a real (rounded, so "2.5" gives 2), then the words
      // True/False. A numeric text has already matched before TryTextToBool is reached.
      if (TryStrToInt64(text, result)) break;
      if (TryStrToFloat(text, d)) {
        if (!RoundToRange(d, range.Lo, range.Hi, result)) OverflowError(v.VarType(), target);
        return result;
      }
      if (TryTextToBool(text, b)) {
        result = b ? -1 : 0;
        break;
      }
      // CastError never returns, so nothing falls into the default case.
      CastError(v.VarType(), target);
    }
    default: CastError(v.VarType(), target);
  }
  // Checks results from booleans, integers, currency and integer text, for example Integer 300 to
  // varByte overflows.
  if (result < range.Lo || result > range.Hi) OverflowError(v.VarType(), target);
  return result;
}

// Returns UInt64 values as they are. Real-like values are rounded and must lie in [0, 2^64).
uint64_t ToUInt64(const Variant& v) {
  switch (ClassOf(v)) {
    case VClass::UInt: return v.RawUInt();
    case VClass::Real:
    case VClass::Date:
    case VClass::SQLTS:
    case VClass::Bcd: {
      long double d = std::nearbyint(NumberForRounding(v));
      if (!std::isfinite(d) || d < 0 || d >= 18446744073709551616.0L) {
        OverflowError(v.VarType(), varUInt64);
      }
      return uint64_t(d);
    }
    case VClass::Str:
    case VClass::AStr: {
      // Values above the signed range only come as digits.
      String text = Trim(TextOf(v));
      // Only plain digit strings of up to 20 characters. 20 digits cannot overflow 128 bits, so
      // the test against the UInt64 maximum is exact: "18446744073709551616" overflows.
      if (!text.empty() && text.size() <= 20 &&
          text.find_first_not_of(u"0123456789") == String::npos) {
        unsigned __int128 acc = 0;
        for (char16_t c : text) acc = acc * 10 + unsigned(c - u'0');
        if (acc > std::numeric_limits<uint64_t>::max()) OverflowError(v.VarType(), varUInt64);
        return uint64_t(acc);
      }
      break;
    }
    default: break;
  }
  // Everything else, including signed text, goes through Int64. Negative values overflow, so True
  // (-1) cannot become UInt64.
  int64_t i = ToIntIn(v, varInt64);
  if (i < 0) OverflowError(v.VarType(), varUInt64);
  return uint64_t(i);
}

// `target` only names the kind in the cast error. Text is read as a real first, then as True/False
// (-1/0).
double ToDouble(const Variant& v, TVarType target) {
  switch (ClassOf(v)) {
    case VClass::Empty: return 0;
    case VClass::Bool: return v.RawInt() ? -1 : 0;
    case VClass::Int: return double(v.RawInt());
    case VClass::UInt: return double(v.RawUInt());
    case VClass::Real:
    case VClass::Date: return v.RawDouble();
    case VClass::Curr: return CurrToFloat(v.RawCurrency());
    case VClass::SQLTS: return SQLTimeStampToDateTime(v.RawSQLTimeStamp());
    case VClass::Bcd: return BcdToDouble(v.RawBcd());
    case VClass::Str:
    case VClass::AStr: {
      String text = TextOf(v);
      double d;
      bool b;
      if (TryStrToFloat(text, d)) return d;
      if (TryTextToBool(text, b)) return b ? -1 : 0;
      CastError(v.VarType(), target);
    }
    default: CastError(v.VarType(), target);
  }
}

// kMax keeps i * CurrencyScale inside Int64, and the bound is symmetric on both sides of zero.
Currency IntToCurrChecked(int64_t i, TVarType from) {
  constexpr int64_t kMax = INT64_MAX / CurrencyScale;
  if (i > kMax || i < -kMax) OverflowError(from, varCurrency);
  return Currency::FromRaw(i * CurrencyScale);
}

// Empty is 0. Text tries currency syntax, then a real (checked by TryFloatToCurr), then
// True/False. Real and date kinds go through double, so their precision is that of double.
Currency ToCurrency(const Variant& v) {
  Currency c;
  switch (ClassOf(v)) {
    case VClass::Empty: return Currency{};
    case VClass::Bool: return IntToCurrChecked(v.RawInt() ? -1 : 0, v.VarType());
    case VClass::Int: return IntToCurrChecked(v.RawInt(), v.VarType());
    case VClass::UInt:
      if (v.RawUInt() > uint64_t(INT64_MAX)) OverflowError(v.VarType(), varCurrency);
      return IntToCurrChecked(int64_t(v.RawUInt()), v.VarType());
    case VClass::Curr: return v.RawCurrency();
    case VClass::Bcd:
      if (!BCDToCurr(v.RawBcd(), c)) OverflowError(v.VarType(), varCurrency);
      return c;
    case VClass::Str:
    case VClass::AStr: {
      String text = TextOf(v);
      bool b;
      if (TryStrToCurr(text, c)) return c;
      double d;
      if (TryStrToFloat(text, d)) {
        if (!TryFloatToCurr(d, c)) OverflowError(v.VarType(), varCurrency);
        return c;
      }
      if (TryTextToBool(text, b)) return IntToCurrChecked(b ? -1 : 0, v.VarType());
      CastError(v.VarType(), varCurrency);
    }
    case VClass::Real:
    case VClass::Date:
    case VClass::SQLTS: {
      double d = ToDouble(v, varCurrency);
      if (!TryFloatToCurr(d, c)) OverflowError(v.VarType(), varCurrency);
      return c;
    }
    default: CastError(v.VarType(), varCurrency);
  }
}

// Any non-zero value is True. Booleans and integers share RawInt. Text follows TryTextToBool, so
// "abc" raises a cast error.
bool ToBool(const Variant& v) {
  bool b;
  switch (ClassOf(v)) {
    case VClass::Empty: return false;
    case VClass::Bool:
    case VClass::Int: return v.RawInt() != 0;
    case VClass::UInt: return v.RawUInt() != 0;
    case VClass::Real:
    case VClass::Date: return v.RawDouble() != 0;
    case VClass::Curr: return v.RawCurrency().Value != 0;
    case VClass::Bcd: return !IsBcdZero(v.RawBcd());
    case VClass::Str:
    case VClass::AStr:
      if (TryTextToBool(TextOf(v), b)) return b;
      CastError(v.VarType(), varBoolean);
    default: CastError(v.VarType(), varBoolean);
  }
}

// Null and arrays are rejected here, because AsDateTime calls no CheckConvertible. Other non-text
// kinds become their double value as a day number: Empty is 0 and True is -1.
TDateTime ToDateTime(const Variant& v) {
  switch (ClassOf(v)) {
    case VClass::Str:
    case VClass::AStr: {
      TDateTime dt;
      if (TryStrToDateTime(TextOf(v), dt)) return dt;
      CastError(v.VarType(), varDate);
    }
    case VClass::Null:
    case VClass::Array: CastError(v.VarType(), varDate);
    default: return ToDouble(v, varDate);
  }
}

// Digits are collected least significant first, then reversed. The do-while makes 0 give "0", and
// 24 slots hold the 20 digits of any UInt64.
String UIntToStr(uint64_t u) {
  char16_t buf[24];
  int n = 0;
  do {
    buf[n++] = char16_t(u'0' + u % 10);
    u /= 10;
  } while (u);
  String s;
  while (n) s.push_back(buf[--n]);
  return s;
}

// Text of a value that is neither null nor an array.
String ToText(const Variant& v, TVarType target) {
  // Null and arrays reach the default case and raise a cast error naming `target`.
  switch (ClassOf(v)) {
    case VClass::Empty: return String();
    case VClass::Bool: return v.RawInt() ? u"True" : u"False";
    case VClass::Int: return IntToStr(v.RawInt());
    case VClass::UInt: return UIntToStr(v.RawUInt());
    case VClass::Real:
      // varSingle prints in general format with 7 significant digits. varDouble uses FloatToStr.
      if (v.VarType() == varSingle) return FloatToStrF(v.RawDouble(), ffGeneral, 7, 0);
      return FloatToStr(v.RawDouble());
    case VClass::Curr: return CurrToStr(v.RawCurrency());
    case VClass::Date: return DateTimeToStr(v.RawDouble());
    case VClass::Str:
    case VClass::AStr: return TextOf(v);
    case VClass::SQLTS: return SQLTimeStampToStr(u"", v.RawSQLTimeStamp());
    case VClass::Bcd: return BcdToStr(v.RawBcd());
    default: CastError(v.VarType(), target);
  }
}

// Unlike ToDateTime, booleans are rejected. The remaining kinds go through their double day
// number.
TSQLTimeStamp ToSQLTimeStamp(const Variant& v) {
  switch (ClassOf(v)) {
    case VClass::SQLTS: return v.RawSQLTimeStamp();
    case VClass::Str:
    case VClass::AStr: {
      TSQLTimeStamp ts;
      if (TryStrToSQLTimeStamp(TextOf(v), ts, FormatSettings())) return ts;
      CastError(v.VarType(), varSQLTimeStamp);
    }
    case VClass::Null:
    case VClass::Array:
    case VClass::Bool: CastError(v.VarType(), varSQLTimeStamp);
    default: return DateTimeToSQLTimeStamp(ToDouble(v, varSQLTimeStamp));
  }
}

// BCD conversion has no SQL timestamp branch, so timestamps raise a cast error.
TBcd ToBcd(const Variant& v) {
  TBcd bcd{};
  switch (ClassOf(v)) {
    case VClass::Bcd: return v.RawBcd();
    case VClass::Empty: return Int64ToBcd(0);
    case VClass::Bool: return Int64ToBcd(v.RawInt() ? -1 : 0);
    case VClass::Int: return Int64ToBcd(v.RawInt());
    // UInt64 goes through its decimal text, which keeps values above the Int64 range.
    case VClass::UInt: return StrToBcd(UIntToStr(v.RawUInt()));
    case VClass::Curr:
      CurrToBCD(v.RawCurrency(), bcd);
      return bcd;
    case VClass::Real:
    case VClass::Date: return DoubleToBcd(v.RawDouble());
    case VClass::Str:
    case VClass::AStr:
      if (TryStrToBcd(TextOf(v), bcd)) return bcd;
      CastError(v.VarType(), varFMTBcd);
    default: CastError(v.VarType(), varFMTBcd);
  }
}

void CheckConvertible(const Variant& v, TVarType target) {
  if (v.IsNull() || v.IsArray()) CastError(v.VarType(), target);
}

}  // namespace

String Variant::AsString() const { return VarToStr(*this); }

AnsiString Variant::AsAnsiString() const {
  // An 8-bit string is returned as it is. Every other kind is converted through VarToStr and
  // StringToAnsi.
  if (FType == varString) return RawAnsiString();
  return StringToAnsi(VarToStr(*this));
}

int32_t Variant::AsInteger() const {
  CheckConvertible(*this, varInteger);
  // ToIntIn has already checked the Integer range, so the narrowing cast keeps the value.
  return int32_t(ToIntIn(*this, varInteger));
}

int64_t Variant::AsInt64() const {
  CheckConvertible(*this, varInt64);
  return ToIntIn(*this, varInt64);
}

uint64_t Variant::AsUInt64() const {
  CheckConvertible(*this, varUInt64);
  return ToUInt64(*this);
}

double Variant::AsDouble() const {
  CheckConvertible(*this, varDouble);
  return ToDouble(*this, varDouble);
}

Currency Variant::AsCurrency() const {
  CheckConvertible(*this, varCurrency);
  return ToCurrency(*this);
}

bool Variant::AsBoolean() const {
  CheckConvertible(*this, varBoolean);
  return ToBool(*this);
}

// No CheckConvertible call: ToDateTime and ToSQLTimeStamp reject Null and arrays themselves.
TDateTime Variant::AsDateTime() const { return ToDateTime(*this); }

TSQLTimeStamp Variant::AsSQLTimeStamp() const { return ToSQLTimeStamp(*this); }

TBcd Variant::AsBcd() const {
  CheckConvertible(*this, varFMTBcd);
  return ToBcd(*this);
}

String VarToStr(const Variant& v) {
  // Null gives "". Arrays raise a cast error in ToText.
  if (v.IsNull()) return String();
  return ToText(v, varUString);
}

String VarToStrDef(const Variant& v, StringView def) {
  // Empty also gives the default, though VarToStr would give "" for it.
  if (v.IsNull() || v.IsEmpty()) return String(def);
  return ToText(v, varUString);
}

TDateTime VarToDateTime(const Variant& v) { return ToDateTime(v); }

Variant VarAsType(const Variant& v, TVarType type) {
  // The same kind or varVariant returns the value unchanged. Empty and Null as targets succeed
  // from any value, arrays included.
  if (type == v.VarType() || type == varVariant) return v;
  if (type == varEmpty) return Variant();
  if (type == varNull) return Variant::Null();
  if ((type & varArray) || v.IsNull() || v.IsArray()) CastError(v.VarType(), type);
  switch (type) {
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64:
      return Variant::FromInt(type, ToIntIn(v, type));
    case varUInt64: return Variant(static_cast<unsigned long long>(ToUInt64(v)));
    case varSingle: {
      double d = ToDouble(v, varSingle);
      // A finite double beyond FLT_MAX overflows, but infinities and NaN pass through.
      if (std::isfinite(d) && std::fabs(d) > FLT_MAX) OverflowError(v.VarType(), varSingle);
      return Variant::FromDouble(varSingle, d);
    }
    case varDouble: return Variant::FromDouble(varDouble, ToDouble(v, varDouble));
    case varDate: return Variant::Date(ToDateTime(v));
    case varCurrency: return Variant(ToCurrency(v));
    case varBoolean: return Variant(ToBool(v));
    case varOleStr:
    case varUString: return Variant(ToText(v, type));
    case varString: return Variant(v.AsAnsiString());
    case varSQLTimeStamp: return Variant(ToSQLTimeStamp(v));
    case varFMTBcd: return Variant(ToBcd(v));
    default: CastError(v.VarType(), type);
  }
}

}  // namespace rtl
