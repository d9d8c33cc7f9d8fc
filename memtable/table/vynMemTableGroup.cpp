// TvynCustomMemTable, grouping and aggregation: GroupBy fills another table with
// one record per group of equal values, Aggregate folds the whole current index
// into a variant, and the vocabulary of aggregate and extraction words that
// field-list texts use.
//
// Accumulators: per aggregate entry, a record count, a count of the non-null
// values taken, the value (NaN = no value yet) and a running mean (STDDEV, by
// Welford's update, whose value is the sum of squared deviations). Nulls are
// never folded in, so a group whose values are all null has no value and its
// SUM, MIN, MAX, AVG and STDDEV are null; COUNT counts records all the same.
// AVG and STDDEV divide by the values taken, not the records counted, so a
// null neither drags an average down nor skews the deviation.
//
// The group index (FGroupIndex): borrowed when the table already has a full,
// ordered index on the group fields over the current index's records (and with
// the same comparison options); otherwise an owned sorted "__MT__GROUP_" index
// built on the current index. It stays in the index set (and in upkeep) until
// the next grouping releases it: deleted when owned, forgotten when borrowed.
//
// Both walks point field access at one stored record at a time through
// OverrideActiveRecordBuffer and put the previous pointer back on every way out.
// Neither takes the store lock of its own (each field read takes it).
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldDefs.h"
#include "memtable/filter/vynRestoreOnExit.h"
#include "memtable/table/vynMemTableClass.h"
#include "memtable/vynMemResEng.h"
#include "rtl/StrUtils.h"
#include "rtl/Variant.h"

namespace vyn {

namespace {

struct WordOptions {
  const char16_t* Word;
  TvynifoOption Option;
};

// Aggregate words (exact upper-case match), each with mtifoAggregate.
constexpr WordOptions kAggregateWords[] = {
    {u"MAX", mtifoAggMax},   {u"MIN", mtifoAggMin},       {u"COUNT", mtifoAggCount},
    {u"SUM", mtifoAggSum},   {u"STDDEV", mtifoAggStdDev}, {u"AVG", mtifoAggAvg},
    {u"USR1", mtifoAggUsr1}, {u"USR2", mtifoAggUsr2},     {u"USR3", mtifoAggUsr3},
};

// Result-field suffixes, in the order they are tested.
constexpr WordOptions kAggregateSuffixes[] = {
    {u"_SUM", mtifoAggSum},     {u"_MIN", mtifoAggMin},       {u"_MAX", mtifoAggMax},
    {u"_COUNT", mtifoAggCount}, {u"_AVG", mtifoAggAvg},       {u"_STDDEV", mtifoAggStdDev},
    {u"_USR1", mtifoAggUsr1},   {u"_USR2", mtifoAggUsr2},     {u"_USR3", mtifoAggUsr3},
};

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The options that decide whether two values are equal (mtifoDescending only
// changes the order, never which records are equal).
const TvynifoOptions kEqualityOptions{mtifoCaseInsensitive, mtifoPartial,        mtifoIgnoreNull,
                                      mtifoIgnoreLocale,    mtifoIgnoreNonSpace, mtifoIgnoreKanatype,
                                      mtifoIgnoreSymbols,   mtifoIgnoreWidth};

class TAccumulator {
 public:
  void Reset() {
    FCount = 0;
    FValues = 0;
    FValue = kNoValue;
    FMean = 0;
  }

  // Takes the current record's value of field under options; raises the
  // field's conversion error for a value that cannot be read as a double.
  void Take(TvynifoOptions options, db::TField* field, const TvynOnUserAggregate& user,
            TvynCustomMemTable* source) {
    if (TakesValue(options) && !field->IsNull()) {
      const double x = field->AsFloat();
      ++FValues;
      if (options.Contains(mtifoAggSum) || options.Contains(mtifoAggAvg)) {
        FValue = HasValue() ? FValue + x : x;
      } else if (options.Contains(mtifoAggMin)) {
        if (!HasValue() || x < FValue) FValue = x;
      } else if (options.Contains(mtifoAggMax)) {
        if (!HasValue() || x > FValue) FValue = x;
      } else if (options.Contains(mtifoAggStdDev)) {
        if (FValues == 1) {
          FValue = 0;
          FMean = x;
        } else {
          const double old = FMean;
          FMean += (x - old) / FValues;
          FValue += (x - old) * (x - FMean);
        }
      } else if (user) {
        const int function = options.Contains(mtifoAggUsr1) ? 1 : options.Contains(mtifoAggUsr2) ? 2 : 3;
        user(source, function, FCount, x, FValue);
      }
    }
    ++FCount;
  }

  int Count() const { return FCount; }
  bool HasValue() const { return !std::isnan(FValue); }
  // The finished value of a non-COUNT aggregate. REQUIRES: HasValue().
  double Result(TvynifoOptions options) const {
    if (options.Contains(mtifoAggAvg)) return FValue / FValues;
    if (options.Contains(mtifoAggStdDev)) return FValues > 1 ? std::sqrt(FValue / (FValues - 1)) : 0.0;
    return FValue;
  }

 private:
  static bool TakesValue(TvynifoOptions o) {
    return o.Contains(mtifoAggSum) || o.Contains(mtifoAggAvg) || o.Contains(mtifoAggMin) ||
           o.Contains(mtifoAggMax) || o.Contains(mtifoAggStdDev) || o.Contains(mtifoAggUsr1) ||
           o.Contains(mtifoAggUsr2) || o.Contains(mtifoAggUsr3);
  }

  int FCount = 0;
  int FValues = 0;
  double FValue = kNoValue;
  double FMean = 0;
};

bool ResultIsFloat(TvynifoOptions o) {
  return o.Contains(mtifoAggAvg) || o.Contains(mtifoAggStdDev) || o.Contains(mtifoAggUsr1) ||
         o.Contains(mtifoAggUsr2) || o.Contains(mtifoAggUsr3);
}

// Cancels the destination's unfinished group record when the grouping fails,
// so that the destination is not left inserting a half-filled record.
class TCancelInsertOnError {
 public:
  explicit TCancelInsertOnError(db::TDataSet& dest)
      : FDest(dest), FUncaught(std::uncaught_exceptions()) {}
  ~TCancelInsertOnError() {
    if (std::uncaught_exceptions() <= FUncaught || FDest.State() != db::dsInsert) return;
    try {
      FDest.Cancel();
    } catch (...) {
      // The grouping's own error is the one that passes out.
    }
  }
  TCancelInsertOnError(const TCancelInsertOnError&) = delete;
  TCancelInsertOnError& operator=(const TCancelInsertOnError&) = delete;

 private:
  db::TDataSet& FDest;
  int FUncaught;
};

// The primary field names of list joined by ";".
rtl::String PrimaryNames(const TvynFieldList& list) {
  rtl::String out;
  for (int i = 0; i < list.PrimaryCount(); ++i) {
    if (i > 0) out += u';';
    out += list.Fields(i)->FieldName();
  }
  return out;
}

// True when index's order puts the records that groupList finds equal next to
// one another: same fields, same equality options.
bool OrdersGroupsOf(const TvynIndex& index, const TvynFieldList& groupList, const rtl::String& names) {
  const TvynFieldList& list = index.IndexFieldList();
  if (list.PrimaryCount() != groupList.Count() || !rtl::SameText(PrimaryNames(list), names))
    return false;
  for (int i = 0; i < groupList.Count(); ++i)
    if ((list.Options(i) & kEqualityOptions) != (groupList.Options(i) & kEqualityOptions))
      return false;
  return true;
}

}  // namespace

// --- vocabulary ---------------------------------------------------------------------------------

rtl::String TvynCustomMemTable::GetAggregateFieldName(const rtl::String& AFieldName,
                                                      TvynifoOptions AOptions) const {
  for (const WordOptions& s : kAggregateSuffixes)
    if (AOptions.Contains(s.Option)) return AFieldName + s.Word;
  return AFieldName;
}

TvynifoOptions TvynCustomMemTable::GetAggregateFieldOption(const rtl::String& AFunction) const {
  for (const WordOptions& w : kAggregateWords)
    if (AFunction == w.Word) return TvynifoOptions{mtifoAggregate, w.Option};
  return {};
}

TvynifoOptions TvynCustomMemTable::GetExtractFieldOption(const rtl::String& AOption) const {
  // "WORD" or "WORD:MODIFIER"; a modifier "N" adds mtifoIgnoreNull.
  const rtl::StringView text(AOption);
  const size_t colon = text.find(u':');
  const rtl::StringView word = text.substr(0, colon);
  const rtl::StringView modifier =
      colon == rtl::StringView::npos ? rtl::StringView() : text.substr(colon + 1);
  TvynifoOptions result;
  if (word == u"DATE")
    result = {mtifoExtract, mtifoAsDate};
  else if (word == u"TIME")
    result = {mtifoExtract, mtifoAsTime};
  else if (word == u"DATETIME")
    result = {mtifoExtract, mtifoAsDateTime};
  else if (word == u"N")
    result = {mtifoExtract, mtifoIgnoreNull};
  else
    return {};
  if (modifier == u"N") result.Include(mtifoIgnoreNull);
  return result;
}

// --- the group index ----------------------------------------------------------------------------

void TvynCustomMemTable::ReleaseGroupIndex() {
  if (FGroupIndex == nullptr) return;
  TvynIndex* index = FGroupIndex;
  const bool owned = FGroupIndexOwned;
  FGroupIndex = nullptr;
  FGroupIndexOwned = false;
  if (owned) FIndexes->DeleteIndex(index);
  if (Active()) First();
}

TvynIndex* TvynCustomMemTable::PrepareGroupIndex(const TvynFieldList& AGroupFieldList) {
  const rtl::String names = AGroupFieldList.GetAsString();
  if (FCurIndex != nullptr && FCurIndex->IsFullScope()) {
    for (int i = 0; i < FIndexes->Count(); ++i) {
      TvynIndex* index = FIndexes->GetIndex(i);
      if (index->IsFullScope() && index->IsOrdered() && OrdersGroupsOf(*index, AGroupFieldList, names)) {
        FGroupIndex = index;
        FGroupIndexOwned = false;
        return index;
      }
    }
  }
  TvynIndex* base = FCurIndex != nullptr ? FCurIndex : FIndexes->RowOrderIndex();
  auto index = std::make_unique<TvynIndex>(base, kGroupIndexName, this, names,
                                           TvynMemTableCompareOptions{}, mtitSorted);
  // The group list's own options (a case-insensitive group, say) order the index
  // too, so that every group is one run of the walk.
  AGroupFieldList.MergeOptionsTo(index->IndexFieldList());
  index->Rebuild();
  TvynIndex* result = index.release();
  FIndexes->AddIndex(result);
  FGroupIndex = result;
  FGroupIndexOwned = true;
  return result;
}

// --- GroupBy ------------------------------------------------------------------------------------

namespace {

void CheckAggregateList(const TvynFieldList& group, const TvynFieldList& aggregates) {
  for (int i = 0; i < aggregates.Count(); ++i)
    if (!aggregates.Options(i).Contains(mtifoAggregate) && group.IndexOf(aggregates.Fields(i)) < 0)
      throw rtl::Exception(SFieldNotGroupedOrAggregated);
  if (aggregates.Count() == 0) throw EMemTableError(SNoAggregateFields);
}

}  // namespace

void TvynCustomMemTable::GroupBy(TvynCustomMemTable* ADestDataset, const rtl::String& AGroupFields,
                                 const rtl::String& AAggregateFields) {
  TvynFieldList groupList;
  TvynFieldList aggregateList;
  groupList.Build(this, AGroupFields);
  aggregateList.Build(this, AAggregateFields);
  // Checked before the destination is reset, so that a wrong text leaves it as it was.
  CheckAggregateList(groupList, aggregateList);

  ADestDataset->Reset();
  for (int i = 0; i < aggregateList.Count(); ++i) {
    db::TField* field = aggregateList.Fields(i);
    const TvynifoOptions options = aggregateList.Options(i);
    ADestDataset->FieldDefs().Add(GetAggregateFieldName(field->FieldName(), options),
                                  ResultIsFloat(options) ? db::ftFloat : field->DataType(),
                                  ResultIsFloat(options) ? 0 : field->Size(), false);
  }
  ADestDataset->CreateTable();
  ADestDataset->Open();

  // The destination list pairs each source entry with the field made for it:
  // the same as building AAggregateFields on the destination with aggregate
  // naming, except that the words are this table's, whatever the
  // destination's vocabulary.
  TvynFieldList destList;
  for (int i = 0; i < aggregateList.Count(); ++i) {
    const TvynifoOptions options = aggregateList.Options(i);
    destList.Add(ADestDataset,
                 ADestDataset->FieldByName(GetAggregateFieldName(aggregateList.Fields(i)->FieldName(), options)),
                 options);
  }
  GroupBy(ADestDataset, groupList, aggregateList, destList);
}

void TvynCustomMemTable::GroupBy(TvynCustomMemTable* ADestDataset,
                                 const TvynFieldList& ASourceGroupFieldList,
                                 const TvynFieldList& ASourceAggregateFieldList,
                                 const TvynFieldList& ADestAggregateFieldList) {
  const TvynFieldList& source = ASourceAggregateFieldList;
  const TvynFieldList& dest = ADestAggregateFieldList;
  CheckAggregateList(ASourceGroupFieldList, source);
  if (dest.Count() != source.Count()) throw EMemTableError(SAggregateListsDiffer);

  // A group is a run of equal values, nulls included. Under mtifoIgnoreNull (an
  // "N" in the group text) a null first record would match every record after
  // it and swallow their groups, so the groups are told apart without it.
  TvynFieldList groupList;
  ASourceGroupFieldList.AssignTo(groupList);
  for (int i = 0; i < groupList.Count(); ++i)
    groupList.SetOptions(i, groupList.Options(i).Exclude(mtifoIgnoreNull));

  ReleaseGroupIndex();
  TvynIndex* groupIndex = PrepareGroupIndex(groupList);

  const int n = source.Count();
  std::vector<TAccumulator> acc(static_cast<size_t>(n));
  const TvynOnUserAggregate& user = ADestDataset->OnUserAggregate;

  auto startGroup = [&](PvynRecord first) {
    for (TAccumulator& a : acc) a.Reset();
    ADestDataset->Append();
    FOverrideActiveRecordBuffer = first;
    for (int i = 0; i < n; ++i)
      if (!dest.Options(i).Contains(mtifoAggregate))
        dest.Fields(i)->SetAsVariant(source.Fields(i)->AsVariant());
  };
  auto finishGroup = [&] {
    for (int i = 0; i < n; ++i) {
      const TvynifoOptions options = dest.Options(i);
      if (!options.Contains(mtifoAggregate)) continue;
      const TAccumulator& a = acc[static_cast<size_t>(i)];
      db::TField* field = dest.Fields(i);
      if (options.Contains(mtifoAggCount))
        field->SetAsInteger(a.Count());
      else if (!a.HasValue())
        field->Clear();
      else
        field->SetAsFloat(a.Result(options));
    }
    ADestDataset->Post();
  };

  TCancelInsertOnError cancelOnError(*ADestDataset);
  TvynRestoreOnExit<PvynRecord> restore(FOverrideActiveRecordBuffer);
  PvynRecord first = nullptr;
  for (int r = 0; r < groupIndex->Count(); ++r) {
    PvynRecord record = groupIndex->Reference(r);
    if (first == nullptr) {
      first = record;
      startGroup(first);
    } else if (FCommon->CompareRecords(groupList, 0, first, record, false, false) != 0) {
      finishGroup();
      first = record;
      startGroup(first);
    }
    FOverrideActiveRecordBuffer = record;
    for (int i = 0; i < n; ++i)
      acc[static_cast<size_t>(i)].Take(source.Options(i), source.Fields(i), user, this);
  }
  if (ADestDataset->State() == db::dsInsert) finishGroup();
}

// --- Aggregate ----------------------------------------------------------------------------------

rtl::Variant TvynCustomMemTable::Aggregate(const rtl::String& AAggregateFields) {
  TvynFieldList list;
  list.Build(this, AAggregateFields);
  const int n = list.Count();
  if (n == 0) return rtl::Null();

  std::vector<TAccumulator> acc(static_cast<size_t>(n));
  {
    TvynRestoreOnExit<PvynRecord> restore(FOverrideActiveRecordBuffer);
    for (int r = 0; r < FCurIndex->Count(); ++r) {
      FOverrideActiveRecordBuffer = FCurIndex->Reference(r);
      for (int i = 0; i < n; ++i)
        acc[static_cast<size_t>(i)].Take(list.Options(i), list.Fields(i), OnUserAggregate, this);
    }
  }

  std::vector<rtl::Variant> results;
  results.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const TvynifoOptions options = list.Options(i);
    const TAccumulator& a = acc[static_cast<size_t>(i)];
    if (!options.Contains(mtifoAggregate))
      results.push_back(rtl::Null());
    else if (options.Contains(mtifoAggCount))
      results.emplace_back(a.Count());
    else if (!a.HasValue())
      results.push_back(rtl::Null());
    else
      results.emplace_back(a.Result(options));
  }
  if (n == 1) return results.front();
  return rtl::VarArrayOf(results);
}

}  // namespace vyn
