// TvynCustomMemTable, editing: new records, auto-increment values, posting
// inserts and edits into the record store, cancelling, deleting (with or
// without keeping versions), and the bulk operations that empty, delete,
// move and copy records.
//
// The record being edited lives in the active buffer until InternalPost:
//  - an insert copies the buffer into a new store record and hands its blocks
//    over (given back when the post fails);
//  - an edit hands the buffer's blocks and values over to the store record it
//    was fetched from (MoveRecordContents), after an older version was kept
//    when versioning asks for one.
// The store record behind an edit buffer is found by its RecordID together
// with its UniqueRecordID, never by a cursor position that may be stale.
//
// Every change is reflected into all indexes of all tables attached to the
// store (TvynCommon::ReflectToIndexes) while the store lock is held. A new
// record joins the store before it is reflected, so that indexes only ever
// refer to stored records that carry their final RecordID and values.
//
// A post is all-or-nothing: everything that can refuse it (uniqueness, the
// unique counter) is checked before anything is placed, and when the
// reflection fails part-way (a filter function or a comparison event throws)
// the indexes, the store and the edit buffer are put back as they were
// (TvynReflectUndo) before the error passes on.
#include <cstring>
#include <exception>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/Fields.h"
#include "memtable/vynMemResEng.h"
#include "memtable/table/vynMemTableClass.h"
#include "memtable/table/vynReflectUndo.h"
#include "rtl/Variant.h"

namespace vyn {

namespace {

constexpr size_t kBookmarkFlagByte = 4;

// Hands every var-length block of `from` to the same slot of `to`; `from`
// keeps its null bytes but no block. `to`'s slots must hold no block.
void MoveBlocks(TvynCommon& common, PvynRecord from, PvynRecord to) {
  uint8_t* src = from->Data + common.StartVarLength();
  uint8_t* dst = to->Data + common.StartVarLength();
  for (int k = 0; k < common.VarLengthCount();
       ++k, src += kVarLengthSlotSize, dst += kVarLengthSlotSize) {
    const TvynBlockRef ref = TvynCommon::SlotBlock(src);
    if (ref == 0) continue;
    TvynCommon::SetSlotBlock(dst, ref);
    TvynCommon::SetSlotBlock(src, 0);
  }
}

// Stores a new record and reflects it into every index of every table over
// the store (at recordPos, as ReflectToIndexes takes it). On any failure the
// record leaves the indexes and the store again and is freed, so the caller
// sees the error with nothing changed; when the record took its blocks from
// `blockOwner` (an edit buffer), they go back to it first.
void PlaceNewRecord(TvynCustomMemTable* table, TvynCommon& common, PvynRecord record,
                    TvynIndexUpdateHow how, int recordPos, PvynRecord blockOwner = nullptr) {
  const bool tookFreeEntry = common.DeletedRecordCount() > 0;
  try {
    common.AppendRecord(record);  // refuses before placing anything
  } catch (...) {
    if (blockOwner != nullptr) MoveBlocks(common, record, blockOwner);
    common._InternalFreeRecord(record, true, false);
    throw;
  }
  record->TransactionLevel = common.TransactionLevel();
  record->Flag |= kRecordFlagStored;
  TvynReflectUndo undo(common, record, false);
  try {
    common.ReflectToIndexes(table, how, nullptr, record, recordPos, false);
  } catch (...) {
    undo.Restore();
    common.WithdrawRecord(record, tookFreeEntry);
    if (blockOwner != nullptr) MoveBlocks(common, record, blockOwner);
    common._InternalFreeRecord(record, true, false);
    throw;
  }
}

// One post's placement hints (TvynIndexes::BeginPlacement): forgotten on every
// way out, so that none outlives the post it was made for.
class TPlacement {
 public:
  TPlacement(TvynIndexes& set, PvynRecord checked) : FSet(set) { FSet.BeginPlacement(checked); }
  ~TPlacement() { FSet.EndPlacement(); }
  TPlacement(const TPlacement&) = delete;
  TPlacement& operator=(const TPlacement&) = delete;

 private:
  TvynIndexes& FSet;
};

// A copy of `source` (values and own blocks) that is not yet a store record.
// With takeBlocks the blocks are not copied but handed over from `source`.
PvynRecord CloneAsNewRecord(TvynCommon& common, PvynRecord source, bool takeBlocks = false) {
  PvynRecord record = common.CloneRecord(source, !takeBlocks);
  if (takeBlocks) MoveBlocks(common, source, record);
  record->RecordNo = -1;
  record->RecordID = -1;
  record->UniqueRecordID = -1;
  record->UpdateStatus = db::usUnmodified;
  // Versions belong to the source; sharing them would free them twice.
  record->PrevRecordVersion = nullptr;
  record->Flag = 0;
  return record;
}

}  // namespace

// --- what a search shows -------------------------------------------------------------------

bool TvynCustomMemTable::SearchObserved(const TvynFieldList& list) const {
  if (OnProgress && FProgressFlags.Contains(mtpcSearch)) return true;
  // The handlers CompareRecords consults: those of each entry's table, or the
  // store owner's for an entry without one.
  auto hooked = [](const TvynFieldOwner* table) {
    return table != nullptr && table->HasCompareHandlers();
  };
  if (hooked(this) || hooked(FCommon->Owner()->StoreTable())) return true;
  for (int i = 0; i < list.Count(); ++i)
    if (hooked(list.FieldTable(i))) return true;
  return false;
}

// --- permissions and new records ------------------------------------------------------------

bool TvynCustomMemTable::GetCanModify() { return FIgnoreReadOnly || !FReadOnly; }

void TvynCustomMemTable::InternalInitRecord(db::TRecordBuffer buffer) {
  PvynRecord record = AsRecord(buffer);
  if (record == nullptr) return;
  FCommon->FreeRecordVarData(record);  // a buffer's blocks are its own
  FCommon->ResetRecord(record);
}

void TvynCustomMemTable::DoBeforeInsert() {
  FInsertRecNo = GetRecNo();
  db::TDataSet::DoBeforeInsert();
}

void TvynCustomMemTable::DoOnNewRecord() {
  CopyMasterValues();
  for (db::TField* field : Fields()) {
    if (!field->DefaultExpression().empty() && field->DataType() != db::ftLargeint)
      field->SetAsString(field->DefaultExpression());
  }
  db::TDataSet::DoOnNewRecord();
  PopulateAutoInc(nullptr);
}

void TvynCustomMemTable::PopulateAutoInc(PvynRecord ARecord) {
  if (FAutoIncField == nullptr || FIgnoreAutoIncPopulation) return;
  auto g = FCommon->Guard();
  PvynRecord record = ARecord != nullptr ? ARecord : CurrentRecordBufferHeld();
  if (record == nullptr) return;
  // 64-bit, so that a counter at its top raises instead of wrapping.
  PopulateField(record, FAutoIncField, rtl::Variant(int64_t{FCommon->AutoIncMax()} + 1));
}

void TvynCustomMemTable::UpdateAutoIncMax(PvynRecord ARecord) {
  if (FAutoIncField == nullptr) return;
  auto g = FCommon->Guard();
  PvynRecord record = ARecord != nullptr ? ARecord : CurrentRecordBufferHeld();
  const uint8_t* slot = FCommon->GetFieldPointer(record, FAutoIncField);
  if (slot == nullptr || slot[0] == 0) return;
  int32_t value;
  std::memcpy(&value, slot + 1, sizeof value);
  if (FCommon->AutoIncMax() < value) FCommon->SetAutoIncMax(value);
}

void TvynCustomMemTable::DoBeforePost() {
  db::TDataSet::DoBeforePost();
  UpdateAutoIncMax(nullptr);
}

// --- posting --------------------------------------------------------------------------------

void TvynCustomMemTable::InternalPost() {
  db::TDataSet::InternalPost();
  auto g = FCommon->Guard();
  PvynRecord buffer = AsRecord(ActiveBuffer());
  const int32_t level = FCommon->TransactionLevel();

  if (State() == db::dsEdit) {
    PvynRecord stored = buffer->RecordID >= 0
                            ? FCommon->ResolveStoreRecord(buffer->RecordID, buffer->UniqueRecordID)
                            : nullptr;
    if (stored == nullptr) db::DatabaseError(db::SRecordNotFound, this);
    FIndexes->CheckRecordUniqueness(buffer, stored);

    // The buffer's header is handed to the store record below: take it from
    // the store record itself, which another table may have changed since
    // the buffer was fetched.
    buffer->RecordID = stored->RecordID;
    buffer->UniqueRecordID = stored->UniqueRecordID;
    buffer->UpdateStatus = stored->UpdateStatus;
    buffer->PrevRecordVersion = stored->PrevRecordVersion;
    buffer->TransactionLevel = stored->TransactionLevel;
    buffer->Tag = stored->Tag;

    const bool wasDataModified = FCommon->IsDataModified();
    PvynRecord version = nullptr;
    if (Modified()) {
      buffer->UpdateStatus = db::usModified;
      if (FCommon->EnableVersioning() &&
          (FCommon->VersioningMode() == mtvmAllSinceCheckPoint ||
           buffer->PrevRecordVersion == nullptr)) {
        version = FCommon->CloneRecord(stored, true);
        version->Flag |= kRecordFlagStored;
        buffer->PrevRecordVersion = version;
      }
      FCommon->SetIsDataModified(true);
    }
    const int pos = FRecNo >= 0 && FRecNo < FCurIndex->Count() &&
                            FCurIndex->Reference(FRecNo) == stored
                        ? FRecNo
                        : -1;
    TvynReflectUndo undo(*FCommon, stored, true);
    try {
      FCommon->ReflectToIndexes(this, mtiuhEdit, stored, buffer, pos, false);
    } catch (...) {
      // The stored record still holds its old values; the buffer keeps the
      // new ones (and its blocks) for another try or a cancel.
      undo.Restore();
      if (version != nullptr) {
        buffer->PrevRecordVersion = stored->PrevRecordVersion;
        FCommon->_InternalFreeRecord(version, true, false);  // the older ones are stored's
      }
      FCommon->SetIsDataModified(wasDataModified);
      throw;
    }
    const int32_t placedAt = stored->RecordNo;  // where the index set put it
    FCommon->MoveRecordContents(buffer, stored);
    stored->RecordNo = placedAt;
    stored->Flag |= kRecordFlagStored;
    stored->TransactionLevel = level;
  } else {
    // The uniqueness check finds where the key goes; the copy is put there.
    TPlacement placement(*FIndexes, buffer);
    FIndexes->CheckRecordUniqueness(buffer, nullptr);
    // The buffer's blocks move to the new record (no copy); a failed post
    // gives them back, so the buffer keeps its values for another try.
    PvynRecord record = CloneAsNewRecord(*FCommon, buffer, true);
    FIndexes->SetPlacedRecord(record);
    if (BookmarkSlot(record)[kBookmarkFlagByte] == static_cast<uint8_t>(db::bfEOF))
      PlaceNewRecord(this, *FCommon, record, mtiuhAppend, -1, buffer);
    else
      PlaceNewRecord(this, *FCommon, record, mtiuhInsert, FInsertRecNo, buffer);
    // The buffer holds no block now; this clears its var-length null bytes,
    // as after a copy.
    FCommon->FreeRecordVarData(buffer);
    FCommon->SetIsDataModified(true);
  }
  FCommon->ClearModifiedFlags();
}

void TvynCustomMemTable::InternalAddRecord(db::TRecordBuffer buffer, bool append) {
  auto g = FCommon->Guard();
  PvynRecord source = AsRecord(buffer);
  // The framework keeps no edit buffer: its blocks go on every way out.
  struct ReleaseBlocks {
    TvynCommon& common;
    PvynRecord record;
    ~ReleaseBlocks() { common.FreeRecordVarData(record); }
  } release{*FCommon, source};
  TPlacement placement(*FIndexes, source);
  FIndexes->CheckRecordUniqueness(source, nullptr);
  PvynRecord record = CloneAsNewRecord(*FCommon, source);
  FIndexes->SetPlacedRecord(record);
  if (append)
    PlaceNewRecord(this, *FCommon, record, mtiuhAppend, -1);
  else
    PlaceNewRecord(this, *FCommon, record, mtiuhInsert, FRecNo + 1);
  FCommon->SetIsDataModified(true);
}

void TvynCustomMemTable::InternalCancel() {
  db::TDataSet::InternalCancel();
  FCommon->ClearModifiedFlags();
  FCommon->FreeRecordVarData(AsRecord(ActiveBuffer()));
}

// --- deleting -------------------------------------------------------------------------------

void TvynCustomMemTable::InternalDelete() {
  auto g = FCommon->Guard();
  PvynRecord active = AsRecord(ActiveBuffer());
  PvynRecord stored = nullptr;
  if (active != nullptr && active->RecordID >= 0)
    stored = FCommon->ResolveStoreRecord(active->RecordID, active->UniqueRecordID);
  if (stored == nullptr) db::DatabaseError(db::SRecordNotFound, this);

  FCommon->ReflectToIndexes(this, mtiuhDelete, stored, nullptr, FRecNo, false);
  if (FCommon->EnableVersioning()) {
    PvynRecord version = FCommon->CloneRecord(stored, true);
    version->Flag |= kRecordFlagStored;
    stored->PrevRecordVersion = version;
    stored->UpdateStatus = db::usDeleted;
    stored->TransactionLevel = FCommon->TransactionLevel();
    FCommon->SetDeletedCount(FCommon->DeletedCount() + 1);
  } else {
    FCommon->DeleteRecord(stored);
    FCommon->_InternalFreeRecord(stored, true, true);
  }
  FCommon->SetIsDataModified(true);
}

// --- after a change -------------------------------------------------------------------------

void TvynCustomMemTable::DoAfterPost() {
  if (FAttachedAutoRefresh) FCommon->RefreshTables(this);
  if (FAutoReposition && FReposRecNo >= 0) {
    FRecNo = FReposRecNo;
    FReposRecNo = -1;
    CursorPosChanged();
    Resync(db::TResyncMode{});
  }
  db::TDataSet::DoAfterPost();
}

void TvynCustomMemTable::DoAfterDelete() {
  if (FAttachedAutoRefresh) FCommon->RefreshTables(this);
  FReposRecNo = -1;
  db::TDataSet::DoAfterDelete();
}

db::TUpdateStatus TvynCustomMemTable::UpdateStatus() {
  PvynRecord record = CurrentRecordBuffer();
  return record != nullptr ? record->UpdateStatus : db::TDataSet::UpdateStatus();
}

// --- tags and modified flags ---------------------------------------------------------------

int32_t TvynCustomMemTable::RecordTag() {
  PvynRecord record = CurrentRecordBuffer();
  if (record == nullptr) throw EMemTableError(SNoCurrentRecord);
  return record->Tag;
}

void TvynCustomMemTable::SetRecordTag(int32_t value) {
  auto g = FCommon->Guard();
  PvynRecord record = CurrentRecordBufferHeld();
  PvynRecord stored = record != nullptr && record->RecordID >= 0
                          ? FCommon->ResolveStoreRecord(record->RecordID, record->UniqueRecordID)
                          : nullptr;
  if (stored == nullptr) throw EMemTableError(SNoCurrentRecord);
  stored->Tag = value;
  record->Tag = value;
}

void TvynCustomMemTable::ClearModified() {
  FCommon->ClearModifiedFlags();
  FCommon->SetIsDataModified(false);
}

bool TvynCustomMemTable::GetModifiedFlags(int i) { return FCommon->GetModifiedFlag(i); }

// --- bulk operations ------------------------------------------------------------------------

void TvynCustomMemTable::EmptyTable() {
  Progress(0, mtpcEmpty);
  try {
    db::TDisableControlsGuard controls(*this);
    FCommon->EmptyTables();
  } catch (...) {
    try {
      Progress(100, mtpcEmpty);
    } catch (...) {
      // The emptying's own error is the one to report.
    }
    throw;
  }
  Progress(100, mtpcEmpty);
}

int TvynCustomMemTable::DeleteRecords() {
  CheckActive();
  int deleted = 0;
  First();
  while (!Eof() && !IsEmpty()) {
    const int32_t before = AsRecord(ActiveBuffer())->UniqueRecordID;
    Delete();
    ++deleted;
    // An index that shows deleted records keeps the cursor on the same one.
    if (!IsEmpty() && AsRecord(ActiveBuffer())->UniqueRecordID == before) Next();
  }
  return deleted;
}

bool TvynCustomMemTable::MoveRecord(int Source, int Destination) {
  if (!FIsOpen) return false;
  {
    auto g = FCommon->Guard();
    if (FCurIndex != FIndexes->RowOrderIndex() || Source == Destination) return false;
    const int count = FCurIndex->Count();
    if (Source < 1 || Source > count || Destination < 1 || Destination > count) return false;
    PvynRecord record = FCurIndex->Reference(Source - 1);
    FCurIndex->DeleteReference(Source - 1);
    FCurIndex->InsertReference(Destination - 1, record);
  }
  if (State() == db::dsBrowse) {
    CursorPosChanged();
    Resync(db::TResyncMode{});
  }
  return true;
}

bool TvynCustomMemTable::CopyRecord(int Source, int Destination) {
  if (!FIsOpen) return false;
  {
    auto g = FCommon->Guard();
    if (FCurIndex != FIndexes->RowOrderIndex() || Source == Destination) return false;
    const int count = FCurIndex->Count();
    if (Source < 1 || Source > count || Destination < -1 || Destination > count) return false;
    PvynRecord record = CloneAsNewRecord(*FCommon, FCurIndex->Reference(Source - 1));
    try {
      PopulateAutoInc(record);
      UpdateAutoIncMax(record);
    } catch (...) {
      FCommon->_InternalFreeRecord(record, true, false);
      throw;
    }
    PlaceNewRecord(this, *FCommon, record, mtiuhInsert, Destination);
    FCommon->SetIsDataModified(true);
  }
  if (State() == db::dsBrowse) {
    CursorPosChanged();
    Resync(db::TResyncMode{});
  }
  return true;
}

}  // namespace vyn
