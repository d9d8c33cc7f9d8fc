// TDataSet: the field side — finding fields, creating and binding them,
// calculated fields and field values by name.
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "rtl/Utf.h"

namespace db {

// Example: "A; B" from pos 0 returns "A" with pos 2; the next call returns "B" with pos 4.
// Characters up to a space are trimmed from both ends, and ";;" yields an empty name.
String ExtractFieldName(StringView fieldNames, size_t& pos) {
  size_t start = pos;
  size_t end = fieldNames.find(u';', start);
  if (end == StringView::npos) end = fieldNames.size();
  pos = end < fieldNames.size() ? end + 1 : end;
  size_t b = start;
  size_t e = end;
  while (b < e && fieldNames[b] <= u' ') ++b;
  while (e > b && fieldNames[e - 1] <= u' ') --e;
  return String(fieldNames.substr(b, e - b));
}

TField* TDataSet::FindField(StringView name) const { return FFields->FindField(name); }

// Raises SFieldNotFound instead of returning null.
TField* TDataSet::FieldByName(StringView name) const {
  TField* field = FindField(name);
  if (field == nullptr) DatabaseErrorFmt(SFieldNotFound, {name}, this);
  return field;
}

int TDataSet::FieldCount() const { return FFields->Count(); }

// Skips definitions of ftUnknown type, and hidden columns unless FieldDefs admits hidden fields;
// each created field is marked lcAutomatic.
void TDataSet::CreateFields() {
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    TFieldDef* def = FFieldDefs->Items(i);
    if (def->DataType() == ftUnknown) continue;
    if (def->Attributes().Contains(faHiddenCol) && !FFieldDefs->HiddenFields()) continue;
    TField* field = def->CreateField(this);
    field->SetLifeCycle(lcAutomatic);
  }
}

void TDataSet::DestroyFields() { FFields->Clear(); }

namespace {

// Field classes that may stand for a definition of another, close type.
bool CompatibleTypes(TFieldType fieldType, TFieldType defType) {
  // The pairs match both ways round, e.g. ftAutoInc field with ftInteger definition too.
  if (fieldType == defType) return true;
  auto pair = [&](TFieldType a, TFieldType b) {
    return (fieldType == a && defType == b) || (fieldType == b && defType == a);
  };
  return pair(ftInteger, ftAutoInc) || pair(ftString, ftFixedChar) ||
         pair(ftWideString, ftFixedWideChar) || pair(ftBlob, ftTypedBinary);
}

// Numbers the children of an object field in flat order: the members of an
// ftADT follow it, each taking as many flat numbers as its definition spans;
// the elements of an ftArray follow it one stride apart (the span of the
// element definitions, which the layout repeats per element).
void NumberChildFields(TObjectField& parent, const TFieldDefList& list) {
  // Example: an ftArray definition spanning 7 flat numbers with 3 elements gives stride (7-1)/3 =
  // 2, so elements get parent+1, +3 and +5.
  int next = parent.FieldNo() + 1;
  int stride = 0;
  if (parent.DataType() == ftArray) {
    const int index = list.IndexOf(parent.FullName());
    const int size = parent.Fields().Count();
    if (index >= 0 && size > 0) stride = (list.FieldDefs(index)->FlatExtent() - 1) / size;
  }
  for (TField* child : parent.Fields()) {
    const int index = list.IndexOf(child->FullName());
    // A child missing from the definitions raises only when it is a data field; other kinds are
    // skipped and take no number.
    if (index < 0) {
      if (child->FieldKind() == fkData)
        DatabaseErrorFmt(SFieldNotFound, {child->DisplayName()}, parent.DataSet());
      continue;
    }
    child->SetFieldNo(next);
    next += stride > 0 ? stride : list.FieldDefs(index)->FlatExtent();
    if (auto* object = dynamic_cast<TObjectField*>(child)) NumberChildFields(*object, list);
  }
}

}  // namespace

// Calculated and lookup fields are packed into the calc area with one extra byte each. Example:
// data sizes 4 and 8 give offsets 0 and 5, and FCalcFieldsSize 14.
void TDataSet::BindFields(bool binding) {
  FCalcFieldsSize = 0;
  FInternalCalcFields = false;
  if (binding) FFieldDefList->Update();
  for (TField* field : *FFields) {
    if (binding) {
      TFieldKind kind = field->FieldKind();
      if (kind == fkCalculated || kind == fkLookup) {
        field->SetFieldNo(-1);
        field->SetOffset(FCalcFieldsSize);
        FCalcFieldsSize += field->DataSize() + 1;
      } else if (kind == fkData || kind == fkInternalCalc) {
        int index = FFieldDefList->IndexOf(field->FullName());
        // A missing internal-calc field stays unnumbered without error; a missing data field
        // raises.
        if (index < 0) {
          if (kind == fkData) DatabaseErrorFmt(SFieldNotFound, {field->DisplayName()}, this);
        } else {
          TFieldDef* def = FFieldDefList->FieldDefs(index);
          // Types must match, or fall into one of the CompatibleTypes pairs; otherwise the error
          // names both types.
          if (kind == fkData && !CompatibleTypes(field->DataType(), def->DataType())) {
            String expected = rtl::FromUtf8(FieldTypeName(field->DataType()));
            String actual = rtl::FromUtf8(FieldTypeName(def->DataType()));
            DatabaseErrorFmt(SFieldTypeMismatch, {field->DisplayName(), expected, actual}, this);
          }
          field->SetFieldNo(def->FieldNo());
          // Children of ftADT and ftArray fields are data fields of their own.
          if (auto* object = dynamic_cast<TObjectField*>(field)) NumberChildFields(*object, *FFieldDefList);
        }
        if (kind == fkInternalCalc) FInternalCalcFields = true;
      }
    }
    // Bind runs for every field, both on binding and on unbinding.
    field->Bind(binding);
  }
}

// Returns early when there is nothing to calculate. The state is dsCalcFields during the
// calculation and is restored by the destructor even on throw.
void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (FCalcFieldsSize == 0 && !FInternalCalcFields) return;
  struct Restore {
    TDataSet* ds;
    TDataSetState state;
    ~Restore() { ds->FState = state; }
  } restore{this, FState};
  FState = dsCalcFields;
  CalculateFields(buffer);
}

// FCalcBuffer tells the fields which buffer to use. Under dsInternalCalc the calc area is neither
// cleared nor are lookups recomputed; only OnCalcFields runs.
void TDataSet::CalculateFields(TRecordBuffer buffer) {
  FCalcBuffer = buffer;
  if (FState != dsInternalCalc) {
    ClearCalcFields(buffer);
    for (TField* field : *FFields)
      if (field->FieldKind() == fkLookup) field->CalcLookupValue();
  }
  DoOnCalcFields();
}

void TDataSet::UpdateCalcFields() {
  if (FState != dsEdit && FState != dsInsert) return;
  GetCalcFields(ActiveBuffer());
}

// Appends to list without clearing it; empty names between semicolons are skipped, and an unknown
// name raises.
void TDataSet::GetFieldList(std::vector<TField*>& list, StringView fieldNames) const {
  size_t pos = 0;
  while (pos < fieldNames.size()) {
    String name = ExtractFieldName(fieldNames, pos);
    if (!name.empty()) list.push_back(FieldByName(name));
  }
}

// One name gives a plain value; several names give a variant array in the same order.
rtl::Variant TDataSet::FieldValues(StringView fieldNames) const {
  std::vector<TField*> fields;
  GetFieldList(fields, fieldNames);
  if (fields.size() == 1) return fields[0]->AsVariant();
  std::vector<rtl::Variant> values;
  values.reserve(fields.size());
  for (TField* field : fields) values.push_back(field->AsVariant());
  return rtl::VarArrayOf(values);
}

void TDataSet::SetFieldValues(StringView fieldNames, const rtl::Variant& value) {
  std::vector<TField*> fields;
  GetFieldList(fields, fieldNames);
  if (fields.size() == 1) {
    fields[0]->SetAsVariant(value);
    return;
  }
  // With several names, value must be an array; element low+i goes to the i-th named field.
  int low = rtl::VarArrayLowBound(value, 1);
  for (size_t i = 0; i < fields.size(); ++i)
    fields[i]->SetAsVariant(value.GetElement(low + static_cast<int>(i)));
}

}  // namespace db
