// TFDFilter: filter texts evaluated on fetched rows, as a table of text ->
// selected rows, plus the texts it refuses.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "phrasedb/FDError.h"
#include "phrasedb/FDFilter.h"
#include "phrasedb/FDRowSet.h"
#include "rtl/Exception.h"
#include "rtl/Utf.h"

namespace phrasetest {
namespace {

using phrasedb::TFDFilter;
using phrasedb::TFDFilterField;
using phrasedb::TFDRowSet;
using Ids = std::set<int64_t>;

// Rows (ID, S text, N float, I integer, B blob) with nulls in every column.
class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &Db), SQLITE_OK);
    const char* sql =
        "CREATE TABLE F (ID INTEGER, S TEXT, N FLOAT, I INTEGER, B BLOB);"
        "INSERT INTO F VALUES (1, 'J', 1.5, 10, x'00'),"
        " (2, 'j', -2, 20, NULL),"
        " (3, ' J', NULL, NULL, x'414243'),"
        " (4, NULL, 0, 5, NULL),"
        " (5, 'Jane', 3.25, -1, x''),"
        " (6, 'abc', 2, 2, 'x');";
    ASSERT_EQ(sqlite3_exec(Db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    Rows = TFDRowSet::Run(Db, u"SELECT * FROM F ORDER BY ID", true, true, 0, nullptr);
    Fields = {{u"ID", db::ftLargeint, 0, 0},
              {u"S", db::ftWideMemo, 0, 1},
              {u"N", db::ftFloat, 0, 2},
              {u"I", db::ftLargeint, 0, 3},
              {u"B", db::ftBlob, 0, 4}};
  }
  void TearDown() override { sqlite3_close(Db); }

  Ids Select(const char16_t* text, db::TFilterOptions options = {}) {
    TFDFilter filter(Fields, text, options);
    Ids ids;
    for (int row = 0; row < Rows->RowCount(); ++row)
      if (filter.Matches(*Rows, row)) ids.insert(Rows->Cell(row, 0).Int);
    return ids;
  }

  sqlite3* Db = nullptr;
  std::shared_ptr<TFDRowSet> Rows;
  std::vector<TFDFilterField> Fields;
};

TEST_F(FilterTest, TextsSelectExactlyTheirRows) {
  struct Case {
    const char16_t* Text;
    Ids Expected;
  } cases[] = {
      // Text compares exactly, by UTF-16 code units; nulls never compare.
      {u"S = 'J'", {1}},
      {u"S= 'J' ", {1}},
      {u"'J' = S", {1}},
      {u"S <> 'J'", {2, 3, 5, 6}},
      {u"S > 'J'", {2, 5, 6}},
      {u"S <= 'J'", {1, 3}},
      {u"S IS NULL", {4}},
      {u"S = NULL", {4}},
      {u"S IS NOT NULL", {1, 2, 3, 5, 6}},
      {u"NOT (S = 'J')", {2, 3, 4, 5, 6}},
      {u"S IN ('J', 'abc', 'x')", {1, 6}},
      // Numbers, integer and float columns mixed with integer and real constants.
      {u"N > 1", {1, 5, 6}},
      {u"N >= 2", {5, 6}},
      {u"I < 10", {4, 5, 6}},
      {u"I = 10.0", {1}},
      {u"N = I", {6}},
      {u"I + 1 = 11", {1}},
      {u"I - N = 8.5", {1}},
      {u"N * 2 = 3", {1}},
      {u"I / 4 = 5", {2}},
      {u"0 - I = 1", {5}},
      {u"I / 0 = 1", {}},
      // Logic.
      {u"I = 10 AND S = 'J'", {1}},
      {u"I = 20 OR S = 'abc'", {2, 6}},
      {u"NOT (I = 20 OR S = 'abc') AND ID < 4", {1, 3}},
      {u"S = 'J' OR N IS NULL", {1, 3}},
      // LIKE: whole-text masks; a-z match in any case; % and _ are plain.
      {u"S LIKE '?'", {1, 2}},
      {u"S LIKE '*a*'", {5, 6}},
      {u"S LIKE '[a-c]*'", {6}},
      {u"S LIKE '%'", {}},
      {u"B LIKE '*B*'", {3}},
      {u"B IS NULL", {2, 4}},
      // A trailing "*" compares a prefix.
      {u"S = 'J*'", {1, 5}},
      {u"S LIKE 'J*'", {1, 2, 5}},
      {u"S <> 'Ja*'", {1, 2, 3, 6}},
      // Functions.
      {u"UPPER(S) = 'J'", {1, 2}},
      {u"LOWER(S) = 'abc'", {6}},
      {u"TRIM(S) = 'J'", {1, 3}},
      {u"TRIMLEFT(S) = 'J'", {1, 3}},
      {u"SUBSTRING(S, 2, 2) = 'an'", {5}},
      {u"SUBSTRING(S, 2) = 'bc'", {6}},
      // Text that would be SQL elsewhere is just a value here.
      {u"S = 'J'' OR ''1''=''1'", {}},
      {u"S = 'J'' --'", {}},
  };
  for (const Case& k : cases) EXPECT_EQ(Select(k.Text), k.Expected) << rtl::ToUtf8(k.Text);
}

TEST_F(FilterTest, FilterOptionsChangeTextComparison) {
  struct Case {
    const char16_t* Text;
    db::TFilterOptions Options;
    Ids Expected;
  } cases[] = {
      {u"S = 'j'", {}, {2}},
      {u"S = 'j'", {db::foCaseInsensitive}, {1, 2}},
      {u"S <> 'j'", {db::foCaseInsensitive}, {3, 5, 6}},
      {u"S = 'JA*'", {db::foCaseInsensitive}, {5}},
      {u"S = 'J*'", {db::foNoPartialCompare}, {}},
      {u"S LIKE 'j'", {db::foCaseInsensitive}, {1, 2}},
  };
  for (const Case& k : cases) EXPECT_EQ(Select(k.Text, k.Options), k.Expected) << rtl::ToUtf8(k.Text);
}

TEST_F(FilterTest, RefusedTextsRaiseWhenTheFilterIsBuilt) {
  // Parser errors (EDatabaseError) and what this evaluator does not support
  // (EFDException, also an EDatabaseError) surface before any row is tested.
  const char16_t* parserErrors[] = {
      u"S = ", u"NOSUCH = 1", u"S = 'J' or 1=1 --", u"S = 'J'; DROP TABLE F", u"B = 'x'",
      u"S LIKE NULL",
  };
  for (const char16_t* text : parserErrors)
    EXPECT_THROW(TFDFilter(Fields, text, {}), db::EDatabaseError) << rtl::ToUtf8(text);
  EXPECT_THROW(TFDFilter(Fields, u"GETDATE() > 0", {}), phrasedb::EFDException);
  EXPECT_THROW(TFDFilter(Fields, u"DAY(GETDATE()) = 1", {}), phrasedb::EFDException);
  EXPECT_THROW(TFDFilter(Fields, u"S LIKE '[a'", {}), rtl::EMaskException);
}

TEST_F(FilterTest, UnsupportedNodeMessageNamesWhatIsMissing) {
  try {
    TFDFilter(Fields, u"GETDATE() > 0", {});
    FAIL() << "no exception";
  } catch (const phrasedb::EFDException& e) {
    EXPECT_EQ(rtl::ToUtf8(e.Message()), "Filter expression not supported: function GETDATE");
  }
}

}  // namespace
}  // namespace phrasetest
