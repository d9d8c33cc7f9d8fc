// Variant arrays: creation, bounds, element access and byte arrays.
#include <cstring>
#include <limits>

#include "rtl/Utf.h"
#include "rtl/VariantArray.h"

namespace rtl {

namespace {

[[noreturn]] void BadIndex() { throw EVariantBadIndexError(SVarArrayBounds); }
[[noreturn]] void InvalidArg() { throw EVariantInvalidArgError(SVarInvalid); }
[[noreturn]] void CreateError() { throw EVariantArrayCreateError(SVarArrayCreate); }

// Every array accessor goes through this, so a non-array Variant throws EVariantInvalidArgError
// and never a bad_variant_access.
VarArrayData& ArrayOf(const Variant& v) {
  VarArrayData* data = v.RawArray();
  if (!data) InvalidArg();
  return *data;
}

// Byte arrays keep raw bytes in Bytes and every other kind keeps Variants in Items. Every element
// starts as its kind's zero, so Get never meets an unset slot.
std::unique_ptr<VarArrayData> NewArray(TVarType elemType, int dimCount,
                                       const VarArrayBound* bounds) {
  auto data = std::make_unique<VarArrayData>();
  data->ElemType = elemType;
  data->DimCount = dimCount;
  for (int d = 0; d < dimCount; ++d) data->Bounds[d] = bounds[d];
  size_t count = data->ElementCount();
  if (data->IsBytes()) {
    data->Bytes.assign(count, 0);
  } else {
    data->Items.assign(count, VarArrayData::ZeroOf(elemType));
  }
  return data;
}

}  // namespace

// Empty, null, dispatch, error, unknown and decimal are not listed, so VarArrayCreate refuses them
// with EVariantArrayCreateError.
bool IsValidArrayElementType(TVarType t) noexcept {
  switch (t) {
    case varSmallint: case varInteger: case varSingle: case varDouble:
    case varCurrency: case varDate: case varOleStr: case varBoolean:
    case varVariant: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varUInt64: case varString:
    case varUString: case varSQLTimeStamp: case varFMTBcd:
      return true;
    default:
      return false;
  }
}

// The flat element count is the product of the dimension counts; it is 0 when any dimension has no
// elements.
size_t VarArrayData::ElementCount() const {
  size_t n = size_t(Bounds[0].Count);
  if (DimCount == 2) n *= size_t(Bounds[1].Count);
  return n;
}

// The first index runs fastest. With bounds [1..3] x [0..1] (counts 3 and 2), indexes (2, 1) give
// rel 1 and 1, so the offset is 1*1 + 1*3 = 4. The subtraction is done in int64_t so an extreme
// index cannot overflow, and a wrong index count throws before any bound is checked.
size_t VarArrayData::OffsetOf(const int* indexes, int count) const {
  if (count != DimCount) InvalidArg();
  size_t offset = 0;
  size_t stride = 1;
  for (int d = 0; d < count; ++d) {
    int64_t rel = int64_t(indexes[d]) - Bounds[d].Low;
    if (rel < 0 || rel >= Bounds[d].Count) BadIndex();
    offset += size_t(rel) * stride;
    stride *= size_t(Bounds[d].Count);
  }
  return offset;
}

// The offset is not checked here; callers pass the result of OffsetOf. A byte element comes back
// as a varByte Variant.
Variant VarArrayData::Get(size_t offset) const {
  if (IsBytes()) return Variant(Bytes[offset]);
  return Items[offset];
}

// Conversion happens before the store, so a value that cannot be converted throws and leaves the
// element unchanged. varVariant elements keep the value's own kind.
void VarArrayData::Put(size_t offset, const Variant& value) {
  if (IsBytes()) {
    Bytes[offset] = uint8_t(VarAsType(value, varByte).RawInt());
  } else if (ElemType == varVariant) {
    Items[offset] = value;
  } else {
    Items[offset] = VarAsType(value, ElemType);
  }
}

Variant VarArrayData::ZeroOf(TVarType elemType) {
  switch (elemType) {
    case varVariant: return Variant();
    case varSingle: case varDouble: case varDate: return Variant::FromDouble(elemType, 0);
    // BCD zero is a zeroed TBcd with Precision 1. Boolean and the integer kinds take the default
    // branch as int64 0.
    case varCurrency: return Variant(Currency{});
    case varOleStr: case varUString: return Variant(String());
    case varString: return Variant(AnsiString());
    case varSQLTimeStamp: return Variant(TSQLTimeStamp{});
    case varFMTBcd: {
      TBcd zero{};
      zero.Precision = 1;
      return Variant(zero);
    }
    default: return Variant::FromInt(elemType, 0);
  }
}

// The count is computed in int64_t, so hi - lo + 1 cannot overflow. {5, 4} gives 0 elements, while
// {0, -2} gives -1 and is refused.
Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType) {
  if (bounds.size() != 2 && bounds.size() != 4) CreateError();
  if (!IsValidArrayElementType(elementType)) CreateError();
  VarArrayBound b[2];
  int dims = int(bounds.size() / 2);
  const int* p = bounds.begin();
  for (int d = 0; d < dims; ++d) {
    int64_t lo = p[2 * d], hi = p[2 * d + 1];
    int64_t count = hi - lo + 1;
    if (count < 0 || count > std::numeric_limits<int>::max()) CreateError();
    b[d].Low = int(lo);
    b[d].Count = int(count);
  }
  return Variant::FromArray(NewArray(elementType, dims, b));
}

// Elements are copied with their own kinds; the bounds are 0 to size - 1, stored as low 0 and a
// count of size.
Variant VarArrayOf(const std::vector<Variant>& values) {
  auto data = std::make_unique<VarArrayData>();
  data->ElemType = varVariant;
  data->DimCount = 1;
  data->Bounds[0] = {0, int(values.size())};
  data->Items = values;
  return Variant::FromArray(std::move(data));
}

Variant VarArrayOf(std::initializer_list<Variant> values) {
  return VarArrayOf(std::vector<Variant>(values));
}

int VarArrayDimCount(const Variant& v) noexcept {
  VarArrayData* data = v.RawArray();
  return data ? data->DimCount : 0;
}

// Dimensions are numbered from 1; a dimension outside 1..DimCount throws EVariantBadIndexError
// rather than the invalid-argument error.
int VarArrayLowBound(const Variant& v, int dim) {
  const VarArrayData& data = ArrayOf(v);
  if (dim < 1 || dim > data.DimCount) BadIndex();
  return data.Bounds[dim - 1].Low;
}

int VarArrayHighBound(const Variant& v, int dim) {
  const VarArrayData& data = ArrayOf(v);
  if (dim < 1 || dim > data.DimCount) BadIndex();
  return data.Bounds[dim - 1].High();
}

// The count is measured from the last dimension's low bound, so highBound = low - 1 empties it. In
// two dimensions, resizing the flat storage keeps the offsets of existing elements: going from 3x2
// to 3x4 keeps offsets 0..5 and adds 6..11 as zeros.
void VarArrayRedim(Variant& v, int highBound) {
  VarArrayData& data = ArrayOf(v);
  int last = data.DimCount - 1;
  int64_t count = int64_t(highBound) - data.Bounds[last].Low + 1;
  if (count < 0) CreateError();
  if (data.DimCount == 1) {
    if (data.IsBytes()) {
      data.Bytes.resize(size_t(count), 0);
    } else {
      data.Items.resize(size_t(count), VarArrayData::ZeroOf(data.ElemType));
    }
    data.Bounds[0].Count = int(count);
    return;
  }
  // The last index runs slowest, so whole columns are kept or added at the end.
  size_t newSize = size_t(data.Bounds[0].Count) * size_t(count);
  if (data.IsBytes()) {
    data.Bytes.resize(newSize, 0);
  } else {
    data.Items.resize(newSize, VarArrayData::ZeroOf(data.ElemType));
  }
  data.Bounds[last].Count = int(count);
}

// Passing &i with a count of 1 makes OffsetOf reject a two-dimensional array with
// EVariantInvalidArgError.
Variant Variant::GetElement(int i) const {
  const VarArrayData& data = ArrayOf(*this);
  return data.Get(data.OffsetOf(&i, 1));
}

Variant Variant::GetElement(int i, int j) const {
  const VarArrayData& data = ArrayOf(*this);
  int idx[2] = {i, j};
  return data.Get(data.OffsetOf(idx, 2));
}

void Variant::SetElement(int i, const Variant& value) {
  VarArrayData& data = ArrayOf(*this);
  data.Put(data.OffsetOf(&i, 1), value);
}

void Variant::SetElement(int i, int j, const Variant& value) {
  VarArrayData& data = ArrayOf(*this);
  int idx[2] = {i, j};
  data.Put(data.OffsetOf(idx, 2), value);
}

// This is the storage of this Variant itself, not a copy; it stays valid until the array is
// resized or the Variant changes.
const uint8_t* Variant::ByteArrayData() const {
  const VarArrayData& data = ArrayOf(*this);
  if (!data.IsBytes() || data.DimCount != 1) InvalidArg();
  return data.Bytes.empty() ? nullptr : data.Bytes.data();
}

uint8_t* Variant::ByteArrayData() {
  // Forwards to the const form for its checks; casting the constness away is sound because the
  // bytes belong to this non-const Variant.
  return const_cast<uint8_t*>(static_cast<const Variant&>(*this).ByteArrayData());
}

size_t Variant::ByteArraySize() const {
  const VarArrayData& data = ArrayOf(*this);
  if (!data.IsBytes() || data.DimCount != 1) InvalidArg();
  return data.Bytes.size();
}

Variant VarFromBytes(const void* bytes, size_t size) {
  // Sizes above the int maximum cannot be expressed as bounds and throw. The source is read only
  // when size is non-zero, so a null pointer is accepted for zero bytes.
  if (size > size_t(std::numeric_limits<int>::max())) CreateError();
  auto data = std::make_unique<VarArrayData>();
  data->ElemType = varByte;
  data->DimCount = 1;
  data->Bounds[0] = {0, int(size)};
  if (size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    data->Bytes.assign(p, p + size);
  }
  return Variant::FromArray(std::move(data));
}

// A non-array or a two-dimensional array throws a cast error naming both kinds, for example
// "(Integer) into type (Array Byte)". Other element kinds are converted one by one through
// VarAsType, so a value such as 300 throws its conversion error.
std::vector<uint8_t> VarToBytes(const Variant& v) {
  if (v.IsEmpty() || v.IsNull()) return {};
  VarArrayData* data = v.RawArray();
  if (!data || data->DimCount != 1) {
    throw EVariantTypeCastError(U("Could not convert variant of type (") +
                                VarTypeAsText(v.VarType()) + u") into type (" +
                                VarTypeAsText(varArray | varByte) + u")");
  }
  if (data->IsBytes()) return data->Bytes;
  std::vector<uint8_t> out;
  out.reserve(data->Items.size());
  for (const Variant& item : data->Items) {
    out.push_back(uint8_t(VarAsType(item, varByte).RawInt()));
  }
  return out;
}

}  // namespace rtl
