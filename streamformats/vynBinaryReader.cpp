// The reader of the binary snapshot (layout and versions in
// vynMemBinaryStreamFormat.h). Every value is read through rtl's TValueReader,
// which checks each length against the end of the input; this file checks the
// values themselves (types, statuses, counts) before the table sees them.
#include <cmath>
#include <cstring>
#include <exception>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "dataset/IndexDefs.h"
#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "rtl/Utf.h"
#include "streamformats/vynBinaryValues.h"
#include "streamformats/vynMemBinaryStreamFormat.h"

namespace vyn {

namespace {

// The layout parts that appear from a version on.
constexpr int kVersionIndexDefs = 200;
// From this version a record is a list of versions, each led by its update status; older files
// hold one version and no status.
constexpr int kVersionRecordLists = 230;
// From this version every value is preceded by a boolean that is true when the value is null and
// then has nothing after it.
constexpr int kVersionNullMarkers = 249;
// From these versions a field entry ends with its kind text and then its default expression.
constexpr int kVersionFieldKind = 250;
constexpr int kVersionDefaultExpr = 251;

// The date-time numbers of 0001-01-01 and of the day after 9999-12-31.
constexpr long double kMinDateTime = -693593.0L;
// An upper bound that is excluded: ReadFieldValue accepts v only while v < kMaxDateTime.
constexpr long double kMaxDateTime = 2958466.0L;

// Raised for any value outside its range: an update status, a negative header count or a date-time
// out of range.
[[noreturn]] void BadValue() { throw rtl::EReadError(rtl::SInvalidPropertyValue); }

// The types the engine stores (ordinals 1-21, 23-27, 30, 31, 35-45).
bool IsLoadableType(int t) {
  // An unknown type name comes back from BinaryFieldTypeFromName as -1 and fails here as well.
  return (t >= 1 && t <= 21) || (t >= 23 && t <= 27) || t == 30 || t == 31 ||
         (t >= 35 && t <= 45);
}

}  // namespace

// The stream's field at Position is matched to the table's field at the same position, whatever
// its name.
void TvynCustomBinaryStreamFormat::MatchLoadField(TvynCustomMemTable* Table,
                                                  const rtl::String& Name, int Situation,
                                                  int& Index, int Position, int Count) {
  Index = Position;
}

void TvynCustomBinaryStreamFormat::PrepareLoad(TvynCustomMemTable* Table) {
  TvynCustomStreamFormat::PrepareLoad(Table);
  // Kept for the progress percentage and for the capacity estimate in ReadRecords.
  FStreamSize = WorkStream()->Size();
  FProgressCnt = 0;
  FReader = std::make_unique<rtl::TValueReader>(*WorkStream(), FBufferSize);
  FReader->ReadSignature();
  FInitIndexDef = false;
  // A file with a list right after the signature has no version number and counts as version 100,
  // so none of the later layout parts are read for it.
  FFileVersion = FReader->NextValue() == rtl::vaList ? 100 : FReader->ReadInteger();
}

// --- definitions -------------------------------------------------------------------------

void TvynCustomBinaryStreamFormat::ReadFieldEntry(TvynCustomMemTable* Table, bool Rebuild) {
  // The entries are read in the order WriteDefinitions writes them; any change must be made on
  // both sides.
  rtl::TValueReader& r = *FReader;
  const rtl::String name = r.ReadString();
  const rtl::String typeText = r.ReadString();
  const int32_t size = r.ReadInteger();
  const rtl::String displayName = r.ReadString();
  const rtl::String editMask = r.ReadString();
  const int32_t displayWidth = r.ReadInteger();
  const bool required = r.ReadBoolean();
  const bool readOnly = r.ReadBoolean();
  // Files older than version 250 carry no kind and load as data fields.
  const rtl::String kindText = FFileVersion >= kVersionFieldKind ? r.ReadString() : u"Data";
  const rtl::String defaultExpr = FFileVersion >= kVersionDefaultExpr ? r.ReadString() : u"";

  const int type = BinaryFieldTypeFromName(typeText);
  if (!IsLoadableType(type))
    throw EMemTableError(rtl::Format(rtl::FromUtf8(SUnknownFieldType), {typeText}));
  RefuseObjectField(name, type);
  const db::TFieldKind kind = BinaryFieldKindFromName(kindText);
  // Without Rebuild, the entry is still read and checked in full so the reader stays in step, but
  // nothing is applied to the table.
  if (!Rebuild) return;

  db::TFieldDef* def =
      Table->FieldDefs().Add(name, static_cast<db::TFieldType>(type), size, required);
  db::TField* field = def->CreateField(Table);
  field->SetFieldKind(kind);
  field->SetDisplayLabel(displayName);
  field->SetEditMask(editMask);
  field->SetReadOnly(readOnly);
  field->SetDisplayWidth(displayWidth);
  field->SetDefaultExpression(defaultExpr);
}

// Index definitions are rebuilt only when field definitions are rebuilt too.
void TvynCustomBinaryStreamFormat::ReadDefinitions(TvynCustomMemTable* Table) {
  rtl::TValueReader& r = *FReader;
  const bool rebuildFields = sfDef().Contains(sfLoadDef);
  const bool rebuildIndexes = rebuildFields && sfIndexDef().Contains(sfLoadIndexDef);

  // Once a field entry was read, the table opens when this step ends, also on error.
  struct OpenAtEnd {
    TvynCustomMemTable* table;
    bool armed = false;
    ~OpenAtEnd() noexcept(false) {
      if (!armed || table->Active()) return;
      if (std::uncaught_exceptions() > 0) {
        try {
          table->Open();
        } catch (...) {
          // The error already on its way is the one the caller hears about.
        }
      } else {
        table->Open();
      }
    }
  } openAtEnd{Table};

  r.ReadListBegin();
  while (!r.EndOfList()) {
    // The table is cleared only once a first entry turns up, so an empty field list leaves the
    // existing definitions and data in place.
    if (!openAtEnd.armed) {
      openAtEnd.armed = true;
      if (rebuildFields) {
        Table->Close();
        Table->FieldDefs().Clear();
        Table->DeleteTable();
      }
    }
    ReadFieldEntry(Table, rebuildFields);
  }
  r.ReadListEnd();

  // Files older than version 200 have no index list at all.
  if (FFileVersion >= kVersionIndexDefs) {
    r.ReadListBegin();
    bool first = true;
    while (!r.EndOfList()) {
      if (first) {
        first = false;
        if (rebuildIndexes) {
          Table->DestroyIndexes();
          Table->IndexDefs().Clear();
        }
        // Set only when the list holds an entry; CompleteLoad then builds the indexes.
        FInitIndexDef = true;
      }
      const rtl::String name = r.ReadString();
      const rtl::String fields = r.ReadString();
      r.ReadString();  // display name: not applied
      db::TIndexOptions options;
      // The four flags come in the order the writer uses: descending, case-insensitive,
      // non-maintained, unique.
      if (r.ReadBoolean()) options.Include(db::ixDescending);
      if (r.ReadBoolean()) options.Include(db::ixCaseInsensitive);
      if (r.ReadBoolean()) options.Include(db::ixNonMaintained);
      if (r.ReadBoolean()) options.Include(db::ixUnique);
      if (rebuildIndexes) Table->IndexDefs().Add(name, fields, options);
    }
    r.ReadListEnd();
  }
  // Without a rebuild the table's own indexes stay, and CompleteLoad does not create any.
  if (!rebuildIndexes) FInitIndexDef = false;
}

// --- records -----------------------------------------------------------------------------

void TvynCustomBinaryStreamFormat::ReadFieldValue(db::TField* field, size_t position) {
  rtl::TValueReader& r = *FReader;
  const db::TFieldType type = field->DataType();
  const bool measure = sfDisplayWidth().Contains(sfLoadDetermineWidth);
  switch (type) {
    case db::ftSmallint: case db::ftInteger: case db::ftWord:
      // The field's setter checks the integer against the type's range; for example, 70000 fails
      // for ftSmallint.
      field->SetAsInteger(r.ReadInteger());
      return;
    case db::ftAutoInc: {
      const int32_t value = r.ReadInteger();
      field->SetAsInteger(value);
      TvynCommon& common = static_cast<TvynCustomMemTable*>(field->DataSet())->Common();
      if (value > common.AutoIncMax()) common.SetAutoIncMax(value);
      return;
    }
    case db::ftBoolean:
      field->SetAsBoolean(r.ReadBoolean());
      return;
    // The stream's extended real is narrowed to double, the field's own precision.
    case db::ftFloat: {
      const long double v = r.ReadExtended();
      field->SetAsFloat(static_cast<double>(v));
      return;
    }
    case db::ftDate: case db::ftTime: case db::ftDateTime: {
      // Only days from 0001-01-01 to 9999-12-31 are stored; the field would
      // accept more and then fail to read its own value back.
      const long double v = r.ReadExtended();
      // Written as a negated range test so that a NaN, which compares false both ways, is refused
      // too.
      if (!(v >= kMinDateTime && v < kMaxDateTime)) BadValue();
      field->SetAsDateTime(static_cast<double>(v));
      return;
    }
    case db::ftLargeint:
      field->SetAsLargeInt(ExactInt64(r.ReadExtended()));
      return;
    case db::ftCurrency: case db::ftBCD:
      // The scaled value, rounded half to even, without a detour through double.
      field->SetAsCurrency(rtl::Currency::FromRaw(ExactInt64(r.ReadExtended() * 10000.0L)));
      return;
    default:
      break;
  }
  const rtl::String text = r.ReadString();
  // Widths are counted in UTF-16 units of the text as read, and never for blobs or byte fields.
  if (measure && !IsStreamBlobType(type) && type != db::ftBytes && type != db::ftVarBytes) {
    int& width = FLoadFieldWidths[position];
    if (static_cast<int>(text.size()) > width) width = static_cast<int>(text.size());
  }
  if (type == db::ftWideString) {
    field->SetAsWideString(text);
  } else if (type == db::ftBytes || type == db::ftVarBytes) {
    // The byte count is limited by the field's Size; a ftVarBytes length larger than the bytes
    // that follow it raises "Invalid property value".
    field->SetAsBytes(UnpackBytes(type, text, field->Size()));
  } else if (IsStreamBlobType(type)) {
    // A blob type whose field object is not a TBlobField takes the text as a plain string.
    if (auto* blob = dynamic_cast<db::TBlobField*>(field))
      blob->SetBlobBytes(StreamTextToBlobBytes(type, text));
    else
      field->SetAsString(text);
  } else {
    field->SetAsString(text);
  }
}

void TvynCustomBinaryStreamFormat::ReadDirectFieldValue(TvynCustomMemTable* Table,
                                                        db::TField* field, size_t position,
                                                        uint8_t* slot) {
  const TvynDirectField& direct = FDirect[position];
  int32_t number = 0;
  // -1 means no text was read, so no width is measured for this value.
  int textLength = -1;
  switch (ReadDirectValue(*FReader, direct, slot, number, FText, textLength, FScratch)) {
    case TvynDirectRead::Stored:
      if (direct.Kind == TvynDirectKind::AutoInc) {
        int32_t value;
        // The stored int32 sits just after the null byte; memcpy reads it whatever the slot's
        // alignment.
        std::memcpy(&value, slot + 1, sizeof value);
        TvynCommon& common = Table->Common();
        if (value > common.AutoIncMax()) common.SetAutoIncMax(value);
      }
      break;
    case TvynDirectRead::Fallback:
      // Nothing was consumed, so the field object reads the whole value and measures any width
      // itself.
      ReadFieldValue(field, position);
      return;
    case TvynDirectRead::Number:
      field->SetAsInteger(number);  // outside the type's range: the field's error
      return;
    case TvynDirectRead::Text:
      // The text was consumed but is not 7-bit, so the field object converts and stores it. The
      // break lets textLength count towards the width.
      field->SetAsString(FText);
      break;
  }
  if (textLength >= 0 && sfDisplayWidth().Contains(sfLoadDetermineWidth)) {
    int& width = FLoadFieldWidths[position];
    if (textLength > width) width = textLength;
  }
}

// Reads and discards one value of a stream field with no table field. t is the type ordinal from
// the data-type header: SmallInt, Integer, Word and AutoInc are integers, Boolean is a boolean,
// the float, money, date and LargeInt ordinals are extended reals, and every other type is a
// string.
void TvynCustomBinaryStreamFormat::SkipFieldValue(int t) {
  rtl::TValueReader& r = *FReader;
  switch (t) {
    case 2: case 3: case 4: case 14: r.ReadInteger(); return;
    case 5: r.ReadBoolean(); return;
    case 6: case 7: case 8: case 9: case 10: case 11: case 25: r.ReadExtended(); return;
    default: r.ReadString(); return;
  }
}

// Builds one record with all its versions off the store, and hands it to the store only when
// OnLoadRecord accepts it.
void TvynCustomBinaryStreamFormat::ReadRecordEntry(TvynCustomMemTable* Table,
                                                   const std::vector<int>& HeaderTypes) {
  rtl::TValueReader& r = *FReader;
  TvynCommon& common = Table->Common();
  const bool lists = FFileVersion >= kVersionRecordLists;
  const bool nullMarkers = FFileVersion >= kVersionNullMarkers;

  // FDirectMarked is reset by ReadRecords, so each load marks each direct field once, using the
  // field's FieldNo - 1 as the flag index.
  if (!FDirectMarked) {
    // Storing through a field marks it modified; the direct path does it once.
    FDirectMarked = true;
    for (size_t i = 0; i < FDirect.size(); ++i)
      if (FDirect[i].Kind != TvynDirectKind::None)
        common.SetModifiedFlag(Table->Fields().Fields(FLoadFields[i])->FieldNo() - 1, true);
  }

  // The record and its versions are freed unless the store takes them.
  struct Owned {
    TvynCommon& common;
    PvynRecord record;
    ~Owned() {
      if (record != nullptr) common._InternalFreeRecord(record, true, true);
    }
  } owned{common, common._InternalAllocRecord()};
  PvynRecord current = owned.record;
  current->Flag |= kRecordFlagStored;  // frees its versions with it
  // Field setters write into the active record buffer, so pointing it at this version makes the
  // field-object path fill this record.
  Table->SetOverrideActiveRecordBuffer(current);

  if (lists) r.ReadListBegin();
  for (bool first = true;; first = false) {
    if (lists) {
      const int32_t status = r.ReadInteger();
      // The status must be one of the TUpdateStatus values, from usUnmodified to usDeleted.
      if (status < db::usUnmodified || status > db::usDeleted) BadValue();
      current->UpdateStatus = static_cast<db::TUpdateStatus>(status);
    }
    for (size_t i = 0; i < FLoadFields.size(); ++i) {
      const int j = FLoadFields[i];
      if (j >= 0) {
        db::TField* field = Table->Fields().Fields(j);
        const TvynDirectField& direct = FDirect[i];
        if (direct.Kind != TvynDirectKind::None) {
          uint8_t* slot = current->Data + direct.Offset;
          if (nullMarkers && r.ReadBoolean()) {
            // A null direct value has a zero null byte and all its value bytes zeroed.
            slot[0] = 0;
            std::memset(slot + 1, 0, static_cast<size_t>(direct.Width));
          } else {
            ReadDirectFieldValue(Table, field, i, slot);
          }
        } else if (nullMarkers && r.ReadBoolean()) {
          field->Clear();
        } else {
          ReadFieldValue(field, i);
        }
        // OnLoadField fires for the current version only, not for older ones.
        if (first && Table->OnLoadField) Table->OnLoadField(Table, static_cast<int>(i), field);
      } else if (i < HeaderTypes.size()) {
        // A value whose field is not in the table is read and dropped by its header type, unless
        // its null marker says nothing follows.
        if (!(nullMarkers && r.ReadBoolean())) SkipFieldValue(HeaderTypes[i]);
      }
    }
    if (!lists || r.EndOfList()) break;
    // Each further list entry is an older version, chained through PrevRecordVersion from the
    // current one. It is flagged like the first, so freeing the owned record frees it too.
    PvynRecord older = common._InternalAllocRecord();
    older->Flag |= kRecordFlagStored;
    current->PrevRecordVersion = older;
    current = older;
    Table->SetOverrideActiveRecordBuffer(current);
  }
  if (lists) r.ReadListEnd();
  // OnLoadRecord sees the current version as the active record.
  Table->SetOverrideActiveRecordBuffer(owned.record);

  bool accept = true;
  if (Table->OnLoadRecord) Table->OnLoadRecord(Table, accept);
  if (!accept) return;
  PvynRecord record = owned.record;
  const db::TUpdateStatus status = record->UpdateStatus;
  // The status read from the stream is put back after the append, so the record keeps it whatever
  // the append sets.
  common.AppendRecord(record);  // gives it its record id and unique id
  // From here the store owns the record, and Owned no longer frees it.
  owned.record = nullptr;
  record->UpdateStatus = status;
  if (status == db::usDeleted) common.SetDeletedCount(common.DeletedCount() + 1);
  Table->SetLoadCount(Table->LoadCount() + 1);
}

void TvynCustomBinaryStreamFormat::ReadRecords(TvynCustomMemTable* Table) {
  rtl::TValueReader& r = *FReader;
  // Records need a laid-out store: a closed table with fields of its own opens.
  if (!Table->Active()) Table->Open();
  // The table stays in insert state for the whole load and returns to its former state when the
  // guard goes.
  db::TTempStateGuard insertState(*Table, db::dsInsert);
  Table->__ResetAutoInc();

  TvynCommon& common = Table->Common();
  // Capacity estimate: stream bytes divided by record size, plus 2 percent. For example, 1,000,000
  // bytes at 100 bytes per record gives n = 10,000 and want = RecordCount + 10,200, capped at
  // INT32_MAX. A zero record size would divide by zero, so it skips the estimate.
  if (common.DataRecordSize() != 0) {
    const int64_t n = FStreamSize / common.DataRecordSize();
    const int64_t want = common.RecordCount() + n + n / 50;
    common.SetCapacity(static_cast<int>(std::min<int64_t>(want, INT32_MAX)));
  }

  std::vector<int> headerTypes;
  if (sfDataTypeHeader().Contains(sfLoadDataTypeHeader)) {
    r.ReadListBegin();
    const int32_t k = r.ReadInteger();
    if (k < 0) BadValue();
    // Each entry takes at least two bytes, so a forged count cannot reserve much.
    headerTypes.reserve(static_cast<size_t>(std::min<int64_t>(k, r.Remaining() / 2)));
    for (int32_t i = 0; i < k; ++i) headerTypes.push_back(r.ReadInteger());
    r.ReadListEnd();
  }

  for (int j : FLoadFields)
    if (j >= 0) {
      const db::TField* field = Table->Fields().Fields(j);
      RefuseObjectField(field->FieldName(), field->DataType());
    }
  // Plans are made fresh for every load, and the modified marking is redone with them.
  FDirect.assign(FLoadFields.size(), TvynDirectField{});
  FDirectMarked = false;
  for (size_t i = 0; i < FLoadFields.size(); ++i)
    if (FLoadFields[i] >= 0)
      FDirect[i] = PlanDirectField(*Table, Table->Fields().Fields(FLoadFields[i]), true);

  Table->SetLoadCount(0);
  Table->SetLoadedCompletely(true);
  const int limit = Table->LoadLimit();
  r.ReadListBegin();
  while (!r.EndOfList()) {
    // Progress is reported every 100 records as the stream position in percent; for example,
    // position 250,000 of 1,000,000 bytes gives 25.
    FProgressCnt = (FProgressCnt + 1) % 100;
    if (FProgressCnt == 0 && FStreamSize > 0)
      Table->Progress(static_cast<int>(static_cast<double>(r.Position()) /
                                       static_cast<double>(FStreamSize) * 100),
                      mtpcLoad);
    // The limit is checked before the next record is read, so exactly LoadLimit records load; the
    // record list's end is then never read.
    if (limit > 0 && Table->LoadCount() >= limit) {
      Table->SetLoadedCompletely(false);
      return;  // the rest of the stream is not read
    }
    ReadRecordEntry(Table, headerTypes);
  }
  r.ReadListEnd();
}

// Each step runs even when an earlier one fails. The first error is kept and rethrown once the
// base CompleteLoad has run.
void TvynCustomBinaryStreamFormat::CompleteLoad(TvynCustomMemTable* Table) {
  // Freeing the reader puts the stream just after the last byte consumed.
  std::exception_ptr error;
  try {
    if (FReader) FReader->FixupPosition();
  } catch (...) {
    error = std::current_exception();
  }
  FReader.reset();
  // The active buffer override, left on the last record read, is cleared.
  Table->SetOverrideActiveRecordBuffer(nullptr);
  try {
    // Indexes are built only when the index list held entries and the definitions were rebuilt
    // from it.
    if (FInitIndexDef && Table->Active()) Table->CreateIndexes();
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  TvynCustomStreamFormat::CompleteLoad(Table);
  if (error) std::rethrow_exception(error);
}

}  // namespace vyn
