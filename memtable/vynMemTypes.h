// Shared types of the memory-table engine: the record header, the engine's
// enumerations and option sets, and its exception tree.
//
// A record (TvynRecord) is one allocation: this header followed directly by the
// data area whose layout TvynCommon computes (see vynCommon.h for the byte map).
// Every stored record, cursor buffer, key record and older version has this shape.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dataset/DBError.h"
#include "dataset/DBTypes.h"
#include "rtl/Set.h"

namespace vyn {

using rtl::String;
using rtl::TSet;

// Bit 0 of TvynRecord::Flag: the record is stored (or is a version made by a
// posted edit); only such a record frees its older versions when it is freed.
inline constexpr uint8_t kRecordFlagStored = 0x01;
// Bit 1: tested and cleared by a checkpoint.
inline constexpr uint8_t kRecordFlagCheckPoint = 0x02;

struct TvynRecord;
using PvynRecord = TvynRecord*;

// TvynRecord::Data: the start of the record's data area. It is not stored: the
// data area always lies directly behind the header in the same allocation, so
// the address is computed from the header's own. It reads like a pointer
// (record->Data + offset, record->Data[k], comparisons with null); it cannot be
// copied out as an object (that would compute from the wrong address) and it
// cannot be assigned. It takes one byte of the header's padding.
class TvynRecordData {
 public:
  TvynRecordData() = default;
  TvynRecordData(const TvynRecordData&) = delete;
  TvynRecordData& operator=(const TvynRecordData&) = delete;
  inline operator uint8_t*() const;
};

struct TvynRecord {
  int32_t RecordNo;          // position in the current index it was fetched from / last placed at
  int32_t RecordID;          // slot in the store's record list; -1 = not stored
  int32_t UniqueRecordID;    // drawn once per append, never reused within a data generation
  uint8_t Flag;              // kRecordFlag* bits
  db::TUpdateStatus UpdateStatus;
  TvynRecordData Data;       // start of the data area, directly behind this header (computed)
  int32_t TransactionLevel;  // store transaction level at the last append/post/delete
  int32_t Tag;               // free tag (RecordTag)
  PvynRecord PrevRecordVersion;  // next older version, owned when Flag bit 0 is set
};
static_assert(sizeof(TvynRecord) == 32, "the header keeps no pointer that can be computed");

inline TvynRecordData::operator uint8_t*() const {
  // container-of: this member lies at a fixed offset inside its header.
  auto* self = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(this));
  return self - offsetof(TvynRecord, Data) + sizeof(TvynRecord);
}

// The fixed 12-byte bookmark of a memory table.
struct TvynBookmark {
  int32_t StoreRecord;     // store reference of the record (see vynCommon.h)
  int32_t DataID;          // the store's data generation when the bookmark was taken
  int32_t UniqueRecordID;  // the record's unique number
};
static_assert(sizeof(TvynBookmark) == 12);
inline constexpr int kBookmarkSlotSize = 12;
inline constexpr int kVarLengthSlotSize = 5;

enum TvynPerformance : uint8_t { mtpfFast, mtpfBalanced, mtpfSmall };
enum TvynVersioningMode : uint8_t { mtvm1SinceCheckPoint, mtvmAllSinceCheckPoint };
enum TvynState : uint8_t {
  mtstBrowse, mtstLoad, mtstSave, mtstEmpty, mtstPack, mtstCheckPoint, mtstSearch, mtstUpdate, mtstSort
};
enum TvynProgressCode : uint8_t {
  mtpcLoad, mtpcSave, mtpcEmpty, mtpcPack, mtpcCheckPoint, mtpcSearch, mtpcCopy, mtpcUpdate, mtpcSort
};
using TvynProgressCodes = TSet<TvynProgressCode>;
enum TvynIndexType : uint8_t { mtitNonSorted, mtitSorted };
enum TvynSearchType : uint8_t { mtstFirst, mtstLast, mtstNearestBefore, mtstNearestAfter };
enum TvynIndexUpdateHow : uint8_t { mtiuhInsert, mtiuhEdit, mtiuhDelete, mtiuhAppend };

// Per-field options of a field list.
enum TvynifoOption : uint8_t {
  mtifoDescending = 0,
  mtifoCaseInsensitive = 1,
  mtifoPartial = 2,
  mtifoIgnoreNull = 3,
  mtifoIgnoreLocale = 4,
  mtifoAggregate = 5,
  mtifoAggSum = 6,
  mtifoAggMin = 7,
  mtifoAggMax = 8,
  mtifoAggCount = 9,
  mtifoAggAvg = 10,
  mtifoAggStdDev = 11,
  mtifoAggUsr1 = 12,
  mtifoAggUsr2 = 13,
  mtifoAggUsr3 = 14,
  mtifoIgnoreNonSpace = 15,
  mtifoIgnoreKanatype = 16,
  mtifoIgnoreSymbols = 17,
  mtifoIgnoreWidth = 18,
  mtifoExtract = 19,
  mtifoAsDate = 20,
  mtifoAsTime = 21,
  mtifoAsDateTime = 22,
};
using TvynifoOptions = TSet<TvynifoOption>;

// Whole-index (or whole-sort) compare options.
enum TvynMemTableCompareOption : uint8_t {
  mtcoDescending = 0,
  mtcoCaseInsensitive = 1,
  mtcoPartialKey = 2,
  mtcoIgnoreNullKey = 3,
  mtcoIgnoreLocale = 4,
  mtcoUnique = 5,
  mtcoNonMaintained = 6,
};
using TvynMemTableCompareOptions = TSet<TvynMemTableCompareOption>;

// Copy options of loading from and writing to another dataset.
enum TvynMemTableCopyTableOption : uint8_t {
  mtcpoStructure = 0,
  mtcpoOnlyActiveFields = 1,
  mtcpoProperties = 2,
  mtcpoLookup = 3,
  mtcpoCalculated = 4,
  mtcpoAppend = 5,
  mtcpoFieldIndex = 6,
  mtcpoDontDisableIndexes = 7,
  mtcpoIgnoreErrors = 8,
  mtcpoLookupAsData = 9,
  mtcpoCalculatedAsData = 10,
  mtcpoStringAsWideString = 11,
  mtcpoWideStringUTF8 = 12,
};
using TvynMemTableCopyTableOptions = TSet<TvynMemTableCopyTableOption>;

enum TvynMemTableUpdateFlag : uint8_t { mtufEdit, mtufAppend, mtufDontClear };
using TvynMemTableUpdateFlags = TSet<TvynMemTableUpdateFlag>;

// Where a save or load goes to or comes from (OnSave, OnLoad).
enum TvynMemTableStorageType : uint8_t {
  mtstDataSet, mtstStream, mtstBinaryStream, mtstFile, mtstBinaryFile
};

// The engine's exception tree.
class EMemTableError : public db::EDatabaseError {
 public:
  using db::EDatabaseError::EDatabaseError;
};
class EMemTableFatalError : public EMemTableError {
 public:
  using EMemTableError::EMemTableError;
};
class EMemTableInvalidRecord : public EMemTableFatalError {
 public:
  using EMemTableFatalError::EMemTableFatalError;
};
class EMemTableDupKey : public EMemTableError {
 public:
  using EMemTableError::EMemTableError;
};
class EMemTableFilterError : public EMemTableError {
 public:
  using EMemTableError::EMemTableError;
};
class EMemTableLocaleError : public EMemTableError {
 public:
  using EMemTableError::EMemTableError;
};
class EMemTableInvalidLocale : public EMemTableLocaleError {
 public:
  using EMemTableLocaleError::EMemTableLocaleError;
};

}  // namespace vyn
