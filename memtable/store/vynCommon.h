// TvynCommon: the record store behind one or more memory tables.
//
// It owns every stored record, the record layout computed from the owning
// table's field definitions, the counters that number records, the
// auto-increment range, the locale identifiers, the versioning settings, the
// list of attached tables and the store lock. It sees its tables only through
// TvynStoreTable (vynStoreTable.h).
//
// Record layout (computed by LayoutRecord each time the owner opens):
//
//   +------------------+  TvynRecord header (sizeof(TvynRecord) bytes)
//   | header           |  Data (computed) is just behind it, in the same allocation
//   +------------------+  Data + 0
//   | inline fields    |  per flat field i at FFieldOfs[i]: 1 null byte (0 = null,
//   |                  |  2 when the engine assigns a value) + GetFieldSize bytes
//   +------------------+  FStartCalculated
//   | calculated area  |  FCalcRecordSize bytes; a calculated/lookup field at
//   |                  |  FStartCalculated + Field.Offset: null byte + value
//   +------------------+  FStartBookmarks
//   | bookmark slots   |  AttachMaxCount x 12 bytes; the slot of table t at
//   |                  |  FStartBookmarks + 12 t: bytes 0-3 store record reference,
//   |                  |  byte 4 bookmark flag, 5-7 unused, 8-11 UniqueRecordID
//   +------------------+  FStartVarLength (= FFixedRecordSize)
//   | var-length slots |  FVarLengthCount x 5 bytes: null byte + 4-byte block
//   |                  |  reference (unaligned), in flat-field order
//   +------------------+  FDataRecordSize
//
// References are 32-bit so that the layout is the same on every platform:
//  - a store record reference is the record's RecordID (its slot in FRecords);
//    whoever resolves one checks the UniqueRecordID beside it, so a stale
//    reference never reaches freed memory;
//  - a block reference is a handle of the store's block table (vynBlocks.h);
//    0 means "no block". A block is 4 bytes of little-endian length L followed by
//    L value bytes, allocated zero-filled.
//
// Invariants:
//  - for every non-empty entry k of FRecords, FRecords[k]->RecordID == k and
//    bit 0 of its Flag is set;
//  - UniqueRecordIDs are never handed out twice within one data generation;
//  - every entry of FDeletedRecords names an empty entry of FRecords;
//  - FRecordID == FRecords.size().
//
// Ownership: the store owns every stored record; a record owns its blocks and,
// when Flag bit 0 is set, its older versions. Cursor buffers and key records are
// allocated here but owned by the table that asked for them.
//
// Locking: FLock (re-entrant) guards FRecords, FDeletedRecords, the counters, the
// field flags and FAttachedTables. Every operation that touches them takes it
// through Guard(), which does nothing when the store is standalone. Standalone
// is false unless set: a store takes its lock even while only its owner uses
// it. A nested Guard() costs a compare and a count (rtl/Lock.h); functions
// named ...Held or documented "REQUIRES: HeldByCaller()" skip even that and
// assert that the caller holds the lock.
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <vector>

#include "dataset/FieldType.h"
#include "memtable/store/vynBlocks.h"
#include "memtable/store/vynStoreTable.h"
#include "memtable/vynMemTypes.h"
#include "rtl/Lock.h"

namespace db {
class TField;
class TFieldDef;
class TFieldDefs;
}  // namespace db

namespace vyn {

class TvynFieldList;

// Bits of FFieldFlags entries.
inline constexpr uint8_t kFieldFlagVarLength = 0x01;
inline constexpr uint8_t kFieldFlagCompressed = 0x02;
inline constexpr uint8_t kFieldFlagModified = 0x04;

class TvynCommon {
 public:
  // Creates the store of `owner` with the creation defaults; the owner then
  // attaches itself (slot 0).
  explicit TvynCommon(TvynStoreTable* owner);
  // Closes and detaches every attached table (DeAttachAllTables except the
  // owner), then frees the lists. The records were freed when the owner closed.
  ~TvynCommon();
  TvynCommon(const TvynCommon&) = delete;
  TvynCommon& operator=(const TvynCommon&) = delete;

  TvynStoreTable* Owner() const { return FOwner; }

  // --- lock ----------------------------------------------------------------------
  // A guard over the store lock; inactive when the store is standalone.
  rtl::TLockGuard Guard() { return rtl::TLockGuard(FLock, !FStandalone); }
  void Acquire() { if (!FStandalone) FLock.Acquire(); }
  void Release() { if (!FStandalone) FLock.Release(); }
  // True when the calling thread may touch what the lock guards without taking
  // it (again): the store is standalone, or this thread holds the lock. What a
  // function that REQUIRES the lock asserts.
  bool HeldByCaller() const { return FStandalone || FLock.HeldByCaller(); }
  bool ThreadProtected() const { return FThreadProtected; }
  void SetThreadProtected(bool value) { FThreadProtected = value; }

  // --- layout ----------------------------------------------------------------------
  // Computes the layout from the owner's FieldDefs. REQUIRES: the owner is opening.
  void LayoutRecord(int AFieldCount);
  // Value width of a type (without the null byte); 0 for types without one.
  static int GetFieldSize(db::TFieldType fieldType, int size);
  static bool IsSupportedFieldType(db::TFieldType fieldType);
  static bool IsBlobFieldType(db::TFieldType fieldType);
  bool GetFieldIsVarLength(db::TFieldType fieldType, int size) const;
  // Offset in the data area of the field's null byte or var-length slot.
  int GetFieldDataOffset(const db::TField* field) const;
  // Data + GetFieldDataOffset, or null when the record (or its data) is missing.
  uint8_t* GetFieldPointer(PvynRecord record, const db::TField* field) const;

  int FieldCount() const { return FFieldCount; }
  // Entries of the per-flat-field arrays (FieldOfs / FieldFlags); 0 before the first layout.
  int FlatFieldCount() const { return static_cast<int>(FFieldOfs.size()); }
  // Flags of flat field i (kFieldFlag* bits). REQUIRES: 0 <= i < flag array length.
  uint8_t FieldFlags(int i) const { return FFieldFlags[static_cast<size_t>(i)]; }
  int FieldOfs(int i) const { return FFieldOfs[static_cast<size_t>(i)]; }
  // True when the data field is stored out of line (calculated fields never are).
  bool IsVarLengthField(const db::TField* field) const;
  bool IsCompressedField(const db::TField* field) const;

  int StartCalculated() const { return FStartCalculated; }
  int CalcRecordSize() const { return FCalcRecordSize; }
  int StartBookmarks() const { return FStartBookmarks; }
  int BookmarkArraySize() const { return FBookmarkArraySize; }
  int StartVarLength() const { return FStartVarLength; }
  int VarLengthCount() const { return FVarLengthCount; }
  int VarLengthRecordSize() const { return FVarLengthRecordSize; }
  int FixedRecordSize() const { return FFixedRecordSize; }
  int DataRecordSize() const { return FDataRecordSize; }
  int TotalRecordSize() const { return FTotalRecordSize; }

  // --- var-length slots ------------------------------------------------------------
  // The block reference stored in a 5-byte slot (0 = none).
  static TvynBlockRef SlotBlock(const uint8_t* slot);
  static void SetSlotBlock(uint8_t* slot, TvynBlockRef ref);
  TvynBlocks& Blocks() { return FBlocks; }
  // The block of `slot` of `record`, or, when the slot has none, the block of the
  // same field in the store record Records[record->RecordID]; null when neither
  // has one. Raises EMemTableInvalidRecord "Invalid record " when the slot has no
  // block, its null byte is set and the record has no RecordID.
  const uint8_t* ResolveVarBlock(PvynRecord record, const db::TField* field);

  // --- record memory ---------------------------------------------------------------
  PvynRecord _InternalAllocRecord();
  static void ResetRecord(PvynRecord record, int dataSize);
  void ResetRecord(PvynRecord record) { ResetRecord(record, FDataRecordSize); }
  void _InternalFreeRecord(PvynRecord record, bool FreeVarLengths, bool FreeVersions);
  void FreeRecordVarData(PvynRecord record);
  void CopyRecordContents(PvynRecord Source, PvynRecord Dest);
  PvynRecord CloneRecord(PvynRecord Source, bool WithVarData);
  void CloneVarFields(PvynRecord Source, PvynRecord Dest);
  void CloneVarField(PvynRecord Source, PvynRecord Dest, const db::TField* field);
  void MoveRecordContents(PvynRecord Source, PvynRecord Dest);

  // --- records -----------------------------------------------------------------------
  void AppendRecord(PvynRecord record);
  void DeleteRecord(PvynRecord record);
  // Undoes the latest AppendRecord, which placed `record` (a post that failed
  // afterwards): its entry is emptied and, when it came from the free list
  // (tookFreeEntry), given back to it; otherwise the entry is dropped. The
  // unique counter stays where it is, so that the number is never handed out
  // again. The record itself is not freed.
  void WithdrawRecord(PvynRecord record, bool tookFreeEntry);
  void PackRecords();
  void ClearAllRecords();
  // Length of FRecords, empty entries included.
  int RecordCount() const { return static_cast<int>(FRecords.size()); }
  int DeletedRecordCount() const { return static_cast<int>(FDeletedRecords.size()); }
  int GetDeletedRecordsCount() const { return DeletedRecordCount(); }
  // REQUIRES: 0 <= i < RecordCount(). May be null (a deleted entry).
  PvynRecord Records(int i) const { return FRecords[static_cast<size_t>(i)]; }
  const std::vector<PvynRecord>& RecordList() const { return FRecords; }
  // The stored record a bookmark-slot reference names, when it still carries
  // uniqueRecordID; else null.
  PvynRecord ResolveStoreRecord(int32_t storeRecord, int32_t uniqueRecordID) const;

  // --- comparison (vynCompareRecords.cpp) -------------------------------------------
  // Compares KeyRecord with ARecord along FieldList (negative: key first).
  int CompareRecords(const TvynFieldList& FieldList, int MaxFields, PvynRecord KeyRecord,
                     PvynRecord ARecord, bool Partial, bool NullsUnequal);

  // --- settings ------------------------------------------------------------------------
  bool Standalone() const { return FStandalone; }
  void SetStandalone(bool value);
  int32_t DataID() const { return FDataID; }
  void NewDataID();
  bool IsDataModified() const { return FIsDataModified; }
  void SetIsDataModified(bool value) { FIsDataModified = value; }
  int32_t AutoIncMin() const { return FAutoIncMin; }
  void SetAutoIncMin(int32_t value);
  int32_t AutoIncMax() const { return FAutoIncMax; }
  void SetAutoIncMax(int32_t value);
  int32_t DeletedCount() const { return FDeletedCount; }
  void SetDeletedCount(int32_t value) { FDeletedCount = value; }
  TvynPerformance Performance() const { return FPerformance; }
  void SetPerformance(TvynPerformance value) { FPerformance = value; }
  TvynVersioningMode VersioningMode() const { return FVersioningMode; }
  void SetVersioningMode(TvynVersioningMode value) { FVersioningMode = value; }
  bool EnableVersioning() const { return FEnableVersioning; }
  void SetEnableVersioning(bool value) { FEnableVersioning = value; }
  int32_t TransactionLevel() const { return FTransactionLevel; }
  void SetTransactionLevel(int32_t value) { FTransactionLevel = value; }
  int Capacity() const { return static_cast<int>(FRecords.capacity()); }
  void SetCapacity(int value);
  int32_t RecordID() const { return FRecordID; }
  void SetRecordID(int32_t value) { FRecordID = value; }
  int32_t UniqueRecordID() const { return FUniqueRecordID; }
  void SetUniqueRecordID(int32_t value) { FUniqueRecordID = value; }

  bool GetModifiedFlag(int i);
  void SetModifiedFlag(int i, bool value);
  void ClearModifiedFlags();
  // SetModifiedFlag(i, true) for a caller that holds the lock already (a field
  // write). REQUIRES: HeldByCaller(); i within the range SetModifiedFlag accepts.
  void MarkFieldModified(int i) {
    assert(HeldByCaller());
    assert(i >= 0 && i < FFieldCount && static_cast<size_t>(i) < FFieldFlags.size());
    FFieldFlags[static_cast<size_t>(i)] |= kFieldFlagModified;
  }

  int32_t LocaleID() const { return FLocaleID; }
  void SetLocaleID(int32_t value);
  int32_t LanguageID() const { return FLanguageID; }
  void SetLanguageID(int32_t value);
  int32_t SubLanguageID() const { return FSubLanguageID; }
  void SetSubLanguageID(int32_t value);
  int32_t SortID() const { return FSortID; }
  void SetSortID(int32_t value);

  // Default compression hooks: strings lose their unused tail; nothing else changes.
  void CompressFieldBuffer(const db::TField* field, const uint8_t* buffer, int& size);
  void DecompressFieldBuffer(const db::TField* field, const uint8_t* buffer, int& size) {}

  // --- attached tables ----------------------------------------------------------------
  int AttachMaxCount() const { return FAttachMaxCount; }
  void SetAttachMaxCount(int value);
  int AttachCount() const;
  TvynStoreTable* AttachedTables(int slot) const {
    return FAttachedTables[static_cast<size_t>(slot)];
  }
  // Puts the table into the first empty slot and gives it that slot's number as
  // its TableID; without an empty slot adds one, unless a table of the store is
  // open ("Table must be closed for this operation.").
  void AttachTable(TvynStoreTable* table);
  // Empties the table's slot; the slot count stays.
  void DeAttachTable(TvynStoreTable* table);
  // Every table in the slots but exceptTable leaves the store: a table attached
  // to another table's store (AttachedTo set) moves to a store of its own; any
  // other is closed and its slot emptied.
  void DeAttachAllTables(TvynStoreTable* exceptTable);

  bool IsAnyTableActive();
  void CloseTables(TvynStoreTable* caller);
  void RefreshTables(TvynStoreTable* caller);
  void ResyncTables();
  void EmptyTables();
  void RebuildIndexes();
  void MarkIndexesDirty();
  void ClearIndexes();
  void UpdateIndexes();
  void ReflectToIndexes(TvynStoreTable* caller, TvynIndexUpdateHow how, PvynRecord oldRecord,
                        PvynRecord newRecord, int recordPos, bool dontVersion);

 private:
  // Grows FFieldOfs and FFieldFlags to i + 20 entries when i is not below their length.
  void GrowFieldArrays(int i);
  // Depth-first walk of the definitions in flat order.
  void LayoutInlinePass(db::TFieldDefs& defs, int& i);
  void LayoutVarLengthPass(db::TFieldDefs& defs, int& i);
  void CheckFlagIndex(int i) const;

  bool FStandalone = false;
  std::vector<PvynRecord> FRecords;
  int32_t FLanguageID = 0;
  int32_t FSubLanguageID = 1;
  int32_t FSortID = 0;
  int32_t FLocaleID = 1024;
  int32_t FDataID = 0;
  bool FIsDataModified = false;
  int32_t FAutoIncMin = 0;
  int32_t FAutoIncMax = 0;
  int32_t FDeletedCount = 0;
  TvynPerformance FPerformance = mtpfFast;
  int32_t FAttachMaxCount = 1;
  std::vector<int32_t> FDeletedRecords;
  TvynVersioningMode FVersioningMode = mtvm1SinceCheckPoint;
  bool FEnableVersioning = false;
  int32_t FTransactionLevel = 0;
  bool FThreadProtected = false;
  std::vector<TvynStoreTable*> FAttachedTables;
  TvynStoreTable* FOwner;
  rtl::TReentrantLock FLock;
  int32_t FUniqueRecordID = 0;
  int32_t FRecordID = 0;
  TvynBlocks FBlocks;

  // Layout.
  int FFieldCount = 0;
  std::vector<int32_t> FFieldOfs;
  std::vector<uint8_t> FFieldFlags;
  int FStartCalculated = 0;
  int FCalcRecordSize = 0;
  int FStartBookmarks = 0;
  int FBookmarkArraySize = 0;
  int FStartVarLength = 0;
  int FVarLengthCount = 0;
  int FVarLengthRecordSize = 0;
  int FFixedRecordSize = 0;
  int FDataRecordSize = 0;
  int FTotalRecordSize = 0;
};

}  // namespace vyn
