// Variant arithmetic and logic: + - * / IntDiv mod, negation, and/or/xor/not.
//
// Every operand is first reduced to one of four numeric classes (integer,
// real, currency, date); the pair of classes picks the result kind. Integer
// results widen Integer -> Int64 -> Double instead of wrapping.
#include <cmath>

#include "rtl/Currency.h"
#include "rtl/StrUtils.h"
#include "rtl/VariantInternal.h"

namespace rtl {

using namespace varimpl;

namespace {

// Date stays apart from Real so that date arithmetic can give a date back.
enum class NClass { Int, Real, Curr, Date };

struct Operand {
  NClass Cls = NClass::Int;
  int64_t I = 0;
  double D = 0;
  Currency C;
  bool Wide = false;    // a 64-bit integer kind: results stay Int64
  bool Single = false;  // a single real
  double AsReal() const {
    switch (Cls) {
      case NClass::Int: return double(I);
      case NClass::Curr: return CurrToFloat(C);
      default: return D;
    }
  }
  // Currency uses long double, which keeps more of its precision than double in multiplication and
  // division.
  long double AsLongReal() const {
    switch (Cls) {
      case NClass::Int: return static_cast<long double>(I);
      case NClass::Curr: return CurrToLongDouble(C);
      default: return D;
    }
  }
};

Operand IntOperand(int64_t i, bool wide) {
  Operand o;
  o.I = i;
  o.Wide = wide;
  return o;
}

Operand RealOperand(NClass cls, double d, bool single = false) {
  Operand o;
  o.Cls = cls;
  o.D = d;
  o.Single = single;
  return o;
}

Operand CurrOperand(Currency c) {
  Operand o;
  o.Cls = NClass::Curr;
  o.C = c;
  return o;
}

// `other` decides what a text operand is read as.
Operand ToOperand(const Variant& v, const Variant& other) {
  // Booleans are -1/0. LongWord counts as wide along with Int64. A UInt64 within Int64 becomes a
  // wide integer; a larger one becomes an inexact real.
  switch (ClassOf(v)) {
    case VClass::Bool: return IntOperand(v.RawInt() ? -1 : 0, false);
    case VClass::Int:
      return IntOperand(v.RawInt(), v.VarType() == varInt64 || v.VarType() == varLongWord);
    case VClass::UInt:
      if (v.RawUInt() <= uint64_t(INT64_MAX)) return IntOperand(int64_t(v.RawUInt()), true);
      return RealOperand(NClass::Real, double(v.RawUInt()));
    case VClass::Real: return RealOperand(NClass::Real, v.RawDouble(), v.VarType() == varSingle);
    case VClass::Curr: return CurrOperand(v.RawCurrency());
    case VClass::Date:
    case VClass::SQLTS: return RealOperand(NClass::Date, v.AsDateTime());
    case VClass::Bcd: return RealOperand(NClass::Real, v.AsDouble());
    case VClass::Str:
    case VClass::AStr:
      // Text follows the other operand: against Currency it is a currency, against a date it is a
      // date, otherwise a double, so "3" * "4" gives Double 12.
      switch (ClassOf(other)) {
        case VClass::Curr: return CurrOperand(v.AsCurrency());
        case VClass::Date:
        case VClass::SQLTS: return RealOperand(NClass::Date, v.AsDateTime());
        default: return RealOperand(NClass::Real, v.AsDouble());
      }
    default: InvalidOp();
  }
}

// An exact integer result in its narrowest allowed kind.
Variant IntResult(__int128 r, bool wide) {
  // Example: Integer 2147483647 + 1 gives 2147483648, which is outside Int32, so the result is
  // Int64. A wide operand skips Int32. Results beyond Int64 become Double.
  if (!wide && r >= INT32_MIN && r <= INT32_MAX) return Variant(int32_t(r));
  if (r >= INT64_MIN && r <= INT64_MAX) return Variant(static_cast<long long>(r));
  return Variant(static_cast<double>(r));
}

// EZeroDivide is raised for real, currency and date division. EDivByZero is raised for IntDiv and
// mod.
[[noreturn]] void ZeroDivide() { throw EZeroDivide(SZeroDivide); }
[[noreturn]] void DivByZero() { throw EDivByZero(SDivByZero); }

enum class Op { Add, Sub, Mul, Div, IntDiv, Mod };

Currency CurrOf(const Operand& o) {
  switch (o.Cls) {
    case NClass::Curr: return o.C;
    case NClass::Int: return IntToCurr(o.I);
    default: return LongDoubleToCurr(o.D);
  }
}

// Reached only when one operand is currency. Integer factors multiply the currency exactly; real
// factors go through long double.
Variant CurrencyOp(const Operand& x, const Operand& y, Op op) {
  switch (op) {
    case Op::Add: return Variant(CurrOf(x) + CurrOf(y));
    case Op::Sub: return Variant(CurrOf(x) - CurrOf(y));
    case Op::Mul:
      if (x.Cls == NClass::Curr && y.Cls == NClass::Curr) return Variant(x.C * y.C);
      if (x.Cls == NClass::Int) return Variant(y.C * x.I);
      if (y.Cls == NClass::Int) return Variant(x.C * y.I);
      return Variant(LongDoubleToCurr(x.AsLongReal() * y.AsLongReal()));
    default: {  // Div
      // Zero is tested on the long double value before either division path.
      if (y.AsLongReal() == 0) ZeroDivide();
      if (x.Cls == NClass::Curr && y.Cls == NClass::Curr) return Variant(x.C / y.C);
      return Variant(LongDoubleToCurr(x.AsLongReal() / y.AsLongReal()));
    }
  }
}

// Non-integers are rounded half to even, so 7.5 IntDiv 2 is 8 div 2 = 4.
int64_t IntOf(const Operand& o, const Variant& source) {
  if (o.Cls == NClass::Int) return o.I;
  int64_t r;
  if (!RoundToRange(o.AsLongReal(), INT64_MIN, INT64_MAX, r)) {
    OverflowError(source.VarType(), varInt64);
  }
  return r;
}

Variant IntegerDivision(const Variant& a, const Variant& b, const Operand& x, const Operand& y,
                        Op op) {
  int64_t i = IntOf(x, a), j = IntOf(y, b);
  if (j == 0) DivByZero();
  bool wide = x.Wide || y.Wide;
  // i % -1 is always 0. Returning 0 directly keeps INT64_MIN % -1 from being evaluated, since that
  // overflows in C++. Both results truncate toward zero: -7 mod 2 is -1 and -7 IntDiv 2 is -3.
  if (op == Op::Mod) return IntResult(j == -1 ? 0 : i % j, wide);
  // The 128-bit division makes INT64_MIN IntDiv -1 come out as 2^63, which IntResult turns into a
  // Double.
  return IntResult(__int128(i) / j, wide);
}

Variant Arithmetic(const Variant& a0, const Variant& b0, Op op) {
  if (a0.IsArray() || b0.IsArray()) InvalidOp();
  if (a0.IsNull() || b0.IsNull()) return Variant::Null();
  if (a0.IsEmpty() && b0.IsEmpty()) return Variant();
  // A lone Empty becomes the zero of the other operand's kind, so Empty + "a" concatenates to "a"
  // and Empty + 5 is Integer 5.
  const Variant a = a0.IsEmpty() ? ZeroLike(b0) : a0;
  const Variant b = b0.IsEmpty() ? ZeroLike(a0) : b0;
  VClass ca = ClassOf(a), cb = ClassOf(b);
  bool textA = ca == VClass::Str || ca == VClass::AStr;
  bool textB = cb == VClass::Str || cb == VClass::AStr;
  // Only + joins texts. It keeps 8-bit text when both operands are 8-bit and otherwise gives
  // UTF-16. Other operators read text as numbers.
  if (op == Op::Add && textA && textB) {
    if (ca == VClass::AStr && cb == VClass::AStr) {
      return Variant(a.RawAnsiString() + b.RawAnsiString());
    }
    return Variant(TextOf(a) + TextOf(b));
  }
  Operand x = ToOperand(a, b), y = ToOperand(b, a);
  // IntDiv and mod are handled before date and currency, so their result is always an integer kind
  // or Double.
  if (op == Op::IntDiv || op == Op::Mod) return IntegerDivision(a, b, x, y, op);

  bool dateX = x.Cls == NClass::Date, dateY = y.Cls == NClass::Date;
  // Date + number and date - number give dates. Date - date gives Double days. * and / give
  // Double.
  if (dateX || dateY) {
    double p = x.AsReal(), q = y.AsReal();
    switch (op) {
      case Op::Add: return Variant::Date(p + q);
      case Op::Sub: return dateX && dateY ? Variant(p - q) : Variant::Date(p - q);
      case Op::Mul: return Variant(p * q);
      default:
        if (q == 0) ZeroDivide();
        return Variant(p / q);
    }
  }
  if (x.Cls == NClass::Curr || y.Cls == NClass::Curr) return CurrencyOp(x, y, op);
  // / is left out, so 7 / 2 gives Double 3.5. Other integer results are exact in 128 bits before
  // IntResult narrows them.
  if (x.Cls == NClass::Int && y.Cls == NClass::Int && op != Op::Div) {
    __int128 p = x.I, q = y.I;
    __int128 r = op == Op::Add ? p + q : (op == Op::Sub ? p - q : p * q);
    return IntResult(r, x.Wide || y.Wide);
  }
  double p = x.AsReal(), q = y.AsReal(), r;
  switch (op) {
    case Op::Add: r = p + q; break;
    case Op::Sub: r = p - q; break;
    case Op::Mul: r = p * q; break;
    default:
      if (q == 0) ZeroDivide();
      r = p / q;
      break;
  }
  // Single comes out only when both operands are Single. Single with Integer gives Double.
  if (x.Single && y.Single) return Variant(float(r));
  return Variant(r);
}

enum class LogicOp { And, Or, Xor };

bool IsWideKind(const Variant& v) {
  TVarType t = v.VarType();
  return t == varInt64 || t == varLongWord || t == varUInt64;
}

bool IsText(const Variant& v) {
  VClass c = ClassOf(v);
  return c == VClass::Str || c == VClass::AStr;
}

// Null and Empty are handled as in Arithmetic, so Empty and True is False and True, giving False.
// Booleans combine logically only with booleans or text. Otherwise both sides become Int64 bits,
// so True and 6 is -1 & 6 = 6.
Variant Logic(const Variant& a0, const Variant& b0, LogicOp op) {
  if (a0.IsArray() || b0.IsArray()) InvalidOp();
  if (a0.IsNull() || b0.IsNull()) return Variant::Null();
  if (a0.IsEmpty() && b0.IsEmpty()) return Variant();
  const Variant a = a0.IsEmpty() ? ZeroLike(b0) : a0;
  const Variant b = b0.IsEmpty() ? ZeroLike(a0) : b0;
  bool boolA = a.VarType() == varBoolean, boolB = b.VarType() == varBoolean;
  if ((boolA && (boolB || IsText(b))) || (boolB && IsText(a))) {
    bool p = a.AsBoolean(), q = b.AsBoolean();
    switch (op) {
      case LogicOp::And: return Variant(p && q);
      case LogicOp::Or: return Variant(p || q);
      default: return Variant(p != q);
    }
  }
  int64_t p = a.AsInt64(), q = b.AsInt64();
  int64_t r = op == LogicOp::And ? (p & q) : (op == LogicOp::Or ? (p | q) : (p ^ q));
  return IntResult(r, IsWideKind(a) || IsWideKind(b));
}

}  // namespace

Variant operator+(const Variant& a, const Variant& b) { return Arithmetic(a, b, Op::Add); }
Variant operator-(const Variant& a, const Variant& b) { return Arithmetic(a, b, Op::Sub); }
Variant operator*(const Variant& a, const Variant& b) { return Arithmetic(a, b, Op::Mul); }
Variant operator/(const Variant& a, const Variant& b) { return Arithmetic(a, b, Op::Div); }
Variant operator%(const Variant& a, const Variant& b) { return Arithmetic(a, b, Op::Mod); }
Variant IntDiv(const Variant& a, const Variant& b) { return Arithmetic(a, b, Op::IntDiv); }

Variant operator-(const Variant& a) {
  // Empty and Null come back unchanged.
  switch (ClassOf(a)) {
    case VClass::Empty:
    case VClass::Null: return a;
    case VClass::Array: InvalidOp();
    case VClass::Bool:
    case VClass::Int:
    case VClass::UInt: {
      // Negating in 128 bits lets Integer -(-2147483648) become Int64. A UInt64 above the signed
      // range comes back as a negative Double.
      Operand x = ToOperand(a, a);
      if (x.Cls == NClass::Real) return Variant(-x.D);
      return IntResult(-__int128(x.I), x.Wide);
    }
    case VClass::Real: return Variant::FromDouble(a.VarType(), -a.RawDouble());
    case VClass::Curr: return Variant(-a.RawCurrency());
    case VClass::Date:
    case VClass::SQLTS: return Variant::Date(-a.AsDateTime());
    case VClass::Bcd: {
      TBcd bcd = a.RawBcd();
      // Only bit 0x80 of SignSpecialPlaces is toggled; the digits stay as they are.
      bcd.SignSpecialPlaces ^= 0x80;
      return Variant(bcd);
    }
    // Text is read as a double and negated.
    default: return Variant(-a.AsDouble());  // text
  }
}

Variant VarAnd(const Variant& a, const Variant& b) { return Logic(a, b, LogicOp::And); }
Variant VarOr(const Variant& a, const Variant& b) { return Logic(a, b, LogicOp::Or); }
Variant VarXor(const Variant& a, const Variant& b) { return Logic(a, b, LogicOp::Xor); }

// Null comes back unchanged. Booleans and the words True/False negate logically. Everything else
// is complemented bit by bit through Int64, so "5" gives -6 and Empty gives -1.
Variant VarNot(const Variant& a) {
  if (a.IsArray()) InvalidOp();
  if (a.IsNull()) return a;
  if (a.VarType() == varBoolean) return Variant(a.RawInt() == 0);
  if (IsText(a)) {
    // The words True and False negate as booleans; numbers bit by bit.
    String text = TextOf(a);
    if (SameText(text, u"True") || SameText(text, u"False")) {
      return Variant(!SameText(text, u"True"));
    }
  }
  return IntResult(~a.AsInt64(), IsWideKind(a));
}

}  // namespace rtl
