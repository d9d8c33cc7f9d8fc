// TvynCommon, part 2: record memory (allocation, reset, release, copying of
// records and their out-of-line blocks) and the record list (append, delete,
// pack, clear, resolving store references).
//
// Allocation: a record is one cell of the record slabs (vynRecordSlabs.h): the
// TvynRecord header, then the data area (Data is computed: just behind the
// header). The slabs know each cell's size, so _InternalFreeRecord zero-fills
// exactly what was allocated even when the layout changed since (a record
// allocated before a re-layout never causes a write past its end).
//
// Var-length slots are walked directly (FVarLengthCount slots of 5 bytes from
// FStartVarLength), which covers every out-of-line field, nested ones included.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "dataset/Field.h"
#include "memtable/store/vynCommon.h"
#include "memtable/store/vynRecordSlabs.h"
#include "memtable/vynMemResEng.h"

namespace vyn {

namespace {

// The first UniqueRecordID that is never handed out.
constexpr int32_t kMaxUniqueRecordID = 0x7FFFFFFE;

// Releases the block of a slot, if any: reference cleared, null byte 0.
void ReleaseSlot(TvynBlocks& blocks, uint8_t* slot) {
  const TvynBlockRef ref = TvynCommon::SlotBlock(slot);
  if (ref == 0) return;
  blocks.Free(ref);
  TvynCommon::SetSlotBlock(slot, 0);
  slot[0] = 0;
}

// Gives dst its own copy of src's block (see CloneVarField).
void CloneSlot(TvynBlocks& blocks, const uint8_t* src, uint8_t* dst) {
  ReleaseSlot(blocks, dst);
  const TvynBlockRef ref = TvynCommon::SlotBlock(src);
  if (ref == 0) return;
  const uint8_t* block = blocks.Get(ref);
  const uint32_t length = TvynBlocks::Length(block);
  TvynCommon::SetSlotBlock(dst, blocks.AllocateCopy(TvynBlocks::Bytes(block), length));
  dst[0] = 2;
}

}  // namespace

// --- record memory -------------------------------------------------------------------

PvynRecord TvynCommon::_InternalAllocRecord() {
  const size_t recordSize =
      std::max<size_t>(static_cast<size_t>(FTotalRecordSize), sizeof(TvynRecord));
  auto* record = static_cast<PvynRecord>(TvynRecordSlabs::Allocate(recordSize));
  ResetRecord(record, static_cast<int>(recordSize - sizeof(TvynRecord)));
  return record;
}

void TvynCommon::ResetRecord(PvynRecord record, int dataSize) {
  record->RecordNo = -1;
  record->RecordID = -1;
  record->UniqueRecordID = -1;
  record->TransactionLevel = -1;
  record->Tag = 0;
  record->PrevRecordVersion = nullptr;
  record->UpdateStatus = db::usUnmodified;
  record->Flag = 0;
  if (record->Data && dataSize > 0) std::memset(record->Data, 0, static_cast<size_t>(dataSize));
}

void TvynCommon::_InternalFreeRecord(PvynRecord record, bool FreeVarLengths, bool FreeVersions) {
  // Iterative over the version chain: a record changed many times must not
  // cost one stack frame per version.
  while (record) {
    if (FreeVarLengths) FreeRecordVarData(record);
    PvynRecord older = nullptr;
    if ((record->Flag & kRecordFlagStored) && FreeVersions) {
      older = record->PrevRecordVersion;
      record->PrevRecordVersion = nullptr;
    }
    TvynRecordSlabs::Free(record);
    record = older;
  }
}

void TvynCommon::FreeRecordVarData(PvynRecord record) {
  if (!record || !record->Data) return;
  uint8_t* slot = record->Data + FStartVarLength;
  for (int k = 0; k < FVarLengthCount; ++k, slot += kVarLengthSlotSize) ReleaseSlot(FBlocks, slot);
}

void TvynCommon::CopyRecordContents(PvynRecord Source, PvynRecord Dest) {
  Dest->RecordNo = Source->RecordNo;
  Dest->RecordID = Source->RecordID;
  Dest->UniqueRecordID = Source->UniqueRecordID;
  Dest->UpdateStatus = Source->UpdateStatus;
  Dest->PrevRecordVersion = Source->PrevRecordVersion;
  Dest->TransactionLevel = Source->TransactionLevel;
  Dest->Tag = Source->Tag;
  if (Source == Dest) return;
  std::memmove(Dest->Data, Source->Data, static_cast<size_t>(FFixedRecordSize));
  const uint8_t* src = Source->Data + FStartVarLength;
  uint8_t* dst = Dest->Data + FStartVarLength;
  for (int k = 0; k < FVarLengthCount; ++k)
    dst[k * kVarLengthSlotSize] = src[k * kVarLengthSlotSize];
}

PvynRecord TvynCommon::CloneRecord(PvynRecord Source, bool WithVarData) {
  PvynRecord clone = _InternalAllocRecord();
  CopyRecordContents(Source, clone);
  if (WithVarData) {
    try {
      CloneVarFields(Source, clone);
    } catch (...) {
      _InternalFreeRecord(clone, true, false);
      throw;
    }
  }
  return clone;
}

void TvynCommon::CloneVarFields(PvynRecord Source, PvynRecord Dest) {
  if (Source == Dest) return;
  const uint8_t* src = Source->Data + FStartVarLength;
  uint8_t* dst = Dest->Data + FStartVarLength;
  for (int k = 0; k < FVarLengthCount; ++k)
    CloneSlot(FBlocks, src + k * kVarLengthSlotSize, dst + k * kVarLengthSlotSize);
}

void TvynCommon::CloneVarField(PvynRecord Source, PvynRecord Dest, const db::TField* field) {
  if (Source == Dest || !IsVarLengthField(field)) return;
  const int offset = GetFieldDataOffset(field);
  CloneSlot(FBlocks, Source->Data + offset, Dest->Data + offset);
}

void TvynCommon::MoveRecordContents(PvynRecord Source, PvynRecord Dest) {
  if (Source == Dest) return;
  uint8_t* src = Source->Data + FStartVarLength;
  uint8_t* dst = Dest->Data + FStartVarLength;
  for (int k = 0; k < FVarLengthCount; ++k, src += kVarLengthSlotSize, dst += kVarLengthSlotSize) {
    const TvynBlockRef ref = SlotBlock(src);
    if (ref != 0) {
      // The source's block (a new value) replaces the destination's.
      FBlocks.Free(SlotBlock(dst));
      SetSlotBlock(dst, ref);
      SetSlotBlock(src, 0);
    } else if (src[0] == 0) {
      // The value was set to null.
      ReleaseSlot(FBlocks, dst);
    }
    // Otherwise the source still shows the destination's value: keep its block.
  }
  CopyRecordContents(Source, Dest);
}

const uint8_t* TvynCommon::ResolveVarBlock(PvynRecord record, const db::TField* field) {
  const uint8_t* slot = GetFieldPointer(record, field);
  if (!slot) return nullptr;
  if (const TvynBlockRef ref = SlotBlock(slot)) return FBlocks.Get(ref);
  if (slot[0] == 0) return nullptr;
  if (record->RecordID < 0) throw EMemTableInvalidRecord(SInvalidRecord);
  auto g = Guard();
  PvynRecord stored = ResolveStoreRecord(record->RecordID, record->UniqueRecordID);
  if (!stored || stored == record) return nullptr;
  return FBlocks.Get(SlotBlock(stored->Data + GetFieldDataOffset(field)));
}

// --- the record list ------------------------------------------------------------------

void TvynCommon::AppendRecord(PvynRecord record) {
  auto g = Guard();
  // Refused before anything is placed: a record the caller is told was not
  // stored must not turn up in the store (or in an index rebuilt from it).
  // 0x7FFFFFFE is never handed out, so a number is never given twice.
  if (FUniqueRecordID >= kMaxUniqueRecordID) throw EMemTableFatalError(SBookmarkCounterOutOfRange);
  if (!FDeletedRecords.empty()) {
    const int32_t k = FDeletedRecords.back();
    FDeletedRecords.pop_back();
    record->RecordID = k;
    FRecords[static_cast<size_t>(k)] = record;
  } else {
    // FRecordID mirrors the list length; the list is the authority so that the
    // invariant RecordID == position holds even after a loader set the counter.
    record->RecordID = static_cast<int32_t>(FRecords.size());
    // The list grows by half at a time (not the vector's doubling): its unused
    // room, one pointer per entry, stays within a third of the records.
    if (FRecords.size() == FRecords.capacity())
      FRecords.reserve(FRecords.size() + FRecords.size() / 2 + 16);
    FRecords.push_back(record);
    FRecordID = static_cast<int32_t>(FRecords.size());
  }
  record->UniqueRecordID = FUniqueRecordID++;
  record->Flag |= kRecordFlagStored;
  if (FEnableVersioning) record->UpdateStatus = db::usInserted;
}

void TvynCommon::WithdrawRecord(PvynRecord record, bool tookFreeEntry) {
  auto g = Guard();
  const int32_t k = record->RecordID;
  if (k < 0 || static_cast<size_t>(k) >= FRecords.size() || FRecords[static_cast<size_t>(k)] != record)
    return;
  if (!tookFreeEntry && static_cast<size_t>(k) + 1 == FRecords.size()) {
    FRecords.pop_back();
    FRecordID = static_cast<int32_t>(FRecords.size());
  } else {
    FRecords[static_cast<size_t>(k)] = nullptr;
    FDeletedRecords.push_back(k);
  }
  record->RecordID = -1;
  record->Flag &= static_cast<uint8_t>(~kRecordFlagStored);
}

void TvynCommon::DeleteRecord(PvynRecord record) {
  auto g = Guard();
  const int32_t k = record->RecordID;
  // Only the record that really holds the entry frees it: a second delete of
  // the same record must not put the entry on the free list twice.
  if (k < 0 || static_cast<size_t>(k) >= FRecords.size() || FRecords[static_cast<size_t>(k)] != record)
    return;
  FDeletedRecords.push_back(k);
  FRecords[static_cast<size_t>(k)] = nullptr;
}

void TvynCommon::PackRecords() {
  auto g = Guard();
  size_t out = 0;
  for (PvynRecord record : FRecords) {
    if (!record) continue;
    record->RecordID = static_cast<int32_t>(out);
    FRecords[out++] = record;
  }
  FRecords.resize(out);
  FRecordID = static_cast<int32_t>(out);
  FDeletedRecords.clear();
}

void TvynCommon::ClearAllRecords() {
  auto g = Guard();
  for (PvynRecord& record : FRecords) {
    _InternalFreeRecord(record, true, true);
    record = nullptr;
  }
  FRecords.clear();
  FDeletedRecords.clear();
  FRecordID = 0;
  FUniqueRecordID = 0;
  NewDataID();
}

PvynRecord TvynCommon::ResolveStoreRecord(int32_t storeRecord, int32_t uniqueRecordID) const {
  if (uniqueRecordID < 0) return nullptr;
  auto g = const_cast<TvynCommon*>(this)->Guard();
  if (storeRecord >= 0 && static_cast<size_t>(storeRecord) < FRecords.size()) {
    PvynRecord record = FRecords[static_cast<size_t>(storeRecord)];
    if (record && record->UniqueRecordID == uniqueRecordID) return record;
  }
  // The record moved (PackRecords renumbers entries): find it by its number.
  for (PvynRecord record : FRecords)
    if (record && record->UniqueRecordID == uniqueRecordID) return record;
  return nullptr;
}

}  // namespace vyn
