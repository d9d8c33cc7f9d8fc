// GroupBy: the destination's structure and records, aggregates against a plain
// model over random records, nulls, the group index (borrowed or owned, released
// by the next grouping), user aggregates and the errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GroupModel.h"
#include "MemTableFixture.h"
#include "memtable/vynMemResEng.h"
#include "rtl/FloatText.h"

using memtest::ColumnInts;
using memtest::ColumnText;

namespace {

// An unopened destination with its own name; GroupBy defines its fields and opens it.
std::unique_ptr<vyn::TvynMemTable> NewDest() {
  auto d = std::make_unique<vyn::TvynMemTable>(nullptr);
  d->SetName(u"vynMemTable2");
  return d;
}

// Country/Sales: (A, 10), (B, 5), (A, 30) and whatever rows are given after them.
std::unique_ptr<vyn::TvynMemTable> Sales(const std::vector<memtest::Row>& more = {}) {
  auto t = memtest::MakeTable({{u"Country", db::ftString, 10}, {u"Sales", db::ftInteger}});
  memtest::AppendRows(*t, {{"A", 10}, {"B", 5}, {"A", 30}});
  memtest::AppendRows(*t, more);
  return t;
}

// Field names in the destination's field order, which follows the aggregate text.
std::vector<std::string> FieldNames(db::TDataSet& d) {
  std::vector<std::string> out;
  for (db::TField* f : d.Fields()) out.push_back(rtl::ToUtf8(f->FieldName()));
  return out;
}

// Counts indexes named kGroupIndexName, the name an owned group index carries, so 0 means no owned
// group index is in the set.
int GroupIndexCount(vyn::TvynCustomMemTable& t) {
  int n = 0;
  for (int i = 0; i < t.Indexes().Count(); ++i)
    if (t.Indexes().GetIndex(i)->Name() == vyn::kGroupIndexName) ++n;
  return n;
}

// Every record of d as text, fields joined by "|".
std::vector<std::string> Rows(vyn::TvynCustomMemTable& d) {
  std::vector<std::string> out;
  memtest::ForEachRecord(d, [&] {
    std::string line;
    for (db::TField* f : d.Fields()) {
      if (!line.empty()) line += '|';
      // Null fields print as "<null>" so that they cannot be confused with empty text.
      line += f->IsNull() ? std::string("<null>") : rtl::ToUtf8(f->AsString());
    }
    out.push_back(line);
  });
  return out;
}

}  // namespace

TEST(GroupByTest, CountrySalesExample) {
  auto t = Sales();
  auto d = NewDest();
  // Result fields are named "<field>_<WORD>". A: 10 + 30 = 40, count 2, average 20; B has the
  // single 5. Groups come out in Country order.
  t->GroupBy(d.get(), u"Country", u"Country;Sales:SUM;Sales:COUNT;Sales:AVG");
  EXPECT_TRUE(d->Active());
  EXPECT_EQ(FieldNames(*d), (std::vector<std::string>{"Country", "Sales_SUM", "Sales_COUNT", "Sales_AVG"}));
  // SUM and COUNT keep the source type; AVG is a real.
  EXPECT_EQ(d->FieldByName(u"Country")->DataType(), db::ftString);
  EXPECT_EQ(d->FieldByName(u"Country")->Size(), 10);
  EXPECT_EQ(d->FieldByName(u"Sales_SUM")->DataType(), db::ftInteger);
  EXPECT_EQ(d->FieldByName(u"Sales_COUNT")->DataType(), db::ftInteger);
  EXPECT_EQ(d->FieldByName(u"Sales_AVG")->DataType(), db::ftFloat);
  EXPECT_EQ(Rows(*d), (std::vector<std::string>{"A|40|2|20", "B|5|1|5"}));
}

TEST(GroupByTest, ResultFieldTypesByAggregate) {
  auto t = Sales();
  auto d = NewDest();
  // An empty group text puts all three records into one group.
  t->GroupBy(d.get(), u"", u"Sales:MIN;Sales:MAX;Sales:STDDEV;Sales:USR1;Sales:USR2;Sales:USR3");
  const std::vector<std::pair<const char16_t*, db::TFieldType>> expected = {
      {u"Sales_MIN", db::ftInteger},   {u"Sales_MAX", db::ftInteger}, {u"Sales_STDDEV", db::ftFloat},
      {u"Sales_USR1", db::ftFloat},    {u"Sales_USR2", db::ftFloat},  {u"Sales_USR3", db::ftFloat}};
  for (const auto& [name, type] : expected) EXPECT_EQ(d->FieldByName(name)->DataType(), type);
  ASSERT_EQ(d->RecordCount(), 1);
  d->First();
  EXPECT_EQ(d->FieldByName(u"Sales_MIN")->AsInteger(), 5);
  EXPECT_EQ(d->FieldByName(u"Sales_MAX")->AsInteger(), 30);
  // Sample deviation: mean 15, squared deviations 25 + 100 + 225 = 350, divided by n - 1 = 2 gives
  // 175.
  EXPECT_NEAR(d->FieldByName(u"Sales_STDDEV")->AsFloat(), std::sqrt(175.0), 1e-9);
  // Without an OnUserAggregate handler a user aggregate has no value.
  for (const char16_t* name : {u"Sales_USR1", u"Sales_USR2", u"Sales_USR3"})
    EXPECT_TRUE(d->FieldByName(name)->IsNull());
}

TEST(GroupByTest, NullsTakeNoPartButAreCounted) {
  // Group C has only null sales; group A has one null beside 10 and 30.
  auto t = Sales({{"C", rtl::Null()}, {"C", rtl::Null()}, {"A", rtl::Null()}});
  auto d = NewDest();
  // A: values 10 and 30, mean 20, squared deviations 100 + 100 = 200 over 2 - 1 gives sqrt(200),
  // while COUNT is 3 with the null; B has one value and deviation 0; C has no value, so everything
  // but COUNT (2) is null.
  t->GroupBy(d.get(), u"Country",
             u"Country;Sales:SUM;Sales:COUNT;Sales:AVG;Sales:MIN;Sales:MAX;Sales:STDDEV");
  // AVG and STDDEV divide by the values present (A: 10 and 30), not by the records.
  EXPECT_EQ(Rows(*d), (std::vector<std::string>{"A|40|3|20|10|30|" + rtl::ToUtf8(rtl::FloatToStr(std::sqrt(200.0))),
                                                "B|5|1|5|5|5|0", "C|<null>|2|<null>|<null>|<null>|<null>"}));
  d->First();
  EXPECT_NEAR(d->FieldByName(u"Sales_STDDEV")->AsFloat(), std::sqrt(200.0), 1e-12);
}

TEST(GroupByTest, NullGroupValuesFormOneGroupAfterTheOthers) {
  // The null Country rows sum to 1 + 4 = 5 and come after A (40) and B (5 + 2 = 7).
  auto t = Sales({{rtl::Null(), 1}, {"B", 2}, {rtl::Null(), 4}});
  auto d = NewDest();
  t->GroupBy(d.get(), u"Country", u"Country;Sales:SUM");
  EXPECT_EQ(Rows(*d), (std::vector<std::string>{"A|40", "B|7", "<null>|5"}));
}

TEST(GroupByTest, StdDevOfOneGroup) {
  struct Case {
    std::vector<int> values;
    double expected;
  };
  // {2,4,4,4,5,5,7,9} has mean 5 and squared deviations summing to 32, over 7 gives sqrt(32/7); a
  // single value gives 0; {-3,3} has mean 0 and 9 + 9 = 18 over 1.
  const Case cases[] = {
      {{2, 4, 4, 4, 5, 5, 7, 9}, std::sqrt(32.0 / 7.0)},
      {{7}, 0.0},
      {{-3, 3}, std::sqrt(18.0)},
  };
  for (const Case& c : cases) {
    auto t = memtest::MakeTable({{u"G", db::ftInteger}, {u"V", db::ftInteger}});
    for (int v : c.values) memtest::AppendRow(*t, {1, v});
    auto d = NewDest();
    t->GroupBy(d.get(), u"G", u"G;V:STDDEV");
    ASSERT_EQ(d->RecordCount(), 1);
    d->First();
    EXPECT_NEAR(d->FieldByName(u"V_STDDEV")->AsFloat(), c.expected, 1e-12) << c.values.size();
  }
}

TEST(GroupByTest, EmptyGroupListAndEmptySource) {
  auto t = Sales();
  auto d = NewDest();
  // One group over all records: 10 + 5 + 30 = 45 from 3 records.
  t->GroupBy(d.get(), u"", u"Sales:SUM;Sales:COUNT");
  EXPECT_EQ(Rows(*d), (std::vector<std::string>{"45|3"}));

  auto empty = memtest::MakeTable({{u"Country", db::ftString, 10}, {u"Sales", db::ftInteger}});
  // An empty source still opens the destination with the full field structure and no records; d is
  // reused, and its structure from the first grouping is replaced.
  empty->GroupBy(d.get(), u"Country", u"Country;Sales:SUM");
  EXPECT_TRUE(d->Active());
  EXPECT_EQ(FieldNames(*d), (std::vector<std::string>{"Country", "Sales_SUM"}));
  EXPECT_EQ(d->RecordCount(), 0);
}

TEST(GroupByTest, DestinationIsReplaced) {
  auto t = Sales();
  // A destination that is already open, with other fields, a record and an ordering.
  auto d = memtest::MakeTable({{u"Old", db::ftString, 5}});
  memtest::AppendRow(*d, {"x"});
  d->SetIndexFieldNames(u"Old");
  // GroupBy replaces the fields, drops the old record and clears IndexFieldNames before filling
  // the destination.
  t->GroupBy(d.get(), u"Country", u"Country;Sales:MAX");
  EXPECT_EQ(FieldNames(*d), (std::vector<std::string>{"Country", "Sales_MAX"}));
  EXPECT_EQ(d->FindField(u"Old"), nullptr);
  EXPECT_EQ(d->IndexFieldNames(), u"");
  EXPECT_EQ(Rows(*d), (std::vector<std::string>{"A|30", "B|5"}));
}

// --- against the plain model --------------------------------------------------------------------

TEST(GroupByTest, AggregatesMatchThePlainModel) {
  // The groupings include both orders of two fields and the empty grouping, which gives one group
  // over all records.
  const std::vector<std::vector<std::string>> groupings = {
      {"COUNTRY"}, {"REGION"}, {"COUNTRY", "REGION"}, {"REGION", "COUNTRY"}, {}};
  const rtl::String aggregates =
      u"SALES:SUM;SALES:MIN;SALES:MAX;SALES:COUNT;SALES:AVG;SALES:STDDEV;"
      u"PRICE:SUM;PRICE:MIN;PRICE:MAX;PRICE:COUNT;PRICE:AVG;PRICE:STDDEV";
  for (unsigned seed : {1u, 2u, 3u}) {
    // Three seeds, each giving 300 random records for the same checks.
    const auto records = groupmodel::RandomRecords(seed, 300);
    auto t = groupmodel::TableOf(records);
    for (const auto& fields : groupings) {
      rtl::String groupText;
      for (const std::string& f : fields) groupText += (groupText.empty() ? u"" : u";") + rtl::FromUtf8(f);
      // Group fields come first in the aggregate text so that they appear as destination columns;
      // a field neither grouped nor aggregated is refused, as a later test shows.
      const rtl::String aggregateText = groupText.empty() ? aggregates : groupText + u";" + aggregates;
      auto d = NewDest();
      t->GroupBy(d.get(), groupText, aggregateText);

      // Destination records must come in the same order as the model's groups, since they are
      // compared one by one.
      const auto groups = groupmodel::GroupsOf(records, fields);
      ASSERT_EQ(d->RecordCount(), static_cast<int>(groups.size())) << rtl::ToUtf8(groupText);
      d->First();
      for (const auto& [key, g] : groups) {
        SCOPED_TRACE(rtl::ToUtf8(groupText) + " seed " + std::to_string(seed));
        ASSERT_FALSE(d->Eof());
        for (const std::string& f : fields) {
          db::TField* field = d->FieldByName(rtl::FromUtf8(f));
          const groupmodel::KeyPart part = groupmodel::PartOf(g.First, f);
          // A first member of 1 marks a null key part, which must read as a null field.
          if (part.first == 1)
            EXPECT_TRUE(field->IsNull()) << f;
          else
            EXPECT_EQ(rtl::ToUtf8(field->AsString()), part.second) << f;
        }
        for (const auto& [name, column] :
             {std::pair<const char16_t*, const groupmodel::Column*>{u"SALES", &g.Sales},
              std::pair<const char16_t*, const groupmodel::Column*>{u"PRICE", &g.Price}}) {
          const rtl::String n(name);
          groupmodel::ExpectValue(d->FieldByName(n + u"_SUM"), column->Sum());
          groupmodel::ExpectValue(d->FieldByName(n + u"_MIN"), column->Min());
          groupmodel::ExpectValue(d->FieldByName(n + u"_MAX"), column->Max());
          EXPECT_EQ(d->FieldByName(n + u"_COUNT")->AsInteger(), column->Count);
          groupmodel::ExpectValue(d->FieldByName(n + u"_AVG"), column->Avg());
          groupmodel::ExpectValue(d->FieldByName(n + u"_STDDEV"), column->StdDev());
        }
        d->Next();
      }
      // No destination record is left beyond the model's groups.
      EXPECT_TRUE(d->Eof());
    }
  }
}

// --- the group index ----------------------------------------------------------------------------

TEST(GroupByTest, BorrowedAndOwnedIndexesGiveTheSameGroups) {
  const auto records = groupmodel::RandomRecords(7, 200);
  const rtl::String aggregates = u"COUNTRY;REGION;SALES:SUM;PRICE:AVG;SALES:COUNT";

  auto plain = groupmodel::TableOf(records);
  auto owned = NewDest();
  // No index covers the group fields, so GroupBy builds its own, owned and named kGroupIndexName.
  plain->GroupBy(owned.get(), u"COUNTRY;REGION", aggregates);
  EXPECT_TRUE(plain->GroupIndexOwned());
  ASSERT_NE(plain->GroupIndex(), nullptr);
  EXPECT_EQ(plain->GroupIndex()->Name(), vyn::kGroupIndexName);

  auto indexed = groupmodel::TableOf(records);
  // The index text names the fields in lower case and still matches COUNTRY and REGION.
  vyn::TvynIndex* ix = indexed->AddIndex(u"IX", u"country;region", {});
  auto borrowed = NewDest();
  indexed->GroupBy(borrowed.get(), u"COUNTRY;REGION", aggregates);
  // An index over exactly the group fields is borrowed: it becomes the group index without being
  // owned, and no extra index is added.
  EXPECT_EQ(indexed->GroupIndex(), ix);
  EXPECT_FALSE(indexed->GroupIndexOwned());
  EXPECT_EQ(GroupIndexCount(*indexed), 0);

  // Both paths must produce identical rows.
  EXPECT_EQ(Rows(*borrowed), Rows(*owned));
}

TEST(GroupByTest, IndexNotBorrowedWhenItsOrderSplitsGroups) {
  // A case-insensitive index over Country puts a, A, a together in insertion
  // order; grouping case-sensitively over it would make three groups of two values.
  auto t = memtest::MakeTable({{u"Country", db::ftWideString, 10}, {u"Sales", db::ftInteger}});
  memtest::AppendRows(*t, {{"a", 1}, {"A", 2}, {"a", 4}});
  t->AddIndex(u"IXC", u"Country", {db::ixCaseInsensitive});
  auto d = NewDest();
  t->GroupBy(d.get(), u"Country", u"Country;Sales:SUM");
  EXPECT_TRUE(t->GroupIndexOwned());
  // Case-sensitive groups: a with 1 + 4 = 5 and A with 2.
  EXPECT_EQ(Rows(*d), (std::vector<std::string>{"a|5", "A|2"}));
}

TEST(GroupByTest, GroupOptionsOrderTheOwnedIndex) {
  // Grouped case-insensitively on Country and then on Region, (a, 1) and (A, 1)
  // are one group even though (a, 2) sorts between them case-sensitively.
  auto t = memtest::MakeTable({{u"Country", db::ftWideString, 10}, {u"Region", db::ftInteger}});
  memtest::AppendRows(*t, {{"a", 1}, {"a", 2}, {"A", 1}});
  auto d = NewDest();
  t->GroupBy(d.get(), u"Country:C;Region", u"Country;Region;Region:COUNT");
  // Country reads "a"; Region 1 holds the two records (a, 1) and (A, 1), so its count is 2.
  EXPECT_EQ(Rows(*d), (std::vector<std::string>{"a|1|2", "a|2|1"}));
}

TEST(GroupByTest, OwnedIndexOnTopOfARestrictedCurrentIndex) {
  // Records: A 10, B 5, A 30, C 1, B 7.
  auto t = Sales({{"C", 1}, {"B", 7}});
  vyn::TvynIndex* ix = t->AddIndex(u"IX", u"Country", {});
  t->SetIndexName(u"IX");
  // The range keeps Country from B to C.
  t->SetRange({rtl::Variant(u"B")}, {rtl::Variant(u"C")});
  auto d = NewDest();
  t->GroupBy(d.get(), u"Country", u"Country;Sales:SUM");
  // The range narrows the current index, so IX (full scope) is not borrowed and
  // the groups cover the range's records only.
  EXPECT_NE(t->GroupIndex(), ix);
  EXPECT_TRUE(t->GroupIndexOwned());
  // B: 5 + 7 = 12 and C: 1; the A records lie outside the range.
  EXPECT_EQ(Rows(*d), (std::vector<std::string>{"B|12", "C|1"}));
}

TEST(GroupByTest, NextGroupingReleasesTheGroupIndex) {
  auto t = Sales();
  auto d = NewDest();
  // No index exists, so an owned group index is made.
  t->GroupBy(d.get(), u"Country", u"Country;Sales:SUM");
  EXPECT_EQ(GroupIndexCount(*t), 1);
  // The owned index stays and is kept up to date meanwhile.
  memtest::AppendRow(*t, {"0", 1});
  EXPECT_EQ(t->GroupIndex()->Count(), 4);

  // The next grouping frees the old owned index and builds a new one, so the count stays 1; "0"
  // sorts before "A".
  t->GroupBy(d.get(), u"Country", u"Country;Sales:SUM");
  EXPECT_EQ(GroupIndexCount(*t), 1);
  EXPECT_EQ(Rows(*d), (std::vector<std::string>{"0|1", "A|40", "B|5"}));

  // A borrowed index is only forgotten: it stays in the set.
  vyn::TvynIndex* ix = t->AddIndex(u"IX", u"Sales", {});
  // IX is over Sales, the group field, so it is borrowed and the owned index is released, leaving
  // none.
  t->GroupBy(d.get(), u"Sales", u"Sales;Sales:COUNT");
  EXPECT_EQ(t->GroupIndex(), ix);
  EXPECT_EQ(GroupIndexCount(*t), 0);
  // Grouping on Country forgets IX without removing it from the index set, and an owned index is
  // made again.
  t->GroupBy(d.get(), u"Country", u"Country;Sales:COUNT");
  EXPECT_EQ(t->GetIndexByName(u"IX"), ix);
  EXPECT_TRUE(t->GroupIndexOwned());
}

// --- user aggregates ----------------------------------------------------------------------------

TEST(GroupByTest, UserAggregatesThroughTheDestinationsEvent) {
  auto t = Sales({{"A", rtl::Null()}, {"A", 2}});
  auto d = NewDest();
  // One handler call: the table passed, function number, count, value and whether acc was still
  // NaN.
  struct Call {
    vyn::TvynCustomMemTable* table;
    int function;
    int count;
    double value;
    bool fresh;
  };
  std::vector<Call> calls;
  // The handler is set on the destination, but its first argument is the source table. acc arrives
  // as NaN on a group's first value; here USR1 sums squares, USR2 multiplies and USR3 keeps the
  // count.
  d->OnUserAggregate = [&](vyn::TvynCustomMemTable* ds, int function, int count, double value,
                           double& acc) {
    calls.push_back({ds, function, count, value, std::isnan(acc)});
    const double a = std::isnan(acc) ? (function == 2 ? 1.0 : 0.0) : acc;
    if (function == 1) acc = a + value * value;  // sum of squares
    if (function == 2) acc = a * value;          // product
    if (function == 3) acc = count;              // records before the last value
  };
  t->GroupBy(d.get(), u"Country", u"Country;Sales:USR1;Sales:USR2;Sales:USR3");
  // A: 10² + 30² + 2² = 1004, 10 × 30 × 2 = 600, and 3 records (10, 30 and the null) before the
  // value 2; B: 25, 5 and 0.
  EXPECT_EQ(Rows(*d), (std::vector<std::string>{"A|1004|600|3", "B|25|5|0"}));
  // A has three non-null values and B one, each calling all three functions: (3 + 1) × 3 = 12
  // calls.
  ASSERT_EQ(calls.size(), 12u);
  for (const Call& c : calls) EXPECT_EQ(c.table, t.get());
  // Group A's values in record order: 10, 30, (null: no call), 2.
  EXPECT_EQ(calls[0].function, 1);
  EXPECT_EQ(calls[1].function, 2);
  EXPECT_EQ(calls[2].function, 3);
  EXPECT_TRUE(calls[0].fresh);
  EXPECT_EQ(calls[0].count, 0);
  EXPECT_FALSE(calls[3].fresh);
  EXPECT_EQ(calls[3].count, 1);
  // The third value's count is 3, so the skipped null is counted among the records before it.
  EXPECT_EQ(calls[6].count, 3);
  EXPECT_EQ(calls[6].value, 2.0);
  // Group B starts afresh.
  EXPECT_TRUE(calls[9].fresh);
  EXPECT_EQ(calls[9].count, 0);
}

// --- errors -------------------------------------------------------------------------------------

TEST(GroupByTest, FieldNeitherGroupedNorAggregated) {
  auto t = Sales();
  auto d = memtest::MakeTable({{u"Old", db::ftString, 5}});
  memtest::AppendRow(*d, {"x"});
  // Sales appears plain in the text while the grouping is on Country, so it is neither a group
  // field nor aggregated.
  EXPECT_EQ(memtest::ErrorText<rtl::Exception>(
                [&] { t->GroupBy(d.get(), u"Country", u"Country;Sales;Sales:SUM"); }),
            vyn::SFieldNotGroupedOrAggregated);
  // The destination was not touched.
  EXPECT_EQ(ColumnText(*d, u"Old"), (std::vector<std::string>{"x"}));
  // The check fails before any group index is made.
  EXPECT_EQ(t->GroupIndex(), nullptr);
}

TEST(GroupByTest, NoAggregateFields) {
  auto t = Sales();
  auto d = NewDest();
  // An empty aggregate text and empty field lists both give SNoAggregateFields.
  EXPECT_EQ(memtest::ErrorText<vyn::EMemTableError>([&] { t->GroupBy(d.get(), u"Country", u""); }),
            vyn::SNoAggregateFields);
  vyn::TvynFieldList group, none;
  group.Build(t.get(), u"Country");
  EXPECT_EQ(memtest::ErrorText<vyn::EMemTableError>([&] { t->GroupBy(d.get(), group, none, none); }),
            vyn::SNoAggregateFields);
}

TEST(GroupByTest, UnknownFieldInTheText) {
  auto t = Sales();
  auto d = NewDest();
  EXPECT_THAT(memtest::ErrorText<db::EDatabaseError>(
                  [&] { t->GroupBy(d.get(), u"Country", u"Country;Nope:SUM"); }),
              ::testing::HasSubstr("Nope"));
}

TEST(GroupByTest, ConversionErrorLeavesNoHalfRecord) {
  auto t = Sales();
  auto d = NewDest();
  // Summing the text field Country fails; the destination is left in dsBrowse with no record
  // posted.
  EXPECT_ANY_THROW(t->GroupBy(d.get(), u"Sales", u"Sales;Country:SUM"));
  EXPECT_EQ(d->State(), db::dsBrowse);
  EXPECT_EQ(d->RecordCount(), 0);
  // The source reads its own current record again.
  t->First();
  EXPECT_EQ(t->FieldByName(u"Country")->AsString(), u"A");
  EXPECT_EQ(t->FieldByName(u"Sales")->AsInteger(), 10);
}

// --- the field-list form ------------------------------------------------------------------------

TEST(GroupByTest, FieldListFormFillsAnOpenDestination) {
  auto t = Sales();
  // An open destination with its own field names and a record that must be kept.
  auto d = memtest::MakeTable({{u"C", db::ftString, 10}, {u"TOTAL", db::ftFloat}, {u"N", db::ftInteger}});
  memtest::AppendRow(*d, {"kept", 0.5, 0});
  vyn::TvynFieldList group, source, dest;
  group.Build(t.get(), u"Country");
  source.Build(t.get(), u"Country;Sales:SUM;Sales:COUNT");
  // The destination list is paired with the source list by position: Country to C, Sales:SUM to
  // TOTAL and Sales:COUNT to N.
  dest.Build(d.get(), u"C;TOTAL:SUM;N:COUNT");
  t->GroupBy(d.get(), group, source, dest);
  // The groups are appended after the existing record.
  EXPECT_EQ(Rows(*d), (std::vector<std::string>{"kept|0.5|0", "A|40|2", "B|5|1"}));

  vyn::TvynFieldList shorter;
  shorter.Build(d.get(), u"C");
  // A destination list shorter than the source list is refused.
  EXPECT_EQ(memtest::ErrorText<vyn::EMemTableError>([&] { t->GroupBy(d.get(), group, source, shorter); }),
            vyn::SAggregateListsDiffer);
}

namespace {

// "N" on a group field (an extraction word, or the letter) does not let a
// group of nulls swallow the groups after it: every text groups alike.
TEST(GroupByTest, IgnoreNullOnAGroupFieldKeepsGroupsApart) {
  // Each text must give the same groups: null Country 1 + 4 = 5, A 40, B 5 + 2 = 7, C 8; the rows
  // are sorted before comparing so that the order D sets does not count.
  for (const char16_t* group : {u"Country", u"Country:N", u"Country:NC", u"Country:ND", u"Country:D"}) {
    SCOPED_TRACE(rtl::ToUtf8(group));
    auto t = Sales({{rtl::Null(), 1}, {"C", 8}, {"B", 2}, {rtl::Null(), 4}});
    auto d = NewDest();
    t->GroupBy(d.get(), group, u"Country;Sales:SUM");
    std::vector<std::string> rows = Rows(*d);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"<null>|5", "A|40", "B|7", "C|8"}));
  }
}

}  // namespace
