// TField: identity, dataset membership, raw value access, text and lookup.
#include "dataset/Field.h"

#include <cstring>

#include "dataset/DBError.h"
#include "dataset/DataSet.h"
#include "dataset/FieldClasses.h"
#include "dataset/Fields.h"
#include "rtl/CodePage.h"
#include "rtl/Currency.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf.h"

namespace db {

namespace {

constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
constexpr const char* SDataSetMissing = "Field '%s' has no dataset";
constexpr const char* SLookupInfoError = "Lookup information for field '%s' is incomplete";
constexpr const char* SInvalidFieldKind = "Invalid field kind";

// Restores a dataset's state on every way out of a temporary-state read or write.
class TempState {
 public:
  // SetTempState returns the state it replaced; keeping it lets the destructor put it back even
  // when the read or write in between throws.
  TempState(TDataSet* ds, TDataSetState state) : FDataSet(ds), FOld(ds->SetTempState(state)) {}
  ~TempState() { FDataSet->RestoreState(FOld); }
  TempState(const TempState&) = delete;
  TempState& operator=(const TempState&) = delete;

 private:
  TDataSet* FDataSet;
  TDataSetState FOld;
};

}  // namespace

TField::TField(rtl::TComponent* owner) : rtl::TComponent(owner) {}

TField::~TField() {
  // Unlists the field so its dataset's or parent's TFields never keeps a pointer to a deleted
  // field.
  RemoveFromDataSet();
}

void TField::RemoveFromDataSet() {
  // A child of an object field is listed in its parent's Fields, not the dataset's, so the parent
  // is checked first. Both links end up null, and the null dataset is then pushed down to any
  // children.
  if (FParentField) {
    FParentField->Fields().Remove(this);
    FParentField = nullptr;
  } else if (FDataSet) {
    FDataSet->Fields().Remove(this);
  }
  FDataSet = nullptr;
  SyncChildDataSets();
}

void TField::SyncChildDataSets() {
  // Only object fields have children. Their child list and every descendant, recursively, get this
  // field's current dataset (null after removal).
  auto* obj = dynamic_cast<TObjectField*>(this);
  if (!obj || !obj->FFields) return;
  obj->FFields->SetDataSet(FDataSet);
  for (TField* child : *obj->FFields) {
    child->FDataSet = FDataSet;
    child->SyncChildDataSets();
  }
}

// ---------------------------------------------------------------- identity --------

static TFields* OwningList(const TField* f) {
  // Mirrors RemoveFromDataSet: the parent's child list wins over the dataset's list.
  if (f->ParentField()) return &f->ParentField()->Fields();
  if (f->DataSet()) return &f->DataSet()->Fields();
  return nullptr;
}

void TField::SetFieldName(const String& name) {
  // An unchanged name returns before the open-dataset check, so reassigning it is allowed while
  // the dataset is active.
  if (name == FFieldName) return;
  if (TFields* list = OwningList(this)) {
    // Renaming is refused while the dataset is open. The duplicate check covers only the owning
    // list, and a match on this field itself is allowed.
    if (FDataSet) FDataSet->CheckInactive();
    TField* other = list->FindField(name);
    if (other && other != this) DatabaseErrorFmt(SDuplicateFieldName, {name}, FDataSet);
  }
  FFieldName = name;
}

String TField::FullName() const {
  // Example: CITY in ADT ADDR gives "ADDR.CITY". Element "ARR[0]" of array ARR inside REC gives
  // "REC.ARR[0]", not "REC.ARR.ARR[0]".
  if (!FParentField) return FFieldName;
  // Elements of an array already carry the array's name ("ARR[0]"); they take
  // the prefix of the array's own parent.
  if (FParentField->DataType() == ftArray) {
    const TObjectField* grand = FParentField->ParentField();
    return grand ? grand->FullName() + u"." + FFieldName : FFieldName;
  }
  return FParentField->FullName() + u"." + FFieldName;
}

int TField::Index() const {
  const TFields* list = OwningList(this);
  return list ? list->IndexOf(this) : -1;
}

void TField::SetIndex(int index) {
  TFields* list = OwningList(this);
  if (!list) return;
  list->SetFieldIndex(this, index);
  // Tells listeners the column order changed, except while the dataset is being destroyed.
  if (FDataSet && !FDataSet->IsDestroying()) FDataSet->DataEvent(deFieldListChange, 0);
}

void TField::SetFieldKind(TFieldKind kind) {
  if (kind == FFieldKind) return;
  if (FDataSet) FDataSet->CheckInactive();
  FFieldKind = kind;
}

void TField::SetSize(int size) {
  if (FDataSet) FDataSet->CheckInactive();
  CheckTypeSize(size);
  FSize = size;
}

void TField::CheckTypeSize(int size) const {
  // Base rule: only blob classes accept a nonzero size. Other classes override this.
  if (size != 0 && !IsBlob()) DatabaseError("Invalid field size");
}

void TField::SetCalculated(bool value) {
  // Turning Calculated off reverts to fkData only if the field is calculated now, so a lookup
  // field stays a lookup.
  if (value) SetFieldKind(fkCalculated);
  else if (FFieldKind == fkCalculated) SetFieldKind(fkData);
}

void TField::SetLookup(bool value) {
  if (value) SetFieldKind(fkLookup);
  else if (FFieldKind == fkLookup) SetFieldKind(fkData);
}

void TField::SetParentField(TObjectField* parent) {
  if (parent == FParentField) return;
  if (FDataSet) FDataSet->CheckInactive();
  // Both the current and the new dataset must be closed before the field moves.
  if (parent && parent->DataSet()) parent->DataSet()->CheckInactive();
  // Clears both links first. With a null parent the field is left detached from everything.
  RemoveFromDataSet();
  if (parent) {
    FParentField = parent;
    // A child takes its parent's dataset, which may be null.
    FDataSet = parent->DataSet();
    parent->Fields().Add(this);
    SyncChildDataSets();
  }
}

// ---------------------------------------------------------------- dataset ---------

void TField::SetDataSet(TDataSet* dataSet) {
  // Returns early only when already top-level in this dataset. A child field moved to its own
  // dataset's top level still goes through.
  if (dataSet == FDataSet && !FParentField) return;
  if (FDataSet) FDataSet->CheckInactive();
  if (dataSet) {
    dataSet->CheckInactive();
    // An unnamed field skips the duplicate-name check.
    if (!FFieldName.empty()) {
      TField* other = dataSet->Fields().FindField(FFieldName);
      if (other && other != this) DatabaseErrorFmt(SDuplicateFieldName, {FFieldName}, dataSet);
    }
  }
  // Removal comes after all checks, so a raised error leaves the field where it was.
  RemoveFromDataSet();
  if (dataSet) {
    FDataSet = dataSet;
    dataSet->Fields().Add(this);
    SyncChildDataSets();
  }
}

void TField::Bind(bool binding) {
  // Lookup settings are verified only when the dataset opens. Unbinding does nothing here.
  if (binding && FFieldKind == fkLookup) CheckLookupSetup();
}

void TField::CheckLookupSetup() const {
  if (!FLookupDataSet || FKeyFields.empty() || FLookupKeyFields.empty() ||
      FLookupResultField.empty())
    DatabaseErrorFmt(SLookupInfoError, {DisplayName()}, FDataSet);
  if (FLookupDataSet == FDataSet) DatabaseError(SCircularDataLink, FDataSet);
}

bool TField::CanModify() const {
  if (!FDataSet || FReadOnly) return false;
  // Calculated, lookup and other non-data kinds are never writable, whatever the dataset allows.
  if (FFieldKind != fkData && FFieldKind != fkInternalCalc) return false;
  return FDataSet->CanModify();
}

void TField::FocusControl() {
  // The field's own address travels as the event's info value.
  if (FDataSet && FDataSet->Active())
    FDataSet->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(this));
}

void TField::Notification(rtl::TComponent* component, rtl::TOperation operation) {
  // Clears the lookup pointer when that dataset is destroyed; SetLookupDataSet registers the free
  // notification that triggers this.
  if (operation == rtl::opRemove && component == FLookupDataSet) FLookupDataSet = nullptr;
  rtl::TComponent::Notification(component, operation);
}

// ---------------------------------------------------------------- raw value -------

bool TField::GetData(void* buffer, bool nativeFormat) const {
  if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  if (FValidating) {
    // OnValidate sees the candidate value, not the stored one.
    if (!FValueBuffer) return false;
    if (buffer && DataSize() > 0) std::memcpy(buffer, FValueBuffer, static_cast<size_t>(DataSize()));
    return true;
  }
  // The dataset's API takes a non-const field, hence the cast.
  return FDataSet->GetFieldData(const_cast<TField*>(this), buffer, nativeFormat);
}

void TField::SetData(const void* buffer, bool nativeFormat) {
  if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  FDataSet->SetFieldData(this, buffer, nativeFormat);
  // OnChange follows a value the record now holds; computing calculated fields,
  // filtering and key buffers are not changes of the record.
  TDataSetState state = FDataSet->State();
  if (state != dsCalcFields && state != dsFilter && state != dsInternalCalc && state != dsSetKey)
    Change();
}

// A null buffer asks the dataset only whether a value exists.
bool TField::IsNull() const { return !GetData(nullptr); }

// Storing null goes through SetData, so Clear fires OnChange under the same state rule.
void TField::Clear() { SetData(nullptr); }

void TField::Validate(const void* buffer) {
  // Without a handler the candidate buffer is never recorded.
  if (!OnValidate) return;
  // Resets the flag and buffer even when OnValidate throws, so later reads see the record again.
  struct Guard {
    TField* f;
    ~Guard() { f->FValidating = false; f->FValueBuffer = nullptr; }
  } guard{this};
  FValidating = true;
  FValueBuffer = buffer;
  OnValidate(this);
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------- conversions -----

void TField::AccessError(const char* typeName) const {
  DatabaseErrorFmt(SFieldAccessError, {DisplayName(), rtl::FromUtf8(typeName)});
}

void TField::RangeError(double value, double min, double max) const {
  DatabaseError(rtl::Format(u"%g is not a valid value for field '%s'. The allowed range is %g to %g",
                            {value, DisplayName(), min, max}));
}

String TField::ClassDesc() const {
  String name = ClassName();
  // Example: "TMemoField" becomes "Memo", giving "(Memo)" when null and "(MEMO)" otherwise.
  // "TField" keeps "Field", because a name must be longer than five characters to lose that
  // suffix.
  if (!name.empty() && name[0] == u'T') name.erase(0, 1);
  if (name.size() > 5 && name.compare(name.size() - 5, 5, u"Field") == 0) name.resize(name.size() - 5);
  if (!IsNull()) name = rtl::UpperCase(name);
  return u"(" + name + u")";
}

String TField::GetAsString() const { return ClassDesc(); }
void TField::SetAsStringImpl(const String&) { AccessError("String"); }
rtl::AnsiString TField::GetAsAnsiString() const { return rtl::StringToAnsi(GetAsString()); }
void TField::SetAsAnsiStringImpl(const rtl::AnsiString& v) { SetAsStringImpl(rtl::AnsiToString(v)); }
// By default Currency is routed through the class's float conversion, so classes without float
// access raise "Float".
rtl::Currency TField::GetAsCurrency() const { return rtl::FloatToCurr(GetAsFloat()); }
void TField::SetAsCurrencyImpl(rtl::Currency v) { SetAsFloatImpl(rtl::CurrToFloat(v)); }

std::vector<uint8_t> TField::GetAsBytes() const {
  // Classes with no native buffer, such as blobs and object fields in this base version, cannot be
  // read as bytes.
  if (DataSize() <= 0) AccessError("Bytes");
  std::vector<uint8_t> bytes(static_cast<size_t>(DataSize()));
  // A null field yields an empty vector.
  if (!GetData(bytes.data())) bytes.clear();
  return bytes;
}

void TField::SetAsBytesImpl(const std::vector<uint8_t>& v) {
  if (DataSize() <= 0) AccessError("Bytes");
  std::vector<uint8_t> bytes(static_cast<size_t>(DataSize()), 0);
  // The input is truncated or zero-padded to DataSize. Example: DataSize 4 keeps the first 4 of 6
  // bytes, or stores 2 bytes followed by 2 zeros.
  std::memcpy(bytes.data(), v.data(), std::min(v.size(), bytes.size()));
  SetData(bytes.data());
}

void TField::SetAsVariant(const rtl::Variant& v) {
  if (v.IsNull() || v.IsEmpty()) Clear();
  else SetVarValue(v);
}

rtl::Variant TField::OldValue() const {
  if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  // The read runs with the dataset in dsOldValue; the previous state returns when state goes out
  // of scope, after the value is built.
  TempState state(FDataSet, dsOldValue);
  return GetAsVariant();
}

rtl::Variant TField::NewValue() const {
  if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  TempState state(FDataSet, dsNewValue);
  return GetAsVariant();
}

void TField::SetNewValue(const rtl::Variant& v) {
  if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  TempState state(FDataSet, dsNewValue);
  SetAsVariant(v);
}

// ---------------------------------------------------------------- text ------------

void TField::GetText(String& text, bool) const { text = GetAsString(); }

String TField::TextOf(bool displayText) const {
  String text;
  // A handler replaces GetText entirely and starts from an empty string.
  if (OnGetText) OnGetText(const_cast<TField*>(this), text, displayText);
  else GetText(text, displayText);
  return text;
}

void TField::SetText(const String& text) {
  // A handler replaces SetTextImpl entirely; without one, text goes to AsString by default.
  if (OnSetText) OnSetText(this, text);
  else SetTextImpl(text);
}

String TField::DisplayName() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }

// ---------------------------------------------------------------- lookup ----------

void TField::SetLookupDataSet(TDataSet* v) {
  if (v == FLookupDataSet) return;
  // A field cannot look up values in its own dataset; CheckLookupSetup enforces the same rule at
  // binding.
  if (v && v == FDataSet) DatabaseError(SCircularDataLink, FDataSet);
  // The free notification moves to the new dataset so Notification can clear the pointer later.
  if (FLookupDataSet) RemoveFreeNotification(FLookupDataSet);
  FLookupDataSet = v;
  if (v) FreeNotification(v);
}

void TField::CalcLookupValue() {
  // The kind check comes before the dataset checks, so a non-lookup field raises even without
  // datasets.
  if (FFieldKind != fkLookup) DatabaseError(SInvalidFieldKind, FDataSet);
  // With no dataset, or an inactive lookup dataset, this returns quietly and leaves the value as
  // it was.
  if (!FDataSet || !FLookupDataSet || !FLookupDataSet->Active()) return;
  rtl::Variant keys = FDataSet->FieldValues(FKeyFields);
  // The lookup result goes through SetAsVariant, so a null or empty result clears the field.
  SetAsVariant(FLookupDataSet->Lookup(FLookupKeyFields, keys, FLookupResultField));
}

}  // namespace db
