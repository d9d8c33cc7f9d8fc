// Comparison of stored field values: the one place that knows how each field
// type orders. Used by TvynCommon::CompareRecords, which walks a field list.
//
// Values are compared as they lie in a record slot, behind the null byte (for an
// out-of-line value: the block's bytes, with its stored length).
// Results: negative when the key orders before the record, 0 when equal,
// positive when after; the sign is reversed for mtifoDescending.
//
// No lock, no heap allocation for short texts; collators are cached per locale
// and option set (vynCollation.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dataset/FieldType.h"
#include "memtable/vynMemTypes.h"

namespace vyn {

// A stored value: its bytes and their count (the value width for inline values,
// the stored length for out-of-line ones).
struct TvynValueRef {
  const uint8_t* Data;
  uint32_t Length;
};

// Length of a zero-terminated 8-bit text lying in v (its whole length when no
// terminator is there).
size_t AnsiLength(TvynValueRef v);

// The collation flags (cfIgnoreCase ...) that index field options ask for.
uint8_t CollationFlags(TvynifoOptions o);

// Sets FullCompare true for every type it orders except strings under
// mtifoPartial (then: both texts have the same length); leaves it unchanged for
// types it does not order (they compare equal). Raises EMemTableInvalidLocale
// "Invalid locale." when the locale cannot be used.
int CompareFieldValues(TvynValueRef KeyValue, TvynValueRef RecordValue, db::TFieldType FieldType,
                       int32_t LocaleID, TvynifoOptions Options, bool& FullCompare);

}  // namespace vyn
