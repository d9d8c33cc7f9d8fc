// TvynFieldList: building a field list from its text and the list operations.
//
// Field-list text: items separated by ";", each "name" or "name:options".
// The option text (upper-cased) is first offered to the table's aggregate-word
// lookup, then to its extraction-option lookup (virtual, so a derived table can
// change the vocabulary); otherwise each option letter found in it adds its option.
#include "memtable/compare/vynFieldList.h"

#include <algorithm>

#include "dataset/DBError.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "memtable/store/vynCommon.h"
#include "memtable/vynMemResEng.h"

namespace vyn {
namespace {

// Used both as the starting capacity and as the growth step for all five parallel arrays.
constexpr size_t kGrowBy = 20;

// Changes only a to z, so option words and letters match without regard to ASCII case; other
// characters pass through unchanged.
rtl::String UpperAscii(rtl::StringView s) {
  rtl::String out(s);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return out;
}

// Each recognised letter anywhere in the text adds its option; unknown letters are ignored and
// repeats are harmless. For example, "DCX" gives descending and case-insensitive.
TvynifoOptions LetterOptions(rtl::StringView text) {
  TvynifoOptions result;
  for (char16_t c : text) {
    switch (c) {
      case u'C': result.Include(mtifoCaseInsensitive); break;
      case u'D': result.Include(mtifoDescending); break;
      case u'N': result.Include(mtifoIgnoreNull); break;
      case u'P': result.Include(mtifoPartial); break;
      case u'L': result.Include(mtifoIgnoreLocale); break;
      case u'S': result.Include(mtifoIgnoreNonSpace); break;
      case u'K': result.Include(mtifoIgnoreKanatype); break;
      case u'I': result.Include(mtifoIgnoreSymbols); break;
      case u'W': result.Include(mtifoIgnoreWidth); break;
      default: break;
    }
  }
  return result;
}

}  // namespace

TvynFieldOwner* StoreOwnerAsFieldOwner(const TvynCommon& common) {
  // Null when the store's owner is not a TvynFieldOwner.
  return dynamic_cast<TvynFieldOwner*>(common.Owner());
}

TvynFieldList::TvynFieldList() { Clear(); }

// A list made at the address of a destroyed one is a new list to a search
// that remembered the old one: the constructor's Clear bumps the count.
TvynFieldList::~TvynFieldList() = default;

// Build raises SCantIndexOnField for any type not listed here.
bool TvynFieldList::IsIndexableFieldType(db::TFieldType t) {
  switch (t) {
    case db::ftString: case db::ftSmallint: case db::ftInteger: case db::ftWord:
    case db::ftBoolean: case db::ftFloat: case db::ftCurrency: case db::ftBCD:
    case db::ftDate: case db::ftTime: case db::ftDateTime: case db::ftAutoInc:
    case db::ftFixedChar: case db::ftWideString: case db::ftLargeint: case db::ftADT:
    case db::ftArray: case db::ftGuid: case db::ftTimeStamp: case db::ftFMTBcd:
    case db::ftFixedWideChar: case db::ftWideMemo: case db::ftOraTimeStamp:
    case db::ftOraInterval: case db::ftLongWord: case db::ftShortint: case db::ftByte:
    case db::ftExtended:
      return true;
    default:
      return false;
  }
}

// Returns -1 when the store has no record layout yet (DataRecordSize 0), or when a numbered field
// lies beyond FlatFieldCount (FieldNo 3 with two flat fields). CompareRecords then asks again at
// compare time and skips the field while it stays -1.
int TvynFieldList::LaidOutOffset(const TvynCommon& common, const db::TField* field) {
  if (common.DataRecordSize() == 0) return -1;
  const int fieldNo = field->FieldNo();
  if (fieldNo >= 1) return fieldNo - 1 < common.FlatFieldCount() ? common.GetFieldDataOffset(field) : -1;
  // Calculated and lookup values lie in the calculation area; a data field
  // without a number has no slot yet.
  if (field->FieldKind() == db::fkData) return -1;
  return common.GetFieldDataOffset(field);
}

void TvynFieldList::Clear() {
  // Capacity goes back to kGrowBy entries rather than to zero, and all five arrays stay the same
  // size.
  NoteChoiceChange();
  FCount = 0;
  FFieldNo.assign(kGrowBy, 0);
  FFieldOfs.assign(kGrowBy, 0);
  FOptions.assign(kGrowBy, TvynifoOptions());
  FFields.assign(kGrowBy, nullptr);
  FTables.assign(kGrowBy, nullptr);
}

void TvynFieldList::Grow() {
  NoteChoiceChange();
  // FFields.size() is the capacity that Add and AssignTo test, so all arrays must grow together.
  const size_t size = FFields.size() + kGrowBy;
  FFieldNo.resize(size, 0);
  FFieldOfs.resize(size, 0);
  FOptions.resize(size);
  FFields.resize(size, nullptr);
  FTables.resize(size, nullptr);
}

int TvynFieldList::Add(TvynFieldOwner* ADataSet, db::TField* AField, TvynifoOptions AValue) {
  NoteChoiceChange();
  if (static_cast<size_t>(FCount) >= FFields.size()) Grow();
  const auto i = static_cast<size_t>(FCount);
  // Without a dataset the offset is -1, to be resolved from the layout when records are compared.
  const int offset = ADataSet ? LaidOutOffset(ADataSet->Common(), AField) : -1;
  FFields[i] = AField;
  // The entry's table is the field's own dataset when that is a TvynFieldOwner, else null.
  // Duplicate fields are not rejected.
  FTables[i] = dynamic_cast<TvynFieldOwner*>(AField->DataSet());
  FFieldNo[i] = AField->FieldNo();
  FFieldOfs[i] = offset;
  FOptions[i] = AValue;
  return FCount++;
}

void TvynFieldList::Build(TvynFieldOwner* ADataset, const rtl::String& AFieldNames,
                          bool AAggregateFieldNaming) {
  Clear();
  size_t pos = 0;
  while (pos < AFieldNames.size()) {
    const rtl::String item = db::ExtractFieldName(AFieldNames, pos);
    // Empty items, such as between ";;", add nothing.
    if (item.empty()) continue;
    rtl::String name = item;
    TvynifoOptions options;
    const size_t colon = item.find(u':');
    if (colon != rtl::String::npos) {
      name = item.substr(0, colon);
      const rtl::String optionText = UpperAscii(rtl::StringView(item).substr(colon + 1));
      options = ADataset->GetAggregateFieldOption(optionText);
      // The extraction vocabulary is tried only when the aggregate vocabulary gives no options.
      // Renaming by aggregate naming happens only for a vocabulary match, never for plain letters.
      if (options.Empty()) options = ADataset->GetExtractFieldOption(optionText);
      if (!options.Empty()) {
        if (AAggregateFieldNaming) name = ADataset->GetAggregateFieldName(name, options);
      } else {
        options = LetterOptions(optionText);
      }
    }
    db::TField* field = ADataset->OwnerDataSet().FieldByName(name);
    // Aggregate fields and field types outside IsIndexableFieldType raise SCantIndexOnField.
    if (field->FieldKind() == db::fkAggregate || !IsIndexableFieldType(field->DataType()))
      db::DatabaseErrorFmt(SCantIndexOnField, {field->DisplayName()});
    Add(ADataset, field, options);
    // A calculated field in the list makes the dataset recalculate when indexing.
    if (field->FieldKind() == db::fkCalculated) ADataset->SetRecalcOnIndex(true);
  }
  NoteChoiceChange();
  // Entries appended later by DefineAdditionalOrderFields lie beyond FPrimaryCount and count as
  // additional, not primary.
  FPrimaryCount = FCount;
}

// Matches by field pointer and returns the first position.
int TvynFieldList::IndexOf(const db::TField* Item) const {
  for (int i = 0; i < FCount; ++i)
    if (FFields[static_cast<size_t>(i)] == Item) return i;
  return -1;
}

db::TField* TvynFieldList::FindField(const rtl::String& AFieldName) const {
  for (int i = 0; i < FCount; ++i) {
    db::TField* f = FFields[static_cast<size_t>(i)];
    // Compares names with ==, not through the dataset's field lookup.
    if (f->FieldName() == AFieldName) return f;
  }
  return nullptr;
}

void TvynFieldList::SetOptions(TvynFieldOwner* ADataSet, TvynifoOption AOption,
                               const rtl::String& AFieldNames) {
  // The names go through Build, so they raise the same errors Build does. Each entry of this list
  // then has the option included if named and excluded otherwise. For example, list A;B;C with
  // names "B" leaves the option only on B.
  TvynFieldList named;
  named.Build(ADataSet, AFieldNames);
  NoteChoiceChange();
  for (int i = 0; i < FCount; ++i) {
    TvynifoOptions& o = FOptions[static_cast<size_t>(i)];
    if (named.IndexOf(FFields[static_cast<size_t>(i)]) >= 0)
      o.Include(AOption);
    else
      o.Exclude(AOption);
  }
}

void TvynFieldList::MergeOptionsTo(TvynFieldList& AFieldList) const {
  NoteChoiceChange();
  // Only positions present in both lists are merged by OR; target entries past this list's count
  // keep their options.
  const int n = std::min(FCount, AFieldList.FCount);
  for (int i = 0; i < n; ++i)
    AFieldList.FOptions[static_cast<size_t>(i)] |= FOptions[static_cast<size_t>(i)];
}

bool TvynFieldList::AddsOptionsTo(const TvynFieldList& AFieldList) const {
  const int n = std::min(FCount, AFieldList.FCount);
  for (int i = 0; i < n; ++i) {
    const TvynifoOptions have = AFieldList.FOptions[static_cast<size_t>(i)];
    // True as soon as any position has an option here that the target lacks. For example, target
    // {C} against this {C,D} gives true.
    if ((have | FOptions[static_cast<size_t>(i)]) != have) return true;
  }
  return false;
}

void TvynFieldList::ClearOptions() {
  NoteChoiceChange();
  // Fields and offsets stay; only the options are reset.
  for (int i = 0; i < FCount; ++i) FOptions[static_cast<size_t>(i)] = TvynifoOptions();
}

void TvynFieldList::AssignTo(TvynFieldList& AFieldList) const {
  // Assigning to itself would clear the source before copying, so it returns early.
  if (&AFieldList == this) return;
  AFieldList.Clear();  // bumps the choice count
  while (AFieldList.FFields.size() < static_cast<size_t>(FCount)) AFieldList.Grow();
  std::copy_n(FFieldNo.begin(), FCount, AFieldList.FFieldNo.begin());
  std::copy_n(FFieldOfs.begin(), FCount, AFieldList.FFieldOfs.begin());
  std::copy_n(FOptions.begin(), FCount, AFieldList.FOptions.begin());
  std::copy_n(FFields.begin(), FCount, AFieldList.FFields.begin());
  std::copy_n(FTables.begin(), FCount, AFieldList.FTables.begin());
  AFieldList.FCount = FCount;
  AFieldList.FPrimaryCount = FPrimaryCount;
}

void TvynFieldList::DefineAdditionalOrderFields(TvynFieldOwner* ADataSet,
                                                const TvynFieldList& AFieldList) {
  for (int j = 0; j < AFieldList.FCount; ++j) {
    db::TField* f = AFieldList.Fields(j);
    // Fields already present keep their options; new ones are appended with the source's options,
    // beyond FPrimaryCount.
    if (IndexOf(f) < 0) Add(ADataSet, f, AFieldList.Options(j));
  }
}

namespace {

bool SameEntries(const TvynFieldList& self, const TvynFieldList& other, int n, bool sameCase) {
  // n comes from the other list, so this list may have more entries than that. Only field pointers
  // and, when asked, the case-insensitive flag are compared; other options are ignored.
  if (self.Count() < n) return false;
  for (int i = 0; i < n; ++i) {
    if (self.Fields(i) != other.Fields(i)) return false;
    if (sameCase && self.Options(i).Contains(mtifoCaseInsensitive) !=
                        other.Options(i).Contains(mtifoCaseInsensitive))
      return false;
  }
  return true;
}

}  // namespace

bool TvynFieldList::IsEqualTo(const TvynFieldList& AList, bool ASameCase, bool AOnlyPrimary) const {
  // n is AList's primary count or its full count.
  return SameEntries(*this, AList, AOnlyPrimary ? AList.FPrimaryCount : AList.FCount, ASameCase);
}

bool TvynFieldList::StartsWith(const TvynFieldList& AList, bool ASameCase,
                               bool AOnlyPrimary) const {
  return SameEntries(*this, AList, AOnlyPrimary ? AList.FPrimaryCount : AList.FCount, ASameCase);
}

rtl::String TvynFieldList::GetAsString() const {
  rtl::String out;
  for (int i = 0; i < FCount; ++i) {
    if (i > 0) out += u';';
    // Writes names only, without options, so building a list again from this text drops them.
    out += FFields[static_cast<size_t>(i)]->FieldName();
  }
  return out;
}

TvynMemTableCompareOptions IndexOptionsToCompareOptions(db::TIndexOptions options) {
  // Only the unique, descending, case-insensitive and non-maintained index options carry over;
  // others are dropped.
  TvynMemTableCompareOptions result;
  if (options.Contains(db::ixUnique)) result.Include(mtcoUnique);
  if (options.Contains(db::ixDescending)) result.Include(mtcoDescending);
  if (options.Contains(db::ixCaseInsensitive)) result.Include(mtcoCaseInsensitive);
  if (options.Contains(db::ixNonMaintained)) result.Include(mtcoNonMaintained);
  return result;
}

void PushCompareOptions(TvynFieldOwner* dataSet, TvynFieldList& list,
                        TvynMemTableCompareOptions options) {
  // Each compare option present is given to every entry of the list (the same
  // as SetOptions with all of the list's field names); absent ones leave the
  // entries' own options alone.
  static constexpr std::pair<TvynMemTableCompareOption, TvynifoOption> kMap[] = {
      {mtcoDescending, mtifoDescending},
      {mtcoCaseInsensitive, mtifoCaseInsensitive},
      {mtcoPartialKey, mtifoPartial},
      {mtcoIgnoreLocale, mtifoIgnoreLocale},
      {mtcoIgnoreNullKey, mtifoIgnoreNull},
  };
  for (const auto& [co, fo] : kMap) {
    if (!options.Contains(co)) continue;
    // ORs the mapped option into each entry; entries' other options are kept.
    for (int i = 0; i < list.Count(); ++i) list.SetOptions(i, list.Options(i) | TvynifoOptions{fo});
  }
}

}  // namespace vyn
