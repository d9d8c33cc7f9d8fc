// TFDQuery: running its SQL text, the window's two texts, text replacement
// closing an open query, and the statements a query refuses.
#include "PhraseDbFixture.h"

#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "phrasedb/FDError.h"

namespace phrasetest {
namespace {

using phrasedb::TFDConnection;
using phrasedb::TFDQuery;
using Names = std::vector<std::string>;

// ConnectedPhraseDbTest supplies a live Connection to a phrase file with rows d1 to d7.
class QueryTest : public ConnectedPhraseDbTest {};

// The query keeps the four persistent fields MakeQuery gives it, so FieldCount stays 4 whichever
// text runs.
TEST_F(QueryTest, WindowTextsSelectAllRowsOrExactlyTheJRows) {
  TFDQuery* q = MakeQuery(Connection);
  struct Case {
    const char16_t* Sql;
    Names Rows;
  } cases[] = {
      {u"select * from PHRASE ", {"d1", "d2", "d3", "d4", "d5", "d6", "d7"}},
      // "J" in double quotes names no column, so SQLite reads it as the text J.
      {u"select * from PHRASE where DTYPE=\"J\" ", {"d1", "d6"}},
      {u"select * from PHRASE ", {"d1", "d2", "d3", "d4", "d5", "d6", "d7"}},
  };
  // The third case repeats the first to show that switching back to the plain text returns every
  // row again.
  for (const Case& k : cases) {
    q->SetActive(false);
    q->SQL().SetText(k.Sql);
    q->SetActive(true);
    EXPECT_EQ(Dnos(q), k.Rows) << rtl::ToUtf8(k.Sql);
    EXPECT_EQ(q->FieldCount(), 4);
  }
}

// The table's filter compares with the text 'J', and the query's "J" also becomes the text J. Both
// select d1 and d6.
TEST_F(QueryTest, TableFilterAndFilteredSqlSelectTheSameRows) {
  TFDQuery* q = MakeQuery(Connection);
  q->SQL().SetText(u"select * from PHRASE where DTYPE=\"J\" ");
  q->Open();
  phrasedb::TFDTable* t = MakeTable(Connection);
  t->Open();
  t->SetFilter(u"DTYPE= 'J' ");
  t->SetFiltered(true);
  EXPECT_EQ(Dnos(q), Dnos(t));
}

TEST_F(QueryTest, ReplacingTheTextClosesAnOpenQuery) {
  TFDQuery* q = MakeQuery(Connection);
  q->SQL().SetText(u"select * from PHRASE ");
  q->Open();
  q->SQL().SetText(u"select * from PHRASE where DTYPE=\"J\" ");
  // Replacing the SQL text of an open query closes it, so the new text runs only on the next Open.
  EXPECT_FALSE(q->Active());
  q->Open();
  EXPECT_EQ(q->RecordCount(), 2);
  // Line by line, as a list: the whole text is the statement.
  q->SQL().Clear();
  q->SQL().Add(u"select DNO, NUM from PHRASE");
  q->SQL().Add(u"where NUM > 4");
  q->SQL().Add(u"order by NUM desc");
  while (q->FieldCount() > 0) delete q->Fields()[0];  // default fields for this one
  q->Open();
  // Only d5, d6 and d7 have NUM > 4, and the descending order puts d7 first.
  EXPECT_EQ(Dnos(q), (Names{"d7", "d6", "d5"}));
  EXPECT_EQ(q->FieldByName(u"NUM")->DataType(), db::ftFloat);
}

// With false, MakeQuery adds no persistent fields, so each field's type comes from the values. The
// second DNO is renamed DNO_1.
TEST_F(QueryTest, ExpressionColumnsTakeTheTypeOfTheirValues) {
  TFDQuery* q = MakeQuery(Connection, false);
  q->SQL().SetText(
      u"select count(*) as N, max(NUM) as M, 'x' || DNO as T, zeroblob(2) as B, "
      u"NULL as Z, DNO, DNO from PHRASE");
  q->Open();
  struct Expect {
    const char16_t* Name;
    db::TFieldType Type;
  } expected[] = {{u"N", db::ftLargeint}, {u"M", db::ftFloat},      {u"T", db::ftWideMemo},
                  {u"B", db::ftBlob},     {u"Z", db::ftWideMemo},   {u"DNO", db::ftWideMemo},
                  {u"DNO_1", db::ftWideMemo}};
  ASSERT_EQ(q->FieldCount(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(q->Fields()[i]->FieldName(), expected[i].Name);
    EXPECT_EQ(q->Fields()[i]->DataType(), expected[i].Type) << i;
  }
  // The fixture has 7 rows and their largest NUM is 7, so N is 7 and M is 7.0.
  EXPECT_EQ(q->FieldByName(u"N")->AsLargeInt(), 7);
  EXPECT_DOUBLE_EQ(q->FieldByName(u"M")->AsFloat(), 7.0);
  EXPECT_TRUE(q->FieldByName(u"Z")->IsNull());
}

TEST_F(QueryTest, DynamicValuesAreConvertedToTheColumnType) {
  // SQLite keeps any value in any column; the dataset shows each in its
  // column's type, as SQLite converts it.
  Connection->ExecSQL(u"CREATE TABLE MIXED (I INTEGER, F FLOAT, T TEXT)");
  Connection->ExecSQL(u"INSERT INTO MIXED VALUES ('abc', '2.5x', 12), (3.9, 7, 1.5)");
  TFDQuery* q = MakeQuery(Connection, false);
  q->SQL().SetText(u"select * from MIXED");
  q->Open();
  // The column T has TEXT affinity, so SQLite stored the integer 12 as the text "12".
  EXPECT_EQ(q->FieldByName(u"T")->AsString(), u"12");
  q->Next();
  // Row 2: 3.9 in the INTEGER column reads as 3, 7 in FLOAT reads as 7.0, and 1.5 in TEXT reads as
  // "1.5".
  EXPECT_EQ(q->FieldByName(u"I")->AsLargeInt(), 3);
  EXPECT_DOUBLE_EQ(q->FieldByName(u"F")->AsFloat(), 7.0);
  EXPECT_EQ(q->FieldByName(u"T")->AsString(), u"1.5");
}

TEST_F(QueryTest, TextsThatAreNotQueriesAreRefused) {
  TFDQuery* q = MakeQuery(Connection, false);
  struct Case {
    const char16_t* Sql;
    std::string Message;
  } cases[] = {
      {u"", "FDQuery1: The SQL text holds no statement"},
      {u"  -- nothing", "FDQuery1: The SQL text holds no statement"},
      {u"delete from PHRASE", "FDQuery1: The SQL statement returns no rows"},
      {u"select * from NOPE", "FDQuery1: no such table: NOPE"},
      {u"select NOPE from PHRASE", "FDQuery1: no such column: NOPE"},
  };
  // Each refused text leaves the query closed, and the message carries the component name
  // FDQuery1.
  for (const Case& k : cases) {
    q->SQL().SetText(k.Sql);
    EXPECT_EQ(PHRASE_MESSAGE_OF(db::EDatabaseError, q->Open()), k.Message) << rtl::ToUtf8(k.Sql);
    EXPECT_FALSE(q->Active());
  }
  // The refused delete did not run.
  EXPECT_EQ(Connection->ExecSQL(u"UPDATE PHRASE SET NUM = NUM"), 7);
}

// Only the first statement is prepared and stepped. The delete after the semicolon never runs, so
// all 7 rows remain.
TEST_F(QueryTest, OnlyTheFirstStatementOfTheTextRuns) {
  TFDQuery* q = MakeQuery(Connection);
  q->SQL().SetText(u"select * from PHRASE where DTYPE = 'K'; delete from PHRASE");
  q->Open();
  EXPECT_EQ(Dnos(q), (Names{"d2"}));
  EXPECT_EQ(Connection->ExecSQL(u"UPDATE PHRASE SET NUM = NUM"), 7);
}

TEST_F(QueryTest, MissingColumnOfAPersistentFieldIsReported) {
  TFDQuery* q = MakeQuery(Connection);
  q->SQL().SetText(u"select DTYPE, DNO, PICT1 from PHRASE");
  // The persistent fields include PHRASE, and this select has no such column, so Open fails on the
  // missing field.
  EXPECT_EQ(PHRASE_MESSAGE_OF(db::EDatabaseError, q->Open()),
            "FDQuery1: Field 'PHRASE' not found");
}

TEST_F(QueryTest, FieldDefsCanBeReadWithoutOpening) {
  TFDQuery* q = MakeQuery(Connection, false);
  q->SQL().SetText(u"select DNO, NUM, PICT1 from PHRASE");
  // Update reads the column definitions from the prepared statement without opening the query, so
  // Active stays false.
  q->FieldDefs().Update();
  ASSERT_EQ(q->FieldDefs().Count(), 3);
  EXPECT_EQ(q->FieldDefs()[1]->Name(), u"NUM");
  EXPECT_EQ(q->FieldDefs()[1]->DataType(), db::ftFloat);
  EXPECT_EQ(q->FieldDefs()[2]->DataType(), db::ftBlob);
  EXPECT_FALSE(q->Active());
}

}  // namespace
}  // namespace phrasetest
