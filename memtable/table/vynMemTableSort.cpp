// TvynCustomMemTable, sorting: a sort moves no record; it builds one sorted
// index named "__MT__DEFSORT_" on the given fields (its base: the
// master/detail index when there is one, else the row-order index) and makes it
// current. Sorting again replaces it; sorting on no fields returns to row order.
//
// FSortIndex is owned by the index set; IndexRemoved clears it.
#include <memory>

#include "memtable/table/vynMemTableClass.h"
#include "rtl/StrUtils.h"

namespace vyn {

void TvynCustomMemTable::Sort(TvynMemTableCompareOptions Options) {
  if (!FIsOpen) return;
  CheckBrowseMode();
  struct RowOrderOnExit {
    TvynCustomMemTable* table;
    ~RowOrderOnExit() {
      if (table->FCurIndex == nullptr) table->SwitchToIndex(table->FIndexes->RowOrderIndex());
    }
  } onExit{this};
  if (FSortIndex != nullptr) FIndexes->DeleteIndex(FSortIndex);
  FSortIndex = nullptr;
  TvynIndex* target = nullptr;
  if (!rtl::Trim(FSortFields).empty()) {
    TvynIndex* base = FDetailIndex != nullptr ? FDetailIndex : FIndexes->RowOrderIndex();
    auto index =
        std::make_unique<TvynIndex>(base, kDefSortIndexName, this, FSortFields, Options, mtitSorted);
    index->Rebuild();
    target = index.release();
    FIndexes->AddIndex(target);
    FSortIndex = target;
  }
  SwitchToIndex(target != nullptr ? target : FIndexes->RowOrderIndex());
}

void TvynCustomMemTable::SortOn(const rtl::String& FieldNames, TvynMemTableCompareOptions Options) {
  if (!FIsOpen) return;
  CheckBrowseMode();
  // Forgetting the current index makes the final switch always take place.
  FCurIndex = nullptr;
  const rtl::String saved = FSortFields;
  FSortFields = FieldNames;
  struct RestoreFields {
    rtl::String& slot;
    rtl::String saved;
    ~RestoreFields() { slot = saved; }
  } restore{FSortFields, saved};
  Sort(Options);
}

}  // namespace vyn
