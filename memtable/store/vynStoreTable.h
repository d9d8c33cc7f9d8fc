// TvynStoreTable: what a record store asks of a table attached to it, and
// nothing more. The memory table implements it; store/ never includes the
// table's class or its index set.
//
// What the store asks:
//  - the table as a dataset (StoreDataSet): whether it is open, closing,
//    refreshing, resynchronising and clearing its buffers when the store's
//    records change under it, and, for the store's owner, the field
//    definitions, fields and calculated-field size the layout is computed from;
//  - its slot number (SetTableID) and its engine state around a fan-out
//    (TableState / SetTableState);
//  - leaving the store when the store sends its tables away (LeaveStore);
//  - upkeep of the table's index set when records change: emptied, rebuilt,
//    marked dirty, brought up to date, or told of one record's change
//    (ReflectToIndexes, on every post);
//  - the cursor positions to reset when the store is emptied;
//  - OnSetupField, raised by the layout for each variable-length field of the
//    owner; it is a plain member (users assign it on the table) and reaches
//    the handler with the table itself (StoreTable) as the sender.
//
// The table and the dataset are plain values handed over when the table is
// made, so that the store's loops over its tables (one on every post) read
// them without a virtual call; only the index upkeep is one.
//
// Ownership: the store refers to its tables and owns none of them; a table
// leaves its slot (TvynCommon::DeAttachTable) before it is destroyed.
// Locking: the store calls every member under its lock (TvynCommon::Guard()).
#pragma once

#include <cstdint>
#include <functional>

#include "memtable/vynMemTypes.h"

namespace db {
class TDataSet;
class TField;
}  // namespace db

namespace vyn {

class TvynCommon;
class TvynCustomMemTable;

// Raised while the layout is computed, for each variable-length field of the
// table (FieldFlags holds kFieldFlag* bits; the handler may change them).
using TvynOnSetupField =
    std::function<void(TvynCustomMemTable* DataSet, db::TField* Field, uint8_t& FieldFlags)>;

class TvynStoreTable {
 public:
  // The table itself: the sender of its events.
  TvynCustomMemTable* StoreTable() const { return FStoreTable; }
  db::TDataSet& StoreDataSet() const { return FStoreDataSet; }

  // The table's slot in the store (its bookmark slot in every record).
  virtual void SetTableID(int value) = 0;
  virtual TvynState TableState() const = 0;
  virtual void SetTableState(TvynState value) = 0;
  // The store sends the table away: a table attached to another table's store
  // moves to a store of its own; any other is closed. The store empties the
  // slot afterwards.
  virtual void LeaveStore(const TvynCommon& store) = 0;

  // The table's index set (each called only while the table is open).
  virtual void EmptyIndexes() = 0;
  virtual void RebuildIndexes() = 0;
  virtual void MarkIndexesDirty() = 0;
  virtual void UpdateIndexes() = 0;
  // One record changed: every index of the table follows (recordPos is the
  // record's position in the current index for the table that posted, else -1).
  virtual void ReflectToIndexes(TvynIndexUpdateHow how, PvynRecord oldRecord,
                                PvynRecord newRecord, int recordPos, bool dontVersion) = 0;

  virtual void SetCursorRecNo(int value) = 0;
  virtual void SetReposRecNo(int value) = 0;

  TvynOnSetupField OnSetupField;

 protected:
  // `table` and `dataSet` are the same object, the one being made.
  TvynStoreTable(TvynCustomMemTable* table, db::TDataSet& dataSet)
      : FStoreTable(table), FStoreDataSet(dataSet) {}
  ~TvynStoreTable() = default;
  TvynStoreTable(const TvynStoreTable&) = delete;
  TvynStoreTable& operator=(const TvynStoreTable&) = delete;

 private:
  TvynCustomMemTable* const FStoreTable;
  db::TDataSet& FStoreDataSet;
};

}  // namespace vyn
