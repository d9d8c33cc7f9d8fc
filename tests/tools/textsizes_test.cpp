// The longest texts `vyn import` sizes wide-string fields by: SQLite's answer
// (one statement with the tool's aggregate) against the walk through the table
// object, on columns whose values would tell them apart.
#include <optional>
#include <string>
#include <vector>

#include "dataset/Field.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "phrasedb/FDConnection.h"
#include "phrasedb/FDTable.h"
#include "tests/tools/ToolFixture.h"
#include "tools/vyn/TextSizes.h"

using namespace std::string_literals;

namespace {

using tooltest::TValue;
using V = TValue;

// One database to build and measure: its schema, the table its rows go into, the name handed to
// the measures, whether SQLite must answer, and the walk's expected longest lengths.
struct TCase {
  const char* Name;
  std::string Schema;
  std::string Table;  // to insert into
  std::string Source; // the name the tool is given
  std::vector<std::vector<TValue>> Rows;
  bool SqlAnswers;    // false: SQLite must leave it to the walk
  // One entry per wide-memo column, in field order (the order Measure collects them); a negative
  // entry leaves that column's walk result unchecked.
  std::vector<int> Longest;
};

class TextSizesTest : public tooltest::ToolTest {
 protected:
  // Walk is always filled; Sql is empty when LongestTextsBySql declines and leaves the column
  // lengths to the walk.
  struct TResult {
    std::vector<int> Walk;
    std::optional<std::vector<int>> Sql;
  };

  // Both measures of every text column of `source`, the source opened as the
  // tool opens it.
  TResult Measure(const std::string& db, const std::string& source) {
    // Connected as RunImport connects, so both measures see the text the import would see.
    phrasedb::TFDConnection connection;
    connection.Params().Add(u"StringFormat=Unicode");
    connection.Params().Add(u"DriverID=SQLite");
    connection.Params().SetValues(u"Database", rtl::FromUtf8(db));
    connection.SetLoginPrompt(false);
    phrasedb::TFDTable table;
    table.SetConnection(&connection);
    table.SetTableName(rtl::FromUtf8(source));
    table.SetSinglePassHint(true);
    table.Open();
    std::vector<db::TField*> texts;
    std::vector<int> columns;
    // Only wide memos are measured, and texts and columns are filled together, so index k of both
    // results names the same column.
    for (db::TField* f : table.Fields())
      if (f->DataType() == db::ftWideMemo) {
        texts.push_back(f);
        columns.push_back(f->FieldNo());
      }
    TResult r;
    // Runs before the walk on the same open table; the table is closed only after both have run.
    r.Sql = vyncli::LongestTextsBySql(connection.Handle(), table.TableName(),
                                      table.FieldDefs().Count(), columns);
    r.Walk = vyncli::LongestTextsByWalk(table, texts);
    table.Close();
    return r;
  }
};

TEST_F(TextSizesTest, SqliteGivesWhatTheWalkGivesOrLeavesItToTheWalk) {
  const std::string kTwo = "CREATE TABLE T (ID INTEGER, A TEXT, N REAL, B TEXT, C TEXT);";
  // Worked numbers for the first case: A holds two characters beyond the basic plane plus "x",
  // 2+2+1 = 5 units, more than "abcd"; B's "café crème" counts 10, more than the 3 of its Chinese
  // text; C is all null, so 0.
  const TCase cases[] = {
      {"non-BMP, empty, null; longest first in A, last in B; C all null", kTwo, "T", "T",
       {{V::Integer(1), V::Str("\xF0\x9F\x98\x80\xF0\x9F\x98\x81x"), V::Float(1), V::Str(""), V::Nul()},
        {V::Integer(2), V::Str("abcd"), V::Nul(), V::Nul(), V::Nul()},
        {V::Integer(3), V::Str(""), V::Float(2), V::Str("\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B"), V::Nul()},
        {V::Integer(4), V::Nul(), V::Float(3), V::Str("caf\xC3\xA9 cr\xC3\xA8me"), V::Nul()}},
       true, {5, 10, 0}},
      {"numbers in a text column are their text; blobs their bytes", kTwo, "T", "T",
       {{V::Integer(1), V::Integer(1234567), V::Nul(), V::Float(0.1), V::Bytes("a\0\xC3\xA9"s)},
        {V::Integer(2), V::Bytes("x"), V::Nul(), V::Integer(-5), V::Bytes("")}},
       true, {7, 3, 3}},
      {"a text that is not UTF-8 is left to the walk", kTwo, "T", "T",
       {{V::Integer(1), V::Str("ok"), V::Nul(), V::Bytes("\xFF\xFEzz"), V::Nul()},
        {V::Integer(2), V::Str("longer"), V::Nul(), V::Str("a"), V::Nul()}},
       false, {6, -1, 0}},
      {"a text that is not UTF-8 but shorter in bytes than the longest", kTwo, "T", "T",
       {{V::Integer(1), V::Str("ok"), V::Nul(), V::Str("abcdefgh"), V::Nul()},
        {V::Integer(2), V::Str("longer"), V::Nul(), V::Bytes("\xFF\xFEzz"), V::Nul()},
        {V::Integer(3), V::Str("x"), V::Nul(), V::Bytes("\xF0\x9F\x98"), V::Nul()}},
       true, {6, 8, 0}},
      {"no rows", kTwo, "T", "T", {}, true, {0, 0, 0}},
      {"a view, found by its name in another case", kTwo + "CREATE VIEW W AS SELECT C, A FROM T WHERE ID > 1;",
       "T", "w",
       {{V::Integer(1), V::Str("not seen by the view"), V::Nul(), V::Nul(), V::Str("xxxxxxxxx")},
        {V::Integer(2), V::Str("seen"), V::Nul(), V::Nul(), V::Str("\xF0\x9F\x98\x80")}},
       true, {2, 4}},
      {"a name that needs quoting", "CREATE TABLE \"we\"\"ird name\" (A TEXT, B TEXT);", "we\"\"ird name",
       "we\"ird name", {{V::Str("abc"), V::Str("\xE4\xBA\x8C")}}, true, {3, 1}},
      {"a table named as the statement's own rows", "CREATE TABLE vyn_rows (A TEXT);", "vyn_rows",
       "vyn_rows", {{V::Str("abc")}, {V::Str("\xF0\x9F\x98\x80")}}, true, {3}},
  };
  // Gives each case its own database file, so no case sees another's tables.
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string db = Path(("case" + std::to_string(n++) + ".sdb").c_str());
    MakeDb(db, c.Schema, c.Table, c.Rows);
    const TResult r = Measure(db, c.Source);
    // The walk yields one length per wide-memo column, so this also checks how many text columns
    // the source exposes; for the view, that is C then A.
    ASSERT_EQ(r.Walk.size(), c.Longest.size());
    for (size_t i = 0; i < c.Longest.size(); ++i) {
      if (c.Longest[i] >= 0) {
        EXPECT_EQ(r.Walk[i], c.Longest[i]) << "column " << i;
      }
    }
    // Whether SQLite answers must match the case exactly; when it does answer, it must give every
    // column the walk gives, with no tolerance.
    ASSERT_EQ(r.Sql.has_value(), c.SqlAnswers);
    if (r.Sql) {
      EXPECT_EQ(*r.Sql, r.Walk);
    }
  }
}

// Two-, three- and four-byte UTF-8 sequences: "é二" is 2 units, each character one; a four-byte
// emoji counts 2, so with "z" the total is 3.
TEST_F(TextSizesTest, Utf16LengthCountsAPairForEachCharacterBeyondTheBasicPlane) {
  EXPECT_EQ(vyncli::Utf16Length(""), 0);
  EXPECT_EQ(vyncli::Utf16Length("abc"), 3);
  EXPECT_EQ(vyncli::Utf16Length("\xC3\xA9\xE4\xBA\x8C"), 2);
  EXPECT_EQ(vyncli::Utf16Length("\xF0\x9F\x98\x80z"), 3);
}

}  // namespace
