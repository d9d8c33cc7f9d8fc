// Variant comparison: VarCompareValue and the comparison operators.
//
// Two values that are neither null, empty nor arrays are ordered by
// CompareValues below; null, empty and arrays are settled by the callers.
#include <tuple>

#include "rtl/Bcd.h"
#include "rtl/StrUtils.h"
#include "rtl/VariantInternal.h"

namespace rtl {

using namespace varimpl;

namespace {

// Three-way compare using only operator<, so it also works on std::tie tuples, which order by the
// first field that differs.
template <class T>
int Sign(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsText(VClass c) { return c == VClass::Str || c == VClass::AStr; }
bool IsIntegral(VClass c) { return c == VClass::Int || c == VClass::UInt || c == VClass::Bool; }
bool IsDateLike(VClass c) { return c == VClass::Date || c == VClass::SQLTS; }

// Booleans read as -1/0, so True is below False when compared with numbers. The 128-bit result
// holds every Int64 and every UInt64, so a UInt64 above the signed range still orders correctly
// against negatives.
__int128 IntegralOf(const Variant& v) {
  switch (ClassOf(v)) {
    case VClass::Bool: return v.RawInt() ? -1 : 0;
    case VClass::UInt: return __int128(v.RawUInt());
    default: return v.RawInt();
  }
}

// Integral kinds go through IntegralOf and not AsDouble, so a boolean counts as -1/0 here as well.
long double RealOf(const Variant& v) {
  if (IsIntegral(ClassOf(v))) return static_cast<long double>(IntegralOf(v));
  return static_cast<long double>(v.AsDouble());
}

int CompareTimeStamps(const TSQLTimeStamp& a, const TSQLTimeStamp& b) {
  return Sign(std::tie(a.Year, a.Month, a.Day, a.Hour, a.Minute, a.Second, a.Fractions),
              std::tie(b.Year, b.Month, b.Day, b.Hour, b.Minute, b.Second, b.Fractions));
}

// Clamps the results of CompareStr and BcdCompare to -1, 0 or 1, the contract every compare helper
// here keeps.
int Normalize(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Numbers of any kind (booleans as -1/0, dates as day numbers).
int CompareNumbers(const Variant& a, const Variant& b) {
  VClass ca = ClassOf(a), cb = ClassOf(b);
  if (IsIntegral(ca) && IsIntegral(cb)) return Sign(IntegralOf(a), IntegralOf(b));
  // Currency is compared on its raw Value, with the other side scaled by 10000. For example
  // Currency 1.5 is raw 15000 and Integer 2 becomes 20000, giving -1. The sign r is worked out
  // with the currency on the left.
  if (ca == VClass::Curr || cb == VClass::Curr) {
    const Variant& curr = ca == VClass::Curr ? a : b;
    const Variant& other = ca == VClass::Curr ? b : a;
    VClass co = ClassOf(other);
    __int128 cv = curr.RawCurrency().Value;
    int r;
    if (co == VClass::Curr) {
      r = Sign(cv, __int128(other.RawCurrency().Value));
    } else if (IsIntegral(co)) {
      r = Sign(cv, IntegralOf(other) * 10000);
    } else if (co == VClass::Bcd) {
      // BcdCompare takes the BCD side first, so its result is negated to keep the currency-left
      // sign.
      r = -Normalize(BcdCompare(other.RawBcd(), curr.AsBcd()));
    } else {
      r = Sign(static_cast<long double>(cv), RealOf(other) * 10000.0L);
    }
    // Flips r back when the currency operand was b.
    return ca == VClass::Curr ? r : -r;
  }
  // BCD against BCD or an integral kind compares exactly. BCD against a real or date falls through
  // to the long double comparison.
  if (ca == VClass::Bcd && cb == VClass::Bcd) return Normalize(BcdCompare(a.RawBcd(), b.RawBcd()));
  if (ca == VClass::Bcd && IsIntegral(cb)) return Normalize(BcdCompare(a.RawBcd(), b.AsBcd()));
  if (cb == VClass::Bcd && IsIntegral(ca)) return Normalize(BcdCompare(a.AsBcd(), b.RawBcd()));
  // Two SQL timestamps compare field by field. A timestamp against any other kind compares as its
  // day number through RealOf.
  if (ca == VClass::SQLTS && cb == VClass::SQLTS) {
    return CompareTimeStamps(a.RawSQLTimeStamp(), b.RawSQLTimeStamp());
  }
  return Sign(RealOf(a), RealOf(b));
}

// Both values are neither null, empty nor arrays.
int CompareValues(const Variant& a, const Variant& b) {
  VClass ca = ClassOf(a), cb = ClassOf(b);
  // TextOf turns ANSI text into UTF-16, so 8-bit and Unicode text compare with each other.
  if (IsText(ca) && IsText(cb)) return Normalize(CompareStr(TextOf(a), TextOf(b)));
  // Two booleans compare as false < true, so True > False here, while True (-1) < 0 against a
  // number.
  if (ca == VClass::Bool && cb == VClass::Bool) return Sign(a.RawInt() != 0, b.RawInt() != 0);
  // Text against a non-text value is converted to the other value's kind, so "1.5" vs Currency 2
  // compares as currencies. Text that does not convert raises that conversion's error.
  if (IsText(ca) || IsText(cb)) {
    bool textLeft = IsText(ca);
    const Variant& text = textLeft ? a : b;
    const Variant& other = textLeft ? b : a;
    VClass co = ClassOf(other);
    Variant converted;
    // Against a boolean, the text is read with TryTextToBool's rules, so "true" equals True and
    // "0" equals False.
    if (co == VClass::Bool) {
      converted = Variant(text.AsBoolean());
      int r = Sign(converted.RawInt() != 0, other.RawInt() != 0);
      return textLeft ? r : -r;
    }
    if (IsDateLike(co)) {
      converted = Variant::Date(text.AsDateTime());
    } else if (co == VClass::Curr) {
      converted = Variant(text.AsCurrency());
    } else if (co == VClass::Bcd) {
      converted = Variant(text.AsBcd());
    } else {
      converted = Variant(text.AsDouble());
    }
    // Passes the operands in their original order, so the sign needs no flip.
    return textLeft ? CompareNumbers(converted, other) : CompareNumbers(other, converted);
  }
  return CompareNumbers(a, b);
}

// Arrays have no order; any array operand raises EVariantInvalidOpError.
void CheckNotArrays(const Variant& a, const Variant& b) {
  if (a.IsArray() || b.IsArray()) InvalidOp();
}

}  // namespace

// Empty and Null are equal only to their own kind and never less or greater. Empty vs 0 gives
// vrNotEqual here, while operator== finds them equal.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
  CheckNotArrays(a, b);
  if (a.IsEmpty()) return b.IsEmpty() ? vrEqual : vrNotEqual;
  if (a.IsNull()) return b.IsNull() ? vrEqual : vrNotEqual;
  if (b.IsEmpty() || b.IsNull()) return vrNotEqual;
  int r = CompareValues(a, b);
  return r == 0 ? vrEqual : (r < 0 ? vrLessThan : vrGreaterThan);
}

bool VarSameValue(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == vrEqual; }

// Null equals only Null. A lone Empty stands for the zero of the other operand's kind, so Empty ==
// 0 and Empty == "" are both true.
bool operator==(const Variant& a, const Variant& b) {
  CheckNotArrays(a, b);
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  if (a.IsEmpty() && b.IsEmpty()) return true;
  if (a.IsEmpty()) return CompareValues(ZeroLike(b), b) == 0;
  if (b.IsEmpty()) return CompareValues(a, ZeroLike(a)) == 0;
  return CompareValues(a, b) == 0;
}

// Null sorts below every non-null value. Empty is the zero of the other operand's kind, so Empty <
// 5 is true and Empty < -5 is false.
bool operator<(const Variant& a, const Variant& b) {
  CheckNotArrays(a, b);
  if (a.IsNull()) return !b.IsNull();
  if (b.IsNull()) return false;
  if (a.IsEmpty() && b.IsEmpty()) return false;
  if (a.IsEmpty()) return CompareValues(ZeroLike(b), b) < 0;
  if (b.IsEmpty()) return CompareValues(a, ZeroLike(a)) < 0;
  return CompareValues(a, b) < 0;
}

}  // namespace rtl
