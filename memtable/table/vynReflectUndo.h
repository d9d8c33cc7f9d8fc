// TvynReflectUndo: makes posting one record all-or-nothing across the indexes.
//
// TvynCommon::ReflectToIndexes carries a change into every index of every table
// over a store, one index after the other; a filter function, a comparison
// event or a failed allocation may throw part-way, leaving some indexes changed
// and others not. Taken just before the change is reflected, this remembers what
// the reflection may alter, and Restore puts it back exactly:
//  - for a new record: it leaves every index it entered;
//  - for an edited stored record: it returns to the position it held in each
//    index (it may have moved, or left an index, part-way);
//  - in both cases every index's sorted and dirty flags, every table's
//    reposition mark and the record's RecordNo are as they were.
//
// Only the indexes' public reference operations are used. Taking the snapshot
// of an edit looks the record up in each non-row-order index (TvynIndex::
// PositionOf, O(log n), no key comparison); a new record needs no lookup until
// a failure.
//
// Locking: construct and Restore under the store lock held across the
// reflection, so that nobody else changes an index in between.
#pragma once

#include <array>
#include <vector>

#include "memtable/vynMemTypes.h"

namespace vyn {

class TvynCommon;
class TvynCustomMemTable;
class TvynIndex;

class TvynReflectUndo {
 public:
  // record: a new store record that is in no index yet (edit false), or the
  // stored record about to be edited, still holding its old values (edit true).
  TvynReflectUndo(TvynCommon& common, PvynRecord record, bool edit);
  TvynReflectUndo(const TvynReflectUndo&) = delete;
  TvynReflectUndo& operator=(const TvynReflectUndo&) = delete;

  // Puts the indexes back as they were at construction. Never throws: an index
  // that cannot take the record back (its reinsertion failed to allocate) is
  // marked unsorted and dirty instead, so that it is rebuilt before its next use.
  void Restore() noexcept;

 private:
  struct IndexState {
    TvynIndex* index;
    int position;  // the edited record's place; -1 = not in this index or untouched
    bool keep;     // the row-order index, which an edit never moves
    bool sorted;
    bool dirty;
  };
  struct TableState {
    TvynCustomMemTable* table;
    int reposRecNo;
  };

  // A few entries in place, the rest on the heap: a snapshot is taken for
  // every posted record, and most stores have one table with few indexes.
  template <class T, size_t N>
  class TShortList {
   public:
    void push_back(const T& item) {
      if (FCount < N)
        FInline[FCount] = item;
      else
        FMore.push_back(item);
      ++FCount;
    }
    template <class F>
    void ForEach(F&& f) const {
      for (size_t i = 0; i < FCount && i < N; ++i) f(FInline[i]);
      for (const T& item : FMore) f(item);
    }

   private:
    std::array<T, N> FInline{};
    size_t FCount = 0;
    std::vector<T> FMore;
  };

  PvynRecord FRecord;
  bool FEdit;
  int32_t FRecordNo;
  TShortList<IndexState, 8> FIndexes;
  TShortList<TableState, 2> FTables;
};

}  // namespace vyn
