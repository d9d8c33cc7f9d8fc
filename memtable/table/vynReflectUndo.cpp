// TvynReflectUndo: snapshot and restoration of the indexes around one
// ReflectToIndexes. See vynReflectUndo.h for the contract.
#include "memtable/table/vynReflectUndo.h"

#include "memtable/index/vynIndexes.h"
#include "memtable/store/vynCommon.h"
#include "memtable/table/vynMemTableClass.h"

namespace vyn {

namespace {

// Position of `record` in `index`, trying `hint` first; -1 when absent.
int FindReference(const TvynIndex& index, PvynRecord record, int hint) {
  if (hint >= 0 && hint < index.Count() && index.Reference(hint) == record) return hint;
  return index.PositionOf(record);
}

}  // namespace

TvynReflectUndo::TvynReflectUndo(TvynCommon& common, PvynRecord record, bool edit)
    : FRecord(record), FEdit(edit), FRecordNo(record->RecordNo) {
  for (int slot = 0; slot < common.AttachMaxCount(); ++slot) {
    TvynStoreTable* user = common.AttachedTables(slot);
    TvynCustomMemTable* table = user != nullptr ? user->StoreTable() : nullptr;
    if (table == nullptr || !table->Active()) continue;
    FTables.push_back({table, table->ReposRecNo()});
    TvynIndexes& set = table->Indexes();
    for (int n = 0; n < set.Count(); ++n) {
      TvynIndex* index = set.GetIndex(n);
      IndexState state{index, -1, edit && index->IsRowOrder(), index->IsSorted(),
                       index->IsDirty()};
      if (edit && !state.keep) {
        const int hint = index == table->CurIndex() ? table->CursorRecNo() : -1;
        state.position = FindReference(*index, record, hint);
      }
      FIndexes.push_back(state);
    }
  }
}

void TvynReflectUndo::Restore() noexcept {
  FIndexes.ForEach([this](const IndexState& state) {
    TvynIndex* index = state.index;
    index->SetIsSorted(state.sorted);
    index->SetIsDirty(state.dirty);
    if (state.keep) return;
    const int now = FindReference(*index, FRecord, state.position);
    if (now == state.position) return;  // never moved (or never entered)
    index->DeleteReference(now);
    if (state.position < 0) return;
    try {
      index->InsertReference(state.position, FRecord);
    } catch (...) {
      // Left out: the index is rebuilt from the store before it is used again.
      index->SetIsSorted(false);
      index->SetIsDirty(true);
    }
  });
  FTables.ForEach([](const TableState& state) { state.table->SetReposRecNo(state.reposRecNo); });
  FRecord->RecordNo = FRecordNo;
}

}  // namespace vyn
