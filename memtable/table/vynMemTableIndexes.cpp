// TvynCustomMemTable, indexes: the table-level index operations (AddIndex,
// AddFilteredIndex, DeleteIndex, UpdateIndexes, SwitchToIndex, the
// IndexFieldNames / IndexName / IndexDefs properties) and the notification an
// index sends when it is destroyed.
//
// The index definitions (IndexDefs) are the source of truth for the indexes the
// user asked for: UpdateIndexes makes the set agree with them, keeping only the
// row-order index and the sort index besides. Indexes the engine makes for
// itself ("__MT__DEFAULT_", "__MT__AUTO_...") live until the definitions are
// reapplied.
#include <algorithm>
#include <memory>

#include "dataset/Field.h"
#include "dataset/IndexDefs.h"
#include "memtable/vynMemResEng.h"
#include "memtable/table/vynMemTableClass.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf.h"

namespace vyn {

namespace {

const db::TUpdateStatusSet kDefaultIndexStatus{db::usUnmodified, db::usModified, db::usInserted};

// The first index on exactly this field text that shows what a new plain index
// on it would: ascending, case- and locale-aware order, every live record. An
// index made descending, case-insensitive, filtered or for other statuses has the
// same text but another view, so IndexFieldNames does not take it.
TvynIndex* PlainIndexOn(const TvynIndexes& indexes, const rtl::String& fields) {
  const TvynMemTableCompareOptions reordering{mtcoDescending, mtcoCaseInsensitive, mtcoIgnoreLocale};
  for (int i = 0; i < indexes.Count(); ++i) {
    TvynIndex* index = indexes.GetIndex(i);
    if (!rtl::SameText(index->IndexFields(), fields)) continue;
    if (!(index->IndexOptions() & reordering).Empty()) continue;
    if (index->IsFiltered() || index->FilterParser() != nullptr || index->FilterFunc()) continue;
    if (index->UpdateStatus() != kDefaultIndexStatus) continue;
    return index;
  }
  return nullptr;
}

}  // namespace

// --- adding and deleting ----------------------------------------------------------------------

namespace {

// AddIndex and AddFilteredIndex: `filtered` marks the index as a filtered one.
TvynIndex* AddIndexTo(TvynCustomMemTable& table, const rtl::String& Name, const rtl::String& Fields,
                      db::TIndexOptions Options, db::TUpdateStatusSet AUpdateStatus, bool filtered,
                      const rtl::String& Filter, db::TFilterOptions FilterOptions,
                      TvynOnFilterIndex FilterFunc) {
  bool definitionAdded = false;
  try {
    table.IndexDefs().Add(Name, Fields, Options);
    definitionAdded = true;
    table.IndexDefs().SetUpdated(true);

    auto index = std::make_unique<TvynIndex>(table.Indexes().RowOrderIndex(), Name, &table, Fields,
                                             IndexOptionsToCompareOptions(Options), mtitSorted);
    index->SetUpdateStatus(AUpdateStatus);
    if (filtered) {
      index->SetIsFiltered(true);
      std::unique_ptr<TvynExprParser> parser;
      table.MakeFilterParser(parser, Filter, FilterOptions);
      index->SetFilterParser(std::move(parser));
      index->SetFilterFunc(std::move(FilterFunc));
    }
    TvynIndex* result = index.release();
    table.Indexes().AddIndex(result);
    table.UpdateIndexes();
    return result;
  } catch (...) {
    // Only a definition this call added is taken back: a name clash must not
    // delete the index that already carries the name.
    if (definitionAdded) {
      try {
        table.DeleteIndex(Name);
        table.UpdateIndexes();
      } catch (...) {
      }
    }
    throw;
  }
}

}  // namespace

TvynIndex* TvynCustomMemTable::AddIndex(const rtl::String& Name, const rtl::String& Fields,
                                        db::TIndexOptions Options) {
  return AddIndexTo(*this, Name, Fields, Options, kDefaultIndexStatus, false, {}, {}, nullptr);
}

TvynIndex* TvynCustomMemTable::AddIndex(const rtl::String& Name, const rtl::String& Fields,
                                        db::TIndexOptions Options,
                                        db::TUpdateStatusSet AUpdateStatus) {
  return AddIndexTo(*this, Name, Fields, Options, AUpdateStatus, false, {}, {}, nullptr);
}

TvynIndex* TvynCustomMemTable::AddFilteredIndex(const rtl::String& Name, const rtl::String& Fields,
                                                db::TIndexOptions Options,
                                                const rtl::String& Filter,
                                                db::TFilterOptions FilterOptions,
                                                TvynOnFilterIndex FilterFunc) {
  return AddFilteredIndex(Name, Fields, Options, kDefaultIndexStatus, Filter, FilterOptions,
                          std::move(FilterFunc));
}

TvynIndex* TvynCustomMemTable::AddFilteredIndex(const rtl::String& Name, const rtl::String& Fields,
                                                db::TIndexOptions Options,
                                                db::TUpdateStatusSet AUpdateStatus,
                                                const rtl::String& Filter,
                                                db::TFilterOptions FilterOptions,
                                                TvynOnFilterIndex FilterFunc) {
  return AddIndexTo(*this, Name, Fields, Options, AUpdateStatus, true, Filter, FilterOptions,
                    std::move(FilterFunc));
}

void TvynCustomMemTable::DeleteIndex(const rtl::String& Name) {
  const int i = IndexDefs().IndexOf(Name);
  if (i >= 0) {
    IndexDefs().Delete(i);
    UpdateIndexes();
  }
  IndexDefs().SetUpdated(true);
}

// --- making the set agree with the definitions ------------------------------------------------

void TvynCustomMemTable::UpdateIndexes() {
  bool refresh = false;

  // 1. Indexes without a definition go, apart from the row-order and sort index.
  int i = FIndexes->Count() - 1;
  while (i >= 0) {
    if (i >= FIndexes->Count()) {  // a removal took dependants with it
      i = FIndexes->Count() - 1;
      continue;
    }
    TvynIndex* index = FIndexes->GetIndex(i);
    --i;
    if (index->IsRowOrder() || index == FSortIndex || IndexDefs().IndexOf(index->Name()) >= 0)
      continue;
    if (index == FCurIndex || (FCurIndex != nullptr && FCurIndex->IsDependingOn(index))) {
      FCurIndex = FIndexes->RowOrderIndex();
      if (FCurIndex != nullptr) FCurIndex->IndexFieldList().AssignTo(FIndexList);
      FIndexFieldNames.clear();
      refresh = true;
    }
    FIndexes->DeleteIndex(index);
  }

  // 2. Definitions without an index get one.
  for (int d = 0; d < IndexDefs().Count(); ++d) {
    const db::TIndexDef& def = *IndexDefs().Items(d);
    if (FIndexes->Get(def.Name()) == nullptr) FIndexes->Add(def);
  }

  // 3. Dirty indexes are rebuilt.
  for (int n = 0; n < FIndexes->Count(); ++n) {
    TvynIndex* index = FIndexes->GetIndex(n);
    if (!index->IsDirty()) continue;
    index->Rebuild();
    if (index == FCurIndex && Active()) refresh = true;
  }

  // 4.
  if (refresh && Active()) Refresh();
}

void TvynCustomMemTable::CreateIndexes() {
  FIndexes->Clear();
  for (int d = 0; d < IndexDefs().Count(); ++d) FIndexes->Add(*IndexDefs().Items(d));
}

void TvynCustomMemTable::DestroyIndexes() { FIndexes->Clear(); }

// --- the current index -----------------------------------------------------------------------

void TvynCustomMemTable::SwitchToIndex(TvynIndex* Index) {
  if (Index == FCurIndex && Index != nullptr) return;

  int32_t rememberedID = -1;
  if (Active()) {
    CheckBrowseMode();
    if (FCurIndex != nullptr) UpdateCursorPos();
    if (!IsEmpty() && ActiveBuffer() != nullptr) rememberedID = AsRecord(ActiveBuffer())->RecordID;
  }

  TvynIndex* target = Index != nullptr ? Index : FIndexes->RowOrderIndex();
  if (!target->IsOrdered()) target->Rebuild();

  if (target->IsRowOrder()) {
    FIndexFieldNames.clear();
    FIndexName.clear();
  } else {
    FIndexFieldNames = target->IndexFields();
    FIndexName = target->Name();
  }
  FCurIndex = target;
  target->IndexFieldList().AssignTo(FIndexList);

  const int count = target->Count();
  if (FRecNo >= count) FRecNo = count - 1;
  if (Active() && FRecNo >= 0) {
    int position = -1;
    if (rememberedID >= 0) target->SearchRecordID(rememberedID, position);
    if (position < 0 || (IsFiltered() && !FilterRecord(target->Reference(position), false))) {
      FRecNo = -1;
      CursorNext(false);
    } else {
      FRecNo = position;
    }
  }

  if (!Active()) return;
  try {
    CursorPosChanged();
    Resync(db::TResyncMode{});
  } catch (...) {
    try {
      Close();
    } catch (...) {
    }
    throw;
  }
}

TvynIndex* TvynCustomMemTable::GetIndexByName(const rtl::String& IndexName) const {
  return FIndexes->Get(IndexName);
}

int TvynCustomMemTable::IndexFieldCount() const {
  return FCurIndex != nullptr ? FCurIndex->IndexFieldList().Count() : 0;
}

db::TField* TvynCustomMemTable::GetIndexField(int Index) const {
  if (FCurIndex == nullptr) return nullptr;
  const TvynFieldList& list = FCurIndex->IndexFieldList();
  if (Index < 0 || Index >= list.Count()) return nullptr;
  return list.Fields(Index);
}

bool TvynCustomMemTable::GetIsIndexField(const db::TField* Field) const {
  return FCurIndex != nullptr && Field != nullptr && FCurIndex->IndexFieldList().IndexOf(Field) >= 0;
}

void TvynCustomMemTable::SetIndexFieldNames(const rtl::String& value) {
  if (!Active()) {
    FIndexFieldNames = value;
    return;
  }
  MarkMasterDetailRelationChanged();
  if (value.empty()) {
    SwitchToIndex(FIndexes->RowOrderIndex());
    return;
  }
  TvynIndex* index = PlainIndexOn(*FIndexes, value);
  if (index == nullptr) {
    auto made = std::make_unique<TvynIndex>(FCurIndex, kDefaultIndexName, this, value,
                                            TvynMemTableCompareOptions(), mtitSorted);
    index = made.release();
    FIndexes->AddIndex(index);
    try {
      index->Rebuild();
    } catch (...) {
      FIndexes->DeleteIndex(index);
      throw;
    }
  }
  SwitchToIndex(index);
}

void TvynCustomMemTable::SetIndexName(const rtl::String& value) {
  if (!Active()) {
    FIndexName = value;
    return;
  }
  if (value.empty()) {
    SwitchToIndex(FIndexes->RowOrderIndex());
    return;
  }
  if (TvynIndex* index = FIndexes->Get(value)) SwitchToIndex(index);
}

void TvynCustomMemTable::SetIndexDefs(const db::TIndexDefs& value) { IndexDefs().Assign(value); }

// --- an index going away ----------------------------------------------------------------------

void TvynCustomMemTable::IndexRemoved(TvynIndex* Index) {
  if (FSortIndex == Index) FSortIndex = nullptr;
  if (FGroupIndex == Index) FGroupIndex = nullptr;
  if (FDetailIndex == Index) FDetailIndex = nullptr;
  if (FRangeIndex == Index) FRangeIndex = nullptr;

  if (!FIndexes) {  // the set itself is being destroyed
    if (FCurIndex == Index) FCurIndex = nullptr;
    return;
  }

  if (FCurIndex != nullptr && FCurIndex->IsDependingOn(Index)) {
    // The record the cursor stands on, while the old index still holds it.
    int32_t rememberedID = -1;
    if (FRecNo >= 0 && FRecNo < FCurIndex->Count()) rememberedID = FCurIndex->Reference(FRecNo)->RecordID;

    TvynIndex* target = Index->Base();
    while (target != nullptr && target->BeingFreed()) target = target->Base();
    if (target == nullptr) target = FIndexes->RowOrderIndex();
    if (target == Index || (target != nullptr && target->BeingFreed())) target = nullptr;
    FCurIndex = target;

    if (target == nullptr) {
      // The row-order index went away: the table has no current index.
      FIndexList.Clear();
    } else {
      target->IndexFieldList().AssignTo(FIndexList);
      if (FIsOpen) {
        try {
          if (target->IsDirty()) target->Rebuild();
          int position = -1;
          if (rememberedID >= 0) target->SearchRecordID(rememberedID, position);
          FRecNo = position >= 0 ? position : std::min(FRecNo, target->Count() - 1);
          if (Active() && State() == db::dsBrowse && !IsDestroying()) {
            CursorPosChanged();
            Resync(db::TResyncMode{});
          }
        } catch (...) {
          // Reached from a destructor: the cursor is re-read at the next move.
        }
      }
    }
  }
  FIndexes->IndexRemoved(Index);
}

}  // namespace vyn
