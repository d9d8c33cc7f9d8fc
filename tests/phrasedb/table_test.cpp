// TFDTable: opening the phrase table with persistent or default fields, the
// filter switched on and off, schema errors, navigation, bookmarks, blob
// streams and the read-only contract.
#include "PhraseDbFixture.h"

#include "dataset/DataLink.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "phrasedb/FDError.h"
#include "rtl/Stream.h"

namespace phrasetest {
namespace {

using phrasedb::TFDConnection;
using phrasedb::TFDTable;
using Names = std::vector<std::string>;

const Names kAllRows = {"d1", "d2", "d3", "d4", "d5", "d6", "d7"};

class TableTest : public ConnectedPhraseDbTest {};

TEST_F(TableTest, OpensEveryRowWithThePersistentFields) {
  TFDTable* t = MakeTable(Connection);
  t->SetActive(true);
  EXPECT_EQ(t->RecordCount(), 7);
  EXPECT_EQ(t->RecNo(), 1);  // on the first row
  EXPECT_EQ(Dnos(t), kAllRows);
  // Exactly the four persistent fields: NUM is fetched but not exposed.
  ASSERT_EQ(t->FieldCount(), 4);
  EXPECT_EQ(t->FindField(u"NUM"), nullptr);
  EXPECT_FALSE(t->DefaultFields());
  EXPECT_EQ(t->Fields()[0]->Name(), u"FDTable1DTYPE");
  EXPECT_EQ(t->Fields()[0]->DataType(), db::ftWideMemo);
  EXPECT_EQ(t->Fields()[3]->DataType(), db::ftBlob);
  t->First();
  EXPECT_EQ(t->FieldByName(u"PHRASE")->AsString(), u"phrase one");
  t->Next();
  EXPECT_EQ(t->FieldByName(u"PHRASE")->AsString(), rtl::U("二"));  // UTF-16 text
  EXPECT_EQ(t->FieldByName(u"PHRASE")->AsVariant().VarType(), rtl::varUString);
}

TEST_F(TableTest, StoredActiveOpensWhenLoaded) {
  auto* t = new TFDTable(&Form);
  t->SetLoading(true);
  t->SetActive(true);  // stored before the connection
  t->SetConnection(Connection);
  t->SetTableName(u"PHRASE");
  EXPECT_FALSE(t->Active());
  t->Loaded();
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(t->RecordCount(), 7);
}

TEST_F(TableTest, DefaultFieldsFollowTheDeclaredTypes) {
  TFDTable* t = MakeTable(Connection, /*persistentFields=*/false);
  t->Open();
  EXPECT_TRUE(t->DefaultFields());
  struct Expect {
    const char16_t* Name;
    db::TFieldType Type;
  } expected[] = {{u"DTYPE", db::ftWideMemo}, {u"DNO", db::ftWideMemo}, {u"PHRASE", db::ftWideMemo},
                  {u"NUM", db::ftFloat},      {u"PICT1", db::ftBlob}};
  ASSERT_EQ(t->FieldCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t->Fields()[i]->FieldName(), expected[i].Name);
    EXPECT_EQ(t->Fields()[i]->DataType(), expected[i].Type) << i;
  }
  EXPECT_DOUBLE_EQ(t->FieldByName(u"NUM")->AsFloat(), 1.5);
  t->Next();
  t->Next();
  EXPECT_TRUE(t->FieldByName(u"NUM")->IsNull());  // d3
  t->Close();
  EXPECT_EQ(t->FieldCount(), 0);  // the automatic fields go with the cursor
}

TEST_F(TableTest, NonUnicodeStringFormatGivesAnsiMemoFields) {
  Connection->Params().SetValues(u"StringFormat", u"Choose");
  TFDTable* t = MakeTable(Connection, false);
  t->Open();
  EXPECT_EQ(t->FieldByName(u"DTYPE")->DataType(), db::ftMemo);
  EXPECT_EQ(t->FieldByName(u"DTYPE")->AsString(), u"J");
  // A persistent wide memo field does not fit an 8-bit memo column.
  t->Close();
  TFDTable* t2 = MakeTable(Connection, true, u"FDTable2");
  EXPECT_EQ(PHRASE_MESSAGE_OF(db::EDatabaseError, t2->Open()),
            "FDTable2: Type mismatch for field 'DTYPE', expecting: WideMemo actual: Memo");
}

TEST_F(TableTest, FilterOnAndOffSelectsExactlyTheJRows) {
  TFDTable* t = MakeTable(Connection);
  // The window's route: open, set the filter text, switch it on, first.
  t->SetActive(true);
  t->SetFilter(u"DTYPE= 'J' ");
  t->SetFiltered(true);
  t->First();
  EXPECT_EQ(Dnos(t), (Names{"d1", "d6"}));
  EXPECT_EQ(t->RecordCount(), 2);
  t->SetFiltered(false);
  EXPECT_EQ(Dnos(t), kAllRows);
  t->SetFiltered(true);
  t->SetFilter(u"");
  EXPECT_EQ(Dnos(t), kAllRows);  // an empty filter text hides nothing
}

TEST_F(TableTest, FilterSetWhileClosedAppliesWhenOpened) {
  TFDTable* t = MakeTable(Connection);
  t->SetFilter(u"DTYPE= 'J' ");
  t->SetFiltered(true);
  t->Open();
  EXPECT_EQ(Dnos(t), (Names{"d1", "d6"}));
  // Closing and opening again keeps the filter.
  t->Close();
  t->Open();
  EXPECT_EQ(t->RecordCount(), 2);
}

TEST_F(TableTest, FilterTextsThatTrySqlInjectionDoNotWidenOrRunSql) {
  TFDTable* t = MakeTable(Connection);
  t->Open();
  t->SetFiltered(true);
  // Texts that would widen the result or run a statement if pasted into SQL:
  // the parser refuses them, and a refused text changes nothing.
  const char16_t* refused[] = {
      u"DTYPE='J' or 1=1 --",
      u"DTYPE='J'; DROP TABLE PHRASE",
      u"DTYPE='J' /* */ ; DELETE FROM PHRASE",
      u"DTYPE=\"J\" OR \"x\"=\"x\"",
  };
  t->SetFilter(u"DTYPE= 'J' ");
  for (const char16_t* text : refused) {
    EXPECT_THROW(t->SetFilter(text), db::EDatabaseError) << rtl::ToUtf8(text);
    EXPECT_EQ(t->Filter(), u"DTYPE= 'J' ");
    EXPECT_EQ(Dnos(t), (Names{"d1", "d6"})) << rtl::ToUtf8(text);
  }
  // Texts the parser accepts are values, never SQL.
  t->SetFilter(u"DTYPE = 'J'' OR ''1''=''1'");
  EXPECT_TRUE(Dnos(t).empty());
  t->SetFilter(u"DTYPE = 'J; DROP TABLE PHRASE'");
  EXPECT_TRUE(Dnos(t).empty());
  // The table is still there with all its rows.
  t->SetFiltered(false);
  EXPECT_EQ(Dnos(t), kAllRows);
  EXPECT_EQ(Connection->ExecSQL(u"UPDATE PHRASE SET NUM = NUM"), 7);
}

TEST_F(TableTest, BadFilterWhileSwitchingOnLeavesTableUnfiltered) {
  TFDTable* t = MakeTable(Connection);
  t->Open();
  t->SetFilter(u"NOSUCH = 'J'");  // not applied while filtering is off
  EXPECT_THROW(t->SetFiltered(true), db::EDatabaseError);
  EXPECT_FALSE(t->Filtered());
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(Dnos(t), kAllRows);
  // Opening with the bad filter switched on fails and leaves the table closed.
  t->Close();
  t->SetFilter(u"NOSUCH = 'J'");
  t->SetFiltered(true);
  EXPECT_THROW(t->Open(), db::EDatabaseError);
  EXPECT_FALSE(t->Active());
}

TEST_F(TableTest, OnFilterRecordSeesEachRowsFields) {
  TFDTable* t = MakeTable(Connection);
  t->Open();
  std::vector<std::string> seen;
  t->SetOnFilterRecord([&](db::TDataSet* ds, bool& accept) {
    seen.push_back(rtl::ToUtf8(ds->FieldByName(u"DNO")->AsString()));
    accept = ds->FieldByName(u"PICT1")->IsNull();
  });
  t->SetFiltered(true);
  EXPECT_EQ(seen, kAllRows);
  EXPECT_EQ(Dnos(t), (Names{"d2", "d5", "d7"}));
  // With a filter text too, the event only sees the rows the text accepts.
  seen.clear();
  t->SetFilter(u"DTYPE = 'J'");
  EXPECT_EQ(seen, (Names{"d1", "d6"}));
  EXPECT_TRUE(Dnos(t).empty());
}

class EmptyDatabaseTest : public PhraseDbTest {};

TEST_F(EmptyDatabaseTest, AMissingTableSaysTheDatabaseWasEmpty) {
  // No phrase file: connecting makes an empty database, which the table and
  // the query then find empty.
  const std::string file = Mapped(u"\\test\\PHRASE.SDB");
  const std::string note = " (the database \"" + file +
                           "\" that the connection opened is empty: it holds no tables, as when "
                           "no file was there and connecting made a new one)";
  phrasedb::TFDConnection* c = MakeConnection();
  c->SetConnected(true);
  phrasedb::TFDTable* t = MakeTable(c);
  EXPECT_EQ(PHRASE_MESSAGE_OF(db::EDatabaseError, t->Open()), "FDTable1: no such table: PHRASE" + note);
  phrasedb::TFDQuery* q = MakeQuery(c);
  q->SQL().SetText(u"select * from PHRASE ");
  EXPECT_EQ(PHRASE_MESSAGE_OF(db::EDatabaseError, q->Open()), "FDQuery1: no such table: PHRASE" + note);
  // A database that holds other tables gets SQLite's text alone.
  c->ExecSQL(u"CREATE TABLE OTHER (A TEXT)");
  EXPECT_EQ(PHRASE_MESSAGE_OF(db::EDatabaseError, t->Open()), "FDTable1: no such table: PHRASE");
  EXPECT_EQ(PHRASE_MESSAGE_OF(db::EDatabaseError, q->Open()), "FDQuery1: no such table: PHRASE");
}

TEST_F(TableTest, SchemaErrorsCarryTheDataSetName) {
  struct Case {
    const char* Name;
    std::string Schema;
    std::string Message;
  } cases[] = {
      {"missing table", "CREATE TABLE OTHER (A TEXT)", "FDTable1: no such table: PHRASE"},
      {"missing column",
       "CREATE TABLE PHRASE (DTYPE TEXT, PHRASE TEXT, NUM FLOAT, PICT1 BLOB)",
       "FDTable1: Field 'DNO' not found"},
      {"blob column as text",
       "CREATE TABLE PHRASE (DTYPE TEXT, DNO TEXT, PHRASE TEXT, NUM FLOAT, PICT1 TEXT)",
       "FDTable1: Type mismatch for field 'PICT1', expecting: Blob actual: WideMemo"},
      {"text column as integer",
       "CREATE TABLE PHRASE (DTYPE INTEGER, DNO TEXT, PHRASE TEXT, NUM FLOAT, PICT1 BLOB)",
       "FDTable1: Type mismatch for field 'DTYPE', expecting: WideMemo actual: Largeint"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    Connection->SetConnected(false);
    ASSERT_TRUE(rtl::DeleteFile(FTemp.File(u"test/PHRASE.SDB")));
    MakePhraseDb({}, k.Schema);
    TFDTable* t = MakeTable(Connection);
    EXPECT_EQ(PHRASE_MESSAGE_OF(db::EDatabaseError, t->Open()), k.Message);
    EXPECT_FALSE(t->Active());
    // The next round makes the same components again.
    while (t->FieldCount() > 0) delete t->Fields()[0];
    delete t;
  }
}

TEST_F(TableTest, TableNameIsMatchedInTheSchemaNotPastedIntoSql) {
  TFDTable* t = MakeTable(Connection, false);
  t->SetTableName(u"phrase");  // any letter case finds PHRASE
  t->Open();
  EXPECT_EQ(t->RecordCount(), 7);
  t->Close();
  for (const char16_t* name : {u"PHRASE; DROP TABLE PHRASE", u"PHRASE\" --", u"sqlite_master"}) {
    t->SetTableName(name);
    EXPECT_THROW(t->Open(), phrasedb::EFDDBEngineException) << rtl::ToUtf8(name);
  }
  EXPECT_EQ(Connection->ExecSQL(u"UPDATE PHRASE SET NUM = NUM"), 7);
  t->SetTableName(u"PHRASE");
  t->Open();
  EXPECT_EQ(PHRASE_MESSAGE_OF(db::EDatabaseError, t->SetTableName(u"OTHER")),
            "FDTable1: Cannot perform this operation on an open dataset");
  EXPECT_EQ(t->TableName(), u"PHRASE");
}

TEST_F(TableTest, NavigationBothWaysAndRecNo) {
  TFDTable* t = MakeTable(Connection);
  t->Open();
  t->Last();
  EXPECT_EQ(t->RecNo(), 7);
  std::vector<std::string> backwards;
  while (!t->Bof()) {
    backwards.push_back(rtl::ToUtf8(t->FieldByName(u"DNO")->AsString()));
    t->Prior();
  }
  EXPECT_EQ(backwards, (Names{"d7", "d6", "d5", "d4", "d3", "d2", "d1"}));
  t->SetRecNo(4);
  EXPECT_EQ(t->FieldByName(u"DNO")->AsString(), u"d4");
  EXPECT_EQ(t->MoveBy(10), 3);
  EXPECT_TRUE(t->Eof());
  // Record numbers count the visible rows only.
  t->SetFilter(u"DTYPE = 'J'");
  t->SetFiltered(true);
  t->Last();
  EXPECT_EQ(t->RecNo(), 2);
  EXPECT_EQ(t->FieldByName(u"DNO")->AsString(), u"d6");
}

TEST_F(TableTest, BookmarksReturnToTheirRowAndDieWithTheOpening) {
  TFDTable* t = MakeTable(Connection);
  t->Open();
  t->SetRecNo(6);
  db::TBookmark b6 = t->GetBookmark();
  ASSERT_EQ(b6.size(), 8u);
  t->SetRecNo(3);
  db::TBookmark b3 = t->GetBookmark();
  EXPECT_LT(t->CompareBookmarks(b3, b6), 0);
  EXPECT_GT(t->CompareBookmarks(b6, b3), 0);
  EXPECT_EQ(t->CompareBookmarks(b6, b6), 0);
  t->First();
  t->GotoBookmark(b6);
  EXPECT_EQ(t->FieldByName(u"DNO")->AsString(), u"d6");
  EXPECT_TRUE(t->BookmarkValid(b3));
  // A row the filter hides: its bookmark is not valid, going there fails and
  // leaves the cursor where it was.
  t->SetFilter(u"DTYPE = 'J'");
  t->SetFiltered(true);
  EXPECT_FALSE(t->BookmarkValid(b3));
  EXPECT_TRUE(t->BookmarkValid(b6));
  t->First();
  EXPECT_EQ(PHRASE_MESSAGE_OF(db::EDatabaseError, t->GotoBookmark(b3)),
            "FDTable1: Bookmark not found for dataset");
  EXPECT_EQ(t->FieldByName(u"DNO")->AsString(), u"d1");
  t->GotoBookmark(b6);
  EXPECT_EQ(t->RecNo(), 2);
  // A new opening makes new bookmarks.
  t->Close();
  t->Open();
  EXPECT_FALSE(t->BookmarkValid(b6));
  EXPECT_THROW(t->GotoBookmark(b6), db::EDatabaseError);
  db::TBookmark damaged = {1, 2, 3};
  EXPECT_FALSE(t->BookmarkValid(damaged));
}

TEST_F(TableTest, BlobStreamsReadTheFetchedBytes) {
  TFDTable* t = MakeTable(Connection);
  t->Open();
  auto* pict = static_cast<db::TBlobField*>(t->FieldByName(u"PICT1"));
  using namespace std::string_literals;
  struct Case {
    int RecNo;
    bool Null;
    std::string Bytes;
  } cases[] = {{1, false, "\x89PNG\0\x01\xff"s}, {2, true, ""}, {3, false, ""}, {6, false, "pict6"}};
  for (const Case& k : cases) {
    t->SetRecNo(k.RecNo);
    SCOPED_TRACE(k.RecNo);
    EXPECT_EQ(pict->IsNull(), k.Null);
    EXPECT_EQ(pict->GetBlobBytes(), k.Bytes);
    EXPECT_EQ(pict->BlobSize(), static_cast<int>(k.Bytes.size()));
    auto stream = t->CreateBlobStream(pict, db::bmRead);
    std::string read(k.Bytes.size() + 4, '?');
    EXPECT_EQ(stream->Read(read.data(), static_cast<int64_t>(read.size())),
              static_cast<int64_t>(k.Bytes.size()));
    EXPECT_EQ(read.substr(0, k.Bytes.size()), k.Bytes);
  }
  // A wide memo's stream holds its UTF-16 code units; the variant is the text.
  t->SetRecNo(2);
  auto* phrase = t->FieldByName(u"PHRASE");
  auto stream = t->CreateBlobStream(phrase, db::bmRead);
  ASSERT_EQ(stream->Size(), 2);
  char16_t unit = 0;
  stream->ReadBuffer(&unit, 2);
  EXPECT_EQ(unit, u'二');
  // A stream outlives the dataset's rows.
  t->SetRecNo(1);
  auto kept = t->CreateBlobStream(pict, db::bmRead);
  t->Close();
  std::string bytes(static_cast<size_t>(kept->Size()), '\0');
  kept->ReadBuffer(bytes.data(), kept->Size());
  EXPECT_EQ(bytes, "\x89PNG\0\x01\xff"s);
}

TEST_F(TableTest, ReadOnlyDataSetRefusesEveryChange) {
  // A table object writes only to an ordinary table; over a view, and for the
  // query object, every change is refused.
  Connection->ExecSQL(u"CREATE VIEW PHRASEVIEW AS SELECT * FROM PHRASE");
  TFDTable* view = MakeTable(Connection);
  view->SetTableName(u"PHRASEVIEW");
  auto* query = MakeQuery(Connection);
  query->SQL().SetText(u"select * from PHRASE");
  for (db::TDataSet* t : std::initializer_list<db::TDataSet*>{view, query}) {
    SCOPED_TRACE(rtl::ToUtf8(t->Name()));
    t->Open();
    EXPECT_FALSE(t->CanModify());
    const std::string readOnly = rtl::ToUtf8(t->Name()) + ": Cannot modify a read-only dataset";
    EXPECT_EQ(PHRASE_MESSAGE_OF(db::EDatabaseError, t->Edit()), readOnly);
    EXPECT_EQ(PHRASE_MESSAGE_OF(db::EDatabaseError, t->Append()), readOnly);
    EXPECT_EQ(PHRASE_MESSAGE_OF(db::EDatabaseError, t->Insert()), readOnly);
    EXPECT_EQ(PHRASE_MESSAGE_OF(db::EDatabaseError, t->Delete()), readOnly);
    EXPECT_EQ(PHRASE_MESSAGE_OF(db::EDatabaseError,
                                t->CreateBlobStream(t->FieldByName(u"PICT1"), db::bmWrite)),
              readOnly);
    EXPECT_EQ(t->State(), db::dsBrowse);
    EXPECT_EQ(t->RecordCount(), 7);
  }
}

TEST_F(TableTest, EmptyTableOpensEmptyAndFiltersEmpty) {
  Connection->SetConnected(false);
  ASSERT_TRUE(rtl::DeleteFile(FTemp.File(u"test/PHRASE.SDB")));
  MakePhraseDb({});
  TFDTable* t = MakeTable(Connection);
  t->Open();
  EXPECT_TRUE(t->IsEmpty());
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->RecordCount(), 0);
  EXPECT_TRUE(t->GetBookmark().empty());
  EXPECT_TRUE(t->FieldByName(u"DTYPE")->IsNull());
  EXPECT_EQ(t->FieldByName(u"PICT1")->AsVariant().IsNull(), true);
  t->SetFilter(u"DTYPE= 'J' ");
  t->SetFiltered(true);
  EXPECT_TRUE(t->IsEmpty());
}

TEST_F(TableTest, CalculatedFieldsAreComputedPerRecord) {
  TFDTable* t = MakeTable(Connection, false);
  auto* dno = new db::TWideMemoField(&Form);
  dno->SetFieldName(u"DNO");
  dno->SetDataSet(t);
  auto* num = new db::TFloatField(&Form);
  num->SetFieldName(u"NUM");
  num->SetDataSet(t);
  auto* twice = new db::TFloatField(&Form);
  twice->SetFieldName(u"TWICE");
  twice->SetFieldKind(db::fkCalculated);
  twice->SetDataSet(t);
  t->OnCalcFields = [](db::TDataSet* ds) {
    db::TField* n = ds->FieldByName(u"NUM");
    if (!n->IsNull()) ds->FieldByName(u"TWICE")->SetAsFloat(n->AsFloat() * 2);
  };
  t->Open();
  struct Case {
    int RecNo;
    bool Null;
    double Value;
  } cases[] = {{1, false, 3.0}, {3, true, 0}, {7, false, 14.0}, {2, false, 4.0}};
  for (const Case& k : cases) {
    t->SetRecNo(k.RecNo);
    EXPECT_EQ(twice->IsNull(), k.Null) << k.RecNo;
    if (!k.Null) {
      EXPECT_DOUBLE_EQ(twice->AsFloat(), k.Value) << k.RecNo;
    }
  }
  // Data fields stay read-only outside the calculation.
  EXPECT_THROW(num->SetAsFloat(1), db::EDatabaseError);
}

TEST_F(TableTest, ADataLinkWindowShowsConsecutiveVisibleRows) {
  // A list control reads several records through one link without moving the
  // dataset: each place of the link's window must show its own row.
  TFDTable* t = MakeTable(Connection);
  auto* source = new db::TDataSource(&Form);
  source->SetDataSet(t);
  db::TDataLink link;
  link.SetDataSource(source);
  link.SetBufferCount(4);
  t->SetFilter(u"DTYPE <> 'K'");
  t->SetFiltered(true);
  t->Open();
  auto window = [&] {
    Names out;
    int active = link.ActiveRecord();
    for (int i = 0; i < link.RecordCount(); ++i) {
      link.SetActiveRecord(i);
      out.push_back(rtl::ToUtf8(t->FieldByName(u"DNO")->AsString()));
    }
    link.SetActiveRecord(active);
    return out;
  };
  EXPECT_EQ(window(), (Names{"d1", "d3", "d4", "d6"}));
  t->Last();
  EXPECT_EQ(window(), (Names{"d3", "d4", "d6", "d7"}));
  EXPECT_EQ(t->FieldByName(u"DNO")->AsString(), u"d7");
  t->MoveBy(-3);
  EXPECT_EQ(t->FieldByName(u"DNO")->AsString(), u"d3");
  link.SetDataSource(nullptr);
}

TEST_F(TableTest, RecsMaxLimitsTheFetchedRows) {
  Connection->FetchOptions().SetRecsMax(3);
  TFDTable* t = MakeTable(Connection);
  t->Open();
  EXPECT_EQ(t->RecordCount(), 3);
  t->Close();
  Connection->FetchOptions().SetRecsMax(-1);
  t->Open();
  EXPECT_EQ(t->RecordCount(), 7);
}

TEST_F(TableTest, RefreshFetchesChangedRows) {
  TFDTable* t = MakeTable(Connection);
  t->Open();
  t->SetRecNo(2);
  Connection->ExecSQL(u"UPDATE PHRASE SET PHRASE = 'changed' WHERE DNO = 'd2'");
  Connection->ExecSQL(u"INSERT INTO PHRASE (DTYPE, DNO) VALUES ('J', 'd8')");
  t->Refresh();
  EXPECT_EQ(t->RecordCount(), 8);
  EXPECT_EQ(t->FieldByName(u"DNO")->AsString(), u"d2");
  EXPECT_EQ(t->FieldByName(u"PHRASE")->AsString(), u"changed");
}

}  // namespace
}  // namespace phrasetest
