// TvynFieldOwner: what the compare code asks of the table whose fields a field
// list holds, and nothing more. The memory table implements it (through
// TvynIndexHost, index/vynIndexHost.h); compare/ never includes the table's
// class.
//
// What the compare code asks:
//  - at build time (TvynFieldList::Build, Add, SetOptions): the fields by name
//    (OwnerDataSet), the store whose layout gives each field's slot offset
//    (Common), the vocabulary of field texts ("SUM", "DATE", "N" ...: the
//    three Get...Field... lookups, virtual so that a derived table may change
//    them), and RecalcOnIndex switched on when a list names a calculated field;
//  - per comparison: the two value events below. They are plain members, read
//    without a virtual call (a field list resolves each entry's owner once,
//    when the entry is added); a handler receives the table itself
//    (HostTable) as its sender. Users assign them on the table.
//
// Ownership: a field list refers to the owners of its fields and owns none;
// an owner outlives the lists built on it (a table owns its indexes, and the
// indexes their lists).
// Locking: none here; comparisons run under the store lock.
#pragma once

#include <cstdint>
#include <functional>

#include "dataset/FieldType.h"
#include "memtable/vynMemTypes.h"

namespace db {
class TDataSet;
class TField;
}  // namespace db

namespace vyn {

class TvynCommon;
class TvynCustomMemTable;

// Compares two values of Field (KeyField: the key's, AField: the record's).
// Leaving FullCompare true goes on to the next field on equality; Result is
// negative when the key comes first.
using TvynOnCompareFields = std::function<void(
    TvynCustomMemTable* DataSet, db::TField* AFld, const uint8_t* KeyField, const uint8_t* AField,
    db::TFieldType FieldType, TvynifoOptions Options, bool& FullCompare, int& Result)>;
// Size is the byte count in and out; ResultBuffer starts as Buffer and may be
// pointed at other bytes that stay valid until the next call.
using TvynOnCompressField =
    std::function<void(TvynCustomMemTable* DataSet, db::TField* Field, const uint8_t* Buffer,
                       int& Size, const uint8_t*& ResultBuffer)>;

class TvynFieldOwner {
 public:
  // The table itself: the sender of its events.
  virtual TvynCustomMemTable* HostTable() = 0;
  // The table as a dataset: its fields by name.
  virtual db::TDataSet& OwnerDataSet() = 0;
  virtual TvynCommon& Common() const = 0;

  // The vocabulary of field texts (the text is upper-cased): an aggregate word,
  // else an extraction word, gives the entry's options; AAggregateFieldNaming
  // names the entry by GetAggregateFieldName.
  virtual rtl::String GetAggregateFieldName(const rtl::String& AFieldName,
                                            TvynifoOptions AOptions) const = 0;
  virtual TvynifoOptions GetAggregateFieldOption(const rtl::String& AFunction) const = 0;
  virtual TvynifoOptions GetExtractFieldOption(const rtl::String& AOption) const = 0;
  virtual void SetRecalcOnIndex(bool value) = 0;

  // Raised by record comparison for values of this table's fields.
  TvynOnCompareFields OnCompareFields;
  // Decompresses a value stored compressed (mtpfSmall or OnSetupField), before
  // it is compared or read.
  TvynOnCompressField OnDecompressField;

  // True when a comparison of this table's values reaches application code.
  bool HasCompareHandlers() const { return OnCompareFields || OnDecompressField; }

 protected:
  ~TvynFieldOwner() = default;
};

// The store's owner as a field owner; null when it is not a memory table.
TvynFieldOwner* StoreOwnerAsFieldOwner(const TvynCommon& common);

// The owner whose events a comparison raises for a list entry: the entry's own
// (FieldTable), else, for a field of another kind of dataset, the store's
// owner; null when neither is a memory table. Inline: every record comparison
// and key search asks it.
inline TvynFieldOwner* CompareEventOwner(TvynFieldOwner* entryOwner, const TvynCommon& common) {
  return entryOwner != nullptr ? entryOwner : StoreOwnerAsFieldOwner(common);
}

}  // namespace vyn
