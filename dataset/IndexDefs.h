// Index definitions: the named orderings a dataset offers or is asked to build.
//
// TIndexDefs owns its TIndexDef items in insertion order. Names are compared
// without regard to a-z case; Fields, DescFields and CaseInsFields are field
// names separated by ';'. A definition's Options say how the index orders:
// ixDescending applies to every field, DescFields / CaseInsFields to the named
// ones only.
//
// Updated() tells whether the definitions agree with the dataset's source; any
// change clears it and Update() asks the dataset (OnUpdate) to refresh them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "rtl/Set.h"
#include "rtl/StringTypes.h"

namespace db {

using rtl::String;
using rtl::StringView;

class TDataSet;
class TIndexDefs;

enum TIndexOption : uint8_t {
  ixPrimary,
  ixUnique,
  ixDescending,
  ixCaseInsensitive,
  ixExpression,
  ixNonMaintained
};
using TIndexOptions = rtl::TSet<TIndexOption>;

class TIndexDef {
 public:
  TIndexDef(TIndexDefs* owner, const String& name, const String& fields,
            TIndexOptions options);
  TIndexDef(const TIndexDef&) = delete;
  TIndexDef& operator=(const TIndexDef&) = delete;

  TIndexDefs* Collection() const { return FOwner; }
  int Index() const;

  const String& Name() const { return FName; }
  void SetName(const String& value);
  // Fields of the index; empty for an expression index.
  const String& Fields() const { return FFields; }
  void SetFields(const String& value);
  TIndexOptions Options() const { return FOptions; }
  void SetOptions(TIndexOptions value);
  const String& DescFields() const { return FDescFields; }
  void SetDescFields(const String& value);
  const String& CaseInsFields() const { return FCaseInsFields; }
  void SetCaseInsFields(const String& value);
  // The expression of an ixExpression index (kept in Fields' place).
  const String& Expression() const { return FExpression; }
  void SetExpression(const String& value);
  int GroupingLevel() const { return FGroupingLevel; }
  void SetGroupingLevel(int value);
  const String& Source() const { return FSource; }
  void SetSource(const String& value);
  // The name, or "<index n>"-free text: the name when set, else the fields.
  String DisplayName() const;
  // Copies every property except the collection.
  void Assign(const TIndexDef& source);

 private:
  void Changed();

  TIndexDefs* FOwner;
  String FName;
  String FFields;
  TIndexOptions FOptions;
  String FDescFields;
  String FCaseInsFields;
  String FExpression;
  int FGroupingLevel = 0;
  String FSource;
};

class TIndexDefs {
 public:
  explicit TIndexDefs(TDataSet* dataSet = nullptr) : FDataSet(dataSet) {}
  ~TIndexDefs();
  TIndexDefs(const TIndexDefs&) = delete;
  TIndexDefs& operator=(const TIndexDefs&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // REQUIRES: 0 <= i < Count(); else EListError "List index out of bounds (%d)".
  TIndexDef* Items(int i) const;
  TIndexDef* operator[](int i) const { return Items(i); }

  TIndexDef* Add(const String& name, const String& fields, TIndexOptions options);
  TIndexDef* AddIndexDef();
  // Case-insensitive by name; -1 when absent.
  int IndexOf(StringView name) const;
  // Raises EDatabaseError "Index '%s' not found" (dataset name in front).
  TIndexDef* Find(StringView name) const;
  // The definition with that name, or null.
  TIndexDef* FindDef(StringView name) const;
  // The first index whose fields start with `fields` (case-insensitive names);
  // with caseInsensitive only indexes that ignore case (ixCaseInsensitive or all
  // the fields in CaseInsFields). With partial, a leading part of the index's
  // fields is enough; otherwise the field lists must be equal. Null when none.
  TIndexDef* GetIndexForFields(StringView fields, bool caseInsensitive,
                               bool partial = false) const;
  // As GetIndexForFields(fields, caseInsensitive, true), raising
  // "No index for fields '%s'" when there is none.
  TIndexDef* FindIndexForFields(StringView fields) const;
  void Delete(int index);
  void Clear();
  void Assign(const TIndexDefs& source);

  bool Updated() const { return FUpdated; }
  void SetUpdated(bool value) { FUpdated = value; }
  // When not Updated: runs OnUpdate (the dataset re-reads its indexes) and marks
  // the definitions updated.
  void Update();
  std::function<void()> OnUpdate;

  // Called by a definition when it changes.
  void Changed() { FUpdated = false; }

 private:
  friend class TIndexDef;
  TDataSet* FDataSet;
  std::vector<std::unique_ptr<TIndexDef>> FItems;
  bool FUpdated = false;
};

}  // namespace db
