// A table object read in a single pass (SetSinglePassHint) against its twin
// that holds every row: the same script of operations on both, every
// observation compared (position flags, record numbers and counts, every
// field's value, blob bytes, bookmarks, events, error texts). The scripts go
// beyond the one forward walk, so that each way back to holding every row is
// taken.
#include <numeric>

#include "PhraseDbFixture.h"
#include "dataset/DataLink.h"
#include "dataset/Fields.h"
#include "phrasedb/FDError.h"
#include "rtl/Stream.h"

namespace phrasetest {
namespace {

using phrasedb::TFDTable;
using Log = std::vector<std::string>;

// Twelve rows: the sample rows, then five more whose pictures are all
// different (so a row read from the wrong place shows).
std::vector<PhraseRow> TwelveRows() {
  std::vector<PhraseRow> rows = SampleRows();
  for (int i = 8; i <= 12; ++i)
    rows.push_back({i % 2 == 0 ? "J" : "K", "d" + std::to_string(i), "row " + std::to_string(i),
                    i * 1.25, std::string(static_cast<size_t>(i), static_cast<char>('a' + i))});
  return rows;
}

// What a reader sees of the current record.
void Observe(TFDTable* t, Log& log, const std::string& what) {
  std::string line = what + ":";
  line += t->Bof() ? " bof" : "";
  line += t->Eof() ? " eof" : "";
  line += t->IsEmpty() ? " empty" : "";
  line += " recno=" + std::to_string(t->RecNo());
  if (!t->IsEmpty()) {
    for (db::TField* f : t->Fields()) {
      line += " " + rtl::ToUtf8(f->FieldName()) + "=";
      if (f->IsNull()) line += "<null>";
      else if (f->IsBlob() && f->DataType() == db::ftBlob)
        line += "[" + static_cast<db::TBlobField*>(f)->GetBlobBytes() + "]";
      else line += rtl::ToUtf8(f->AsString());
    }
  }
  log.push_back(line);
}

// Runs step, logging what it raised (as the message) or what it left.
template <typename F>
void Step(TFDTable* t, Log& log, const std::string& what, F step) {
  try {
    step();
  } catch (const rtl::Exception& e) {
    log.push_back(what + ": raised " + rtl::ToUtf8(e.Message()));
    return;
  }
  Observe(t, log, what);
}

void WalkToEnd(TFDTable* t, Log& log) {
  while (!t->Eof()) Step(t, log, "next", [&] { t->Next(); });
}

struct Script {
  const char* Name;
  // Still reading in a single pass when the script ends (only the walk a
  // copy makes keeps it).
  bool StaysSinglePass;
  std::function<void(TFDTable*, Log&)> Run;
};

std::vector<Script> Scripts() {
  return {
      {"the copy's walk: bookmark, walk, back to the bookmark", true,
       [](TFDTable* t, Log& log) {
         db::TBookmark start = t->GetBookmark();
         if (!t->Bof()) t->First();
         WalkToEnd(t, log);
         Step(t, log, "back to start", [&] { t->GotoBookmark(start); });
         log.push_back("valid " + std::to_string(t->BookmarkValid(start)));
       }},
      {"record count and numbers while walking", true,
       [](TFDTable* t, Log& log) {
         t->Next();
         t->Next();
         log.push_back("count " + std::to_string(t->RecordCount()));
         WalkToEnd(t, log);
         log.push_back("count " + std::to_string(t->RecordCount()));
       }},
      {"first again after a walk, then on", false,
       [](TFDTable* t, Log& log) {
         t->MoveBy(4);
         Step(t, log, "first", [&] { t->First(); });
         WalkToEnd(t, log);
       }},
      {"back to a bookmark passed, then on", false,
       [](TFDTable* t, Log& log) {
         t->MoveBy(3);
         db::TBookmark b = t->GetBookmark();
         t->MoveBy(5);
         Step(t, log, "goto", [&] { t->GotoBookmark(b); });
         Step(t, log, "next", [&] { t->Next(); });
         Step(t, log, "prior", [&] { t->Prior(); });
       }},
      {"moving back", false,
       [](TFDTable* t, Log& log) {
         t->MoveBy(6);
         Step(t, log, "prior", [&] { t->Prior(); });
         Step(t, log, "back 3", [&] { t->MoveBy(-3); });
         Step(t, log, "back 9", [&] { t->MoveBy(-9); });
       }},
      {"last, set record number", false,
       [](TFDTable* t, Log& log) {
         t->Next();
         Step(t, log, "last", [&] { t->Last(); });
         Step(t, log, "recno 5", [&] { t->SetRecNo(5); });
         Step(t, log, "recno 40", [&] { t->SetRecNo(40); });
       }},
      {"filter switched on midway", false,
       [](TFDTable* t, Log& log) {
         t->MoveBy(2);
         Step(t, log, "filter", [&] {
           t->SetFilter(u"DTYPE = 'J'");
           t->SetFiltered(true);
         });
         WalkToEnd(t, log);
         Step(t, log, "bad filter", [&] { t->SetFilter(u"DTYPE = "); });
       }},
      {"locate a row passed and one ahead", false,
       [](TFDTable* t, Log& log) {
         t->MoveBy(5);
         Step(t, log, "locate d2", [&] { log.push_back(std::to_string(t->Locate(u"DNO", u"d2", {}))); });
         Step(t, log, "locate d11", [&] { log.push_back(std::to_string(t->Locate(u"DNO", u"d11", {}))); });
       }},
      {"edit, append and delete midway", false,
       [](TFDTable* t, Log& log) {
         t->MoveBy(3);
         Step(t, log, "edit", [&] {
           t->Edit();
           t->FieldByName(u"PHRASE")->SetAsString(u"edited");
           t->Post();
         });
         Step(t, log, "append", [&] {
           t->Append();
           t->FieldByName(u"DNO")->SetAsString(u"d13");
           t->Post();
         });
         t->First();
         t->MoveBy(6);
         Step(t, log, "delete", [&] { t->Delete(); });
         t->First();
         WalkToEnd(t, log);
       }},
      {"refresh midway", false,
       [](TFDTable* t, Log& log) {
         t->MoveBy(4);
         Step(t, log, "refresh", [&] { t->Refresh(); });
         WalkToEnd(t, log);
       }},
      {"a blob stream kept while the walk goes on", true,
       [](TFDTable* t, Log& log) {
         t->MoveBy(8);
         auto* pict = t->FieldByName(u"PICT1");
         auto stream = t->CreateBlobStream(pict, db::bmRead);
         auto streamText = t->CreateBlobStream(t->FieldByName(u"PHRASE"), db::bmRead);
         WalkToEnd(t, log);
         std::string bytes(static_cast<size_t>(stream->Size()), '\0');
         stream->ReadBuffer(bytes.data(), stream->Size());
         log.push_back("kept [" + bytes + "] " + std::to_string(streamText->Size()));
       }},
      {"a data link window of four records", false,
       [](TFDTable* t, Log& log) {
         auto source = std::make_unique<db::TDataSource>();
         source->SetDataSet(t);
         db::TDataLink link;
         link.SetDataSource(source.get());
         link.SetBufferCount(4);
         for (int k = 0; k < 3; ++k) {
           const int active = link.ActiveRecord();
           for (int i = 0; i < link.RecordCount(); ++i) {
             link.SetActiveRecord(i);
             Observe(t, log, "window " + std::to_string(i));
           }
           link.SetActiveRecord(active);
           t->MoveBy(4);
         }
         link.SetDataSource(nullptr);
       }},
  };
}

class SinglePassTest : public PhraseDbTest {
 protected:
  void SetUp() override { MakePhraseDb(TwelveRows()); }

  // A fresh database for each twin (scripts write), the twin opened with or
  // without the hint; default fields, so every column shows (NUM too).
  TFDTable* OpenTwin(bool singlePass, Log& events) {
    auto* c = MakeConnection();
    c->SetConnected(true);
    TFDTable* t = MakeTable(c, /*persistentFields=*/false);
    t->BeforeScroll = [&events](db::TDataSet* ds) {
      events.push_back("before scroll " + std::to_string(ds->RecNo()));
    };
    t->AfterScroll = [&events](db::TDataSet* ds) {
      events.push_back("after scroll " + std::to_string(ds->RecNo()));
    };
    t->SetSinglePassHint(singlePass);
    t->Open();
    return t;
  }
};

TEST_F(SinglePassTest, EveryScriptSeesWhatTheHeldRowsShow) {
  for (const Script& script : Scripts()) {
    SCOPED_TRACE(script.Name);
    Log logs[2], events[2];
    bool single[2] = {false, false};
    for (int twin = 0; twin < 2; ++twin) {
      MakePhraseDb({}, "DROP TABLE IF EXISTS PHRASE");
      MakePhraseDb(TwelveRows());
      TFDTable* t = OpenTwin(twin == 1, events[twin]);
      if (twin == 1) ASSERT_TRUE(t->ReadingSinglePass());
      Observe(t, logs[twin], "open");
      script.Run(t, logs[twin]);
      single[twin] = t->ReadingSinglePass();
      t->Close();
      EXPECT_FALSE(t->ReadingSinglePass());
      phrasedb::TFDConnection* c = t->Connection();
      delete t;
      delete c;
    }
    EXPECT_EQ(logs[1], logs[0]);
    EXPECT_EQ(events[1], events[0]);
    EXPECT_FALSE(single[0]);
    EXPECT_EQ(single[1], script.StaysSinglePass);
  }
}

TEST_F(SinglePassTest, TheWalkHoldsNoMoreThanTwoRows) {
  // The point of the pass: rows passed are not kept.
  Log events;
  TFDTable* t = OpenTwin(true, events);
  EXPECT_EQ(t->FetchedRowCount(), 1);
  t->MoveBy(7);
  EXPECT_EQ(t->FetchedRowCount(), 8);
  EXPECT_EQ(t->FieldByName(u"DNO")->AsString(), u"d8");
  WalkToEnd(t, events);
  EXPECT_TRUE(t->ReadingSinglePass());
  EXPECT_EQ(t->FetchedRowCount(), 12);
  // Closing forgets the hint: the next opening holds every row.
  t->Close();
  t->Open();
  EXPECT_FALSE(t->ReadingSinglePass());
  EXPECT_EQ(t->FetchedRowCount(), 12);
}

TEST_F(SinglePassTest, OnlyRepeatableUnfilteredTablesAreReadInOnePass) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Mapped(u"\\test\\PHRASE.SDB").c_str(), &db), SQLITE_OK);
  Exec(db, "CREATE VIEW V AS SELECT * FROM PHRASE");
  Exec(db, "CREATE TABLE U (A, B TEXT)");  // A: typed by its values
  Exec(db, "INSERT INTO U VALUES (1, 'x'), (2.5, 'y')");
  Exec(db, "CREATE TABLE W (K TEXT PRIMARY KEY, V TEXT) WITHOUT ROWID");
  Exec(db, "INSERT INTO W VALUES ('a', 'x')");
  sqlite3_close(db);
  auto* c = MakeConnection();
  struct Case {
    const char16_t* Table;
    const char16_t* Filter;
    bool SinglePass;
    int Count;
  } cases[] = {{u"PHRASE", u"", true, 12},       {u"PHRASE", u"DTYPE = 'J'", false, 5},
               {u"V", u"", false, 12},           {u"U", u"", false, 2},
               {u"W", u"", false, 1},            {u"PHRASE", u"  ", true, 12}};
  for (const Case& k : cases) {
    SCOPED_TRACE(rtl::ToUtf8(k.Table) + " / " + rtl::ToUtf8(k.Filter));
    auto* t = new TFDTable(&Form);
    t->SetConnection(c);
    t->SetTableName(k.Table);
    t->SetFilter(k.Filter);
    t->SetFiltered(true);
    t->SetSinglePassHint(true);
    t->Open();
    EXPECT_EQ(t->ReadingSinglePass(), k.SinglePass);
    EXPECT_EQ(t->RecordCount(), k.Count);
    int walked = 0;
    for (; !t->Eof(); t->Next()) ++walked;
    EXPECT_EQ(walked, k.Count);
    delete t;
  }
  // U's column A: a float column (its first value an integer) as when held.
  auto* u = new TFDTable(&Form);
  u->SetConnection(c);
  u->SetTableName(u"U");
  u->SetSinglePassHint(true);
  u->Open();
  EXPECT_EQ(u->FieldByName(u"A")->DataType(), db::ftLargeint);
  delete u;
}

TEST_F(SinglePassTest, RowLimitAndEmptyTable) {
  auto* c = MakeConnection();
  c->FetchOptions().SetRecsMax(5);
  TFDTable* t = MakeTable(c);
  t->SetSinglePassHint(true);
  t->Open();
  ASSERT_TRUE(t->ReadingSinglePass());
  EXPECT_EQ(t->RecordCount(), 5);
  EXPECT_EQ(Dnos(t), (std::vector<std::string>{"d1", "d2", "d3", "d4", "d5"}));
  t->Close();
  c->FetchOptions().SetRecsMax(-1);
  c->ExecSQL(u"DELETE FROM PHRASE");
  t->SetSinglePassHint(true);
  t->Open();
  ASSERT_TRUE(t->ReadingSinglePass());
  EXPECT_TRUE(t->IsEmpty());
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->RecordCount(), 0);
  EXPECT_EQ(t->RecNo(), -1);
  t->Last();
  EXPECT_TRUE(t->IsEmpty());
}

TEST_F(SinglePassTest, TheRowsStayThoseOfTheOpeningWhenAnotherConnectionWrites) {
  // In WAL mode a writer may commit while the pass reads; the pass keeps its
  // read transaction, so its count and a return to every row still show
  // the database as it was when it opened, as held rows would.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Mapped(u"\\test\\PHRASE.SDB").c_str(), &db), SQLITE_OK);
  Exec(db, "PRAGMA journal_mode=WAL");
  auto* c = MakeConnection();
  TFDTable* t = MakeTable(c);
  t->SetSinglePassHint(true);
  t->Open();
  t->MoveBy(2);
  Exec(db, "INSERT INTO PHRASE (DTYPE, DNO) VALUES ('J', 'd13')");
  Exec(db, "UPDATE PHRASE SET DNO = 'changed' WHERE DNO = 'd1'");
  EXPECT_EQ(t->RecordCount(), 12);
  t->MoveBy(3);
  EXPECT_EQ(t->FieldByName(u"DNO")->AsString(), u"d6");
  ASSERT_TRUE(t->ReadingSinglePass());
  t->Last();  // every row again
  EXPECT_FALSE(t->ReadingSinglePass());
  EXPECT_EQ(t->RecordCount(), 12);
  EXPECT_EQ(t->FieldByName(u"DNO")->AsString(), u"d12");
  t->First();
  EXPECT_EQ(t->FieldByName(u"DNO")->AsString(), u"d1");
  t->Close();
  t->Open();  // a new opening sees the writes
  EXPECT_EQ(t->RecordCount(), 13);
  sqlite3_close(db);
}

}  // namespace
}  // namespace phrasetest
