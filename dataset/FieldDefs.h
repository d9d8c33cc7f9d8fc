// Field definitions: what a dataset's columns are, independent of field objects.
//
// TFieldDefs is an owning collection of TFieldDef; a definition of type ftADT or
// ftArray owns a nested TFieldDefs of child definitions (ChildDefs). TFieldDefList
// is the flat view of one collection, children included, under the names that the
// field objects' full names take:
//   - children of an ftADT definition once, each prefixed by the parent's name and
//     "." (an unnamed child, attribute faUnNamed, gives no prefix to its own children);
//   - the first child of an ftArray definition of Size n, n times, named
//     "<array>[0]" ... "<array>[n-1]"; when that child is an ftADT its children
//     follow each entry under "<array>[k].<child>".
//
// Flat numbering: unless a definition's FieldNo was set explicitly, FieldNo is its
// position in the depth-first walk (1-based) in which the children of an ADT follow
// it once and those of an array follow it Size times; so flat index i belongs to the
// definition (first occurrence) whose FieldNo is i + 1.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "dataset/FieldType.h"
#include "rtl/Set.h"
#include "rtl/StringTypes.h"

namespace rtl {
class TComponent;
}

namespace db {

using rtl::String;

class TDataSet;
class TField;
class TFieldDefs;
class TObjectField;

enum TFieldAttribute : uint8_t { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = rtl::TSet<TFieldAttribute>;

class TFieldDef {
 public:
  TFieldDef(TFieldDefs* collection, const String& name, TFieldType dataType, int size,
            bool required);
  ~TFieldDef();
  TFieldDef(const TFieldDef&) = delete;
  TFieldDef& operator=(const TFieldDef&) = delete;

  const String& Name() const { return FName; }
  void SetName(const String& v);
  // "Name" of a nested definition includes no parent; DisplayName is the name or,
  // for an unnamed definition, "<index>" style text never empty.
  String DisplayName() const;
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType v);
  int Size() const { return FSize; }
  void SetSize(int v);
  int Precision() const { return FPrecision; }
  void SetPrecision(int v);
  bool Required() const { return FAttributes.Contains(faRequired); }
  void SetRequired(bool v);
  TFieldAttributes Attributes() const { return FAttributes; }
  void SetAttributes(TFieldAttributes v);
  bool InternalCalcField() const { return FInternalCalcField; }
  void SetInternalCalcField(bool v);
  // See the flat numbering rule above.
  int FieldNo() const;
  void SetFieldNo(int v) { FFieldNo = v; }
  // Number of flat positions this definition takes (itself plus its children,
  // an array's repeated Size times).
  int FlatExtent() const;
  bool HasChildDefs() const;
  // Created on first use.
  TFieldDefs& ChildDefs();
  const TFieldDefs* ChildDefsIfAny() const { return FChildDefs.get(); }
  // The definition whose ChildDefs hold this one, or nullptr.
  TFieldDef* Parent() const;
  TFieldDefs* Collection() const { return FCollection; }
  int Index() const;

  // Creates a field object of the class registered for DataType() (DefaultFieldClass),
  // owned by owner, named fieldName (or Name()), with this definition's size,
  // precision, required and read-only attributes; joins parentField's children when
  // given, else the definitions' dataset. With createChildren, an object field gets
  // its child fields too. Raises EDatabaseError "Field '%s' is of an unknown type"
  // when no class is registered for the type.
  TField* CreateField(rtl::TComponent* owner, TObjectField* parentField = nullptr,
                      const String& fieldName = {}, bool createChildren = true);

  // Copies name, type, size, precision, attributes, the internal-calc mark and the
  // child definitions (recursively).
  void Assign(const TFieldDef& source);

 private:
  void Changed();
  friend class TFieldDefs;

  TFieldDefs* FCollection;
  String FName;
  TFieldType FDataType;
  int FSize;
  int FPrecision = 0;
  int FFieldNo = 0;  // 0 = computed from the position
  TFieldAttributes FAttributes;
  bool FInternalCalcField = false;
  std::unique_ptr<TFieldDefs> FChildDefs;
};

class TFieldDefs {
 public:
  // dataSet: the dataset the definitions describe (may be null for detached sets).
  // parentDef: the definition whose ChildDefs this is, or nullptr at the top.
  explicit TFieldDefs(TDataSet* dataSet, TFieldDef* parentDef = nullptr);
  ~TFieldDefs();
  TFieldDefs(const TFieldDefs&) = delete;
  TFieldDefs& operator=(const TFieldDefs&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  TFieldDef* ParentDef() const { return FParentDef; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // REQUIRES: 0 <= i < Count(); otherwise EListError "List index out of bounds (%d)".
  TFieldDef* Items(int i) const;
  TFieldDef* operator[](int i) const { return Items(i); }

  TFieldDef* Add(const String& name, TFieldType dataType, int size = 0, bool required = false);
  // An empty definition (ftUnknown, no name) to be filled by the caller.
  TFieldDef* AddFieldDef();
  // Case-insensitive; -1 when absent.
  int IndexOf(rtl::StringView name) const;
  TFieldDef* Find(rtl::StringView name) const;  // raises "Field '%s' not found"
  TFieldDef* FindDef(rtl::StringView name) const { int i = IndexOf(name); return i < 0 ? nullptr : FItems[i].get(); }
  void Delete(int index);
  void Clear();
  // Copies every definition of source (recursively).
  void Assign(const TFieldDefs& source);

  // True while the definitions agree with the dataset's source; any change clears it.
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool v) { FUpdated = v; }
  // Refreshes the definitions from the dataset: when not Updated, calls the
  // dataset's definition reader (OnUpdate) and marks them updated.
  void Update();
  // Hook the dataset installs to (re)read its definitions (InternalInitFieldDefs).
  std::function<void()> OnUpdate;

  // Whether definitions with faHiddenCol are made into fields.
  bool HiddenFields() const { return FHiddenFields; }
  void SetHiddenFields(bool v) { FHiddenFields = v; }

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() { if (FUpdateCount > 0) --FUpdateCount; }
  int UpdateCount() const { return FUpdateCount; }

  // Called by a definition when it changes.
  void Changed();

 private:
  TDataSet* FDataSet;
  TFieldDef* FParentDef;
  std::vector<std::unique_ptr<TFieldDef>> FItems;
  int FUpdateCount = 0;
  bool FUpdated = false;
  bool FHiddenFields = false;
};

// The flat list of a definition collection (see the naming rule at the top).
class TFieldDefList {
 public:
  explicit TFieldDefList(TFieldDefs* fieldDefs = nullptr) : FFieldDefs(fieldDefs) {}

  void SetFieldDefs(TFieldDefs* fieldDefs) { FFieldDefs = fieldDefs; FItems.clear(); }
  // Rebuilds the list from the definitions.
  void Update();
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  // REQUIRES: 0 <= i < Count(); otherwise EListError "List index out of bounds (%d)".
  TFieldDef* FieldDefs(int i) const;
  // The full name of entry i ("ADDR.CITY", "PHONES[2]").
  const String& Strings(int i) const;
  int IndexOf(rtl::StringView name) const;  // case-insensitive, -1 when absent
  TFieldDef* Find(rtl::StringView name) const;  // raises "Field '%s' not found"

 private:
  struct Entry {
    String Name;
    TFieldDef* Def;
  };
  void AddDefs(const TFieldDefs& defs, const String& prefix);
  void AddEntry(TFieldDef* def, const String& name);

  TFieldDefs* FFieldDefs;
  std::vector<Entry> FItems;
};

}  // namespace db
