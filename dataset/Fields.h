// TFields: the ordered list of a dataset's fields (or of an object field's children).
//
// The list refers to the fields in their display order; the position of a field in
// it is the field's Index(). Clear() and the destructor delete the fields still in
// the list (a dataset's automatic fields end that way); Remove() only unlinks one.
// Names are compared without regard to letter case (a-z).
//
// Invariant: every listed field has DataSet() == the list's dataset and appears
// exactly once.
#pragma once

#include <vector>

#include "rtl/StringTypes.h"

namespace db {

class TDataSet;
class TField;

class TFields {
 public:
  explicit TFields(TDataSet* dataSet) : FDataSet(dataSet) {}
  ~TFields();
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  // Object fields re-point their child list when they join or leave a dataset.
  void SetDataSet(TDataSet* dataSet) { FDataSet = dataSet; }
  int Count() const { return static_cast<int>(FList.size()); }
  // REQUIRES: 0 <= i < Count(); otherwise EListError "List index out of bounds (%d)".
  TField* Fields(int i) const;
  TField* operator[](int i) const { return Fields(i); }
  // nullptr when no field has that name.
  TField* FindField(rtl::StringView name) const;
  // Raises EDatabaseError "Field '%s' not found" (with the dataset's name in front).
  TField* FieldByName(rtl::StringView name) const;
  // The field whose FieldNo is fieldNo, or nullptr.
  TField* FieldByNumber(int fieldNo) const;
  int IndexOf(const TField* field) const;

  // Appends the field (no check of its DataSet; TField::SetDataSet does that).
  void Add(TField* field);
  // Unlinks the field without deleting it.
  void Remove(TField* field);
  // Deletes every listed field, last to first.
  void Clear();
  // Moves field to position newIndex (clamped to the list).
  void SetFieldIndex(TField* field, int newIndex);

  auto begin() const { return FList.begin(); }
  auto end() const { return FList.end(); }

 private:
  TDataSet* FDataSet;
  std::vector<TField*> FList;
};

}  // namespace db
