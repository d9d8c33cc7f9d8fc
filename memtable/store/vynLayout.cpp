// TvynCommon, part 1: the record layout and the field type catalogue.
//
// LayoutRecord turns the owner's field definitions into the byte map drawn in
// vynCommon.h. It walks the definitions depth-first twice in the same flat
// order (an ftADT's children once, an ftArray's children Size times):
//   1. the inline pass gives every inline field its offset (null byte + value)
//      and marks the var-length ones;
//   2. the var-length pass numbers the var-length fields' 5-byte slots, which
//      lie behind the calculated area and the bookmark slots.
// Invariant after a layout: for every flat index i, either bit 0 of
// FFieldFlags[i] is clear and FFieldOfs[i] + 1 + width <= FStartCalculated, or
// it is set and FFieldOfs[i] is a slot offset in [FStartVarLength, FDataRecordSize).
// Each layout starts from cleared flags, so bits of an earlier opening never
// leak into the next one.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "memtable/store/vynCommon.h"
#include "memtable/vynMemResEng.h"
#include "rtl/Format.h"
#include "rtl/Utf.h"

namespace vyn {

using namespace db;

namespace {

// Types whose Size decides (with the performance mode) whether they go out of line.
bool IsCandidateType(TFieldType t) {
  switch (t) {
    case ftString:
    case ftFixedChar:
    case ftBytes:
    case ftVarBytes:
    case ftWideString:
      return true;
    default:
      return false;
  }
}

// Values above this many bytes of Size may leave the data area.
constexpr int kInlineSizeLimit = 12;

}  // namespace

int TvynCommon::GetFieldSize(TFieldType fieldType, int size) {
  switch (fieldType) {
    case ftString:
    case ftFixedChar:
      return size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftDate:
    case ftTime:
    case ftAutoInc:
    case ftLongWord:
    case ftShortint:
    case ftByte:
      return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftLargeint:
      return 8;
    case ftBCD:
    case ftFMTBcd:
      return 34;
    case ftBytes:
      return size;
    case ftVarBytes:
      return size + 2;
    case ftWideString:
    case ftFixedWideChar:
      return size * 2 + 4;
    case ftGuid:
      return 39;
    case ftTimeStamp:
    case ftOraTimeStamp:
      return 16;
    case ftOraInterval:
      return 21;
    case ftExtended:
      return 10;
    default:
      return 0;
  }
}

bool TvynCommon::IsBlobFieldType(TFieldType fieldType) {
  switch (fieldType) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo:
      return true;
    default:
      return false;
  }
}

bool TvynCommon::IsSupportedFieldType(TFieldType fieldType) {
  switch (fieldType) {
    case ftUnknown:
    case ftCursor:
    case ftReference:
    case ftDataSet:
    case ftVariant:
    case ftInterface:
    case ftIDispatch:
    case ftConnection:
    case ftParams:
    case ftStream:
    case ftTimeStampOffset:
    case ftObject:
    case ftSingle:
      return false;
    default:
      // Every other ordinal the catalogue knows (1 .. 45).
      return static_cast<int>(fieldType) >= static_cast<int>(ftString) &&
             static_cast<int>(fieldType) <= static_cast<int>(ftExtended);
  }
}

bool TvynCommon::GetFieldIsVarLength(TFieldType fieldType, int size) const {
  if (IsBlobFieldType(fieldType)) return true;
  if (IsCandidateType(fieldType) && size > kInlineSizeLimit) return FPerformance != mtpfFast;
  return false;
}

int TvynCommon::GetFieldDataOffset(const TField* field) const {
  if (field->FieldNo() < 1) return FStartCalculated + field->Offset();
  // REQUIRES: the field belongs to the table whose definitions were laid out.
  assert(static_cast<size_t>(field->FieldNo() - 1) < FFieldOfs.size());
  return FFieldOfs[static_cast<size_t>(field->FieldNo() - 1)];
}

uint8_t* TvynCommon::GetFieldPointer(PvynRecord record, const TField* field) const {
  if (!record || !record->Data) return nullptr;
  return record->Data + GetFieldDataOffset(field);
}

bool TvynCommon::IsVarLengthField(const TField* field) const {
  const int i = field->FieldNo() - 1;
  if (i < 0 || static_cast<size_t>(i) >= FFieldFlags.size()) return false;
  return (FFieldFlags[static_cast<size_t>(i)] & kFieldFlagVarLength) != 0;
}

bool TvynCommon::IsCompressedField(const TField* field) const {
  const int i = field->FieldNo() - 1;
  if (i < 0 || static_cast<size_t>(i) >= FFieldFlags.size()) return false;
  const uint8_t flags = FFieldFlags[static_cast<size_t>(i)];
  return (flags & kFieldFlagVarLength) && (flags & kFieldFlagCompressed);
}

// A slot is the null byte followed by the 4-byte handle; the handle is read and
// written byte by byte because slots lie at any offset (no alignment).
TvynBlockRef TvynCommon::SlotBlock(const uint8_t* slot) {
  return TvynBlockRef(slot[1]) | TvynBlockRef(slot[2]) << 8 | TvynBlockRef(slot[3]) << 16 |
         TvynBlockRef(slot[4]) << 24;
}

void TvynCommon::SetSlotBlock(uint8_t* slot, TvynBlockRef ref) {
  slot[1] = uint8_t(ref);
  slot[2] = uint8_t(ref >> 8);
  slot[3] = uint8_t(ref >> 16);
  slot[4] = uint8_t(ref >> 24);
}

void TvynCommon::GrowFieldArrays(int i) {
  if (static_cast<size_t>(i) < FFieldOfs.size() && static_cast<size_t>(i) < FFieldFlags.size())
    return;
  FFieldOfs.resize(static_cast<size_t>(i) + 20, 0);
  FFieldFlags.resize(static_cast<size_t>(i) + 20, 0);
}

void TvynCommon::LayoutInlinePass(TFieldDefs& defs, int& i) {
  TvynStoreTable& owner = *FOwner;
  for (int d = 0; d < defs.Count(); ++d) {
    TFieldDef* def = defs.Items(d);
    GrowFieldArrays(i);
    const TFieldType type = def->DataType();
    if (!IsSupportedFieldType(type)) {
      rtl::String msg = rtl::FromUtf8(SFieldDefPrefix) + def->Name() + u" (" + def->DisplayName() +
                        u")" + rtl::Format(SFieldDefNotSupported, {static_cast<int>(type)});
      throw EMemTableError(msg);
    }
    uint8_t& flags = FFieldFlags[static_cast<size_t>(i)];
    flags = 0;
    if (GetFieldIsVarLength(type, def->Size())) {
      flags |= kFieldFlagVarLength;
      // The handler sees the field object of a top-level definition (the field
      // list holds top-level fields only); blob fields are never offered.
      // The field is found by its definition's name: behind an ftADT or ftArray
      // the flat number (FieldNo) runs ahead of the position in the field list.
      if (owner.OnSetupField && defs.ParentDef() == nullptr) {
        TField* field = owner.StoreDataSet().Fields().FindField(def->Name());
        if (field != nullptr && !IsBlobFieldType(field->DataType()))
          owner.OnSetupField(owner.StoreTable(), field, flags);
      }
    }
    if (flags & kFieldFlagVarLength) {
      FFieldOfs[static_cast<size_t>(i)] = -1;
      ++i;
      continue;
    }
    FFieldOfs[static_cast<size_t>(i)] = FFixedRecordSize;
    FFixedRecordSize += GetFieldSize(type, def->Size()) + 1;
    ++i;
    if (def->HasChildDefs()) {
      const int repeat = type == ftArray ? def->Size() : 1;
      for (int r = 0; r < repeat; ++r) LayoutInlinePass(def->ChildDefs(), i);
    }
  }
}

void TvynCommon::LayoutVarLengthPass(TFieldDefs& defs, int& i) {
  for (int d = 0; d < defs.Count(); ++d) {
    TFieldDef* def = defs.Items(d);
    GrowFieldArrays(i);
    uint8_t& flags = FFieldFlags[static_cast<size_t>(i)];
    if (flags & kFieldFlagVarLength) {
      if (FPerformance == mtpfSmall) flags |= kFieldFlagCompressed;
      FFieldOfs[static_cast<size_t>(i)] = FStartVarLength + kVarLengthSlotSize * FVarLengthCount;
      ++FVarLengthCount;
      ++i;
      continue;  // a var-length definition never had its children laid out
    }
    ++i;
    if (def->HasChildDefs()) {
      const int repeat = def->DataType() == ftArray ? def->Size() : 1;
      for (int r = 0; r < repeat; ++r) LayoutVarLengthPass(def->ChildDefs(), i);
    }
  }
}

void TvynCommon::LayoutRecord(int AFieldCount) {
  TFieldDefs& defs = FOwner->StoreDataSet().FieldDefs();
  if (defs.Count() == 0) throw EMemTableError(SAtLeastOneField);

  FBookmarkArraySize = FAttachMaxCount * kBookmarkSlotSize;
  FFixedRecordSize = 0;  // the running offset of the inline pass
  FFieldCount = AFieldCount;
  std::fill(FFieldFlags.begin(), FFieldFlags.end(), uint8_t{0});

  int i = 0;
  LayoutInlinePass(defs, i);
  // The table's field list holds top-level fields only, so behind an ftADT or
  // ftArray the flat numbers of its data fields run past its field count; the
  // per-field flags (modified bits) must stay reachable for every one of them.
  if (i > FFieldCount) FFieldCount = i;

  FStartCalculated = FFixedRecordSize;
  FCalcRecordSize = FOwner->StoreDataSet().CalcFieldsSize();
  FStartBookmarks = FStartCalculated + FCalcRecordSize;
  FStartVarLength = FStartBookmarks + FBookmarkArraySize;

  FVarLengthCount = 0;
  i = 0;
  LayoutVarLengthPass(defs, i);

  FVarLengthRecordSize = kVarLengthSlotSize * FVarLengthCount;
  FFixedRecordSize = FStartVarLength;
  FDataRecordSize = FStartVarLength + FVarLengthRecordSize;
  FTotalRecordSize = FDataRecordSize + static_cast<int>(sizeof(TvynRecord));
  FIsDataModified = false;
  ClearModifiedFlags();
}

void TvynCommon::CompressFieldBuffer(const TField* field, const uint8_t* buffer, int& size) {
  if (!buffer || size <= 0) return;
  switch (field->DataType()) {
    case ftString:
    case ftFixedChar: {
      // The text and its terminator; never more than the buffer holds.
      const void* end = std::memchr(buffer, 0, static_cast<size_t>(size));
      if (end) size = static_cast<int>(static_cast<const uint8_t*>(end) - buffer) + 1;
      break;
    }
    case ftWideString:
    case ftFixedWideChar: {
      const int units = size / 2;
      for (int n = 0; n < units; ++n) {
        if (buffer[2 * n] == 0 && buffer[2 * n + 1] == 0) {
          size = (n + 1) * 2;
          break;
        }
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace vyn
