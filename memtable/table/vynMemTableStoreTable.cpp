// TvynCustomMemTable as its store sees it (TvynStoreTable): leaving the store,
// and the upkeep of the table's index set that the store fans out to every
// attached table.
#include "memtable/table/vynMemTableClass.h"

namespace vyn {

void TvynCustomMemTable::LeaveStore(const TvynCommon& store) {
  if (FAttachedTo != nullptr && FCommon == &store) {
    // Closes the table, empties its slot and gives it a store of its own.
    SetAttachedTo(nullptr);
  } else if (Active()) {
    Close();
  }
}

void TvynCustomMemTable::EmptyIndexes() { FIndexes->EmptyAll(); }

void TvynCustomMemTable::RebuildIndexes() { FIndexes->ReBuildAll(); }

void TvynCustomMemTable::MarkIndexesDirty() { FIndexes->MarkAllDirty(); }

void TvynCustomMemTable::ReflectToIndexes(TvynIndexUpdateHow how, PvynRecord oldRecord,
                                          PvynRecord newRecord, int recordPos, bool dontVersion) {
  FIndexes->ReflectToIndexes(how, oldRecord, newRecord, recordPos, dontVersion);
}

}  // namespace vyn
