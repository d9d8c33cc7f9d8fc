// TFields: the ordered field list of a dataset or object field.
#include "dataset/Fields.h"

#include <algorithm>

#include "dataset/DBError.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"

namespace db {

TFields::~TFields() { Clear(); }

// Bounds are checked in signed int before converting to size_t, so -1 or Count() raises EListError
// rather than reading outside the vector.
TField* TFields::Fields(int i) const {
  if (i < 0 || i >= Count())
    throw rtl::EListError(rtl::Format(u"List index out of bounds (%d)", {i}));
  return FList[static_cast<size_t>(i)];
}

TField* TFields::FindField(rtl::StringView name) const {
  for (TField* f : FList)
    if (rtl::SameText(f->FieldName(), name)) return f;
  return nullptr;
}

TField* TFields::FieldByName(rtl::StringView name) const {
  TField* f = FindField(name);
  // DatabaseErrorFmt raises, so the return below is reached only with a found field; FindField
  // does the case-insensitive search.
  if (!f) DatabaseErrorFmt(SFieldNotFound, {name}, FDataSet);
  return f;
}

// Linear scan in list order; if two fields share a FieldNo, the earlier one wins.
TField* TFields::FieldByNumber(int fieldNo) const {
  for (TField* f : FList)
    if (f->FieldNo() == fieldNo) return f;
  return nullptr;
}

int TFields::IndexOf(const TField* field) const {
  auto it = std::find(FList.begin(), FList.end(), field);
  return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
}

void TFields::Add(TField* field) {
  // A field already listed is ignored, which keeps each field appearing exactly once.
  if (IndexOf(field) < 0) FList.push_back(field);
}

void TFields::Remove(TField* field) {
  auto it = std::find(FList.begin(), FList.end(), field);
  if (it != FList.end()) FList.erase(it);
}

void TFields::Clear() {
  while (!FList.empty()) {
    TField* f = FList.back();
    // Popping before delete means the field is already out of the list by the time its destructor
    // runs.
    FList.pop_back();
    // The field is unlinked already; its destructor must not look for us again.
    f->FDataSet = nullptr;
    f->FParentField = nullptr;
    delete f;
  }
}

void TFields::SetFieldIndex(TField* field, int newIndex) {
  int cur = IndexOf(field);
  if (cur < 0) return;
  // For Count() 3, newIndex 7 becomes 2 and -4 becomes 0; after the erase the list holds Count()-1
  // items, so inserting at any clamped index is still in range.
  newIndex = std::clamp(newIndex, 0, Count() - 1);
  if (newIndex == cur) return;
  FList.erase(FList.begin() + cur);
  FList.insert(FList.begin() + newIndex, field);
}

}  // namespace db
