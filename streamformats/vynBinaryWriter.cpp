// The writer of the binary snapshot (layout in vynMemBinaryStreamFormat.h).
#include <exception>

#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "dataset/Fields.h"
#include "dataset/IndexDefs.h"
#include "rtl/Currency.h"
#include "rtl/Format.h"
#include "rtl/Utf.h"
#include "streamformats/vynBinaryValues.h"
#include "streamformats/vynMemBinaryStreamFormat.h"

namespace vyn {

TvynCustomBinaryStreamFormat::TvynCustomBinaryStreamFormat(rtl::TComponent* AOwner)
    : TvynCustomStreamFormat(AOwner) {}

TvynCustomBinaryStreamFormat::~TvynCustomBinaryStreamFormat() = default;

// Throws EMemTableError naming the field and its type for ftADT and ftArray; the snapshot holds
// neither, and every other type passes.
void TvynCustomBinaryStreamFormat::RefuseObjectField(const rtl::String& Name, int Type) {
  if (Type != db::ftADT && Type != db::ftArray) return;
  throw EMemTableError(rtl::Format(rtl::FromUtf8(SObjectFieldNotInSnapshot),
                                   {Name, rtl::String(BinaryFieldTypeName(Type))}));
}

// For an active table the saved fields are mapped and checked first; FSaveFields is indexed by
// field index, and a negative entry means the field is not saved.
void TvynCustomBinaryStreamFormat::PrepareSave(TvynCustomMemTable* Table) {
  // Refused before the table or the stream is touched.
  if (Table->Active()) {
    MapSaveFields(Table);
    for (size_t j = 0; j < FSaveFields.size(); ++j) {
      if (FSaveFields[j] < 0) continue;
      const db::TField* field = Table->Fields().Fields(static_cast<int>(j));
      RefuseObjectField(field->FieldName(), field->DataType());
    }
  }
  TvynCustomStreamFormat::PrepareSave(Table);
  try {
    FWriter = std::make_unique<rtl::TValueWriter>(*WorkStream(), FBufferSize);
    // A version integer after the signature is what lets the reader tell this layout from the
    // unversioned version-100 files, which start with a list.
    FWriter->WriteSignature();
    FWriter->WriteInteger(kBinaryFormatVersion);
  } catch (...) {
    // The pipeline runs no CompleteSave after a failed PrepareSave.
    FWriter.reset();
    try {
      TvynCustomStreamFormat::CompleteSave(Table);
    } catch (...) {
    }
    throw;
  }
}

void TvynCustomBinaryStreamFormat::WriteDefinitions(TvynCustomMemTable* Table) {
  rtl::TValueWriter& w = *FWriter;
  // Both lists are always written, empty when not requested; a reader that finds an empty field
  // list keeps the table's own definitions.
  w.WriteListBegin();
  if (sfDef().Contains(sfSaveDef)) {
    const bool kinds = sfFieldKind().Contains(sfSaveFieldKind);
    for (size_t i = 0; i < FSaveFields.size(); ++i) {
      if (FSaveFields[i] < 0) continue;
      db::TField* field = Table->Fields().Fields(static_cast<int>(i));
      w.WriteString(field->FieldName());
      w.WriteString(BinaryFieldTypeName(field->DataType()));
      w.WriteInteger(field->Size());
      w.WriteString(field->DisplayLabel());
      w.WriteString(field->EditMask());
      w.WriteInteger(field->DisplayWidth());
      w.WriteBoolean(field->Required());
      w.WriteBoolean(field->ReadOnly());
      // Without sfSaveFieldKind every field is written as a data field.
      w.WriteString(BinaryFieldKindName(kinds ? field->FieldKind() : db::fkData));
      w.WriteString(field->DefaultExpression());
    }
  }
  w.WriteListEnd();

  w.WriteListBegin();
  if (sfIndexDef().Contains(sfSaveIndexDef)) {
    const db::TIndexDefs& defs = Table->IndexDefs();
    for (int i = 0; i < defs.Count(); ++i) {
      const db::TIndexDef* def = defs.Items(i);
      const db::TIndexOptions o = def->Options();
      w.WriteString(def->Name());
      // An expression index is written with an empty field list.
      w.WriteString(o.Contains(db::ixExpression) ? rtl::String() : def->Fields());
      // This is the display name, which the reader reads and discards; an unnamed primary index
      // gets "<Primary>".
      w.WriteString(def->Name().empty() && o.Contains(db::ixPrimary) ? rtl::String(u"<Primary>")
                                                                       : def->Name());
      w.WriteBoolean(o.Contains(db::ixDescending));
      w.WriteBoolean(o.Contains(db::ixCaseInsensitive));
      w.WriteBoolean(o.Contains(db::ixNonMaintained));
      w.WriteBoolean(o.Contains(db::ixUnique));
    }
  }
  w.WriteListEnd();
}

// Writes one value through the field object, in the form ReadFieldValue reads back for each type.
// WriteVersion falls back to it for fields or values the direct path declines.
void TvynCustomBinaryStreamFormat::WriteFieldValue(db::TField* field) {
  rtl::TValueWriter& w = *FWriter;
  switch (field->DataType()) {
    case db::ftSmallint: case db::ftInteger: case db::ftWord: case db::ftAutoInc:
      w.WriteInteger(field->AsInteger());
      return;
    case db::ftBoolean:
      w.WriteBoolean(field->AsBoolean());
      return;
    case db::ftFloat:
      w.WriteFloat(field->AsFloat());
      return;
    case db::ftDate: case db::ftTime: case db::ftDateTime:
      w.WriteFloat(field->AsDateTime());
      return;
    case db::ftCurrency: case db::ftBCD:
      // Currency travels as its unscaled real; the reader multiplies it by 10000 and rounds to the
      // raw value.
      w.WriteExtended(rtl::CurrToLongDouble(field->AsCurrency()));
      return;
    case db::ftLargeint:
      w.WriteExtended(static_cast<long double>(field->AsLargeInt()));
      return;
    case db::ftWideString:
      w.WriteString(field->AsWideString());
      return;
    case db::ftBytes: case db::ftVarBytes: {
      const std::vector<uint8_t> bytes = field->AsBytes();
      w.WriteString(PackBytes(field->DataType(), bytes.data(), bytes.size()));
      return;
    }
    default:
      break;
  }
  if (IsStreamBlobType(field->DataType())) {
    // A blob type whose field object is not a TBlobField is written as its AsString text.
    if (auto* blob = dynamic_cast<db::TBlobField*>(field)) {
      w.WriteString(BlobBytesToStreamText(field->DataType(), blob->GetBlobBytes()));
      return;
    }
  }
  w.WriteString(field->AsString());
}

// Writes one version: its update status, then for each saved field a null boolean and, when it is
// not null, the value. The fields read from Version because WriteRecords made it the active
// buffer.
void TvynCustomBinaryStreamFormat::WriteVersion(TvynCustomMemTable* Table, PvynRecord Version,
                                                bool Current) {
  rtl::TValueWriter& w = *FWriter;
  w.WriteInteger(static_cast<int>(Version->UpdateStatus));
  for (const TvynWrittenField& written : FWritten) {
    const int j = written.Index;
    db::TField* field = written.Field;
    // OnSaveField fires for the current version only.
    if (Current && Table->OnSaveField) Table->OnSaveField(Table, j, field);
    // FDirect is indexed by field index, the same index as FSaveFields.
    const TvynDirectField& direct = FDirect[static_cast<size_t>(j)];
    if (direct.Kind != TvynDirectKind::None) {
      const uint8_t* slot = Version->Data + direct.Offset;
      w.WriteBoolean(slot[0] == 0);
      // WriteDirectValue writes nothing when it declines, so the field object then writes the
      // value right after the null boolean.
      if (slot[0] != 0 && !WriteDirectValue(w, direct, slot, *FDirectSave)) WriteFieldValue(field);
      continue;
    }
    const bool isNull = field->IsNull();
    w.WriteBoolean(isNull);
    if (!isNull) WriteFieldValue(field);
  }
}

void TvynCustomBinaryStreamFormat::WriteRecords(TvynCustomMemTable* Table) {
  rtl::TValueWriter& w = *FWriter;
  // The header is the count of saved fields followed by their type ordinals; the reader uses it to
  // skip fields the table lacks.
  if (sfDataTypeHeader().Contains(sfSaveDataTypeHeader)) {
    int count = 0;
    for (int s : FSaveFields) count += s >= 0 ? 1 : 0;
    w.WriteListBegin();
    w.WriteInteger(count);
    for (size_t j = 0; j < FSaveFields.size(); ++j)
      if (FSaveFields[j] >= 0)
        w.WriteInteger(Table->Fields().Fields(static_cast<int>(j))->DataType());
    w.WriteListEnd();
  }
  FDirect.assign(FSaveFields.size(), TvynDirectField{});
  // Texts and blocks for the direct path; freed again in CompleteSave.
  FDirectSave = std::make_unique<TvynDirectSave>(*Table);
  FWritten.clear();
  for (size_t j = 0; j < FSaveFields.size(); ++j) {
    if (FSaveFields[j] < 0) continue;
    db::TField* field = Table->Fields().Fields(static_cast<int>(j));
    FWritten.push_back({static_cast<int>(j), field});
    FDirect[j] = PlanDirectField(*Table, field, false);
  }
  Table->SetSaveCount(0);
  Table->SetSavedCompletely(true);
  w.WriteListBegin();

  // A copy: OnSaveRecord or calculated fields must not reshape the list under us.
  std::vector<PvynRecord> records;
  // With sfSaveUsingIndex, records go out in the current index's order; otherwise in the store's
  // record-list order.
  if (sfUsingIndex().Contains(sfSaveUsingIndex) && Table->CurIndex() != nullptr) {
    // Read through a const index: its writable iterators would count as edits
    // and drop the index's cached key prefixes and record-ID order.
    const TvynIndex& index = *Table->CurIndex();
    records.reserve(static_cast<size_t>(index.Count()));
    for (PvynRecord r : index.References()) records.push_back(r);
  } else {
    records = Table->Common().RecordList();
  }
  const bool saveData = sfData().Contains(sfSaveData);
  const bool deltas = sfDeltas().Contains(sfSaveDeltas);
  const bool dontFilterDeltas = sfDontFilterDeltas().Contains(sfSaveDontFilterDeltas);
  const bool hasCalc = Table->__CalcFieldsSize() > 0;
  const int limit = Table->SaveLimit();
  const size_t n = records.size();
  for (size_t i = 0; i < n; ++i) {
    // SaveCount counts only records actually written, so exactly SaveLimit records are saved
    // before SavedCompletely turns false.
    if (limit > 0 && Table->SaveCount() >= limit) {
      Table->SetSavedCompletely(false);
      break;
    }
    if (i % 100 == 0)
      Table->Progress(static_cast<int>(static_cast<double>(i) / static_cast<double>(n) * 100),
                      mtpcSave);
    PvynRecord r = records[i];
    // The active buffer is set even for a null entry, which is then skipped.
    Table->SetOverrideActiveRecordBuffer(r);
    if (r == nullptr) continue;
    // Calculated fields are recomputed for each record, so filters, events and written values see
    // them.
    if (hasCalc) {
      Table->__ClearCalcFields(r);
      Table->__GetCalcFields(r);
    }
    if (Table->IsFiltered() && !Table->FilterRecord(r, false)) continue;
    bool accept = true;
    if (Table->OnSaveRecord) Table->OnSaveRecord(Table, accept);
    if (!accept) continue;
    // Without sfSaveData only changed records are written.
    if (!saveData && r->UpdateStatus == db::usUnmodified) continue;
    // A deleted record whose oldest version was an insert is left out unless
    // sfSaveDontFilterDeltas is set.
    if (!dontFilterDeltas && r->UpdateStatus == db::usDeleted) {
      PvynRecord oldest = r;
      while (oldest->PrevRecordVersion != nullptr) oldest = oldest->PrevRecordVersion;
      if (oldest->UpdateStatus == db::usInserted) continue;
    }
    w.WriteListBegin();
    // Versions go out newest first, along PrevRecordVersion; without sfSaveDeltas only the current
    // one is written.
    for (PvynRecord v = r; v != nullptr; v = v->PrevRecordVersion) {
      Table->SetOverrideActiveRecordBuffer(v);
      WriteVersion(Table, v, v == r);
      if (!deltas) break;
    }
    w.WriteListEnd();
    Table->SetSaveCount(Table->SaveCount() + 1);
  }
  w.WriteListEnd();
}

void TvynCustomBinaryStreamFormat::CompleteSave(TvynCustomMemTable* Table) {
  // Flush first, so that OnCompress sees the complete stream; the table is
  // restored even when the flush fails, and then the flush error passes on.
  std::exception_ptr error;
  try {
    if (FWriter) FWriter->FlushBuffer();
  } catch (...) {
    error = std::current_exception();
  }
  // The writer and the direct-save state are dropped whether or not the flush succeeded, and the
  // base CompleteSave always runs before the flush error is rethrown.
  FWriter.reset();
  FDirectSave.reset();
  FWritten.clear();
  Table->SetOverrideActiveRecordBuffer(nullptr);
  TvynCustomStreamFormat::CompleteSave(Table);
  if (error) std::rethrow_exception(error);
}

}  // namespace vyn
