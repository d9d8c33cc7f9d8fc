// TvynKeyPrefix: an order-preserving 64-bit summary of the first field of an
// index's field list, kept beside each reference so that most comparisons of a
// search or a sort are settled without touching the records.
//
// Contract: for records a and b and the list the summary was set up for,
//   prefix(a) < prefix(b)  =>  CompareRecords(a, b) < 0 (non-partial),
// and records whose first fields compare equal have equal prefixes (so a
// record whose key changes to an equal one keeps a valid prefix). Equal
// prefixes say nothing: the caller then runs the full comparison.
//
// Encodings (before the descending flip, which inverts every bit):
//  - integers, booleans, dates, times: the value as an unsigned number with the
//    sign bit flipped;
//  - texts compared by code unit (ignore-locale 8-bit text): the first four
//    UTF-16 units, a-z folded to A-Z when case is ignored, 16 bits each;
//  - collated texts: the first eight bytes of the ICU sort key;
//  - null: all ones (nulls order after every value, before for descending).
// Not summarised (Usable() false): calculated or compressed fields, floating
// point and other types, partial keys, ignore-null keys, and tables with an
// OnCompareFields or OnDecompressField handler (their order is the handler's).
//
// Set-up cost: Setup reads the list's first entry, that field's number, type,
// size, compression and out-of-line storage, the table's compare and decompress handlers and the
// store's locale, and keeps what it read; SetUpFor(common, list) tells, from
// those same reads, whether Setup would describe the same summary again, so
// that an index re-checks its summary on every search without redoing it.
//
// Deciding ties without the comparison: Exact(p) says that every value whose
// summary is p compares equal to every other one with that summary (integers:
// the summary is the value itself); SameValue(key, record) that two records hold
// the very same stored value of the field (both null, or the same bytes up to
// the text's end), which every ordering of the field finds equal. Neither asks
// the collator: once Of() made a non-null key's summary, the collator of the
// field's locale and flags is known to exist (Of() raises EMemTableInvalidLocale
// for an unknown locale, as the comparison would).
//
// A value type only; no lock. Of() reads out-of-line values through the store,
// so the caller holds the store lock, as for CompareRecords.
#pragma once

#include <cstdint>

#include "dataset/FieldType.h"
#include "memtable/compare/vynCompare.h"
#include "memtable/vynMemTypes.h"

namespace db {
class TField;
}

namespace vyn {

class TvynCommon;
struct TvynCollatorEntry;
class TvynFieldOwner;
class TvynFieldList;

class TvynKeyPrefix {
 public:
  // Describes entry 0 of `list` under the store's current locale. Usable()
  // tells whether prefixes can stand for it.
  void Setup(const TvynCommon& common, const TvynFieldList& list);
  // True when everything Setup reads is what the last Setup of this one read
  // (so Setup(common, list) would describe the same summary). False for a
  // summary never set up.
  bool SetUpFor(const TvynCommon& common, const TvynFieldList& list) const;
  bool Usable() const { return FKind != kNone; }
  // Same field, slot, type, width, storage, options and locale: prefixes made by
  // one serve the other.
  bool operator==(const TvynKeyPrefix& other) const;
  // True when comparisons along `list` (non-partial) start with the summarised field
  // compared the same way.
  bool Covers(const TvynFieldList& list) const;
  // The summary of `record`'s value. REQUIRES: Usable().
  uint64_t Of(TvynCommon& common, PvynRecord record) const;
  // True when all values summarised by `prefix` compare equal. REQUIRES: Usable().
  bool Exact(uint64_t prefix) const;
  // True when `key` and `record` hold the same stored value of the field (see
  // above). REQUIRES: Usable(), both records have data.
  bool SameValue(TvynCommon& common, PvynRecord key, PvynRecord record) const;

 private:
  enum TKind : uint8_t { kNone, kSigned, kUnsigned, kOrdinalAnsi, kCollatedAnsi, kCollatedWide };
  uint64_t ValueOf(TvynCommon& common, PvynRecord record, const uint8_t* slot) const;
  // The value's bytes (inline or in its block) and their count, as CompareRecords
  // reads them. REQUIRES: a text kind, a non-null slot.
  TvynValueRef TextOf(TvynCommon& common, PvynRecord record, const uint8_t* slot) const;

  // Everything Setup reads, as it read it.
  struct TInputs {
    bool Read = false;  // Setup has run
    bool Empty = true;  // the list has no entry
    const db::TField* Field = nullptr;
    int Offset = -1;
    TvynifoOptions Options;
    int FieldNo = 0;
    db::TFieldType Type = db::ftUnknown;
    int Size = 0;
    bool Compressed = false;
    bool VarLength = false;
    const TvynFieldOwner* Table = nullptr;
    bool Handlers = false;  // OnCompareFields or OnDecompressField assigned
    int32_t LocaleID = 0;
  };
  static TInputs ReadInputs(const TvynCommon& common, const TvynFieldList& list);

  TKind FKind = kNone;
  bool FDescending = false;
  uint8_t FCollationFlags = 0;
  bool FFoldCase = false;
  int FOffset = -1;
  int32_t FLocaleID = 0;
  db::TFieldType FType = db::ftUnknown;
  TvynifoOptions FOptions;
  const db::TField* FField = nullptr;
  size_t FWidth = 0;        // the inline value's width
  bool FVarLength = false;  // values lie in blocks
  // The collator of FLocaleID and FCollationFlags, found by the first text
  // summarised (not by Setup: an unknown locale raises where a value needs it).
  mutable TvynCollatorEntry* FCollator = nullptr;
  TInputs FInputs;
};

}  // namespace vyn
