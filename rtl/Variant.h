// Variant: the run-time library's dynamically typed value.
//
// A Variant holds one of: empty (unassigned), null, a boolean, an integer of
// one of the platform widths, a single or double real, a currency, a date-time,
// a UTF-16 string, an 8-bit string, a SQL time stamp, a packed BCD number, or
// an array of one or two dimensions with arbitrary bounds.
//
// Kind codes (VarType()) are the platform's; the two extra kinds of this
// library use codes from the custom range:
//   varSQLTimeStamp 0x010F   TSQLTimeStamp value ("SQLTimeStampVariantType")
//   varFMTBcd       0x0110   TBcd value          ("FMTBcdVariantType")
// An array's kind is varArray | element kind. Element kinds allowed in arrays:
// every simple kind except empty/null, plus varVariant (elements of any kind,
// initially empty). Arrays of varByte keep their elements as raw bytes, so a
// one-dimensional byte array is also a contiguous byte buffer (blob values).
//
// Value semantics: copying a Variant copies its value (arrays deeply); moving
// leaves the source empty. No state is shared between two Variants, so two
// threads may use two different Variants freely; one Variant is not
// synchronised.
//
// Rules that the rest of the system relies on (see Variant*.cpp):
// - Conversions of text use the process-wide FormatSettings(). Impossible
//   conversions throw EVariantTypeCastError "Could not convert variant of type
//   (%s) into type (%s)"; a value out of the target's range throws
//   EVariantOverflowError "Overflow while converting variant of type (%s) into
//   type (%s)". Null converts only to text through VarToStr (""); every other
//   conversion of null throws the cast error. Empty converts to 0, "", False.
// - Reals convert to integers by rounding half to even.
// - True converts to the integer -1, False to 0 (the platform's boolean).
// - Comparison: see VarCompareValue and the comparison operators below.
// - Arithmetic: null on either side gives null; see the operators below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <variant>
#include <vector>

#include "rtl/Exception.h"
#include "rtl/StringTypes.h"
#include "rtl/ValueTypes.h"

namespace rtl {

using TVarType = uint16_t;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varSQLTimeStamp = 0x010F;
inline constexpr TVarType varFMTBcd = 0x0110;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varUString = 0x0102;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;

// Errors of variant conversions and operations (all are EVariantError).
RTL_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError);
RTL_DECLARE_EXCEPTION(EVariantOverflowError, EVariantError);
RTL_DECLARE_EXCEPTION(EVariantInvalidOpError, EVariantError);
RTL_DECLARE_EXCEPTION(EVariantInvalidArgError, EVariantError);
RTL_DECLARE_EXCEPTION(EVariantBadIndexError, EVariantError);
RTL_DECLARE_EXCEPTION(EVariantArrayCreateError, EVariantError);
RTL_DECLARE_EXCEPTION(EVariantBadVarTypeError, EVariantError);

inline constexpr const char* SVarTypeCouldNotConvert =
    "Could not convert variant of type (%s) into type (%s)";
inline constexpr const char* SVarTypeConvertOverflow =
    "Overflow while converting variant of type (%s) into type (%s)";
inline constexpr const char* SInvalidVarCast = "Invalid variant type conversion";
inline constexpr const char* SInvalidVarOp = "Invalid variant operation";
inline constexpr const char* SVarInvalid = "Invalid argument";
inline constexpr const char* SVarArrayBounds = "Variant or safe array index out of bounds";
inline constexpr const char* SVarArrayCreate = "Error creating variant or safe array";
inline constexpr const char* SVarBadType = "Invalid variant type";
inline constexpr const char* SVarOverflow = "Variant overflow";
inline constexpr const char* SDivByZero = "Division by zero";
inline constexpr const char* SZeroDivide = "Floating point division by zero";

// Result of VarCompareValue.
enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

class Variant;
struct VarArrayData;  // defined in VariantArray.cpp

// Owns an array's storage and copies it deeply; internal to Variant.
class VarArrayBox {
 public:
  VarArrayBox() = default;
  explicit VarArrayBox(std::unique_ptr<VarArrayData> data);
  VarArrayBox(const VarArrayBox& other);
  VarArrayBox(VarArrayBox&& other) noexcept;
  VarArrayBox& operator=(const VarArrayBox& other);
  VarArrayBox& operator=(VarArrayBox&& other) noexcept;
  ~VarArrayBox();
  VarArrayData* get() const { return FData.get(); }

 private:
  std::unique_ptr<VarArrayData> FData;
};

class Variant {
 public:
  // Empty (unassigned).
  constexpr Variant() noexcept = default;

  Variant(bool v) noexcept : FType(varBoolean), FValue(int64_t(v ? 1 : 0)) {}
  Variant(signed char v) noexcept : FType(varShortInt), FValue(int64_t(v)) {}
  Variant(unsigned char v) noexcept : FType(varByte), FValue(int64_t(v)) {}
  Variant(short v) noexcept : FType(varSmallint), FValue(int64_t(v)) {}
  Variant(unsigned short v) noexcept : FType(varWord), FValue(int64_t(v)) {}
  Variant(int v) noexcept : FType(varInteger), FValue(int64_t(v)) {}
  Variant(unsigned int v) noexcept : FType(varLongWord), FValue(int64_t(v)) {}
  Variant(long v) noexcept : FType(varInt64), FValue(int64_t(v)) {}
  Variant(long long v) noexcept : FType(varInt64), FValue(int64_t(v)) {}
  Variant(unsigned long v) noexcept : FType(varUInt64), FValue(uint64_t(v)) {}
  Variant(unsigned long long v) noexcept : FType(varUInt64), FValue(uint64_t(v)) {}
  // A single keeps single precision: the stored double is exactly the float.
  Variant(float v) noexcept : FType(varSingle), FValue(double(v)) {}
  Variant(double v) noexcept : FType(varDouble), FValue(v) {}
  Variant(long double v) noexcept : FType(varDouble), FValue(double(v)) {}
  Variant(Currency v) noexcept : FType(varCurrency), FValue(v) {}
  Variant(const String& v) : FType(varUString), FValue(v) {}
  Variant(String&& v) noexcept : FType(varUString), FValue(std::move(v)) {}
  Variant(StringView v) : FType(varUString), FValue(String(v)) {}
  Variant(const char16_t* v) : FType(varUString), FValue(String(v)) {}
  // 8-bit text in the ANSI code page (varString).
  Variant(const AnsiString& v) : FType(varString), FValue(v) {}
  Variant(AnsiString&& v) noexcept : FType(varString), FValue(std::move(v)) {}
  Variant(const char* v) : FType(varString), FValue(AnsiString(v)) {}
  Variant(const TSQLTimeStamp& v) noexcept : FType(varSQLTimeStamp), FValue(v) {}
  Variant(const TBcd& v) noexcept : FType(varFMTBcd), FValue(v) {}

  // Pointers other than text would silently become booleans; refuse them.
  template <class T>
  Variant(T*) = delete;
  template <class R, class... A>
  Variant(R (*)(A...)) = delete;

  Variant(const Variant&) = default;
  Variant(Variant&& other) noexcept : FType(other.FType), FValue(std::move(other.FValue)) {
    other.Clear();
  }
  Variant& operator=(const Variant&) = default;
  Variant& operator=(Variant&& other) noexcept;

  static Variant Null() noexcept;
  static Variant Date(TDateTime v) noexcept;

  // The kind code, with varArray set for arrays.
  TVarType VarType() const noexcept { return FType; }
  void Clear() noexcept;  // becomes empty

  bool IsEmpty() const noexcept { return FType == varEmpty; }
  bool IsNull() const noexcept { return FType == varNull; }
  bool IsArray() const noexcept { return (FType & varArray) != 0; }

  // Conversions (see the header comment for the rules).
  String AsString() const;  // null gives "" here, as VarToStr
  AnsiString AsAnsiString() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  TSQLTimeStamp AsSQLTimeStamp() const;
  TBcd AsBcd() const;

  // Arrays. Indexes are checked against the bounds (EVariantBadIndexError).
  // REQUIRES for the one-index forms: a one-dimensional array; for the
  // two-index forms: a two-dimensional one (else EVariantInvalidArgError).
  Variant GetElement(int i) const;
  Variant GetElement(int i, int j) const;
  void SetElement(int i, const Variant& value);
  void SetElement(int i, int j, const Variant& value);
  // A one-dimensional byte array's bytes, element LowBound first; nullptr for
  // an empty array. Anything else throws EVariantInvalidArgError.
  const uint8_t* ByteArrayData() const;
  uint8_t* ByteArrayData();
  size_t ByteArraySize() const;

  // Raw access to the stored value, for code that has checked VarType():
  // integers (booleans 1/0) in RawInt except UInt64 (RawUInt); single, double
  // and date in RawDouble; varUString/varOleStr in RawString, varString in
  // RawAnsiString. REQUIRES: the matching kind (anything else throws
  // std::bad_variant_access).
  int64_t RawInt() const noexcept { return std::get<int64_t>(FValue); }
  uint64_t RawUInt() const noexcept { return std::get<uint64_t>(FValue); }
  double RawDouble() const noexcept { return std::get<double>(FValue); }
  Currency RawCurrency() const noexcept { return std::get<Currency>(FValue); }
  const String& RawString() const noexcept { return std::get<String>(FValue); }
  const AnsiString& RawAnsiString() const noexcept { return std::get<AnsiString>(FValue); }
  const TSQLTimeStamp& RawSQLTimeStamp() const noexcept { return std::get<TSQLTimeStamp>(FValue); }
  const TBcd& RawBcd() const noexcept { return std::get<TBcd>(FValue); }
  VarArrayData* RawArray() const noexcept;
  static Variant FromArray(std::unique_ptr<VarArrayData> data);
  // A value of kind `type` built from raw storage (integers, reals, date).
  static Variant FromInt(TVarType type, int64_t v) noexcept;
  static Variant FromDouble(TVarType type, double v) noexcept;

 private:
  using Storage = std::variant<std::monostate, int64_t, uint64_t, double, Currency,
                               TSQLTimeStamp, TBcd, String, AnsiString, VarArrayBox>;
  TVarType FType = varEmpty;
  Storage FValue;
};

// The empty value.
inline const Variant Unassigned{};
inline Variant Null() noexcept { return Variant::Null(); }

// ---- Predicates ------------------------------------------------------------
inline TVarType VarType(const Variant& v) noexcept { return v.VarType(); }
inline bool VarIsEmpty(const Variant& v) noexcept { return v.IsEmpty(); }
inline bool VarIsNull(const Variant& v) noexcept { return v.IsNull(); }
inline bool VarIsClear(const Variant& v) noexcept { return v.IsEmpty(); }
inline bool VarIsEmptyOrNull(const Variant& v) noexcept { return v.IsEmpty() || v.IsNull(); }
inline bool VarIsNullOrEmpty(const Variant& v) noexcept { return VarIsEmptyOrNull(v); }
inline bool VarIsArray(const Variant& v) noexcept { return v.IsArray(); }
bool VarIsStr(const Variant& v) noexcept;       // varString, varUString, varOleStr
bool VarIsOrdinal(const Variant& v) noexcept;   // boolean and every integer kind
bool VarIsFloat(const Variant& v) noexcept;     // single, double, currency, BCD
bool VarIsNumeric(const Variant& v) noexcept;   // ordinal or float
bool VarIsType(const Variant& v, TVarType type) noexcept;
// "Empty", "Integer", "UnicodeString", "Array Variant", ...
String VarTypeAsText(TVarType type);

// ---- Conversions -----------------------------------------------------------
// Text of the value; null and empty give "".
String VarToStr(const Variant& v);
String VarToStrDef(const Variant& v, StringView def);  // def for null/empty
inline String VarToWideStr(const Variant& v) { return VarToStr(v); }
TDateTime VarToDateTime(const Variant& v);
// The value converted to kind `type` (a simple kind, not an array). varOleStr
// gives a varUString (the two hold the same UTF-16 text); varVariant gives the
// value unchanged; varNull and varEmpty give null and empty.
Variant VarAsType(const Variant& v, TVarType type);
Variant VarToDateVariant(TDateTime v);  // = Variant::Date(v)

// ---- Arrays ----------------------------------------------------------------
// bounds = {lo1, hi1} or {lo1, hi1, lo2, hi2}; hi may be lo - 1 (no elements).
// Other shapes throw EVariantArrayCreateError "Error creating variant or safe array".
Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType);
// One-dimensional array of varVariant from 0 to count - 1.
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayOf(const std::vector<Variant>& values);
int VarArrayDimCount(const Variant& v) noexcept;  // 0 for a non-array
int VarArrayLowBound(const Variant& v, int dim);   // dim from 1
int VarArrayHighBound(const Variant& v, int dim);
// Changes the high bound of the last dimension, keeping the elements that
// remain within bounds; new elements are zero/empty.
void VarArrayRedim(Variant& v, int highBound);
// Byte arrays from index 0, for blob values.
Variant VarFromBytes(const void* data, size_t size);
// A one-dimensional array's elements as bytes (other element kinds are
// converted to Byte); null and empty give no bytes.
std::vector<uint8_t> VarToBytes(const Variant& v);

// ---- Comparison ------------------------------------------------------------
// Empty equals only empty and null only null; either of them against any other
// value gives vrNotEqual. Otherwise the values compare as the operators below
// do. Arrays cannot be compared (EVariantInvalidOpError).
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
bool VarSameValue(const Variant& a, const Variant& b);

// Operator rules:
// - null equals null and is less than every other value (empty included);
// - empty against a value compares as that kind's zero ("" for text);
// - two texts compare ordinally by UTF-16 code units (8-bit text is converted
//   from the ANSI code page first);
// - numbers (integers, reals, currency, BCD, booleans as -1/0, dates) by value;
// - text against a number is converted to a number (double), against a date
//   or SQL time stamp to a date-time, against a boolean to a boolean;
// - two booleans: False < True.
bool operator==(const Variant& a, const Variant& b);
inline bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }
bool operator<(const Variant& a, const Variant& b);
inline bool operator>(const Variant& a, const Variant& b) { return b < a; }
inline bool operator<=(const Variant& a, const Variant& b) { return !(b < a); }
inline bool operator>=(const Variant& a, const Variant& b) { return !(a < b); }

// ---- Arithmetic and logic ---------------------------------------------------
// Null on either side gives null. Empty counts as the other operand's zero
// (both empty: empty). Result kinds:
// - text + text concatenates (String unless both are 8-bit); text in any
//   other operation, or against a number, is converted to a double (to a
//   currency against a currency, to a date against a date);
// - integers (booleans as -1/0): Integer while the result fits 32 bits, then
//   Int64, then Double when even 64 bits overflow;
// - any real operand: Double (Single op Single stays Single);
// - currency with an integer, real or currency: Currency; with a date: Date;
// - date +/- number: Date; date - date: Double; other operations on dates:
//   Double. SQL time stamps count as dates; BCD values as doubles.
// `/` always divides as reals (Double, or Currency with a currency operand) and
// throws EZeroDivide "Floating point division by zero" for a zero divisor.
// IntDiv and `%` work on integers (reals rounded) and throw EDivByZero
// "Division by zero".
Variant operator+(const Variant& a, const Variant& b);
Variant operator-(const Variant& a, const Variant& b);
Variant operator*(const Variant& a, const Variant& b);
Variant operator/(const Variant& a, const Variant& b);
Variant operator%(const Variant& a, const Variant& b);
Variant IntDiv(const Variant& a, const Variant& b);
Variant operator-(const Variant& a);
// Booleans give booleans; otherwise both sides are taken as integers and
// combined bit by bit.
Variant VarAnd(const Variant& a, const Variant& b);
Variant VarOr(const Variant& a, const Variant& b);
Variant VarXor(const Variant& a, const Variant& b);
Variant VarNot(const Variant& a);
inline Variant operator&(const Variant& a, const Variant& b) { return VarAnd(a, b); }
inline Variant operator|(const Variant& a, const Variant& b) { return VarOr(a, b); }
inline Variant operator^(const Variant& a, const Variant& b) { return VarXor(a, b); }
inline Variant operator~(const Variant& a) { return VarNot(a); }
inline Variant& operator+=(Variant& a, const Variant& b) { return a = a + b; }
inline Variant& operator-=(Variant& a, const Variant& b) { return a = a - b; }
inline Variant& operator*=(Variant& a, const Variant& b) { return a = a * b; }
inline Variant& operator/=(Variant& a, const Variant& b) { return a = a / b; }

}  // namespace rtl
