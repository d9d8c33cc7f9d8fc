// TvynIndexes: the named set of a table's indexes, in insertion order, with the
// row-order index always present. The same class serves as the dependants list
// of an index (then it has no row-order index).
//
// Name lookups ignore case; several entries may carry the same name.
//
// Ownership: the set owns its indexes (and its row-order index). An index being
// destroyed is taken out of the set through its table's IndexRemoved, also while
// the set is clearing (a cascade of dependants must never leave a dangling
// entry); the set never deletes an index that is already being freed.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "memtable/index/vynIndex.h"

namespace db {
class TIndexDef;
}

namespace vyn {

class TvynIndexes {
 public:
  // withRowOrder: create the row-order index (a table's own set).
  TvynIndexes(TvynIndexHost* ADataSet, bool withRowOrder);
  ~TvynIndexes();
  TvynIndexes(const TvynIndexes&) = delete;
  TvynIndexes& operator=(const TvynIndexes&) = delete;

  int Count() const { return static_cast<int>(FIndexes.size()); }
  // Null outside 0 .. Count()-1.
  TvynIndex* GetIndex(int Ordinal) const;
  TvynIndex* Get(const rtl::String& IndexName) const;
  TvynIndex* GetByFieldNames(const rtl::String& FieldNames) const;
  TvynIndex* RowOrderIndex() const { return FRowOrderIndex; }
  void SetRowOrderIndex(TvynIndex* index) {
    NoteChoiceChange();
    FRowOrderIndex = index;
  }

  // Takes ownership.
  void AddIndex(TvynIndex* Index);
  // Raises "Missing Name or FieldNames in IndexDef!" for a definition without fields.
  TvynIndex* Add(const db::TIndexDef& IndexDef);
  void DeleteIndex(TvynIndex* Index);
  void Delete(const rtl::String& IndexName) { DeleteIndex(Get(IndexName)); }
  void Clear();
  void Empty(const rtl::String& IndexName);
  void EmptyAll();
  void ReBuild(const rtl::String& IndexName);
  void ReBuildAll();
  void MarkAllDirty();
  // Key search: answered by an ordered index that starts with FieldList's fields
  // when one exists (whichever index is current), else by a walk of the current
  // index; Index is a position in the current index either way. AutoAddIdx makes
  // such an index over an ordered current index when none exists. The index
  // chosen for a list is remembered with the choice count
  // (compare/vynChoiceChanges.h) and chosen afresh once anything it read changed.
  int Search(const TvynFieldList& FieldList, PvynRecord KeyRecord, TvynSearchType SearchType,
             bool PrimaryOnly, bool RespectFilter, bool AutoAddIdx, int& Index, bool& Found);
  void CheckRecordUniqueness(PvynRecord ARecord, PvynRecord ActualRecord);
  // Placing a new record without searching twice. Between BeginPlacement and
  // EndPlacement (one post, under the store lock), CheckRecordUniqueness(checked,
  // nullptr) remembers where its search found the place of `checked`'s key in
  // each sorted unique index whose order is its key alone; ReflectToIndexes then
  // puts the record named by SetPlacedRecord (the store's copy of `checked`,
  // same values) at that place instead of searching for it again. The
  // answer would be the same: same list, same comparison, no equal key (the
  // key was found absent), and nothing changes the index in between; the skipped
  // search is one nobody observes (TvynIndexHost::SearchObserved).
  void BeginPlacement(PvynRecord checked);
  void SetPlacedRecord(PvynRecord placed) { FPlaced = placed; }
  void EndPlacement();
  void ReflectToIndexes(TvynIndexUpdateHow How, PvynRecord OldRecord, PvynRecord NewRecord,
                        int RecordPos, bool DontVersion);
  // Called when an index of the set is destroyed: forgets it.
  void IndexRemoved(TvynIndex* Index);
  bool InClear() const { return FInClear; }

 private:
  bool HasDuplicateInStore(TvynIndex& index, PvynRecord ARecord, PvynRecord ActualRecord);
  // `record`'s position in the current index `current`, as its SearchRecord
  // answers it (progress included). REQUIRES: the store lock held.
  int PositionInCurrent(TvynIndex& current, PvynRecord record);
  int SearchThroughIndex(TvynIndex& chosen, const TvynFieldList& list, PvynRecord KeyRecord,
                         TvynSearchType SearchType, bool PrimaryOnly, bool RespectFilter,
                         int& Index, bool& Found);

  // Where a search found a checked key's place (BeginPlacement).
  struct TPlaceHint {
    TvynIndex* Index;
    int Result;    // the search's last comparison (never 0: the key was absent)
    int Position;  // its position
    int Count;     // the index's reference count at the time
  };
  const TPlaceHint* PlaceHint(const TvynIndex* index, PvynRecord record) const;

  // The last choice of Search that found an index and needed no merged list:
  // valid while the choice count, the searched list object, the current index
  // and the presence of the table's OnFilterIndex event are those it was made with.
  struct TChoice {
    const TvynFieldList* List = nullptr;
    const TvynIndex* Current = nullptr;
    uint64_t Changes = 0;
    bool FilterEvent = false;
    TvynIndex* Chosen = nullptr;
    bool Runs = true;  // TvynIndex::PartialKeysFormRuns(*List)
  };
  TChoice FChoice;
  // The choice Search makes from scratch (null: none), AutoAddIdx included.
  TvynIndex* ChooseIndex(const TvynFieldList& FieldList, TvynIndex* current, bool AutoAddIdx);

  PvynRecord FChecked = nullptr;
  PvynRecord FPlaced = nullptr;
  std::vector<TPlaceHint> FPlaceHints;

  bool FInClear = false;
  std::vector<TvynIndex*> FIndexes;  // owned, except while being freed
  TvynIndex* FRowOrderIndex = nullptr;
  TvynIndexHost* FDataSet;  // the table, through the narrow interface
};

}  // namespace vyn
