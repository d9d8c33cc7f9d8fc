// Aggregate: the shape of the result, every aggregate against a plain model,
// nulls, the records walked (the current index, no record filter), user
// aggregates, the cursor left alone, and the vocabulary lookups of field texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GroupModel.h"
#include "MemTableFixture.h"

namespace {

// Three records in two countries: A 10, B 5, A 30. Over all of them SUM is 45 and MAX is 30; over
// country A alone SUM is 40.
std::unique_ptr<vyn::TvynMemTable> Sales() {
  auto t = memtest::MakeTable({{u"Country", db::ftString, 10}, {u"Sales", db::ftInteger}});
  memtest::AppendRows(*t, {{"A", 10}, {"B", 5}, {"A", 30}});
  return t;
}

}  // namespace

// One aggregate item yields a plain double. Several items yield a one-dimensional array indexed
// from 0 in item order, and an empty text yields null.
TEST(AggregateTest, ResultShapes) {
  auto t = Sales();
  const rtl::Variant one = t->Aggregate(u"Sales:SUM");
  EXPECT_EQ(one.VarType(), rtl::varDouble);
  EXPECT_EQ(one.AsDouble(), 45.0);

  const rtl::Variant two = t->Aggregate(u"Sales:SUM;Sales:MAX");
  ASSERT_TRUE(two.IsArray());
  EXPECT_EQ(rtl::VarArrayDimCount(two), 1);
  EXPECT_EQ(rtl::VarArrayLowBound(two, 1), 0);
  EXPECT_EQ(rtl::VarArrayHighBound(two, 1), 1);
  EXPECT_EQ(two.GetElement(0).AsDouble(), 45.0);
  EXPECT_EQ(two.GetElement(1).AsDouble(), 30.0);

  EXPECT_TRUE(t->Aggregate(u"").IsNull());

  // COUNT is an integer; an item without an aggregate gives null.
  const rtl::Variant mixed = t->Aggregate(u"Sales:COUNT;Country");
  EXPECT_EQ(mixed.GetElement(0).VarType(), rtl::varInteger);
  EXPECT_EQ(mixed.GetElement(0).AsInteger(), 3);
  EXPECT_TRUE(mixed.GetElement(1).IsNull());
}

// Two random tables of 400 records are compared with the plain model, which sees each record once
// in insertion order. Values must agree to a relative 1e-9, while COUNT must equal the model's
// record count exactly, nulls included.
TEST(AggregateTest, EveryAggregateMatchesThePlainModel) {
  for (unsigned seed : {11u, 12u}) {
    const auto records = groupmodel::RandomRecords(seed, 400);
    auto t = groupmodel::TableOf(records);
    groupmodel::Column sales, price;
    for (const groupmodel::Rec& r : records) {
      sales.Take(groupmodel::AsDouble(r.Sales));
      price.Take(r.Price);
    }
    for (const auto& [name, c] : {std::pair<rtl::String, const groupmodel::Column*>{u"SALES", &sales},
                                  std::pair<rtl::String, const groupmodel::Column*>{u"PRICE", &price}}) {
      // All six aggregates of one column go in a single text, so elements 0 to 5 follow the order
      // of that text.
      const rtl::Variant v = t->Aggregate(name + u":SUM;" + name + u":MIN;" + name + u":MAX;" + name +
                                          u":COUNT;" + name + u":AVG;" + name + u":STDDEV");
      groupmodel::ExpectValue(v.GetElement(0), c->Sum(), "SUM");
      groupmodel::ExpectValue(v.GetElement(1), c->Min(), "MIN");
      groupmodel::ExpectValue(v.GetElement(2), c->Max(), "MAX");
      EXPECT_EQ(v.GetElement(3).AsInteger(), c->Count);
      groupmodel::ExpectValue(v.GetElement(4), c->Avg(), "AVG");
      groupmodel::ExpectValue(v.GetElement(5), c->StdDev(), "STDDEV");
    }
  }
}

// V holds only nulls, so SUM, MIN, AVG and STDDEV are null while COUNT still counts both records.
// W has the single value 4: STDDEV is 0 and AVG is 4/1, not 4/2.
TEST(AggregateTest, NullsAndSingleValues) {
  auto t = memtest::MakeTable({{u"V", db::ftFloat}, {u"W", db::ftInteger}});
  memtest::AppendRows(*t, {{rtl::Null(), 4}, {rtl::Null(), rtl::Null()}});
  const rtl::Variant v = t->Aggregate(u"V:SUM;V:MIN;V:AVG;V:STDDEV;V:COUNT;W:STDDEV;W:AVG");
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(v.GetElement(i).IsNull()) << i;
  EXPECT_EQ(v.GetElement(4).AsInteger(), 2);
  EXPECT_EQ(v.GetElement(5).AsDouble(), 0.0);  // one value
  EXPECT_EQ(v.GetElement(6).AsDouble(), 4.0);  // the null record is not averaged in

  // On a table with no records, SUM is null and COUNT is 0.
  auto empty = memtest::MakeTable({{u"V", db::ftFloat}});
  const rtl::Variant e = empty->Aggregate(u"V:SUM;V:COUNT");
  EXPECT_TRUE(e.GetElement(0).IsNull());
  EXPECT_EQ(e.GetElement(1).AsInteger(), 0);
}

// The filter "Sales > 9" would hide B's 5, yet SUM stays 45, so Aggregate ignores the record
// filter. The range on index IX does limit the walk: only the A records, 10 + 30 = 40.
TEST(AggregateTest, WalksTheCurrentIndexWithoutTheRecordFilter) {
  auto t = Sales();
  t->SetFilter(u"Sales > 9");
  t->SetFiltered(true);
  EXPECT_EQ(t->Aggregate(u"Sales:SUM").AsDouble(), 45.0);
  t->SetFiltered(false);

  t->AddIndex(u"IX", u"Country", {});
  t->SetIndexName(u"IX");
  t->SetRange({rtl::Variant(u"A")}, {rtl::Variant(u"A")});
  EXPECT_EQ(t->Aggregate(u"Sales:SUM").AsDouble(), 40.0);
}

// The cursor sits on record 2 (B, 5) and is still there afterwards. Even when SUM over a text
// column throws, no record buffer is left overridden and the field reads the current record again.
TEST(AggregateTest, LeavesTheCursorAndFieldAccessAlone) {
  auto t = Sales();
  t->First();
  t->Next();
  t->Aggregate(u"Sales:SUM");
  EXPECT_EQ(t->RecNo(), 2);
  EXPECT_EQ(t->FieldByName(u"Sales")->AsInteger(), 5);
  // Also when a value cannot be read as a number.
  EXPECT_ANY_THROW(t->Aggregate(u"Country:SUM"));
  EXPECT_EQ(t->OverrideActiveRecordBuffer(), nullptr);
  EXPECT_EQ(t->FieldByName(u"Sales")->AsInteger(), 5);
}

// The handler receives the number n of USRn, the count of records before this one, the value, and
// the accumulator, which it treats as unset while it is NaN. USR1 runs 10, then
// max(10,5)-min(10,5)=5, then max(5,30)-min(5,30)=25. USR2 counts 1, 2, 3. USR3 never sets the
// accumulator.
TEST(AggregateTest, UserAggregatesThroughTheTablesEvent) {
  auto t = Sales();
  std::vector<int> counts;
  t->OnUserAggregate = [&](vyn::TvynCustomMemTable* ds, int function, int count, double value,
                           double& acc) {
    EXPECT_EQ(ds, t.get());
    if (function == 2) counts.push_back(count);
    if (function == 1) acc = std::isnan(acc) ? value : std::max(acc, value) - std::min(acc, value);
    if (function == 2) acc = std::isnan(acc) ? 1 : acc + 1;
  };
  const rtl::Variant v = t->Aggregate(u"Sales:USR1;Sales:USR2;Sales:USR3");
  EXPECT_EQ(v.GetElement(0).AsDouble(), 25.0);  // |10 - 5| then |5 - 30|
  EXPECT_EQ(v.GetElement(1).AsDouble(), 3.0);
  EXPECT_TRUE(v.GetElement(2).IsNull());  // the handler left it without a value
  // The records counted before each one, as GroupBy passes them.
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 2}));
}

// --- the vocabulary -----------------------------------------------------------------------------

TEST(AggregateTest, VocabularyLookups) {
  auto t = Sales();
  using O = vyn::TvynifoOptions;
  // Aggregate words are recognized only in upper case, so "sum" gives no options. Extract words
  // may be joined with ":" (DATE:N); an unknown part such as X is dropped, and an unknown word
  // such as NC gives nothing.
  struct Case {
    const char16_t* word;
    O aggregate;
    O extract;
  };
  const Case cases[] = {
      {u"SUM", O{vyn::mtifoAggregate, vyn::mtifoAggSum}, O{}},
      {u"MIN", O{vyn::mtifoAggregate, vyn::mtifoAggMin}, O{}},
      {u"MAX", O{vyn::mtifoAggregate, vyn::mtifoAggMax}, O{}},
      {u"COUNT", O{vyn::mtifoAggregate, vyn::mtifoAggCount}, O{}},
      {u"AVG", O{vyn::mtifoAggregate, vyn::mtifoAggAvg}, O{}},
      {u"STDDEV", O{vyn::mtifoAggregate, vyn::mtifoAggStdDev}, O{}},
      {u"USR1", O{vyn::mtifoAggregate, vyn::mtifoAggUsr1}, O{}},
      {u"USR2", O{vyn::mtifoAggregate, vyn::mtifoAggUsr2}, O{}},
      {u"USR3", O{vyn::mtifoAggregate, vyn::mtifoAggUsr3}, O{}},
      {u"sum", O{}, O{}},
      {u"DATE", O{}, O{vyn::mtifoExtract, vyn::mtifoAsDate}},
      {u"TIME", O{}, O{vyn::mtifoExtract, vyn::mtifoAsTime}},
      {u"DATETIME", O{}, O{vyn::mtifoExtract, vyn::mtifoAsDateTime}},
      {u"N", O{}, O{vyn::mtifoExtract, vyn::mtifoIgnoreNull}},
      {u"DATE:N", O{}, O{vyn::mtifoExtract, vyn::mtifoAsDate, vyn::mtifoIgnoreNull}},
      {u"TIME:X", O{}, O{vyn::mtifoExtract, vyn::mtifoAsTime}},
      {u"NC", O{}, O{}},
      {u"", O{}, O{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t->GetAggregateFieldOption(c.word), c.aggregate) << rtl::ToUtf8(c.word);
    EXPECT_EQ(t->GetExtractFieldOption(c.word), c.extract) << rtl::ToUtf8(c.word);
  }
  // A suffix is added only when mtifoAggregate is present. With two aggregate flags, SUM wins over
  // MAX and STDDEV over USR3.
  EXPECT_EQ(t->GetAggregateFieldName(u"X", {}), u"X");
  EXPECT_EQ(t->GetAggregateFieldName(u"X", {vyn::mtifoExtract, vyn::mtifoAsDate}), u"X");
  EXPECT_EQ(t->GetAggregateFieldName(u"X", {vyn::mtifoAggregate, vyn::mtifoAggMax, vyn::mtifoAggSum}), u"X_SUM");
  EXPECT_EQ(t->GetAggregateFieldName(u"X", {vyn::mtifoAggregate, vyn::mtifoAggUsr3, vyn::mtifoAggStdDev}),
            u"X_STDDEV");
}

namespace {

// A table that speaks another vocabulary: "TOTAL" for SUM, results named "SumOf...".
class TTotalTable : public vyn::TvynMemTable {
 public:
  using vyn::TvynMemTable::TvynMemTable;
  // Only "TOTAL" is recognized; the standard words, SUM included, give empty options.
  vyn::TvynifoOptions GetAggregateFieldOption(const rtl::String& word) const override {
    if (word == u"TOTAL") return {vyn::mtifoAggregate, vyn::mtifoAggSum};
    return {};
  }
  rtl::String GetAggregateFieldName(const rtl::String& name, vyn::TvynifoOptions options) const override {
    // Every result carrying mtifoAggSum is named "SumOf" followed by the field name.
    return options.Contains(vyn::mtifoAggSum) ? u"SumOf" + name : name;
  }
};

}  // namespace

TEST(AggregateTest, FieldTextsAskTheTablesVocabulary) {
  TTotalTable t(nullptr);
  memtest::AddFieldDefs(t, {{u"Country", db::ftString, 10}, {u"Sales", db::ftInteger}});
  t.Open();
  memtest::AppendRows(t, {{"A", 10}, {"A", 30}});
  // "total" is upper-cased before the table is asked; "SUM" is no word of this table.
  EXPECT_EQ(t.Aggregate(u"Sales:total").AsDouble(), 40.0);
  // SUM is not a word of this table, so the item names no aggregate and gives null.
  EXPECT_TRUE(t.Aggregate(u"Sales:SUM").IsNull());

  vyn::TvynMemTable d(nullptr);
  // GroupBy names its result fields through the overridden GetAggregateFieldName, so the total of
  // the A group appears as SumOfSales.
  t.GroupBy(&d, u"Country", u"Country;Sales:TOTAL");
  d.First();
  EXPECT_EQ(d.FieldByName(u"SumOfSales")->AsInteger(), 40);
}
