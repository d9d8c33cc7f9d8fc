// The --fields text of `vyn import`: "NAME:Type[:Size];..." with the type names of
// the binary snapshot format ("String", "Integer", "Graphic" ... compared exactly,
// as the format compares them), for example
//   DTYPE:String:20;DNO:String:10;PHRASE:String:30;PICT1:Graphic
//
// Rules: blanks around a name, type or size are ignored; one trailing ";" is
// allowed; names are unique without regard to letter case; the type must be one
// the memory table stores (not ADT, Array, Reference, DataSet, Variant ...);
// String, FixedChar, WideString, FixedWideChar, Bytes and VarBytes need a size
// of 1 or more; Guid is 38 (given or not); BCD and FMTBcd take an optional
// number of decimal places, the blob types an optional size; every other type
// takes none. Any other text raises TUsageError naming the entry.
#pragma once

#include <string>
#include <vector>

#include "dataset/FieldType.h"
#include "rtl/StringTypes.h"

namespace vyncli {

struct TFieldDecl {
  rtl::String Name;
  db::TFieldType Type = db::ftUnknown;
  int Size = 0;
};

std::vector<TFieldDecl> ParseFieldsOption(const std::string& text);

// Whether a memory-table field of type t can be made from a type and a size
// alone (the types above; not ADT, Array and the types the table cannot store).
bool MemTableStores(db::TFieldType t);

}  // namespace vyncli
