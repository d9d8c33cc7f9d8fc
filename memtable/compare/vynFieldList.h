// TvynFieldList: an ordered list of fields with per-field compare options, built
// from a field-list text such as "DTYPE;DNO:D". Indexes, sorts, search keys,
// ranges and groupings are all defined by one.
//
// Entries hold the field object (not owned), its number in the table, the offset
// of its slot in a record's data area (from the store's layout) and its options.
// Entries 0 .. PrimaryCount()-1 came from the list's own text; entries behind
// them were appended by DefineAdditionalOrderFields (secondary order fields).
//
// Every change of a list's entries or options, and its creation, bumps the
// choice count (compare/vynChoiceChanges.h), so that a key search may keep the
// index it chose for a list until something it read changes.
//
// Not thread-safe; the lists of an index are used under the store lock.
#pragma once

#include <vector>

#include "dataset/FieldType.h"
#include "dataset/IndexDefs.h"
#include "memtable/compare/vynChoiceChanges.h"
#include "memtable/compare/vynFieldOwner.h"
#include "memtable/vynMemTypes.h"

namespace db {
class TField;
class TDataSet;
}  // namespace db

namespace vyn {

class TvynCommon;

class TvynFieldList {
 public:
  TvynFieldList();
  TvynFieldList(const TvynFieldList& other) = default;
  TvynFieldList& operator=(const TvynFieldList& other) = default;
  virtual ~TvynFieldList();

  int Count() const { return FCount; }
  int PrimaryCount() const { return FPrimaryCount; }
  db::TField* Fields(int i) const { return FFields[static_cast<size_t>(i)]; }
  int FieldNo(int i) const { return FFieldNo[static_cast<size_t>(i)]; }
  int FieldOfs(int i) const { return FFieldOfs[static_cast<size_t>(i)]; }
  TvynifoOptions Options(int i) const { return FOptions[static_cast<size_t>(i)]; }
  // The memory table entry i's field belongs to (resolved once when the entry is
  // added), or null for a field of another kind of data set.
  TvynFieldOwner* FieldTable(int i) const { return FTables[static_cast<size_t>(i)]; }
  void SetOptions(int i, TvynifoOptions value) {
    NoteChoiceChange();
    FOptions[static_cast<size_t>(i)] = value;
  }
  db::TLocateOptions LocateOptions() const { return FLocateOptions; }
  void SetLocateOptions(db::TLocateOptions value) {
    NoteChoiceChange();
    FLocateOptions = value;
  }

  virtual void Clear();
  int Add(TvynFieldOwner* ADataSet, db::TField* AField, TvynifoOptions AValue);
  // Clears the list and fills it from a field-list text; raises "Can't index on
  // field %s" for an aggregate field or a type that cannot be indexed.
  void Build(TvynFieldOwner* ADataSet, const rtl::String& AFieldNames,
             bool AAggregateFieldNaming = false);
  int IndexOf(const db::TField* Item) const;
  // Case-sensitive name match.
  db::TField* FindField(const rtl::String& AFieldName) const;
  // Adds the option to the entries whose field is named in AFieldNames, removes it
  // from the others.
  void SetOptions(TvynFieldOwner* ADataSet, TvynifoOption AOption,
                  const rtl::String& AFieldNames);
  void MergeOptionsTo(TvynFieldList& AFieldList) const;
  // True when MergeOptionsTo(AFieldList) would add an option to AFieldList.
  bool AddsOptionsTo(const TvynFieldList& AFieldList) const;
  void ClearOptions();
  void AssignTo(TvynFieldList& AFieldList) const;
  void DefineAdditionalOrderFields(TvynFieldOwner* ADataSet, const TvynFieldList& AFieldList);
  bool IsEqualTo(const TvynFieldList& AList, bool ASameCase, bool AOnlyPrimary) const;
  bool StartsWith(const TvynFieldList& AList, bool ASameCase, bool AOnlyPrimary) const;
  // The field names joined by ";".
  rtl::String GetAsString() const;

  static bool IsIndexableFieldType(db::TFieldType t);
  // The field's slot offset in the store's current layout, or -1 while the
  // store has not laid it out (table never opened, data field not numbered yet).
  static int LaidOutOffset(const TvynCommon& common, const db::TField* field);

 private:
  void Grow();

  TvynChoiceNote FChoiceNote;  // a copy or assignment is a change of the list
  int FCount = 0;
  int FPrimaryCount = 0;
  std::vector<int> FFieldNo;
  std::vector<int> FFieldOfs;
  std::vector<TvynifoOptions> FOptions;
  std::vector<db::TField*> FFields;
  std::vector<TvynFieldOwner*> FTables;
  db::TLocateOptions FLocateOptions;
};

// Maps framework index options to compare options (ixPrimary and ixExpression drop).
TvynMemTableCompareOptions IndexOptionsToCompareOptions(db::TIndexOptions options);
// Pushes the first five compare options down to every entry as per-field options
// (mtcoDescending, mtcoCaseInsensitive, mtcoPartialKey, mtcoIgnoreLocale, mtcoIgnoreNullKey).
void PushCompareOptions(TvynFieldOwner* dataSet, TvynFieldList& list,
                        TvynMemTableCompareOptions options);

}  // namespace vyn
