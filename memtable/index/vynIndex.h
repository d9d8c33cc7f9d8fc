// TvynIndex: one ordered (or merely collected) view of a memory table's records:
// a list of references to stored records, built from the store or from a base
// index, optionally narrowed to a key range, to certain update statuses and to
// the records a filter accepts, and sorted on a TvynFieldList.
//
// Invariants:
//  - every reference points at a record of the table's store;
//  - IsSorted() && !IsDirty() => the references are in non-decreasing order of
//    IndexCompareRecords (all fields, with tie-break);
//  - the row-order index has an empty field list and type mtitNonSorted;
//  - while RecordIDsInOrder(), position i holds the record whose RecordID is i,
//    for every position: a load from the store without gaps makes it so, an
//    append of the record numbered Count() and a delete of the last reference
//    keep it, and any other change of the references ends it (until the next
//    load or clear). Record IDs of stored records change only for records that
//    are not referenced here (the store renumbers past its first gap, and such
//    a gap is a record deleted from the row order). The row order of a table
//    that only ever appended holds it, and finds a record's position from its
//    ID without a descent;
//  - a sorted index keeps beside each reference the key prefix of its record's
//    first index field (compare/vynKeyPrefix.h) whenever that field can be
//    summarised; searches and sorts compare prefixes first and run the full
//    comparison only on equal prefixes, so the order is exactly the full one.
//    The prefixes are made with FKeyPrefix; a change of the field list, its
//    options, the locale or the table's compare handlers is seen at the next
//    search, insert or sort, which then remakes them all.
//
// Every change of what a key search's choice of index reads (sorted, dirty,
// filtered, filter function or parser, range, admitted statuses, row order),
// and the index's creation and destruction, bump the choice count
// (compare/vynChoiceChanges.h); see TvynIndexes::Search.
//
// Ownership: an index owns its field list, its range key copies, its filter
// parser and its dependants (the indexes created with it as their base); it does
// not own the records it references. Destroying an index tells its table
// (IndexRemoved), leaves its base's dependants and destroys its own dependants.
//
// The index sees its table only through TvynIndexHost (vynIndexHost.h): store,
// open state, progress and state, filter hooks, cursor position, upkeep switches
// and index removal. index/ never includes the table's class.
//
// Locking: Load, ReSort, Search, SearchRecord and SearchRecordID take the store
// lock for their whole run (unless the store is standalone).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "memtable/compare/vynChoiceChanges.h"
#include "memtable/compare/vynFieldList.h"
#include "memtable/compare/vynKeyPrefix.h"
#include "memtable/index/vynIndexHost.h"
#include "memtable/index/vynRecordFilter.h"
#include "memtable/index/vynReferenceList.h"
#include "memtable/vynMemTypes.h"

namespace db {
class TIndexDef;
}

namespace vyn {

class TvynCustomMemTable;
class TvynIndex;
class TvynIndexes;

// Per-index filter function and the table's OnFilterIndex event.
using TvynOnFilterIndex =
    std::function<void(TvynCustomMemTable* DataSet, TvynIndex* Index, bool& Accept)>;

inline constexpr const char16_t* kRowOrderIndexName = u"__MT__ROWORDER_";
inline constexpr const char16_t* kDefaultIndexName = u"__MT__DEFAULT_";
inline constexpr const char16_t* kAutoIndexPrefix = u"__MT__AUTO_";
inline constexpr const char16_t* kDefSortIndexName = u"__MT__DEFSORT_";
inline constexpr const char16_t* kRangeIndexName = u"__MT__RANGE_";
inline constexpr const char16_t* kDetailIndexName = u"__MT__DETAIL_";
inline constexpr const char16_t* kGroupIndexName = u"__MT__GROUP_";

class TvynIndex {
 public:
  // AHost: the table the index belongs to, seen through the narrow interface of
  // vynIndexHost.h (a TvynCustomMemTable* converts to it).
  TvynIndex(TvynIndex* ABase, const rtl::String& Name, TvynIndexHost* AHost,
            const rtl::String& Fields, TvynMemTableCompareOptions Options,
            TvynIndexType IndexType);
  TvynIndex(TvynIndex* ABase, const db::TIndexDef& IndexDef, TvynIndexHost* AHost);
  ~TvynIndex();
  TvynIndex(const TvynIndex&) = delete;
  TvynIndex& operator=(const TvynIndex&) = delete;

  // --- properties -------------------------------------------------------------------
  const rtl::String& Name() const { return FName; }
  void SetName(const rtl::String& value) { FName = value; }
  const rtl::String& IndexFields() const { return FIndexFields; }
  TvynFieldList& IndexFieldList() { return FIndexFieldList; }
  const TvynFieldList& IndexFieldList() const { return FIndexFieldList; }
  TvynMemTableCompareOptions IndexOptions() const { return FIndexOptions; }
  TvynIndexType IndexType() const { return FType; }
  TvynCustomMemTable* Dataset() const { return FDataSet; }
  // The references in index order (a counted B+-tree: positional access, insert and
  // erase in O(log n), iteration and neighbouring positions in O(1)).
  TvynReferenceList& References() { return FReferences; }
  const TvynReferenceList& References() const { return FReferences; }
  int Count() const { return static_cast<int>(FReferences.size()); }
  PvynRecord Reference(int i) const { return FReferences[static_cast<size_t>(i)]; }
  TvynIndex* Base() const { return FBaseIndex; }
  TvynIndexes& DependantIndexes() { return *FDependantIndexes; }
  bool IsRowOrder() const { return FRowOrder; }
  void SetRowOrder(bool value) {
    NoteChoiceChange();
    FRowOrder = value;
  }
  db::TUpdateStatusSet UpdateStatus() const { return FUpdateStatus; }
  void SetUpdateStatus(db::TUpdateStatusSet value) {
    NoteChoiceChange();
    FUpdateStatus = value;
  }
  bool IsSorted() const { return FSorted; }
  void SetIsSorted(bool value) {
    if (value != FSorted) NoteChoiceChange();
    FSorted = value;
  }
  bool IsDirty() const { return FDirty; }
  void SetIsDirty(bool value) {
    if (value != FDirty) NoteChoiceChange();
    FDirty = value;
  }
  bool IsFiltered() const { return FIsFiltered; }
  void SetIsFiltered(bool value) {
    if (value != FIsFiltered) NoteChoiceChange();
    FIsFiltered = value;
  }
  bool IsRange() const { return FIsRange; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  PvynRecord RangeStartKey() const { return FRangeStartKey; }
  PvynRecord RangeEndKey() const { return FRangeEndKey; }
  void SetRangeStartKey(PvynRecord value);
  void SetRangeEndKey(PvynRecord value);
  bool IsOrdered() const { return FSorted && !FDirty; }
  bool IsFullScope() const { return !FDirty && !FIsFiltered && !FIsRange; }
  bool BeingFreed() const { return FBeingFreed; }
  // The parsed filter of a filtered index (vynRecordFilter.h), owned.
  TvynRecordFilter* FilterParser() const { return FFilterParser.get(); }
  void SetFilterParser(std::unique_ptr<TvynRecordFilter> parser);
  const TvynOnFilterIndex& FilterFunc() const { return FFilterFunc; }
  void SetFilterFunc(TvynOnFilterIndex func) {
    NoteChoiceChange();
    FFilterFunc = std::move(func);
  }

  // --- building -------------------------------------------------------------------------
  void Load();
  void ReSort();
  void Rebuild();
  void Clear();
  void RebuildDepending();

  // --- searching ------------------------------------------------------------------------
  // FieldList null = the index's own list. Returns the last comparison's result.
  int Search(const TvynFieldList* FieldList, PvynRecord KeyRecord, TvynSearchType SearchType,
             bool PrimaryOnly, bool RespectFilter, int& Index, bool& Found);
  int SearchRecord(PvynRecord KeyRecord, int& Index, bool PrimaryOnly, bool RespectFilter);
  int SearchRecordID(int32_t RecordID, int& Index);
  // True while position i holds the record numbered i, for every position (see
  // the invariants above).
  bool RecordIDsInOrder() const {
    return FIDsInOrder && FIDsInOrderEdits == FReferences.Edits();
  }
  // The row order's position of `record` when RecordIDsInOrder() gives it
  // without a look at the references (its record ID, below Count()), else -1:
  // SearchRecord's answer then, less its progress report. REQUIRES: the store
  // lock held.
  int RowPositionByID(PvynRecord record) const {
    if (!FRowOrder || record == nullptr || !RecordIDsInOrder()) return -1;
    const int32_t id = record->RecordID;
    return id >= 0 && id < Count() ? id : -1;
  }
  // Position of `record` itself (by pointer) in the references, or -1; no
  // progress. In a sorted index whose references' keys are current, found by the
  // key descent on the record's own key prefix and a look at the few references
  // that share it (the leaf an erase touches anyway); otherwise, and for long runs
  // of one prefix, through the reference list's locator (O(log n), key-free, so it
  // holds in a dirty or unsorted index too). Either way the answer is the one
  // position holding that pointer.
  int PositionOf(PvynRecord record) const;
  bool IsDependingOn(const TvynIndex* AIndex) const;
  // True when this index holds every record `other` holds, so that a key search
  // may answer through it for `other`: along the chain of bases up to `other` (or
  // the store) no index filters, bounds a range or leaves out a status `other`
  // shows, and no OnFilterIndex event can judge the two indexes differently.
  bool HoldsEveryRecordOf(const TvynIndex& other) const;

  // --- internals shared with the index set and the table -----------------------------
  int IndexCompareRecords(const TvynFieldList& FieldList, PvynRecord KeyRecord,
                          PvynRecord ARecord, bool PrimaryOnly, bool TieBreak, bool Partial,
                          bool NullsUnequal);
  bool AcceptRecord(PvynRecord ARecord, bool CheckRange);
  // IndexCompareRecords(FieldList, KeyRecord, reference at Position, PrimaryOnly, no
  // tie-break, not partial), answered by the key prefixes where they differ when
  // KeyRecord is the key of the last binary search and no reference moved since
  // (and, when that search ran along this very list with the same PrimaryOnly and
  // neither the list nor the key changed since, by its tied stretch and ties).
  int CompareKeyAt(const TvynFieldList& FieldList, PvynRecord KeyRecord, int Position,
                   bool PrimaryOnly);
  // False when `list` holds a partial key on a text compared by locale with case
  // told apart: the texts that begin with such a key are not one run in collated
  // order ("ab", "AB", "abc"), so a run of matches met by a probe is bounded by
  // stepping out from it, and no run of another index stands for the matches.
  static bool PartialKeysFormRuns(const TvynFieldList& list);
  int BinarySearch(const TvynFieldList& FieldList, int First, int Last, PvynRecord KeyRecord,
                   TvynSearchType SearchType, bool PrimaryOnly, bool RespectFilter, int& Index,
                   bool& Found);
  int SequentialSearch(const TvynFieldList& FieldList, int First, int Last, PvynRecord KeyRecord,
                       TvynSearchType SearchType, bool PrimaryOnly, bool RespectFilter,
                       bool Ordered, int& Index, bool& Found);
  void SortReferences(int L, int R);
  // Sorts refs[L..R] on this index's fields with tie-break (quick sort, then insertion sort).
  void SortReferenceVector(std::vector<PvynRecord>& refs, int L, int R);
  // Reference list edits used by index upkeep. keySource: the record whose values
  // `record` is about to take (an edit places the stored record by its new key
  // before the values move over); null = record itself.
  void InsertReference(int position, PvynRecord record, PvynRecord keySource = nullptr);
  void AppendReference(PvynRecord record, PvynRecord keySource = nullptr) {
    InsertReference(Count(), record, keySource);
  }
  void DeleteReference(int position);

 private:
  void Init(TvynIndex* ABase, const rtl::String& Name, TvynIndexHost* AHost,
            const rtl::String& Fields, TvynIndexType IndexType);
  // The key prefix searches and sorts of this index may use, its references' keys
  // brought up to date; null when the index is not sorted or its first field
  // cannot be summarised.
  const TvynKeyPrefix* ActiveKeyPrefix();
  int SearchRecordIDBinary(int32_t RecordID, bool Descending);
  // Whether a comparison along `FieldList` compares the summarised field alone,
  // so that a tie of prefixes that Exact or SameValue settles needs no comparison.
  // REQUIRES: FKeyPrefix.Covers(FieldList).
  bool TiesDecidedByPrefix(const TvynFieldList& FieldList, bool PrimaryOnly) const;
  // The comparison of the last binary search's key (prefix keyPrefix) with the
  // reference at `position`, as far as the tied stretch and the prefix decide it;
  // kUndecided otherwise. REQUIRES: the references unchanged since that search.
  static constexpr int kUndecided = 2;
  int CompareTied(PvynRecord KeyRecord, uint64_t keyPrefix, size_t position);
  // Records whether RecordIDsInOrder() holds after the references' last change.
  void NoteIDsInOrder(bool value) {
    FIDsInOrder = value;
    FIDsInOrderEdits = FReferences.Edits();
  }
  int SearchRecordIDLinear(int32_t RecordID, int Start);
  // PositionOf's key-directed path: the position, or -1 when the keys cannot
  // tell (not a sorted index with current keys, a stretch of more than
  // kKeyStretchScan references with the record's prefix, or not in the stretch).
  static constexpr size_t kKeyStretchScan = 32;
  std::ptrdiff_t PositionByKey(PvynRecord record) const;

  bool FBeingFreed = false;
  std::unique_ptr<TvynIndexes> FDependantIndexes;
  TvynReferenceList FReferences;
  rtl::String FName;
  TvynIndexHost* FHost = nullptr;
  TvynCustomMemTable* FDataSet = nullptr;  // the same table, for events
  rtl::String FIndexFields;
  TvynFieldList FIndexFieldList;
  TvynKeyPrefix FKeyPrefix;  // how the references' keys were made
  // The key prefix of the last binary search's key record, taken by the insert
  // that follows it (upkeep searches for a record, then inserts it); any insert
  // clears it, so a key is never reused across a change of the record.
  PvynRecord FLastKeyRecord = nullptr;
  uint64_t FLastKey = 0;
  // That search's tied stretch [FLastTiedFrom, FLastTiedTo), the references'
  // Edits() then (the stretch holds only while nothing moved), its list and
  // PrimaryOnly, and whether its ties were decided without comparisons
  // (TiesDecidedByPrefix).
  const TvynFieldList* FLastKeyList = nullptr;
  bool FLastPrimaryOnly = false;
  size_t FLastTiedFrom = 0;
  size_t FLastTiedTo = 0;
  uint64_t FLastKeyEdits = 0;
  bool FLastTiesDecided = false;
  // RecordIDsInOrder(): the fact, and the references' Edits() when it was noted.
  bool FIDsInOrder = true;
  uint64_t FIDsInOrderEdits = 0;
  // PositionOf's bookkeeping (caches only, hence mutable): the key-directed finds
  // since the locator last answered (past a quarter of the list, the locator is let
  // go: its upkeep on every insert and erase costs more than its one rebuild), and
  // the calls left to skip the key path after it met a long stretch (an index with
  // few distinct keys pays a key descent only on every kSkipAfterLongStretch-th find).
  static constexpr int kSkipAfterLongStretch = 16;
  mutable size_t FKeyFinds = 0;
  mutable int FKeySkips = 0;
  // The last record PositionOf made a key for, that key, and the references'
  // Edits() then: an edit asks for the same record's position twice (the undo's
  // snapshot, then the upkeep) with nothing moved between. Only a hint: a key
  // that no longer fits the record finds nothing, and the locator answers.
  mutable PvynRecord FPositionRecord = nullptr;
  mutable uint64_t FPositionKey = 0;
  mutable uint64_t FPositionEdits = 0;
  TvynMemTableCompareOptions FIndexOptions;
  PvynRecord FRangeStartKey = nullptr;
  PvynRecord FRangeEndKey = nullptr;
  bool FSorted = false;
  bool FDirty = false;
  TvynIndexType FType = mtitNonSorted;
  bool FRowOrder = false;
  bool FIsFiltered = false;
  bool FIsRange = false;
  bool FEnabled = true;
  db::TUpdateStatusSet FUpdateStatus;
  std::unique_ptr<TvynRecordFilter> FFilterParser;
  TvynOnFilterIndex FFilterFunc;
  TvynIndex* FBaseIndex = nullptr;
};

}  // namespace vyn
