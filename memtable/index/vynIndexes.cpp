// TvynIndexes: the index set of a table (lookup, adding, deleting, emptying,
// rebuilding), the choice of an index for a key search, the uniqueness check
// made before a record is stored, and the upkeep of every index when a record
// is inserted, appended, edited or deleted. See vynIndexes.h for the contract.
//
// Removal is always by search in FIndexes, so an index destroyed by a cascade
// (a base taking its dependants with it) never leaves a dangling entry, whether
// or not Clear is running.
#include "memtable/index/vynIndexes.h"

#include <algorithm>
#include <optional>

#include "dataset/IndexDefs.h"
#include "memtable/vynMemResEng.h"
#include "memtable/store/vynCommon.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf.h"

namespace vyn {

namespace {

// Sets a flag for the lifetime of the scope.
struct TFlagScope {
  bool& flag;
  bool old;
  explicit TFlagScope(bool& f) : flag(f), old(f) { flag = true; }
  ~TFlagScope() { flag = old; }
};

rtl::String DupKeyMessage(const TvynIndex* index) {
  return index->Name() + u" : " + rtl::U(SDuplicateIndexValue);
}

}  // namespace

TvynIndexes::TvynIndexes(TvynIndexHost* ADataSet, bool withRowOrder) : FDataSet(ADataSet) {
  if (!withRowOrder) return;
  auto* rowOrder = new TvynIndex(nullptr, kRowOrderIndexName, ADataSet, rtl::String(),
                                 TvynMemTableCompareOptions(), mtitNonSorted);
  rowOrder->SetRowOrder(true);
  FRowOrderIndex = rowOrder;
  FIndexes.push_back(rowOrder);
}

TvynIndexes::~TvynIndexes() {
  if (FRowOrderIndex == nullptr) {
    // A dependants list: its indexes belong to their table's set.
    FIndexes.clear();
    return;
  }
  // A table's set: what Clear left behind goes now, the row-order index last.
  Clear();
  TvynIndex* rowOrder = FRowOrderIndex;
  FIndexes.clear();
  FRowOrderIndex = nullptr;
  if (rowOrder != nullptr && !rowOrder->BeingFreed()) delete rowOrder;
}

// --- lookup -----------------------------------------------------------------------------------

TvynIndex* TvynIndexes::GetIndex(int Ordinal) const {
  if (Ordinal < 0 || Ordinal >= Count()) return nullptr;
  return FIndexes[static_cast<size_t>(Ordinal)];
}

TvynIndex* TvynIndexes::Get(const rtl::String& IndexName) const {
  for (TvynIndex* index : FIndexes)
    if (rtl::SameText(index->Name(), IndexName)) return index;
  return nullptr;
}

TvynIndex* TvynIndexes::GetByFieldNames(const rtl::String& FieldNames) const {
  for (TvynIndex* index : FIndexes)
    if (rtl::SameText(index->IndexFields(), FieldNames)) return index;
  return nullptr;
}

// --- adding and removing ----------------------------------------------------------------------

void TvynIndexes::AddIndex(TvynIndex* Index) {
  if (Index == nullptr) return;
  NoteChoiceChange();
  FIndexes.push_back(Index);
}

TvynIndex* TvynIndexes::Add(const db::TIndexDef& IndexDef) {
  if (IndexDef.Fields().empty()) throw EMemTableError(SMissingIndexDefFields);
  auto* index = new TvynIndex(FRowOrderIndex, IndexDef, FDataSet);
  AddIndex(index);
  return index;
}

void TvynIndexes::DeleteIndex(TvynIndex* Index) {
  if (Index == nullptr || Index == FRowOrderIndex) return;
  auto it = std::find(FIndexes.begin(), FIndexes.end(), Index);
  if (it == FIndexes.end()) return;
  NoteChoiceChange();
  FIndexes.erase(it);
  if (!Index->BeingFreed()) delete Index;
}

void TvynIndexes::IndexRemoved(TvynIndex* Index) {
  NoteChoiceChange();
  auto it = std::find(FIndexes.begin(), FIndexes.end(), Index);
  if (it != FIndexes.end()) FIndexes.erase(it);
  if (Index == FRowOrderIndex) FRowOrderIndex = nullptr;
}

void TvynIndexes::Clear() {
  NoteChoiceChange();
  TFlagScope clearing(FInClear);
  int i = Count() - 1;
  while (i >= 0) {
    // A destroyed index may take dependants with it; the walk resumes at the end.
    if (i >= Count()) {
      i = Count() - 1;
      continue;
    }
    TvynIndex* index = FIndexes[static_cast<size_t>(i)];
    --i;
    if (index == FRowOrderIndex) {
      index->Clear();
      continue;
    }
    FIndexes.erase(std::find(FIndexes.begin(), FIndexes.end(), index));
    if (!index->BeingFreed()) delete index;
  }
}

void TvynIndexes::Empty(const rtl::String& IndexName) {
  if (TvynIndex* index = Get(IndexName)) index->Clear();
}

void TvynIndexes::EmptyAll() {
  for (TvynIndex* index : FIndexes) index->Clear();
}

void TvynIndexes::ReBuild(const rtl::String& IndexName) {
  if (FDataSet == nullptr || !FDataSet->HostIsOpen()) return;
  TvynIndex* index = Get(IndexName);
  if (index == nullptr) throw EMemTableError(rtl::Format(SIndexNotFoundFmt, {IndexName}));
  index->Rebuild();
}

void TvynIndexes::ReBuildAll() {
  for (int i = 0; i < Count(); ++i) FIndexes[static_cast<size_t>(i)]->Rebuild();
}

void TvynIndexes::MarkAllDirty() {
  for (TvynIndex* index : FIndexes) {
    index->SetIsSorted(false);
    index->SetIsDirty(true);
  }
}

// --- key search -------------------------------------------------------------------------------

TvynIndex* TvynIndexes::ChooseIndex(const TvynFieldList& FieldList, TvynIndex* current,
                                     bool AutoAddIdx) {
  // An ordered index that starts with the searched fields answers, whichever index
  // is current: the current index itself when it is one, else the newest such
  // index that holds every record the current one shows (an index of other
  // statuses, a filtered one or a range would miss matches).
  auto answers = [&](const TvynIndex& index) {
    return index.IsOrdered() && index.IndexFieldList().StartsWith(FieldList, true, true);
  };
  TvynIndex* chosen = answers(*current) ? current : nullptr;
  for (int i = Count() - 1; chosen == nullptr && i >= 0; --i) {
    TvynIndex* index = FIndexes[static_cast<size_t>(i)];
    if (answers(*index) && index->HoldsEveryRecordOf(*current)) chosen = index;
  }
  if (chosen == nullptr && current->IsOrdered() && AutoAddIdx) {
    const rtl::String names = FieldList.GetAsString();
    TvynMemTableCompareOptions options;
    if (FieldList.LocateOptions().Contains(db::loCaseInsensitive))
      options.Include(mtcoCaseInsensitive);
    auto* index =
        new TvynIndex(current, kAutoIndexPrefix + names, FDataSet, names, options, mtitSorted);
    AddIndex(index);
    index->Rebuild();
    chosen = index;
  }
  return chosen;
}

int TvynIndexes::Search(const TvynFieldList& FieldList, PvynRecord KeyRecord,
                        TvynSearchType SearchType, bool PrimaryOnly, bool RespectFilter,
                        bool AutoAddIdx, int& Index, bool& Found) {
  Index = -1;
  Found = false;
  TvynIndex* current = FDataSet->CurIndex();
  if (current == nullptr) return 0;
  auto g = FDataSet->Common().Guard();

  // The index that answers: the one chosen last time for this list while
  // nothing the choice reads has changed since, else a fresh choice.
  const uint64_t changes = ChoiceChanges();
  const bool filterEvent = FDataSet->HasIndexFilterEvent();
  TvynIndex* chosen = nullptr;
  bool remembered = false;
  if (FChoice.List == &FieldList && FChoice.Current == current && FChoice.Changes == changes &&
      FChoice.FilterEvent == filterEvent && FChoice.Chosen != nullptr) {
    chosen = FChoice.Chosen;
    remembered = true;
  } else {
    chosen = ChooseIndex(FieldList, current, AutoAddIdx);
  }
  // Over an unordered current index only exact searches go through another index: a
  // nearest match means "nearest in the current order" there, which only a walk finds.
  const bool exact = SearchType == mtstFirst || SearchType == mtstLast;
  if (chosen != nullptr && !current->IsOrdered() && !exact) chosen = nullptr;

  auto walk = [&] {
    current->SequentialSearch(FieldList, 0, current->Count() - 1, KeyRecord, SearchType,
                              PrimaryOnly, RespectFilter, false, Index, Found);
    return 0;
  };
  if (chosen == nullptr) return walk();

  // The search runs with the chosen index's per-field options merged into the
  // searched list; a copy is made only when they add something (never for a
  // remembered choice).
  std::optional<TvynFieldList> merged;
  if (!remembered && chosen->IndexFieldList().AddsOptionsTo(FieldList)) {
    merged.emplace();
    FieldList.AssignTo(*merged);
    chosen->IndexFieldList().MergeOptionsTo(*merged);
  }
  const TvynFieldList& list = merged ? *merged : FieldList;
  if (!remembered && !merged && ChoiceChanges() == changes) {
    FChoice = TChoice{&FieldList, current, changes, filterEvent, chosen,
                      TvynIndex::PartialKeysFormRuns(FieldList)};
  }
  if (chosen != current && (exact || !current->IsOrdered())) {
    // The answer is the match the current index shows first or last, which need not
    // be the chosen index's first or last. Matches that are not one run in the
    // chosen index: only the walk finds them all.
    const bool runs = remembered ? FChoice.Runs : TvynIndex::PartialKeysFormRuns(list);
    if (!runs) return walk();
    return SearchThroughIndex(*chosen, list, KeyRecord, SearchType, PrimaryOnly, RespectFilter,
                              Index, Found);
  }
  const int result =
      chosen->Search(&list, KeyRecord, SearchType, PrimaryOnly, RespectFilter, Index, Found);
  if (Found && chosen != current) {
    const int position = PositionInCurrent(*current, chosen->Reference(Index));
    Index = position;
    if (position < 0) Found = false;
  }
  return result;
}

int TvynIndexes::PositionInCurrent(TvynIndex& current, PvynRecord record) {
  // A row order that only appended holds each record at its ID: no search, but
  // the same report SearchRecord makes before it looks.
  int position = current.RowPositionByID(record);
  if (position >= 0) {
    FDataSet->Progress(0, mtpcSearch);
    return position;
  }
  current.SearchRecord(record, position, false, false);
  return position;
}

// An exact search answered through another index: the matches form one run in
// `chosen`, and the answer is the one the current index shows first (mtstFirst)
// or last (mtstLast), as a walk of the current index would find it.
int TvynIndexes::SearchThroughIndex(TvynIndex& chosen, const TvynFieldList& list,
                                    PvynRecord KeyRecord, TvynSearchType SearchType,
                                    bool PrimaryOnly, bool RespectFilter, int& Index,
                                    bool& Found) {
  TvynIndex* current = FDataSet->CurIndex();
  const bool first = SearchType == mtstFirst;
  Index = first ? current->Count() - 1 : 0;  // where a fruitless walk ends
  Found = false;
  if (chosen.Count() == 0) return 0;
  int lo = -1;
  int hi = -1;
  bool found = false;
  chosen.BinarySearch(list, 0, chosen.Count() - 1, KeyRecord, mtstFirst, PrimaryOnly, false, lo,
                      found);
  if (!found) return 0;
  // Most keys are unique: one comparison shows whether the run goes on at all.
  hi = lo;
  if (lo + 1 < chosen.Count() && chosen.CompareKeyAt(list, KeyRecord, lo + 1, PrimaryOnly) == 0)
    chosen.BinarySearch(list, lo, chosen.Count() - 1, KeyRecord, mtstLast, PrimaryOnly, false, hi,
                        found);
  const bool filterEqual = RespectFilter && FDataSet->IsFiltered();
  int best = -1;
  for (int k = lo; k <= hi; ++k) {
    PvynRecord record = chosen.Reference(k);
    if (filterEqual && !FDataSet->FilterRecord(record, false)) continue;
    const int position = PositionInCurrent(*current, record);
    if (position < 0) continue;
    if (best < 0 || (first ? position < best : position > best)) best = position;
  }
  if (best >= 0) {
    Index = best;
    Found = true;
  }
  return 0;
}

// --- uniqueness -------------------------------------------------------------------------------

// True when a live store record other than ActualRecord, one the index would hold,
// has ARecord's primary key (nulls equal, as in the search of a clean index).
bool TvynIndexes::HasDuplicateInStore(TvynIndex& index, PvynRecord ARecord,
                                      PvynRecord ActualRecord) {
  const bool versioning = FDataSet->IsVersioning();
  const db::TUpdateStatusSet admits = index.UpdateStatus();
  for (PvynRecord record : FDataSet->Common().RecordList()) {
    if (record == nullptr || record == ActualRecord || record == ARecord) continue;
    if (!admits.Contains(record->UpdateStatus)) continue;
    if (record->UpdateStatus == db::usDeleted && !versioning) continue;
    if (index.IndexCompareRecords(index.IndexFieldList(), ARecord, record, true, false, false,
                                  false) != 0)
      continue;
    if (index.AcceptRecord(record, true)) return true;
  }
  return false;
}

void TvynIndexes::CheckRecordUniqueness(PvynRecord ARecord, PvynRecord ActualRecord) {
  if (!FDataSet->EnableIndexes()) return;
  for (TvynIndex* index : FIndexes) {
    const TvynMemTableCompareOptions options = index->IndexOptions();
    if (!index->Enabled() || options.Contains(mtcoNonMaintained) || !options.Contains(mtcoUnique))
      continue;
    if (index->IsDirty()) {
      // Its references no longer reflect the store: the records it would hold are
      // compared one by one instead.
      if (HasDuplicateInStore(*index, ARecord, ActualRecord))
        throw EMemTableDupKey(DupKeyMessage(index));
      continue;
    }
    int position = -1;
    bool found = false;
    const int result = index->Search(nullptr, ARecord, mtstFirst, true, false, position, found);
    if (result == 0 && found && position >= 0 && index->Reference(position) != ActualRecord)
      throw EMemTableDupKey(DupKeyMessage(index));
    // The key is absent (a non-zero last comparison): a binary search over the
    // index's own primary-only list lands on the same place for any search type.
    const TvynFieldList& list = index->IndexFieldList();
    if (ARecord == FChecked && ActualRecord == nullptr && result != 0 && index->IsSorted() &&
        !index->IsRowOrder() && index->Count() > 0 && list.PrimaryCount() == list.Count() &&
        !FDataSet->SearchObserved(list))
      FPlaceHints.push_back({index, result, position, index->Count()});
  }
}

void TvynIndexes::BeginPlacement(PvynRecord checked) {
  FPlaceHints.clear();
  FChecked = checked;
  FPlaced = nullptr;
}

void TvynIndexes::EndPlacement() {
  FPlaceHints.clear();
  FChecked = nullptr;
  FPlaced = nullptr;
}

const TvynIndexes::TPlaceHint* TvynIndexes::PlaceHint(const TvynIndex* index,
                                                      PvynRecord record) const {
  if (record == nullptr || record != FPlaced) return nullptr;
  for (const TPlaceHint& hint : FPlaceHints)
    if (hint.Index == index) return hint.Count == index->Count() && index->IsSorted() ? &hint : nullptr;
  return nullptr;
}

// --- upkeep -----------------------------------------------------------------------------------

void TvynIndexes::ReflectToIndexes(TvynIndexUpdateHow How, PvynRecord OldRecord,
                                   PvynRecord NewRecord, int RecordPos, bool DontVersion) {
  TvynIndexHost* table = FDataSet;
  table->SetReposRecNo(-1);
  TvynIndex* current = table->CurIndex();
  // Any other change (say, one made by an event handler while the posted record
  // is being placed) moves references: the remembered places are void then.
  if (How == mtiuhEdit || How == mtiuhDelete || NewRecord != FPlaced) EndPlacement();

  for (int n = 0; n < Count(); ++n) {
    TvynIndex* index = FIndexes[static_cast<size_t>(n)];
    const bool isCurrent = index == current;
    const bool maintained =
        !index->IndexOptions().Contains(mtcoNonMaintained) &&
        ((table->EnableIndexes() && index->Enabled()) || (How == mtiuhDelete && isCurrent));

    if (!maintained) {
      if (index->IsRowOrder() && How == mtiuhEdit) continue;
      if (How == mtiuhDelete) {
        // The deleted record is about to be freed: no index may keep pointing at
        // it. The index is rebuilt before it is used again anyway.
        if (isCurrent) {
          for (int at = index->PositionOf(OldRecord); at >= 0; at = index->PositionOf(OldRecord))
            index->DeleteReference(at);
        } else {
          index->Clear();
        }
      }
      index->SetIsSorted(false);
      index->SetIsDirty(true);
      continue;
    }

    index->SetIsSorted(index->IndexType() == mtitSorted);
    const db::TUpdateStatusSet admits = index->UpdateStatus();
    PvynRecord placedRecord = nullptr;
    int placed = -1;

    // Puts `record` where a search for it lands (the insert rule shared by
    // inserts, appends and versioned deletes).
    auto placeBySearch = [&](PvynRecord record, TvynSearchType type, bool zeroAppends) {
      if (index->Count() == 0) {
        index->AppendReference(record);
        placed = 0;
        return;
      }
      int position = -1;
      bool found = false;
      int result = 0;
      if (const TPlaceHint* hint = How != mtiuhDelete ? PlaceHint(index, record) : nullptr) {
        result = hint->Result;
        position = hint->Position;
      } else {
        result = index->Search(nullptr, record, type, false, false, position, found);
      }
      if (result > 0 || (result == 0 && zeroAppends)) {
        if (position < 0 || position >= index->Count() - 1) {
          index->AppendReference(record);
          placed = index->Count() - 1;
        } else {
          index->InsertReference(position, record);
          placed = position;
        }
      } else {
        placed = std::clamp(position, 0, index->Count());
        index->InsertReference(placed, record);
      }
    };

    switch (How) {
      case mtiuhInsert:
      case mtiuhAppend: {
        if (!admits.Contains(db::usInserted) || !index->AcceptRecord(NewRecord, true)) break;
        placedRecord = NewRecord;
        if (index->IsRowOrder()) {
          if (isCurrent && RecordPos >= 0) {
            placed = std::clamp(RecordPos - 1, 0, index->Count());
            index->InsertReference(placed, NewRecord);
          } else {
            index->AppendReference(NewRecord);
            placed = index->Count() - 1;
          }
        } else {
          placeBySearch(NewRecord, How == mtiuhAppend ? mtstLast : mtstFirst, How == mtiuhAppend);
        }
        break;
      }

      case mtiuhEdit: {
        if (index->IsRowOrder()) break;
        if (admits.Contains(db::usModified) &&
            index->IndexCompareRecords(index->IndexFieldList(), OldRecord, NewRecord, false, false,
                                       false, false) == 0) {
          if (isCurrent) table->SetReposRecNo(NewRecord->RecordNo);
          break;
        }
        int position = -1;
        if (isCurrent && RecordPos >= 0 && RecordPos < index->Count() &&
            index->Reference(RecordPos) == OldRecord)
          position = RecordPos;
        else
          index->SearchRecord(OldRecord, position, false, false);
        index->DeleteReference(position);
        if (admits.Contains(db::usModified) && index->AcceptRecord(NewRecord, true)) {
          int at = -1;
          bool found = false;
          index->Search(nullptr, NewRecord, mtstFirst, false, false, at, found);
          placedRecord = OldRecord;
          if (at < 0 || at >= index->Count()) {
            index->AppendReference(OldRecord, NewRecord);
            placed = index->Count() - 1;
          } else {
            index->InsertReference(at, OldRecord, NewRecord);
            placed = at;
          }
        }
        break;
      }

      case mtiuhDelete: {
        if (admits.Contains(db::usDeleted) && table->IsVersioning() && !DontVersion) {
          // The record stays visible as deleted.
          if (admits.Contains(OldRecord->UpdateStatus)) break;
          if (!index->AcceptRecord(OldRecord, true)) break;
          placedRecord = OldRecord;
          placeBySearch(OldRecord, mtstFirst, false);
          break;
        }
        if (index->Count() == 0) break;
        int position = -1;
        if (index->IsRowOrder())
          index->SearchRecordID(OldRecord->RecordID, position);
        else
          index->SearchRecord(OldRecord, position, false, false);
        // Only the record itself may go (a record ID match is checked by pointer).
        if (position >= 0 && index->Reference(position) != OldRecord)
          position = index->PositionOf(OldRecord);
        index->DeleteReference(position);
        if (isCurrent) table->SetReposRecNo(position);
        break;
      }
    }

    if (isCurrent && placedRecord != nullptr && placed >= 0) {
      table->SetReposRecNo(placed);
      placedRecord->RecordNo = placed;
    }
  }
}

}  // namespace vyn
