// TvynCustomMemTable, field values: which record field access works on, reading
// and writing values in the record layout, calculated fields, blob streams,
// and writing variants into records in storage form (PopulateField/Record).
//
// A slot is the field's null byte (0 = null, 2 = a value the engine wrote)
// followed by either the inline value (its type's width, vynCommon.h) or the
// 4-byte handle of an out-of-line block (var-length fields). Values are copied
// in the framework's native form (dataset/FieldClasses.h); no copy ever runs
// past the caller's buffer (DataSize bytes) or past the slot (the type's width).
//
// A fetched cursor buffer holds no blocks: its var-length values are read from
// the store record it came from (RecordID, checked with UniqueRecordID). Once
// a value is written into a buffer, the buffer owns that block until the post
// hands it to the store record or the buffer is freed.
//
// Locking: every function here that touches a record takes the store lock
// for its whole run, released on every way out (RAII guards).
#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "memtable/table/vynBlobStream.h"
#include "memtable/vynMemResEng.h"
#include "memtable/table/vynMemTableClass.h"
#include "rtl/ApplicationException.h"
#include "rtl/Bcd.h"
#include "rtl/CodePage.h"
#include "rtl/DateTime.h"
#include "rtl/Extended.h"
#include "rtl/Format.h"
#include "rtl/Utf.h"

namespace vyn {

namespace {

// Bytes of a field's value that move between a slot and the caller's buffer:
// the stored width of the type, but never more than the framework's buffer
// (DataSize) holds. A calculated or lookup field's place in the calculation
// area is exactly DataSize bytes.
int ValueWidth(const db::TField* field) {
  const int dataSize = std::max(field->DataSize(), 0);
  if (field->FieldNo() < 1) return dataSize;
  return std::min(TvynCommon::GetFieldSize(field->DataType(), field->Size()), dataSize);
}

// Writes a value in storage form into the field's slot of record: null byte,
// then the inline bytes, or a new block (through the compression hook) for a
// var-length field. buffer = null stores null. size: bytes of buffer that are
// the value (at most ValueWidth). Sets a data field's modified bit unless
// markModified is false. REQUIRES: the store lock (HeldByCaller).
void StoreValue(TvynCustomMemTable& table, PvynRecord record, db::TField* field,
                const uint8_t* buffer, int size, bool markModified = true) {
  TvynCommon& common = table.Common();
  uint8_t* slot = common.GetFieldPointer(record, field);
  if (slot == nullptr) return;
  if (common.IsVarLengthField(field)) {
    // The slot's own block goes; a store record's block behind a cursor
    // buffer is never touched here (the buffer does not own it).
    const TvynBlockRef old = TvynCommon::SlotBlock(slot);
    TvynCommon::SetSlotBlock(slot, 0);
    common.Blocks().Free(old);
    slot[0] = 0;
    if (buffer != nullptr) {
      const uint8_t* bytes = buffer;
      if (common.IsCompressedField(field)) {
        if (table.OnCompressField)
          table.OnCompressField(&table, field, buffer, size, bytes);
        else
          common.CompressFieldBuffer(field, buffer, size);
      }
      if (bytes == nullptr || size < 0) size = 0;
      TvynCommon::SetSlotBlock(slot, common.Blocks().AllocateCopy(bytes, static_cast<uint32_t>(size)));
      slot[0] = 2;
    }
  } else {
    const int width = ValueWidth(field);
    if (buffer != nullptr) {
      slot[0] = 2;
      std::memcpy(slot + 1, buffer, static_cast<size_t>(std::clamp(size, 0, width)));
    } else {
      slot[0] = 0;
      std::memset(slot + 1, 0, static_cast<size_t>(width));
    }
  }
  if (markModified && field->FieldKind() == db::fkData) {
    const int i = field->FieldNo() - 1;
    if (i >= 0 && i < common.FieldCount() && i < common.FlatFieldCount())
      common.MarkFieldModified(i);
  }
}

}  // namespace

// --- the record field access works on -------------------------------------------------

PvynRecord TvynCustomMemTable::CurrentRecordBuffer() {
  if (FOverrideActiveRecordBuffer != nullptr) return FOverrideActiveRecordBuffer;
  auto g = FCommon->Guard();
  return CurrentRecordBufferHeld();
}

PvynRecord TvynCustomMemTable::CurrentRecordBufferHeld() {
  assert(FCommon->HeldByCaller());
  if (FOverrideActiveRecordBuffer != nullptr) return FOverrideActiveRecordBuffer;
  switch (State()) {
    case db::dsBrowse:
      return ActiveRecord() < BufferRecordCount() ? AsRecord(ActiveBuffer()) : nullptr;
    case db::dsEdit:
    case db::dsInsert:
    case db::dsNewValue:
    case db::dsCurValue:
    case db::dsBlockRead:
      return AsRecord(ActiveBuffer());
    case db::dsSetKey:
      return FKeyRecord;
    case db::dsCalcFields:
      return AsRecord(CalcBuffer());
    case db::dsFilter:
      return FFilterRecord;
    case db::dsOldValue: {
      PvynRecord active = AsRecord(ActiveBuffer());
      if (active == nullptr || active->RecordID < 0) return active;
      PvynRecord record = FCommon->ResolveStoreRecord(active->RecordID, active->UniqueRecordID);
      if (record == nullptr) return active;
      while (record->PrevRecordVersion != nullptr) record = record->PrevRecordVersion;
      return record;
    }
    default:
      return nullptr;
  }
}

// --- reading ------------------------------------------------------------------------------

bool TvynCustomMemTable::GetFieldData(db::TField* field, void* buffer, bool /*nativeFormat*/) {
  if (field == nullptr) return false;
  auto g = FCommon->Guard();
  if (!FIsOpen) return false;
  PvynRecord record = CurrentRecordBufferHeld();
  if (record == nullptr) return false;
  const uint8_t* slot = FCommon->GetFieldPointer(record, field);
  if (slot == nullptr || slot[0] == 0) return false;

  if (!FCommon->IsVarLengthField(field)) {
    if (buffer != nullptr) std::memcpy(buffer, slot + 1, static_cast<size_t>(ValueWidth(field)));
    return true;
  }

  const uint8_t* block = nullptr;
  if (const TvynBlockRef ref = TvynCommon::SlotBlock(slot)) {
    block = FCommon->Blocks().Get(ref);
  } else if (record->RecordID < 0) {
    // A value without a block can only live in a store record, and there is none.
    if (buffer != nullptr) throw EMemTableInvalidRecord(SInvalidRecord);
    return true;
  } else {
    PvynRecord stored = FCommon->ResolveStoreRecord(record->RecordID, record->UniqueRecordID);
    if (stored != nullptr && stored != record)
      block = FCommon->Blocks().Get(TvynCommon::SlotBlock(FCommon->GetFieldPointer(stored, field)));
  }
  // Blob values are read through streams only.
  if (TvynCommon::IsBlobFieldType(field->DataType())) return true;
  if (buffer == nullptr || block == nullptr) return true;

  const uint8_t* bytes = TvynBlocks::Bytes(block);
  int size = static_cast<int>(TvynBlocks::Length(block));
  if (FCommon->IsCompressedField(field)) {
    if (OnDecompressField) {
      const uint8_t* result = bytes;
      OnDecompressField(this, field, bytes, size, result);
      bytes = result;
    } else {
      FCommon->DecompressFieldBuffer(field, bytes, size);
    }
  }
  if (bytes != nullptr && size > 0)
    std::memcpy(buffer, bytes, static_cast<size_t>(std::min(size, std::max(field->DataSize(), 0))));
  return true;
}

// --- writing ------------------------------------------------------------------------------

void TvynCustomMemTable::SetFieldData(db::TField* field, const void* buffer, bool /*nativeFormat*/) {
  if (field == nullptr) return;
  auto g = FCommon->Guard();
  // A closed table takes no values (and raises nothing).
  if (!FIsOpen) return;
  const db::TDataSetState state = State();
  switch (state) {
    case db::dsEdit:
    case db::dsInsert:
    case db::dsSetKey:
    case db::dsCalcFields:
    case db::dsFilter:
    case db::dsNewValue:
    case db::dsInternalCalc:
      break;
    default:
      db::DatabaseError(SNotInEditModeText, this);
  }
  PvynRecord record = CurrentRecordBufferHeld();
  if (record == nullptr) return;

  if (!FIgnoreReadOnly && (FReadOnly || field->ReadOnly()) && state != db::dsSetKey &&
      state != db::dsCalcFields)
    db::DatabaseErrorFmt(SFieldReadOnlyFmt, {field->DisplayName()});

  // Validation first, so that a refused value leaves the slot as it was.
  const db::TFieldKind kind = field->FieldKind();
  if (kind == db::fkData || kind == db::fkCalculated || kind == db::fkInternalCalc)
    field->Validate(buffer);

  StoreValue(*this, record, field, static_cast<const uint8_t*>(buffer), ValueWidth(field));

  if (state != db::dsCalcFields && state != db::dsFilter && state != db::dsNewValue)
    DataEvent(db::deFieldChange, reinterpret_cast<intptr_t>(field));
}

void TvynCustomMemTable::StoreLoadedValue(PvynRecord record, db::TField* field,
                                          const void* buffer) {
  auto g = FCommon->Guard();
  StoreValue(*this, record, field, static_cast<const uint8_t*>(buffer), ValueWidth(field), false);
}

void TvynCustomMemTable::StoreLoadedText(PvynRecord record, db::TField* field, const char* bytes,
                                         size_t count) {
  auto g = FCommon->Guard();
  TvynCommon& common = *FCommon;
  assert(!common.IsCompressedField(field));
  uint8_t* slot = common.GetFieldPointer(record, field);
  if (slot == nullptr) return;
  // StoreValue keeps ValueWidth bytes of the buffer: the text's first bytes,
  // then zeros.
  const size_t width = static_cast<size_t>(std::max(ValueWidth(field), 0));
  const size_t kept = std::min(count, width);
  if (common.IsVarLengthField(field)) {
    const TvynBlockRef old = TvynCommon::SlotBlock(slot);
    TvynCommon::SetSlotBlock(slot, 0);
    common.Blocks().Free(old);
    slot[0] = 0;
    const TvynBlockRef ref = common.Blocks().Allocate(static_cast<uint32_t>(width));  // zero-filled
    if (kept > 0) std::memcpy(TvynBlocks::Bytes(common.Blocks().Get(ref)), bytes, kept);
    TvynCommon::SetSlotBlock(slot, ref);
    slot[0] = 2;
  } else {
    slot[0] = 2;
    if (kept > 0) std::memcpy(slot + 1, bytes, kept);
    std::memset(slot + 1 + kept, 0, width - kept);
  }
}

// --- calculated fields ----------------------------------------------------------------------

void TvynCustomMemTable::ClearCalcFields(db::TRecordBuffer buffer) {
  PvynRecord record = AsRecord(buffer);
  // Without calculated fields there is nothing to clear, and no need for the
  // lock (CalcFieldsSize is the table's own; every fetch comes here).
  if (record != nullptr && record->Data != nullptr && CalcFieldsSize() > 0) {
    auto g = FCommon->Guard();
    // The layout reserved CalcRecordSize bytes; never clear beyond them.
    const int size = std::min(CalcFieldsSize(), FCommon->CalcRecordSize());
    if (size > 0)
      std::memset(record->Data + FCommon->StartCalculated(), 0, static_cast<size_t>(size));
  }
  db::TDataSet::ClearCalcFields(buffer);
}

// --- blobs ------------------------------------------------------------------------------------

std::unique_ptr<rtl::TStream> TvynCustomMemTable::CreateBlobStream(db::TField* field,
                                                                   db::TBlobStreamMode mode) {
  auto* blob = dynamic_cast<db::TBlobField*>(field);
  if (blob == nullptr) throw EMemTableError(SInvalidArgument);
  return std::make_unique<TvynBlobStream>(blob, mode);
}

// The value a write blob stream (TvynBlobStream) holding `bytes` stores when it
// is destroyed, without the stream: the slot's old block goes, a block of the
// bytes (none when empty: null) takes the slot, the field is marked modified
// and the table hears the field change; errors of that last part go to the
// application's handler, as from the stream's destructor. Only where the stream
// would do exactly that; otherwise (false) the caller writes through a stream,
// which also raises what the stream raises (read-only field, not editing).
bool TvynCustomMemTable::PutBlobBytes(db::TField* field, std::string_view bytes) {
  // A descendant may override CreateBlobStream; a hook transforms the bytes.
  if (OnCompressBlobStream || (typeid(*this) != typeid(TvynMemTable) &&
                               typeid(*this) != typeid(TvynCustomMemTable)))
    return false;
  if (field == nullptr || field->DataSet() != this || !FIsOpen) return false;
  if (!FIgnoreReadOnly && field->ReadOnly()) return false;
  const db::TDataSetState state = State();
  if (state != db::dsEdit && state != db::dsInsert) return false;
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) return false;
  auto* blob = dynamic_cast<db::TBlobField*>(field);
  if (blob == nullptr) return false;
  {
    // As the stream: the buffer's slot changes under the lock, the
    // notification (user code) runs outside it.
    auto g = FCommon->Guard();
    PvynRecord record = CurrentRecordBufferHeld();
    if (record == nullptr || !FCommon->IsVarLengthField(field)) return false;
    if (FCommon->GetFieldPointer(record, field) == nullptr) return false;
    try {
      StoreBlobBytes(record, field, bytes);
    } catch (...) {
      rtl::ApplicationHandleException(std::current_exception());
      return true;  // the stream would have stored nothing either
    }
  }
  try {
    blob->SetModified(true);
    DataEvent(db::deFieldChange, reinterpret_cast<intptr_t>(field));
  } catch (...) {
    rtl::ApplicationHandleException(std::current_exception());
  }
  return true;
}

void TvynCustomMemTable::CloseBlob(db::TField* field) {
  if (FCurIndex == nullptr || field == nullptr) return;
  const db::TDataSetState state = State();
  const bool onRecord = FRecNo >= 0 && FRecNo < FCurIndex->Count();
  if (onRecord && (state == db::dsInactive || state == db::dsEdit)) return;
  if (!TvynCommon::IsBlobFieldType(field->DataType()) || !FCommon->IsVarLengthField(field)) return;
  PvynRecord record = AsRecord(ActiveBuffer());
  if (record == nullptr) return;
  uint8_t* slot = FCommon->GetFieldPointer(record, field);
  if (slot == nullptr) return;
  const TvynBlockRef old = TvynCommon::SlotBlock(slot);
  TvynCommon::SetSlotBlock(slot, 0);
  FCommon->Blocks().Free(old);
  slot[0] = 0;
}

// --- writing variants in storage form -------------------------------------------------------

void TvynCustomMemTable::PopulateField(PvynRecord ARecord, db::TField* Field,
                                       const rtl::Variant& AValue) {
  if (ARecord == nullptr || Field == nullptr) return;
  auto g = FCommon->Guard();
  if (AValue.IsNull() || AValue.IsEmpty()) {
    // Only a value written marks the field modified; clearing it does not.
    StoreValue(*this, ARecord, Field, nullptr, 0, false);
    return;
  }

  const db::TFieldType type = Field->DataType();
  const int dataSize = std::max(Field->DataSize(), 0);
  const int width = Field->FieldNo() < 1 ? dataSize : TvynCommon::GetFieldSize(type, Field->Size());
  // The native value, zero-filled; small values stay on the stack.
  std::array<uint8_t, 64> small{};
  std::vector<uint8_t> large;
  const size_t capacity = static_cast<size_t>(std::max(dataSize, width)) + 2;
  uint8_t* value = small.data();
  if (capacity > small.size()) {
    large.assign(capacity, 0);
    value = large.data();
  }
  auto put = [&](const void* p, size_t n) { std::memcpy(value, p, std::min(n, capacity)); };

  switch (type) {
    case db::ftString:
    case db::ftFixedChar:
    case db::ftGuid:
    case db::ftOraInterval: {
      const size_t maxBytes = static_cast<size_t>(std::max(width - 1, 0));
      rtl::AnsiString text = AValue.VarType() == rtl::varString
                                 ? rtl::CutToByteSize(AValue.RawAnsiString(), maxBytes)
                                 : rtl::StringToAnsiCut(rtl::VarToStr(AValue), maxBytes);
      put(text.data(), text.size());  // the zero behind it is already there
      if (Field->Transliterate())
        Translate(reinterpret_cast<const char*>(value), reinterpret_cast<char*>(value), true);
      break;
    }
    case db::ftSmallint:
    case db::ftWord: {
      const auto v = static_cast<int16_t>(AValue.AsInteger());
      put(&v, sizeof v);
      break;
    }
    case db::ftInteger:
    case db::ftAutoInc:
    case db::ftShortint:
    case db::ftByte: {
      const int32_t v = AValue.AsInteger();
      put(&v, sizeof v);
      break;
    }
    case db::ftBoolean: {
      const int16_t v = AValue.AsBoolean() ? 1 : 0;
      put(&v, sizeof v);
      break;
    }
    case db::ftFloat:
    case db::ftCurrency: {
      const double v = AValue.AsDouble();
      put(&v, sizeof v);
      break;
    }
    case db::ftBCD: {
      int precision = 32;
      if (auto* bcdField = dynamic_cast<db::TBCDField*>(Field); bcdField && bcdField->Precision() > 0)
        precision = bcdField->Precision();
      if (Field->Size() >= precision) precision = Field->Size() + 1;
      rtl::TBcd bcd{};
      if (!rtl::CurrToBCD(AValue.AsCurrency(), bcd, precision, Field->Size()))
        throw rtl::EBcdOverflowException(rtl::VarToStr(AValue) + u" is not a valid BCD value");
      put(&bcd, sizeof bcd);
      break;
    }
    case db::ftDate:
    case db::ftTime:
    case db::ftDateTime: {
      const rtl::TVarType vt = AValue.VarType();
      const bool number = vt == rtl::varSmallint || vt == rtl::varInteger || vt == rtl::varSingle ||
                          vt == rtl::varDouble || vt == rtl::varDate || vt == rtl::varCurrency ||
                          vt == rtl::varShortInt || vt == rtl::varByte || vt == rtl::varWord ||
                          vt == rtl::varLongWord || vt == rtl::varInt64 || vt == rtl::varUInt64;
      const rtl::TDateTime dt =
          number ? AValue.AsDouble() : rtl::StrToDateTime(rtl::VarToStr(AValue));
      const rtl::TTimeStamp ts = rtl::DateTimeToTimeStamp(dt);
      if (type == db::ftDate) {
        put(&ts.Date, sizeof ts.Date);
      } else if (type == db::ftTime) {
        put(&ts.Time, sizeof ts.Time);
      } else {
        const double ms = rtl::TimeStampToMSecs(ts);
        put(&ms, sizeof ms);
      }
      break;
    }
    case db::ftWideString:
    case db::ftFixedWideChar: {
      rtl::String text = rtl::VarToStr(AValue);
      const size_t maxUnits = static_cast<size_t>(std::max(Field->Size(), 0));
      if (text.size() > maxUnits) text.resize(maxUnits);
      put(text.data(), text.size() * sizeof(char16_t));  // zero character follows
      break;
    }
    case db::ftLargeint: {
      const int64_t v = AValue.AsInt64();
      put(&v, sizeof v);
      break;
    }
    case db::ftLongWord: {
      const auto v = static_cast<uint32_t>(AValue.AsInt64());
      put(&v, sizeof v);
      break;
    }
    case db::ftTimeStamp:
    case db::ftOraTimeStamp: {
      const rtl::TSQLTimeStamp v = AValue.AsSQLTimeStamp();
      put(&v, sizeof v);
      break;
    }
    case db::ftExtended: {
      uint8_t v[10];
      rtl::DoubleToExtended80(AValue.AsDouble(), v);
      put(v, sizeof v);
      break;
    }
    default:
      throw EMemTableError(rtl::FromUtf8(SPopulateFieldPrefix) +
                           rtl::Format(SFieldDefNotSupported, {static_cast<int>(type)}));
  }
  StoreValue(*this, ARecord, Field, value, std::min(ValueWidth(Field), static_cast<int>(capacity)));
}

void TvynCustomMemTable::PopulateRecord(PvynRecord ARecord, const rtl::String& FieldNames,
                                        const rtl::Variant& AValues) {
  TvynFieldList list;  // freed on every way out
  list.Build(this, FieldNames);
  PopulateRecord(ARecord, list, AValues);
}

void TvynCustomMemTable::PopulateRecord(PvynRecord ARecord, const TvynFieldList& list,
                                        const rtl::Variant& AValues) {
  const bool isArray = AValues.IsArray();
  if (isArray && rtl::VarArrayDimCount(AValues) > 1) throw EMemTableError(SInvalidDimensionCount);
  if (!isArray && list.Count() > 1) throw EMemTableError(SMoreFieldsThanValues);
  if (list.Count() == 0) throw EMemTableError(SAtLeastOneField);
  if (!isArray) {
    PopulateField(ARecord, list.Fields(0), AValues);
    return;
  }
  const int low = rtl::VarArrayLowBound(AValues, 1);
  const int high = rtl::VarArrayHighBound(AValues, 1);
  if (high - low + 1 < list.Count()) throw EMemTableError(SMoreFieldsThanValues);
  for (int i = 0; i < list.Count(); ++i)
    PopulateField(ARecord, list.Fields(i), AValues.GetElement(low + i));
}

}  // namespace vyn
