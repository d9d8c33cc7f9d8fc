// Storage of a Variant array (internal to the Variant units).
//
// Invariants: DimCount is 1 or 2; Bounds[d].Count >= 0; the element count is
// the product of the counts; elements of a varByte array live in Bytes (one
// byte each, Items unused), those of any other element kind in Items, each
// already of ElemType unless ElemType is varVariant. Element (i, j) of a
// two-dimensional array is at (i - Low1) + (j - Low2) * Count1: the first index
// runs fastest, as in the platform's arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rtl/Variant.h"

namespace rtl {

struct VarArrayBound {
  int Low = 0;
  int Count = 0;
  int High() const { return Low + Count - 1; }
};

struct VarArrayData {
  TVarType ElemType = varVariant;
  int DimCount = 1;
  VarArrayBound Bounds[2];
  std::vector<uint8_t> Bytes;
  std::vector<Variant> Items;

  bool IsBytes() const { return ElemType == varByte; }
  size_t ElementCount() const;
  // Offset of an element; throws EVariantBadIndexError outside the bounds.
  size_t OffsetOf(const int* indexes, int count) const;
  Variant Get(size_t offset) const;
  // Converts the value to the element kind (unless varVariant) and stores it.
  void Put(size_t offset, const Variant& value);
  // The initial value of an element of the given kind.
  static Variant ZeroOf(TVarType elemType);
};

// True for the kinds that VarArrayCreate accepts as element kinds.
bool IsValidArrayElementType(TVarType elemType) noexcept;

}  // namespace rtl
