// TvynCustomMemTable, taking over another dataset's structure: CreateTableAs,
// CreateFieldAs, and copying field properties field by field.
//
// Structure copy keeps only definitions of types the record layout supports
// (unsupported ones are dropped silently, children included with their
// parent). Fields the table makes here belong to the table's owner (the table
// itself when it has none), like fields placed by the developer.
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "memtable/table/vynMemTableClass.h"

namespace vyn {

namespace {

// Adds one new definition per source definition, in the source's order, each assigned from its
// counterpart; BeginUpdate and EndUpdate bracket the whole batch of additions.
void CopyDefinitions(const db::TFieldDefs& from, db::TFieldDefs& to) {
  to.BeginUpdate();
  for (int i = 0; i < from.Count(); ++i) to.AddFieldDef()->Assign(*from.Items(i));
  to.EndUpdate();
}

// True only for a lookup field with mtcpoLookup or a calculated field with mtcpoCalculated; data
// fields are never recreated here, since they come from the copied definitions.
bool RecreatesField(const db::TField* field, TvynMemTableCopyTableOptions options) {
  return (field->FieldKind() == db::fkLookup && options.Contains(mtcpoLookup)) ||
         (field->FieldKind() == db::fkCalculated && options.Contains(mtcpoCalculated));
}

}  // namespace

void TvynCustomMemTable::CreateTableAs(db::TDataSet* Source,
                                       TvynMemTableCopyTableOptions CopyOptions) {
  // 1.
  CloseAllAttachedTables();
  // A null source stops after the attached tables are closed, leaving the current definitions and
  // fields as they are.
  if (Source == nullptr) return;
  // 2.
  if (!Source->Active()) Source->FieldDefs().Update();
  // 3.
  FieldDefs().Clear();
  // Definitions and fields are both cleared before the copy, so afterwards the table holds the
  // source's definitions only.
  DestroyFields();
  // 4.
  CopyDefinitions(Source->FieldDefs(), FieldDefs());
  // 5.
  for (int i = FieldDefs().Count(); i-- > 0;) {
    db::TFieldDef* def = FieldDefs().Items(i);
    // An unsupported type is dropped; with mtcpoOnlyActiveFields, so is a definition whose name
    // has no field in the source.
    if (!TvynCommon::IsSupportedFieldType(def->DataType()) ||
        (CopyOptions.Contains(mtcpoOnlyActiveFields) && Source->FindField(def->Name()) == nullptr)) {
      FieldDefs().Delete(i);
      continue;
    }
    // Only ftString and ftFixedChar become ftWideString; the definition keeps its size.
    if (CopyOptions.Contains(mtcpoStringAsWideString) &&
        (def->DataType() == db::ftString || def->DataType() == db::ftFixedChar))
      def->SetDataType(db::ftWideString);
  }
  // 6. Fields made now when the source has persistent fields, and also when
  // lookup or calculated fields join them below: a table with fields of its
  // own takes its definitions from them when it opens, so the data fields must
  // be among them.
  DestroyFields();
  // Becomes true once any source field will be recreated in step 7; the short-circuiting || stops
  // calling RecreatesField after that.
  bool recreates = false;
  for (db::TField* field : Source->Fields()) recreates = recreates || RecreatesField(field, CopyOptions);
  // Fields come from the definitions when the source has persistent fields (not default ones and
  // at least one), or when recreated fields will join them.
  if ((!Source->DefaultFields() && Source->FieldCount() > 0) || recreates) {
    CreateFields();
    for (db::TField* field : Fields()) field->SetLifeCycle(db::lcAutomatic);
  }
  // 7.
  for (db::TField* field : Source->Fields()) {
    if (!RecreatesField(field, CopyOptions)) continue;
    // The per-kind option turns a recreated lookup or calculated field into a plain data field.
    const bool force = field->FieldKind() == db::fkLookup
                           ? CopyOptions.Contains(mtcpoLookupAsData)
                           : CopyOptions.Contains(mtcpoCalculatedAsData);
    db::TField* made = CreateFieldAs(field, force);
    // CreateFieldAs can answer null (unsupported type), and then nothing is positioned; with
    // mtcpoFieldIndex the new field takes the source field's index.
    if (made != nullptr && CopyOptions.Contains(mtcpoFieldIndex)) made->SetIndex(field->Index());
  }
  // 8.
  if (CopyOptions.Contains(mtcpoProperties)) CopyFieldsProperties(Source, this);
  // 9.
  ResetAutoInc();
}

db::TField* TvynCustomMemTable::CreateFieldAs(db::TField* Field, bool AForceAsData) {
  // Null for a null or unsupported field, or when no field class exists for the type; the result
  // is owned by the table's owner, or the table itself when it has none.
  if (Field == nullptr || !TvynCommon::IsSupportedFieldType(Field->DataType())) return nullptr;
  rtl::TComponent* owner = Owner() != nullptr ? Owner() : this;
  db::TField* made = db::CreateFieldOfType(Field->DataType(), owner);
  if (made == nullptr) return nullptr;
  made->SetSize(Field->Size());
  made->SetFieldName(Field->FieldName());
  // Forced as data, no key or lookup settings are copied, so the field holds its own stored
  // values.
  if (AForceAsData) {
    made->SetFieldKind(db::fkData);
  } else {
    made->SetFieldKind(Field->FieldKind());
    made->SetKeyFields(Field->KeyFields());
    made->SetLookupDataSet(Field->LookupDataSet());
    made->SetLookupResultField(Field->LookupResultField());
    made->SetLookupKeyFields(Field->LookupKeyFields());
  }
  auto* sourceBcd = dynamic_cast<db::TBCDField*>(Field);
  auto* madeBcd = dynamic_cast<db::TBCDField*>(made);
  // Precision is copied only when both fields are BCD fields.
  if (sourceBcd != nullptr && madeBcd != nullptr) madeBcd->SetPrecision(sourceBcd->Precision());
  // The field joins this table last, after its size, name, kind and lookup settings are set.
  made->SetDataSet(this);
  return made;
}

void TvynCustomMemTable::CopyFieldProperties(db::TField* Source, db::TField* Destination) {
  // A null field or a field copied onto itself changes nothing and runs no handler.
  if (Source == nullptr || Destination == nullptr || Source == Destination) return;
  Destination->SetEditMask(Source->EditMask());
  // A display width the source does not store is passed on as 0.
  Destination->SetDisplayWidth(Source->IsDisplayWidthStored() ? Source->DisplayWidth() : 0);
  Destination->SetDisplayLabel(Source->DisplayLabel());
  Destination->SetRequired(Source->Required());
  Destination->SetReadOnly(Source->ReadOnly());
  Destination->SetVisible(Source->Visible());
  Destination->SetDefaultExpression(Source->DefaultExpression());
  Destination->SetAlignment(Source->Alignment());
  Destination->SetProviderFlags(Source->ProviderFlags());
  // Lookup and key settings change only while the destination has no dataset or its dataset is
  // inactive.
  if (Destination->DataSet() == nullptr || !Destination->DataSet()->Active()) {
    Destination->SetLookup(Source->Lookup());
    Destination->SetLookupCache(Source->LookupCache());
    Destination->SetLookupDataSet(Source->LookupDataSet());
    Destination->SetLookupKeyFields(Source->LookupKeyFields());
    Destination->SetLookupResultField(Source->LookupResultField());
    Destination->SetKeyFields(Source->KeyFields());
  }
  // By the source field's class; a destination of another class keeps its own.
  if (auto* s = dynamic_cast<db::TNumericField*>(Source)) {
    if (auto* d = dynamic_cast<db::TNumericField*>(Destination)) {
      d->SetDisplayFormat(s->DisplayFormat());
      d->SetEditFormat(s->EditFormat());
    }
  }
  if (auto* s = dynamic_cast<db::TIntegerField*>(Source)) {
    if (auto* d = dynamic_cast<db::TIntegerField*>(Destination)) {
      d->SetMaxValue(s->MaxValue());
      d->SetMinValue(s->MinValue());
    }
  }
  if (auto* s = dynamic_cast<db::TDateTimeField*>(Source)) {
    if (auto* d = dynamic_cast<db::TDateTimeField*>(Destination))
      d->SetDisplayFormat(s->DisplayFormat());
  }
  if (auto* s = dynamic_cast<db::TBooleanField*>(Source)) {
    if (auto* d = dynamic_cast<db::TBooleanField*>(Destination))
      d->SetDisplayValues(s->DisplayValues());
  }
  if (dynamic_cast<db::TStringField*>(Source) != nullptr) {
    if (dynamic_cast<db::TStringField*>(Destination) != nullptr)
      Destination->SetTransliterate(Source->Transliterate());
  }
  if (auto* s = dynamic_cast<db::TFloatField*>(Source)) {
    if (auto* d = dynamic_cast<db::TFloatField*>(Destination)) {
      d->SetMaxValue(s->MaxValue());
      d->SetMinValue(s->MinValue());
      d->SetPrecision(s->Precision());
      d->SetCurrency(s->Currency());
    }
  }
  if (auto* s = dynamic_cast<db::TBCDField*>(Source)) {
    if (auto* d = dynamic_cast<db::TBCDField*>(Destination)) {
      d->SetMaxValue(s->MaxValue());
      d->SetMinValue(s->MinValue());
      d->SetCurrency(s->Currency());
    }
  }
  if (auto* s = dynamic_cast<db::TBlobField*>(Source)) {
    if (auto* d = dynamic_cast<db::TBlobField*>(Destination)) {
      d->SetBlobType(s->BlobType());
      d->SetTransliterate(s->Transliterate());
    }
  }
  // The handler runs after every copied property, so it sees them and can override any of them.
  if (OnSetupFieldProperties) OnSetupFieldProperties(this, Destination);
}

void TvynCustomMemTable::CopyFieldsProperties(db::TDataSet* Source, db::TDataSet* Destination) {
  if (Source == nullptr || Destination == nullptr || Source == Destination) return;
  // Matched by field name: a destination field with no namesake in the source keeps its
  // properties, and source fields without a destination are ignored.
  for (db::TField* d : Destination->Fields()) {
    if (db::TField* s = Source->FindField(d->FieldName())) CopyFieldProperties(s, d);
  }
}

}  // namespace vyn
