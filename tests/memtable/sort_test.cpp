// Sorting: the "__MT__DEFSORT_" index, its replacement and removal, per-field
// options in the field text, the unique failure, unsortable fields, and upkeep
// of the sorted view when records are added.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MemTableFixture.h"

using memtest::ColumnInts;
using memtest::ColumnText;
using ::testing::HasSubstr;

namespace {

// ID, DTYPE, DNO, PICT1: lower-case ASCII texts, whose collated order is plain.
std::unique_ptr<vyn::TvynMemTable> Fixture() {
  // The rows set ID, DTYPE and DNO only; PICT1 is there as a field of a kind that SortOn refuses
  // (see FailuresEndOnRowOrderWithoutASortIndex).
  auto t = memtest::MakeTable({{u"ID", db::ftInteger},
                               {u"DTYPE", db::ftString, 10},
                               {u"DNO", db::ftInteger},
                               {u"PICT1", db::ftGraphic}});
  // DTYPE is "a" at IDs 1, 3 and 5, "b" at IDs 0 and 2, and "c" at ID 4, so every sort here has
  // ties for the tie-break and unique checks to meet.
  memtest::AppendRows(*t, {{0, "b", 1}, {1, "a", 2}, {2, "b", 3}, {3, "a", 2}, {4, "c", 0}, {5, "a", 1}});
  return t;
}

// Counts indexes by name rather than by the current index, so a sort index left behind next to its
// replacement or after a failure would show as 2 or 1.
int SortIndexCount(vyn::TvynCustomMemTable& t) {
  int n = 0;
  for (int i = 0; i < t.Indexes().Count(); ++i)
    if (t.Indexes().GetIndex(i)->Name() == vyn::kDefSortIndexName) ++n;
  return n;
}

}  // namespace

TEST(SortTest, SortOnReplacesTheSortIndex) {
  auto t = Fixture();
  t->SortOn(u"DTYPE", {});
  EXPECT_EQ(ColumnText(*t, u"DTYPE"), (std::vector<std::string>{"a", "a", "a", "b", "b", "c"}));
  // A second SortOn must replace the first sort index, not add another beside it.
  t->SortOn(u"DTYPE", vyn::TvynMemTableCompareOptions{vyn::mtcoDescending});
  EXPECT_EQ(SortIndexCount(*t), 1);
  EXPECT_EQ(t->CurIndex()->Name(), vyn::kDefSortIndexName);
  EXPECT_EQ(ColumnText(*t, u"DTYPE"), (std::vector<std::string>{"c", "b", "b", "a", "a", "a"}));
}

TEST(SortTest, PerFieldOptionsAndTieBreak) {
  auto t = Fixture();
  // A ":D" suffix turns one field descending. Among the "a" rows (IDs 1, 3, 5 with DNO 2, 2, 1),
  // the two DNO 2 rows come first.
  t->SortOn(u"DTYPE;DNO:D", {});
  EXPECT_EQ(ColumnText(*t, u"DTYPE"), (std::vector<std::string>{"a", "a", "a", "b", "b", "c"}));
  EXPECT_EQ(ColumnInts(*t, u"DNO"), (std::vector<int>{2, 2, 1, 3, 1, 0}));
}

TEST(SortTest, BlankTextReturnsToRowOrder) {
  auto t = Fixture();
  t->SortOn(u"DNO", {});
  // Text of blanks only counts as no fields at all.
  t->SortOn(u"   ", {});
  EXPECT_EQ(SortIndexCount(*t), 0);
  EXPECT_TRUE(t->CurIndex()->IsRowOrder());
  EXPECT_EQ(ColumnInts(*t, u"ID"), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(SortTest, FailuresEndOnRowOrderWithoutASortIndex) {
  auto t = Fixture();
  // A successful sort comes first, so each failure below must also take the earlier sort index
  // away.
  t->SortOn(u"DNO", {});
  EXPECT_THAT(memtest::ErrorText<rtl::Exception>([&] { t->SortOn(u"PICT1", {}); }),
              HasSubstr("Can't index on field PICT1"));
  EXPECT_EQ(SortIndexCount(*t), 0);
  EXPECT_TRUE(t->CurIndex()->IsRowOrder());

  // Three rows share DTYPE "a", so a unique sort index cannot be built.
  EXPECT_THAT(memtest::ErrorText<vyn::EMemTableDupKey>(
                  [&] { t->SortOn(u"DTYPE", vyn::TvynMemTableCompareOptions{vyn::mtcoUnique}); }),
              HasSubstr("Duplicate index value. Operation aborted."));
  EXPECT_EQ(SortIndexCount(*t), 0);
  EXPECT_TRUE(t->CurIndex()->IsRowOrder());
  EXPECT_EQ(ColumnInts(*t, u"ID"), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(SortTest, SortFieldsAndClosedTable) {
  auto t = Fixture();
  t->SetSortFields(u"DNO");
  t->SetSortOptions(vyn::TvynMemTableCompareOptions{vyn::mtcoDescending});
  t->SortDefault();
  // DNO descending: 3 (ID 2), 2 (IDs 1 and 3), 1 (IDs 0 and 5), 0 (ID 4); within each tie the IDs
  // keep row order.
  EXPECT_EQ(ColumnInts(*t, u"ID"), (std::vector<int>{2, 1, 3, 0, 5, 4}));
  t->Close();
  t->Sort({});  // nothing on a closed table
  EXPECT_FALSE(t->Active());
  EXPECT_EQ(SortIndexCount(*t), 0);
}

TEST(SortTest, InsertedRecordsTakeTheirPlaceInTheSortedView) {
  auto t = Fixture();
  // ID breaks DTYPE ties, so the appended "a" (ID 6) goes after ID 5, and "bb" falls between "b"
  // and "c".
  t->SortOn(u"DTYPE;ID", {});
  memtest::AppendRows(*t, {{6, "a", 9}, {7, "bb", 9}});
  EXPECT_EQ(ColumnInts(*t, u"ID"), (std::vector<int>{1, 3, 5, 6, 0, 2, 7, 4}));
}
