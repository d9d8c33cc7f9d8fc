// Variant core: storage, kinds, predicates and the kind names.
//
// Conversions are in VariantConvert.cpp, arrays in VariantArray.cpp,
// comparison in VariantCompare.cpp and arithmetic in VariantOps.cpp.
#include "rtl/Variant.h"

#include "rtl/StrUtils.h"
#include "rtl/Utf.h"
#include "rtl/VariantArray.h"

namespace rtl {

// Takes ownership of the given storage; a null pointer gives a box with no array, which get()
// reports as nullptr.
VarArrayBox::VarArrayBox(std::unique_ptr<VarArrayData> data) : FData(std::move(data)) {}
// Copies the element storage deeply, so two Variants never share elements; a box without storage
// copies as one without storage.
VarArrayBox::VarArrayBox(const VarArrayBox& other)
    : FData(other.FData ? std::make_unique<VarArrayData>(*other.FData) : nullptr) {}
VarArrayBox::VarArrayBox(VarArrayBox&& other) noexcept = default;
// Builds the copy before releasing the old storage and skips the work entirely when assigned to
// itself.
VarArrayBox& VarArrayBox::operator=(const VarArrayBox& other) {
  if (this != &other) {
    FData = other.FData ? std::make_unique<VarArrayData>(*other.FData) : nullptr;
  }
  return *this;
}
VarArrayBox& VarArrayBox::operator=(VarArrayBox&& other) noexcept = default;
VarArrayBox::~VarArrayBox() = default;

// Takes the kind before moving the storage, then clears the source so that it reads as empty, as
// the header's value rules require of a moved-from Variant.
Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    FType = other.FType;
    FValue = std::move(other.FValue);
    other.Clear();
  }
  return *this;
}

// Switching the storage to monostate releases any string, BCD or array the Variant held.
void Variant::Clear() noexcept {
  FType = varEmpty;
  FValue.emplace<std::monostate>();
}

// Null has the same empty storage as an unassigned Variant; only the kind code differs.
Variant Variant::Null() noexcept {
  Variant v;
  v.FType = varNull;
  return v;
}

Variant Variant::Date(TDateTime value) noexcept { return FromDouble(varDate, value); }

Variant VarToDateVariant(TDateTime v) { return Variant::Date(v); }

// Non-arrays give nullptr. For arrays the std::get relies on the varArray bit and VarArrayBox
// storage being set together, as FromArray does.
VarArrayData* Variant::RawArray() const noexcept {
  if (!IsArray()) return nullptr;
  return std::get<VarArrayBox>(FValue).get();
}

// REQUIRES: data is not null, because its element kind is read first. The kind is varArray plus
// the element kind, for example 0x2000 | varByte = 0x2011.
Variant Variant::FromArray(std::unique_ptr<VarArrayData> data) {
  Variant v;
  v.FType = varArray | data->ElemType;
  v.FValue.emplace<VarArrayBox>(std::move(data));
  return v;
}

// A varUInt64 value goes into uint64_t storage so that RawUInt finds it; for example,
// FromInt(varUInt64, -1) stores 2^64 - 1. Every other kind stays int64_t.
Variant Variant::FromInt(TVarType type, int64_t value) noexcept {
  Variant v;
  v.FType = type;
  if (type == varUInt64) {
    v.FValue = static_cast<uint64_t>(value);
  } else {
    v.FValue = value;
  }
  return v;
}

Variant Variant::FromDouble(TVarType type, double value) noexcept {
  Variant v;
  v.FType = type;
  // A single is rounded through float so the stored double is exactly the float, as the float
  // constructor does; 0.1 is stored as 0.100000001490116...
  v.FValue = type == varSingle ? double(float(value)) : value;
  return v;
}

bool VarIsStr(const Variant& v) noexcept {
  TVarType t = v.VarType();
  return t == varString || t == varUString || t == varOleStr;
}

bool VarIsOrdinal(const Variant& v) noexcept {
  switch (v.VarType()) {
    case varSmallint:
    case varInteger:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
      return true;
    default:
      return false;
  }
}

bool VarIsFloat(const Variant& v) noexcept {
  switch (v.VarType()) {
    case varSingle:
    case varDouble:
    case varCurrency:
    case varFMTBcd:
      return true;
    default:
      return false;
  }
}

bool VarIsNumeric(const Variant& v) noexcept { return VarIsOrdinal(v) || VarIsFloat(v); }

bool VarIsType(const Variant& v, TVarType type) noexcept { return v.VarType() == type; }

// The table is indexed by kind code, from 0x00 to 0x15 (varUInt64), so its entries must stay in
// code order. The array bit is masked off first and then becomes the "Array " prefix: 0x2011 gives
// "Array Byte", and an unlisted code such as 0x0200 gives "$" and four hex digits.
String VarTypeAsText(TVarType type) {
  static const char* const kNames[] = {
      "Empty",   "Null",     "Smallint", "Integer", "Single",  "Double",
      "Currency", "Date",    "OleStr",   "Dispatch", "Error",  "Boolean",
      "Variant", "Unknown",  "Decimal",  "$0F",     "ShortInt", "Byte",
      "Word",    "LongWord", "Int64",    "UInt64"};
  TVarType base = type & varTypeMask;
  String result;
  if (base <= varUInt64) {
    result = U(kNames[base]);
  } else if (base == varString) {
    result = u"String";
  } else if (base == varUString) {
    result = u"UnicodeString";
  } else if (base == varSQLTimeStamp) {
    result = u"SQLTimeStampVariantType";
  } else if (base == varFMTBcd) {
    result = u"FMTBcdVariantType";
  } else {
    result = u"$" + IntToHex(int32_t(base), 4);
  }
  if (type & varArray) result = u"Array " + result;
  return result;
}

}  // namespace rtl
