// Field definitions, their collections and the flat definition list.
#include "dataset/FieldDefs.h"

#include "dataset/DBError.h"
#include "dataset/DataSet.h"
#include "dataset/FieldClasses.h"
#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"

namespace db {

namespace {

// Raises EListError for an out-of-range index. It is shared by the bounds checks of TFieldDefs and
// TFieldDefList, and being noreturn lets those callers index straight after the check.
[[noreturn]] void IndexError(int i) {
  throw rtl::EListError(rtl::Format(u"List index out of bounds (%d)", {i}));
}

}  // namespace

// ---------------------------------------------------------------- TFieldDef -------

TFieldDef::TFieldDef(TFieldDefs* collection, const String& name, TFieldType dataType, int size,
                     bool required)
    : FCollection(collection), FName(name), FDataType(dataType), FSize(size) {
  // Required is held only as the faRequired attribute, so Required(), SetRequired and
  // SetAttributes all read or write the same bit.
  if (required) FAttributes.Include(faRequired);
}

TFieldDef::~TFieldDef() = default;

void TFieldDef::Changed() {
  // Each setter ends here, so any edit clears the owning collection's Updated flag; a detached
  // definition with no collection notifies nobody.
  if (FCollection) FCollection->Changed();
}

void TFieldDef::SetName(const String& v) { FName = v; Changed(); }
void TFieldDef::SetDataType(TFieldType v) { FDataType = v; Changed(); }
void TFieldDef::SetSize(int v) { FSize = v; Changed(); }
void TFieldDef::SetPrecision(int v) { FPrecision = v; Changed(); }
void TFieldDef::SetAttributes(TFieldAttributes v) { FAttributes = v; Changed(); }
void TFieldDef::SetInternalCalcField(bool v) { FInternalCalcField = v; Changed(); }

void TFieldDef::SetRequired(bool v) {
  if (v) FAttributes.Include(faRequired);
  else FAttributes.Exclude(faRequired);
  Changed();
}

String TFieldDef::DisplayName() const {
  if (!FName.empty()) return FName;
  // An unnamed definition is labelled by its 1-based position, so the third entry gives
  // "FieldDef3"; a detached one has Index() -1 and gives "FieldDef0".
  return rtl::Format(u"FieldDef%d", {Index() + 1});
}

bool TFieldDef::HasChildDefs() const { return FChildDefs && FChildDefs->Count() > 0; }

TFieldDefs& TFieldDef::ChildDefs() {
  // The child collection shares this collection's dataset and records this definition as its
  // ParentDef, which is how Parent() and change notification climb back up.
  if (!FChildDefs) FChildDefs = std::make_unique<TFieldDefs>(FCollection ? FCollection->DataSet() : nullptr, this);
  return *FChildDefs;
}

TFieldDef* TFieldDef::Parent() const { return FCollection ? FCollection->ParentDef() : nullptr; }

int TFieldDef::Index() const {
  if (!FCollection) return -1;
  // Linear search by identity, so Index() costs O(Count()) on each call.
  for (int i = 0; i < FCollection->Count(); ++i)
    if (FCollection->Items(i) == this) return i;
  return -1;
}

int TFieldDef::FlatExtent() const {
  int children = 0;
  if (FChildDefs)
    for (int i = 0; i < FChildDefs->Count(); ++i) children += FChildDefs->Items(i)->FlatExtent();
  // Example: an array of Size 3 whose element is an ADT with two scalar children. The element's
  // extent is 1+2=3, so the array's is 1+3*3=10. A negative Size counts as 0.
  if (FDataType == ftArray) return 1 + (FSize > 0 ? FSize : 0) * children;
  if (FDataType == ftADT) return 1 + children;
  return 1;
}

int TFieldDef::FieldNo() const {
  if (FFieldNo > 0) return FFieldNo;
  // First flat position of the collection, then the extents of the earlier siblings.
  int base = 1;
  // Nested definitions start right after their parent's own position, which makes the computation
  // recursive up to the top collection.
  if (TFieldDef* parent = Parent()) base = parent->FieldNo() + 1;
  if (FCollection)
    for (int i = 0; i < FCollection->Count(); ++i) {
      const TFieldDef* d = FCollection->Items(i);
      if (d == this) break;
      // Example: top-level A (integer), B (ADT with two scalar children), C. A gets 1, B gets 2,
      // and C gets 1+1+3=5; B's children get 3 and 4. An explicit FieldNo on a sibling does not
      // shift these sums.
      base += d->FlatExtent();
    }
  return base;
}

TField* TFieldDef::CreateField(rtl::TComponent* owner, TObjectField* parentField,
                               const String& fieldName, bool createChildren) {
  TFieldFactory factory = DefaultFieldClass(FDataType);
  if (!factory) DatabaseErrorFmt("Field '%s' is of an unknown type", {DisplayName()});
  // The guard destroys the new field if any setter below throws; once released at the end of
  // setup, later failures while creating children no longer delete it.
  std::unique_ptr<TField> guard(factory(owner));
  TField* f = guard.get();
  f->SetFieldType(FDataType);
  if (FieldTypeHasSize(FDataType)) f->SetSize(FSize);
  f->SetFieldName(fieldName.empty() ? FName : fieldName);
  f->SetRequired(FAttributes.Contains(faRequired));
  if (FAttributes.Contains(faReadonly)) f->SetReadOnly(true);
  if (FAttributes.Contains(faHiddenCol)) f->SetVisible(false);
  if (FAttributes.Contains(faFixed)) {
    // faFixed affects only the two string field classes; other classes ignore it.
    if (auto* s = dynamic_cast<TStringField*>(f)) s->SetFixedChar(true);
    else if (auto* w = dynamic_cast<TWideStringField*>(f)) w->SetFixedChar(true);
  }
  if (FInternalCalcField) f->SetFieldKind(fkInternalCalc);
  // TBCDField is tested before TFloatField. A precision of 0 leaves the field's own default.
  if (auto* b = dynamic_cast<TBCDField*>(f)) {
    if (FPrecision > 0) b->SetPrecision(FPrecision);
  } else if (auto* fl = dynamic_cast<TFloatField*>(f)) {
    if (FPrecision > 0) fl->SetPrecision(FPrecision);
  }
  // A child field joins its parent object field rather than the dataset directly.
  if (parentField) f->SetParentField(parentField);
  else f->SetDataSet(FCollection ? FCollection->DataSet() : nullptr);
  guard.release();

  auto* obj = dynamic_cast<TObjectField*>(f);
  if (obj && createChildren && FChildDefs) {
    if (FDataType == ftArray) {
      if (FChildDefs->Count() > 0) {
        TFieldDef* element = FChildDefs->Items(0);
        // Every array slot is built from the first child definition only, named after the array
        // field, for example "PHONES[0]" to "PHONES[n-1]".
        for (int k = 0; k < FSize; ++k)
          element->CreateField(owner, obj, rtl::Format(u"%s[%d]", {f->FieldName(), k}), true);
      }
    } else {
      // ADT children get an empty fieldName and so take their own definition names.
      for (int i = 0; i < FChildDefs->Count(); ++i) FChildDefs->Items(i)->CreateField(owner, obj, {}, true);
    }
  }
  return f;
}

void TFieldDef::Assign(const TFieldDef& source) {
  if (&source == this) return;
  FName = source.FName;
  FDataType = source.FDataType;
  FSize = source.FSize;
  FPrecision = source.FPrecision;
  FAttributes = source.FAttributes;
  FInternalCalcField = source.FInternalCalcField;
  // Child definitions are created on demand only when the source has some; otherwise existing
  // children are emptied, but the collection object is kept.
  if (source.FChildDefs) ChildDefs().Assign(*source.FChildDefs);
  else if (FChildDefs) FChildDefs->Clear();
  Changed();
}

// ---------------------------------------------------------------- TFieldDefs ------

TFieldDefs::TFieldDefs(TDataSet* dataSet, TFieldDef* parentDef)
    : FDataSet(dataSet), FParentDef(parentDef) {}

TFieldDefs::~TFieldDefs() = default;

TFieldDef* TFieldDefs::Items(int i) const {
  if (i < 0 || i >= Count()) IndexError(i);
  return FItems[static_cast<size_t>(i)].get();
}

TFieldDef* TFieldDefs::Add(const String& name, TFieldType dataType, int size, bool required) {
  // Duplicate names are rejected case-insensitively, but any number of unnamed definitions may be
  // added.
  if (!name.empty() && IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {name}, FDataSet);
  FItems.push_back(std::make_unique<TFieldDef>(this, name, dataType, size, required));
  Changed();
  return FItems.back().get();
}

TFieldDef* TFieldDefs::AddFieldDef() {
  // Because the name is empty, no duplicate check applies here.
  FItems.push_back(std::make_unique<TFieldDef>(this, String(), ftUnknown, 0, false));
  Changed();
  return FItems.back().get();
}

int TFieldDefs::IndexOf(rtl::StringView name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (rtl::SameText(FItems[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TFieldDef* TFieldDefs::Find(rtl::StringView name) const {
  int i = IndexOf(name);
  if (i < 0) DatabaseErrorFmt(SFieldNotFound, {name}, FDataSet);
  return FItems[static_cast<size_t>(i)].get();
}

void TFieldDefs::Delete(int index) {
  if (index < 0 || index >= Count()) IndexError(index);
  // Destroys the definition, so pointers to it from Items() or a TFieldDefList built earlier must
  // not be used afterwards.
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TFieldDefs::Clear() {
  FItems.clear();
  Changed();
}

void TFieldDefs::Assign(const TFieldDefs& source) {
  if (&source == this) return;
  BeginUpdate();
  FItems.clear();
  for (int i = 0; i < source.Count(); ++i) {
    const TFieldDef* s = source.Items(i);
    // Required is passed as false because the following Assign copies the whole attribute set,
    // including required and child definitions.
    FItems.push_back(std::make_unique<TFieldDef>(this, s->Name(), s->DataType(), s->Size(), false));
    FItems.back()->Assign(*s);
  }
  EndUpdate();
  Changed();
}

void TFieldDefs::Changed() {
  FUpdated = false;
  // The change propagates through the parent definition's collection, so editing a nested
  // definition also marks the top-level collection not updated.
  if (FParentDef && FParentDef->Collection()) FParentDef->Collection()->Changed();
}

void TFieldDefs::Update() {
  if (FUpdated) return;
  // FUpdated is set only after the hook returns. If OnUpdate throws, the next Update() tries
  // again; definitions the hook adds do not leave the set flagged out of date.
  if (OnUpdate) OnUpdate();
  FUpdated = true;
}

// ---------------------------------------------------------------- TFieldDefList ---

TFieldDef* TFieldDefList::FieldDefs(int i) const {
  if (i < 0 || i >= Count()) IndexError(i);
  return FItems[static_cast<size_t>(i)].Def;
}

const String& TFieldDefList::Strings(int i) const {
  if (i < 0 || i >= Count()) IndexError(i);
  return FItems[static_cast<size_t>(i)].Name;
}

int TFieldDefList::IndexOf(rtl::StringView name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (rtl::SameText(FItems[i].Name, name)) return static_cast<int>(i);
  return -1;
}

TFieldDef* TFieldDefList::Find(rtl::StringView name) const {
  int i = IndexOf(name);
  if (i < 0) DatabaseErrorFmt(SFieldNotFound, {name}, FFieldDefs ? FFieldDefs->DataSet() : nullptr);
  return FItems[static_cast<size_t>(i)].Def;
}

void TFieldDefList::Update() {
  // The list is rebuilt from scratch, and its entries hold raw pointers into the definitions.
  FItems.clear();
  if (FFieldDefs) AddDefs(*FFieldDefs, String());
}

void TFieldDefList::AddEntry(TFieldDef* def, const String& name) {
  FItems.push_back(Entry{name, def});
  const TFieldDefs* children = def->ChildDefsIfAny();
  if (!children || children->Count() == 0) return;
  if (def->DataType() == ftArray) {
    TFieldDef* element = children->Items(0);
    const TFieldDefs* grandChildren = element->ChildDefsIfAny();
    for (int k = 0; k < def->Size(); ++k) {
      // Example: PHONES of Size 2 whose element is an ADT with child NUM yields "PHONES",
      // "PHONES[0]", "PHONES[0].NUM", "PHONES[1]", "PHONES[1].NUM".
      String entry = rtl::Format(u"%s[%d]", {name, k});
      if (element->DataType() == ftADT && grandChildren) {
        // An element record always names its children after its entry, even when
        // the element definition itself is marked unnamed.
        FItems.push_back(Entry{entry, element});
        AddDefs(*grandChildren, entry + u".");
      } else {
        // A non-ADT element recurses, so an array of arrays adds entries such as "M[0][1]".
        AddEntry(element, entry);
      }
    }
  } else if (def->DataType() == ftADT) {
    // An unnamed ADT passes no prefix on to its children.
    String prefix = def->Attributes().Contains(faUnNamed) ? String() : name + u".";
    // With faUnNamed, the children of ADDR appear as "CITY" instead of "ADDR.CITY".
    AddDefs(*children, prefix);
  }
}

void TFieldDefList::AddDefs(const TFieldDefs& defs, const String& prefix) {
  for (int i = 0; i < defs.Count(); ++i) {
    TFieldDef* d = defs.Items(i);
    // At the top level the prefix is empty, so entries carry the bare definition names.
    AddEntry(d, prefix + d->Name());
  }
}

}  // namespace db
