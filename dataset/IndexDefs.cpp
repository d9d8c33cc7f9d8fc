// Index definitions: the collection and its searches by name and by fields.
#include "dataset/IndexDefs.h"

#include "dataset/DBError.h"
#include "dataset/DataSet.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf.h"

namespace db {

namespace {

// Splits a ';'-separated field list by repeatedly calling ExtractFieldName from pos; empty names
// are dropped, so an empty string gives an empty vector.
std::vector<String> SplitFieldNames(StringView names) {
  std::vector<String> out;
  size_t pos = 0;
  while (pos < names.size()) {
    String name = ExtractFieldName(names, pos);
    if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

// Case-insensitive membership test, used to check wanted names against CaseInsFields.
bool ContainsName(const std::vector<String>& names, StringView name) {
  for (const String& n : names)
    if (rtl::SameText(n, name)) return true;
  return false;
}

}  // namespace

// --- TIndexDef --------------------------------------------------------------------

TIndexDef::TIndexDef(TIndexDefs* owner, const String& name, const String& fields,
                     TIndexOptions options)
    : FOwner(owner), FName(name), FOptions(options) {
  // For an ixExpression index the fields argument is the expression text, so only one of
  // FExpression and FFields is set here.
  if (options.Contains(ixExpression))
    FExpression = fields;
  else
    FFields = fields;
}

// Linear search of the owner's items by pointer; -1 for a definition without a collection.
int TIndexDef::Index() const {
  if (FOwner == nullptr) return -1;
  for (int i = 0; i < FOwner->Count(); ++i)
    if (FOwner->Items(i) == this) return i;
  return -1;
}

void TIndexDef::Changed() {
  if (FOwner != nullptr) FOwner->Changed();
}

// Empty names skip the duplicate check, and renaming to the current name in another letter case is
// allowed because the match found is this definition itself.
void TIndexDef::SetName(const String& value) {
  if (FOwner != nullptr && !value.empty()) {
    TIndexDef* other = FOwner->FindDef(value);
    if (other != nullptr && other != this)
      DatabaseErrorFmt(SDuplicateIndexName, {value}, FOwner->DataSet());
  }
  FName = value;
  Changed();
}

void TIndexDef::SetFields(const String& value) {
  FFields = value;
  // Non-empty fields turn an expression index into a field index; SetExpression does the reverse,
  // while empty values leave Options untouched.
  if (!value.empty()) FOptions.Exclude(ixExpression);
  Changed();
}

void TIndexDef::SetOptions(TIndexOptions value) {
  FOptions = value;
  Changed();
}

void TIndexDef::SetDescFields(const String& value) {
  FDescFields = value;
  Changed();
}

void TIndexDef::SetCaseInsFields(const String& value) {
  FCaseInsFields = value;
  Changed();
}

void TIndexDef::SetExpression(const String& value) {
  FExpression = value;
  if (!value.empty()) FOptions.Include(ixExpression);
  Changed();
}

void TIndexDef::SetGroupingLevel(int value) {
  FGroupingLevel = value;
  Changed();
}

void TIndexDef::SetSource(const String& value) {
  FSource = value;
  Changed();
}

// Falls back to whichever of expression or fields the options say is in use, so an unnamed index
// on "A;B" shows as "A;B".
String TIndexDef::DisplayName() const {
  if (!FName.empty()) return FName;
  return FOptions.Contains(ixExpression) ? FExpression : FFields;
}

void TIndexDef::Assign(const TIndexDef& source) {
  // Self-assignment returns early without calling Changed(); otherwise the owner is marked not
  // updated once, after every property is copied.
  if (&source == this) return;
  FName = source.FName;
  FFields = source.FFields;
  FOptions = source.FOptions;
  FDescFields = source.FDescFields;
  FCaseInsFields = source.FCaseInsFields;
  FExpression = source.FExpression;
  FGroupingLevel = source.FGroupingLevel;
  FSource = source.FSource;
  Changed();
}

// --- TIndexDefs -------------------------------------------------------------------

TIndexDefs::~TIndexDefs() = default;

TIndexDef* TIndexDefs::Items(int i) const {
  if (i < 0 || i >= Count())
    throw rtl::EListError(FormatMessage(u"List index out of bounds (%d)",
                                        {rtl::IntToStr(i)}));
  return FItems[static_cast<size_t>(i)].get();
}

// The duplicate check is case-insensitive and skipped for empty names, so several unnamed
// definitions may coexist.
TIndexDef* TIndexDefs::Add(const String& name, const String& fields, TIndexOptions options) {
  if (!name.empty() && IndexOf(name) >= 0)
    DatabaseErrorFmt(SDuplicateIndexName, {name}, FDataSet);
  FItems.push_back(std::make_unique<TIndexDef>(this, name, fields, options));
  Changed();
  return FItems.back().get();
}

TIndexDef* TIndexDefs::AddIndexDef() {
  FItems.push_back(std::make_unique<TIndexDef>(this, String(), String(), TIndexOptions()));
  Changed();
  return FItems.back().get();
}

int TIndexDefs::IndexOf(StringView name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (rtl::SameText(FItems[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TIndexDef* TIndexDefs::FindDef(StringView name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

TIndexDef* TIndexDefs::Find(StringView name) const {
  TIndexDef* def = FindDef(name);
  if (def == nullptr) DatabaseErrorFmt(SIndexNotFound, {name}, FDataSet);
  return def;
}

// Example: fields "A;B" against an index on "a;b;c" match with partial, since the leading names
// agree without regard to case, but are skipped without it because the counts differ; an index on
// "A" alone never matches, having fewer fields than wanted. Expression indexes are never
// considered.
TIndexDef* TIndexDefs::GetIndexForFields(StringView fields, bool caseInsensitive,
                                         bool partial) const {
  std::vector<String> wanted = SplitFieldNames(fields);
  if (wanted.empty()) return nullptr;
  for (const auto& item : FItems) {
    const TIndexDef& def = *item;
    if (def.Options().Contains(ixExpression)) continue;
    std::vector<String> have = SplitFieldNames(def.Fields());
    if (have.size() < wanted.size()) continue;
    if (!partial && have.size() != wanted.size()) continue;
    bool match = true;
    for (size_t i = 0; i < wanted.size() && match; ++i)
      match = rtl::SameText(have[i], wanted[i]);
    if (!match) continue;
    if (caseInsensitive && !def.Options().Contains(ixCaseInsensitive)) {
      // Case is ignored only when every wanted field is named in CaseInsFields.
      std::vector<String> caseIns = SplitFieldNames(def.CaseInsFields());
      bool all = true;
      for (const String& w : wanted) all = all && ContainsName(caseIns, w);
      if (!all) continue;
    }
    return item.get();
  }
  return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(StringView fields) const {
  TIndexDef* def = GetIndexForFields(fields, false, true);
  if (def == nullptr) DatabaseErrorFmt(SNoIndexForFields, {fields}, FDataSet);
  return def;
}

void TIndexDefs::Delete(int index) {
  // Items() raises EListError for an out-of-range index before erase can touch the vector.
  Items(index);  // range check
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TIndexDefs::Clear() {
  FItems.clear();
  Changed();
}

// Each source definition is rebuilt as a new definition owned by this collection, so the copies
// report this collection and change independently of the source.
void TIndexDefs::Assign(const TIndexDefs& source) {
  if (&source == this) return;
  FItems.clear();
  for (const auto& item : source.FItems) {
    auto copy = std::make_unique<TIndexDef>(this, String(), String(), TIndexOptions());
    copy->Assign(*item);
    FItems.push_back(std::move(copy));
  }
  Changed();
}

// OnUpdate runs at most once until a change clears the flag; if it throws, the flag stays false so
// the next call tries again, and an empty OnUpdate still marks the definitions updated.
void TIndexDefs::Update() {
  if (FUpdated) return;
  if (OnUpdate) OnUpdate();
  FUpdated = true;
}

}  // namespace db
