// Checkpoints: the current state of every record becomes its base state.
//
// After CheckPoint every remaining record of the store has no older version and
// the status usUnmodified (usInserted with AMarkAsInserted), no deleted record
// is left in the store or in any index of a table over it, and the store's
// count of deleted records is 0. Records whose checkpoint bit
// (kRecordFlagCheckPoint) is set are skipped unless forced.
//
// The pass holds the store lock throughout, so tables sharing the store wait,
// and runs with versioning switched off: freeing a deleted record must not make
// a version of it. The versioning setting is restored on every way out (also
// when a record's checkpoint fails part-way), as are the lock, TableState and
// the cursor.
#include <cstdint>

#include "memtable/copy/vynFinally.h"
#include "memtable/table/vynMemTableClass.h"
#include "memtable/vynMemResEng.h"

namespace vyn {

namespace {

// Frees a record's whole chain of older versions, each version on its own
// (whatever its Flag says about owning the next one).
void FreeOlderVersions(TvynCommon& common, PvynRecord record) {
  PvynRecord version = record->PrevRecordVersion;
  record->PrevRecordVersion = nullptr;
  while (version != nullptr) {
    PvynRecord older = version->PrevRecordVersion;
    version->PrevRecordVersion = nullptr;
    common._InternalFreeRecord(version, true, false);
    version = older;
  }
}

}  // namespace

void TvynCustomMemTable::CheckPoint(bool AForce, bool AMarkAsInserted) {
  if (FAttachedTo != nullptr) throw EMemTableError(SCannotCheckpointAttached);
  // A pending edit or insert is posted (or dropped when unchanged) first: it
  // belongs to the state that becomes the base, and the buffers are cleared below.
  CheckBrowseMode();
  UpdateCursorPos();
  FCommon->SetIsDataModified(false);
  Progress(0, mtpcCheckPoint);

  // Run last to first on every way out, after the lock is released.
  TvynFinally browseAgain([this] { FState = mtstBrowse; });
  TvynFinally finish([this] {
    UpdateIsFiltered();
    First();
    Progress(100, mtpcCheckPoint);
  });

  auto g = FCommon->Guard();
  const bool versioning = FCommon->EnableVersioning();
  TvynFinally versioningBack([this, versioning] { FCommon->SetEnableVersioning(versioning); });
  FCommon->SetEnableVersioning(false);
  FState = mtstCheckPoint;
  ClearBuffers();

  const int count = FCommon->RecordCount();
  int tick = 0;
  for (int p = count; p-- > 0;) {
    tick = (tick + 1) % 100;
    // Falls from near 100 towards 0 as the pass walks to the first record.
    if (tick == 0) Progress(static_cast<int>(int64_t{p} * 100 / count), mtpcCheckPoint);
    if (CheckPointRecord(p, AForce, AMarkAsInserted) != db::usUnmodified)
      FCommon->SetIsDataModified(true);
  }
  FCommon->SetDeletedCount(0);
}

db::TUpdateStatus TvynCustomMemTable::CheckPointRecord(int RecordIndex, bool AForce,
                                                       bool AMarkAsInserted) {
  auto g = FCommon->Guard();
  if (RecordIndex < 0 || RecordIndex >= FCommon->RecordCount()) return db::usUnmodified;
  PvynRecord record = FCommon->Records(RecordIndex);
  if (record == nullptr) return db::usUnmodified;
  if (!AForce && (record->Flag & kRecordFlagCheckPoint) != 0)
    return static_cast<db::TUpdateStatus>(record->UpdateStatus);

  FreeOlderVersions(*FCommon, record);

  if (record->UpdateStatus == db::usDeleted) {
    // Out of every index first (also of those that show deleted records: no
    // versioning of this delete), then out of the store for good.
    FCommon->ReflectToIndexes(this, mtiuhDelete, record, nullptr, RecordIndex, true);
    FCommon->DeleteRecord(record);
    FCommon->_InternalFreeRecord(record, true, true);
    return db::usDeleted;
  }
  record->UpdateStatus = AMarkAsInserted ? db::usInserted : db::usUnmodified;
  record->Flag &= static_cast<uint8_t>(~kRecordFlagCheckPoint);
  return static_cast<db::TUpdateStatus>(record->UpdateStatus);
}

}  // namespace vyn
