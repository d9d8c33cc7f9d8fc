// TvynCustomMemTable, the bulk load: LoadFromDataSet's records built straight
// in store records, when nothing can observe a record being appended, filled
// and posted one at a time.
//
// A record the general path copies goes through Append (a new cursor buffer,
// insert state, scroll and insert events), a SetData per value (validation,
// the modified flag, a field-change notification, OnChange) and Post (before-
// and after-post events, required fields, uniqueness, a clone of the buffer
// into a store record, the reflection into every index, Resync). With index
// upkeep off, none of that leaves a trace beyond the store record itself when
// nobody listens, so a bulk record is that store record, built directly:
// zero-filled like a new buffer, this table's bookmark flag at bfEOF as Append
// leaves it, each value in storage form as SetFieldData stores it, then
// appended to the store as the post appends it. FinishBulkRecords then does
// once what every post would have done again: clear the modified flags, mark
// the indexes dirty (the load rebuilds them), forget the repositioning.
//
// CanLoadInBulk decides once per load; it refuses whenever something could
// tell the difference: an event of the table or of a field, calculated or
// lookup fields, defaults, an auto-increment or a required field, index
// upkeep on, another open table over the store, a pair without a shortcut, a
// descendant class. (A progress handler that hears the copy is CopyRecords'
// matter: it posts the record before each report the general way.) A record whose
// value the shortcut cannot take (text that is not well-formed UTF-8, ...)
// goes the general way on its own (LoadRecordInBulk answers false, with
// nothing changed), so the records keep their order and every error is the
// general path's.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "dataset/Fields.h"
#include "memtable/copy/vynCopyDirect.h"
#include "memtable/table/vynMemTableClass.h"
#include "rtl/CodePage.h"

namespace vyn {

namespace {

constexpr size_t kBookmarkFlagByte = 4;

bool IsObjectType(db::TFieldType t) {
  return t == db::ftADT || t == db::ftArray || t == db::ftDataSet || t == db::ftReference;
}

// Stores what StoreLoadedValue stores for the value WideStringValueFor makes
// of `utf8` in d (a plain wide string field), decoded straight where it is
// kept: an inline slot of a new record (zero-filled) takes the units behind
// its null byte; an uncompressed block takes them in a new zero-filled block
// of the value's full width. False (nothing done) for a compressed block (cut
// after its first zero unit) or an unexpected width: the caller stores the
// general value. REQUIRES: the store lock; record is new.
bool StoreWideText(TvynCommon& common, PvynRecord record, db::TField* d, std::string_view utf8) {
  uint8_t* slot = common.GetFieldPointer(record, d);
  if (slot == nullptr) return false;
  const size_t size = static_cast<size_t>(std::max(d->Size(), 0));
  // StoreValue's width: the text's units and a zero unit.
  const int width = std::min(TvynCommon::GetFieldSize(d->DataType(), d->Size()),
                             std::max(d->DataSize(), 0));
  if (static_cast<size_t>(width) != (size + 1) * sizeof(char16_t)) return false;
  if (common.IsVarLengthField(d)) {
    if (common.IsCompressedField(d)) return false;
    const TvynBlockRef ref = common.Blocks().Allocate(static_cast<uint32_t>(width));
    TvynCommon::SetSlotBlock(slot, ref);
    DecodeWideUnits(utf8, size, reinterpret_cast<char*>(TvynBlocks::Bytes(common.Blocks().Get(ref))));
  } else {
    DecodeWideUnits(utf8, size, reinterpret_cast<char*>(slot + 1));
  }
  slot[0] = 2;
  return true;
}

}  // namespace

bool TvynCustomMemTable::CanLoadInBulk(const std::vector<TvynCopyPair>& pairs) {
  if (!FBulkLoadAllowed || typeid(*this) != typeid(TvynMemTable)) return false;
  if (!FIsOpen || FEnableIndexes || State() != db::dsBrowse || FAutoIncField != nullptr)
    return false;
  if (BeforeInsert || AfterInsert || BeforePost || AfterPost || BeforeScroll || AfterScroll ||
      BeforeCancel || AfterCancel || OnNewRecord || OnCalcFields || OnPostError)
    return false;
  if (OnLoadRecord || OnLoadField || OnCompressField || OnCompressBlobStream) return false;
  for (int slot = 0; slot < static_cast<int>(FCommon->AttachMaxCount()); ++slot) {
    TvynStoreTable* other = FCommon->AttachedTables(slot);
    if (other != nullptr && other != this && other->StoreTable()->FIsOpen) return false;
  }
  for (db::TField* f : Fields()) {
    if (f->FieldKind() != db::fkData || IsObjectType(f->DataType())) return false;
    if (!f->DefaultExpression().empty() || f->Required()) return false;
    if (f->OnChange || f->OnValidate) return false;
  }
  for (const TvynCopyPair& p : pairs) {
    if (p.Direct == TvynDirectCopy::None || p.S->DataSet() == nullptr) return false;
    if (p.Direct == TvynDirectCopy::BlobBytes && !FCommon->IsVarLengthField(p.D)) return false;
  }
  return true;
}

void TvynCustomMemTable::StoreBlobBytes(PvynRecord record, db::TField* d, std::string_view bytes) {
  auto g = FCommon->Guard();
  uint8_t* slot = FCommon->GetFieldPointer(record, d);
  const TvynBlockRef old = TvynCommon::SlotBlock(slot);
  TvynCommon::SetSlotBlock(slot, 0);
  FCommon->Blocks().Free(old);
  slot[0] = 0;
  const TvynBlockRef ref =
      bytes.empty()
          ? 0
          : FCommon->Blocks().AllocateCopy(bytes.data(), static_cast<uint32_t>(bytes.size()));
  TvynCommon::SetSlotBlock(slot, ref);
  slot[0] = ref != 0 ? 2 : 0;
}

bool TvynCustomMemTable::LoadRecordInBulk(std::vector<TvynCopyPair>& pairs) {
  TvynCommon& common = *FCommon;
  auto g = common.Guard();
  PvynRecord record = nullptr;
  try {
    record = common._InternalAllocRecord();
    BookmarkSlot(record)[kBookmarkFlagByte] = static_cast<uint8_t>(db::bfEOF);
    // Under a UTF-8 page a text goes from the source's bytes to the record.
    const bool ansiUtf8 = rtl::AnsiCodePageIsUtf8();
    for (TvynCopyPair& p : pairs) {
      p.Taken = false;
      switch (p.Direct) {
        case TvynDirectCopy::TextToAnsiString:
          if (ansiUtf8 && !common.IsCompressedField(p.D)) {
            std::string_view utf8;
            p.Taken = p.S->DataSet()->GetTextUtf8(p.S, utf8);
            if (p.Taken) StoreLoadedText(record, p.D, utf8.data(), AnsiUtf8KeptLength(utf8, p.D));
            break;
          }
          p.Taken = AnsiStringValueFor(p.S, p.D, p.Scratch);
          if (p.Taken) StoreLoadedValue(record, p.D, p.Scratch.data());
          break;
        case TvynDirectCopy::TextToWideString: {
          std::string_view utf8;
          p.Taken = p.S->DataSet()->GetTextUtf8(p.S, utf8);
          if (p.Taken && !StoreWideText(common, record, p.D, utf8)) {
            const size_t size = static_cast<size_t>(std::max(p.D->Size(), 0));
            p.Scratch.assign((size + 1) * sizeof(char16_t), '\0');
            DecodeWideUnits(utf8, size, p.Scratch.data());
            StoreLoadedValue(record, p.D, p.Scratch.data());
          }
          break;
        }
        case TvynDirectCopy::BlobBytes: {
          std::string_view bytes;
          p.Taken = p.S->DataSet()->GetBlobBytes(p.S, bytes) &&
                    bytes.size() <= std::numeric_limits<uint32_t>::max();
          if (p.Taken) StoreBlobBytes(record, p.D, bytes);
          break;
        }
        case TvynDirectCopy::FloatValue: {
          double value;
          p.Taken = p.S->GetData(&value);
          if (p.Taken) StoreLoadedValue(record, p.D, &value);
          break;
        }
        case TvynDirectCopy::None:
          break;
      }
      // A null source clears d, which a new record's slot already is.
      if (!p.Taken && !p.S->IsNull()) {
        common._InternalFreeRecord(record, true, false);
        return false;
      }
    }
    common.AppendRecord(record);  // refuses before placing anything
  } catch (...) {
    // The general path meets the same failure and answers it its own way.
    if (record != nullptr) common._InternalFreeRecord(record, true, false);
    return false;
  }
  record->TransactionLevel = common.TransactionLevel();
  common.SetIsDataModified(true);
  // What the blob's write stream does to its field object.
  for (TvynCopyPair& p : pairs)
    if (p.Taken && p.Direct == TvynDirectCopy::BlobBytes)
      static_cast<db::TBlobField*>(p.D)->SetModified(true);
  return true;
}

void TvynCustomMemTable::FinishBulkRecords() {
  auto g = FCommon->Guard();
  FCommon->ClearModifiedFlags();
  if (FIsOpen) FIndexes->MarkAllDirty();
  FReposRecNo = -1;
}

}  // namespace vyn
