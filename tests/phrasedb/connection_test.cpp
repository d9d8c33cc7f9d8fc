// TFDConnection: connecting (file, in-memory, missing folder), parameters that
// disconnect, deferred connection while loading, and ExecSQL.
#include "PhraseDbFixture.h"

#include "phrasedb/FDError.h"
#include "rtl/Files.h"

namespace phrasetest {
namespace {

using phrasedb::EFDDBEngineException;
using phrasedb::EFDException;
using phrasedb::TFDConnection;

// Column name and declared type of every column of `table`, by PRAGMA table_info.
std::vector<std::pair<std::string, std::string>> TableInfo(const std::string& file,
                                                           const std::string& table) {
  std::vector<std::pair<std::string, std::string>> out;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  std::string sql = "PRAGMA table_info(" + table + ")";
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
  // Rows come back in the table's column order, so comparing with a vector also checks order, e.g.
  // DTYPE before DNO.
  while (sqlite3_step(stmt) == SQLITE_ROW)
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                     reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

// CountRows uses a separate read-only handle, so the count shows what reached the file on disk
// rather than what the connection sees.
int64_t CountRows(const std::string& file, const std::string& table) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  std::string sql = "SELECT count(*) FROM " + table;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  int64_t n = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return n;
}

class ConnectionTest : public PhraseDbTest {};

// Neither connection has a Database parameter, so each connects to its own in-memory database. A
// table created through a is therefore unknown to b.
TEST_F(ConnectionTest, EmptyDatabaseIsPrivateInMemoryDatabase) {
  auto* a = new TFDConnection(&Form);
  auto* b = new TFDConnection(&Form);
  a->SetConnected(true);
  b->SetConnected(true);
  ASSERT_TRUE(a->Connected());
  a->ExecSQL(u"CREATE TABLE T (X INTEGER)");
  // A text with two statements answers the sum of their affected rows, 1 + 1 = 2.
  EXPECT_EQ(a->ExecSQL(u"INSERT INTO T VALUES (1); INSERT INTO T VALUES (2)"), 2);
  // The second connection has a database of its own, without T.
  EXPECT_THROW(b->ExecSQL(u"INSERT INTO T VALUES (3)"), EFDDBEngineException);
  // Nothing was written to the drive root.
  EXPECT_FALSE(rtl::FileExists(FTemp.File(u"test/PHRASE.SDB")));
}

// MakeConnection's Database parameter maps under the temporary root to test/PHRASE.SDB. Connecting
// creates that file when it is absent.
TEST_F(ConnectionTest, ConnectingCreatesMissingFileUnderMappedRoot) {
  TFDConnection* c = MakeConnection();
  EXPECT_EQ(c->DatabasePath(), FTemp.File(u"test/PHRASE.SDB"));
  c->SetConnected(true);
  EXPECT_TRUE(c->Connected());
  EXPECT_TRUE(rtl::FileExists(FTemp.File(u"test/PHRASE.SDB")));
}

TEST_F(ConnectionTest, AFileThatCannotBeOpenedIsNamedWithItsCause) {
  // SQLite's text first, then the file and why it cannot be opened.
  struct Case {
    const char* name;
    const char16_t* database;
    std::string detail;
  } cases[] = {
      {"missing folder", u"\\nofolder\\PHRASE.SDB",
       ": \"" + Mapped(u"\\nofolder\\PHRASE.SDB") + "\" (the folder \"" +
           Mapped(u"\\nofolder") + "\" does not exist)"},
      {"a folder in the file's place", u"\\test\\PHRASE.SDB",
       ": \"" + Mapped(u"\\test\\PHRASE.SDB") + "\" (it is a folder, not a database file)"},
  };
  // Forcing directories on the full file path makes PHRASE.SDB itself a folder, which is the
  // second case. The folder \nofolder of the first case is still never created.
  ASSERT_TRUE(rtl::ForceDirectories(FTemp.File(u"test/PHRASE.SDB")));
  for (const Case& k : cases) {
    TFDConnection* c = MakeConnection();
    c->Params().SetValues(u"Database", k.database);
    // The message starts with the component name, then SQLite's text, then the case's detail: the
    // mapped path in quotes and the cause in parentheses.
    EXPECT_EQ(PHRASE_MESSAGE_OF(EFDDBEngineException, c->SetConnected(true)),
              "FDConnection1: unable to open database file" + k.detail)
        << k.name;
    EXPECT_FALSE(c->Connected()) << k.name;
    // The error is a database error of the framework.
    EXPECT_THROW(c->SetConnected(true), db::EDatabaseError) << k.name;
    delete c;
  }
}

// A DriverID other than SQLite is refused before any file is touched. The start-up test passes
// "SQLite", so the driver check ignores case.
TEST_F(ConnectionTest, UnsupportedDriverIsRefused) {
  TFDConnection* c = MakeConnection();
  c->Params().SetValues(u"DriverID", u"Ora");
  EXPECT_THROW(c->SetConnected(true), EFDException);
  EXPECT_FALSE(c->Connected());
  c->Params().SetValues(u"DriverID", u"sqlite");
  c->SetConnected(true);
  EXPECT_TRUE(c->Connected());
}

// Changing any parameter of a live connection, even StringFormat, disconnects it and closes the
// tables open on it.
TEST_F(ConnectionTest, ParameterChangeDisconnectsAndClosesDataSets) {
  MakePhraseDb();
  TFDConnection* c = MakeConnection();
  c->SetConnected(true);
  phrasedb::TFDTable* t = MakeTable(c);
  t->Open();
  ASSERT_TRUE(t->Active());
  c->Params().SetValues(u"StringFormat", u"unicode");
  EXPECT_FALSE(c->Connected());
  EXPECT_FALSE(t->Active());
  // Reconnecting uses the new parameters: the database is now the new file.
  c->Params().SetValues(u"Database", u"\\test\\newPhrase.sdb");
  c->SetConnected(true);
  EXPECT_TRUE(rtl::FileExists(FTemp.File(u"test/newPhrase.sdb")));
}

// While loading, SetConnected(true) is only remembered, and Loaded() performs it. At that point
// Database is unset, so the connection opens in memory.
TEST_F(ConnectionTest, StartsInMemoryWhileLoadingThenMovesToFile) {
  // The window's start-up: stored as connected without a database, then the
  // creation handler points it at the phrase file and connects again.
  MakePhraseDb();
  auto* c = new TFDConnection(&Form);
  c->SetLoading(true);
  c->Params().Add(u"StringFormat=Unicode");
  c->Params().Add(u"DriverID=SQLite");
  c->SetConnected(true);
  EXPECT_FALSE(c->Connected());  // held back while loading
  c->Loaded();
  ASSERT_TRUE(c->Connected());
  // The in-memory database has no PHRASE table, so the statement fails instead of deleting phrase
  // rows.
  EXPECT_THROW(c->ExecSQL(u"DELETE FROM PHRASE"), EFDDBEngineException);  // in-memory: no PHRASE
  c->Params().SetValues(u"Database", u"\\test\\PHRASE.SDB");
  // Setting Database disconnects, as any parameter change does, so the next connect opens the
  // phrase file.
  EXPECT_FALSE(c->Connected());
  c->SetConnected(true);
  // The phrase file made by MakePhraseDb holds exactly one row with DTYPE 'K', so one row is
  // updated.
  EXPECT_EQ(c->ExecSQL(u"UPDATE PHRASE SET NUM = 0 WHERE DTYPE = 'K'"), 1);
}

TEST_F(ConnectionTest, DisconnectClosesDataSetsOnIt) {
  MakePhraseDb();
  TFDConnection* c = MakeConnection();
  phrasedb::TFDTable* t = MakeTable(c);
  phrasedb::TFDQuery* q = MakeQuery(c);
  q->SQL().SetText(u"select * from PHRASE ");
  t->Open();  // connects the connection on the way
  q->Open();
  EXPECT_TRUE(c->Connected());
  c->SetConnected(false);
  EXPECT_FALSE(t->Active());
  EXPECT_FALSE(q->Active());
}

TEST_F(ConnectionTest, CreateStatementMakesFiveColumnsAndNoRows) {
  // Any edit to the text of kCreateStatement changes this length and fails here before the table
  // checks run.
  ASSERT_EQ(std::string(kCreateStatement).size(), 141u);
  auto* c = new TFDConnection(&Form);
  c->SetConnected(false);
  c->Params().SetValues(u"Database", u"\\test\\newPhrase.sdb");
  c->Params().SetValues(u"StringFormat", u"unicode");
  c->FetchOptions().SetRecsMax(-1);
  c->FetchOptions().SetAutoFetchAll(phrasedb::afAll);
  c->SetConnected(true);
  // The second argument is the ignore-missing-object flag tested further down. With false, any
  // SQLite error throws.
  c->ExecSQL(rtl::FromUtf8(kCreateStatement), false);
  std::string file = Mapped(u"\\test\\newPhrase.sdb");
  std::vector<std::pair<std::string, std::string>> expected = {
      {"DTYPE", "TEXT"}, {"DNO", "TEXT"}, {"PHRASE", "TEXT"}, {"NUM", "FLOAT"}, {"PICT1", "BLOB"}};
  EXPECT_EQ(TableInfo(file, "PHRASE"), expected);
  EXPECT_EQ(CountRows(file, "PHRASE"), 0);
  // IF NOT EXISTS: running it again is no error.
  EXPECT_EQ(c->ExecSQL(rtl::FromUtf8(kCreateStatement)), 0);
  EXPECT_TRUE(c->Connected());
}

// Counts are only changed rows. The UPDATE hits B = 2 and B = 3, giving 2. The DELETE removes 3
// rows and the INSERT adds 1, giving 4. The SELECT counts 0.
TEST_F(ConnectionTest, ExecSQLRowCountsAndErrors) {
  auto* c = new TFDConnection(&Form);
  c->SetName(u"FDConnection2");
  struct Case {
    const char16_t* Sql;
    int64_t Rows;
  } cases[] = {
      {u"CREATE TABLE T (A TEXT, B INTEGER)", 0},
      {u"INSERT INTO T VALUES ('a', 1), ('b', 2), ('c', 3)", 3},
      {u"UPDATE T SET B = B + 1 WHERE B >= 2", 2},
      {u"SELECT * FROM T", 0},  // rows returned are not counted
      {u"DELETE FROM T; INSERT INTO T VALUES ('z', 9)", 4},
      {u"  /* only a comment */  ", 0},
  };
  // Texts run in order on one in-memory database, so each case sees the table as the earlier cases
  // left it.
  for (const Case& k : cases) EXPECT_EQ(c->ExecSQL(k.Sql), k.Rows) << rtl::ToUtf8(k.Sql);
  EXPECT_EQ(PHRASE_MESSAGE_OF(EFDDBEngineException, c->ExecSQL(u"SELEC 1")),
            "FDConnection2: near \"SELEC\": syntax error");
  EXPECT_EQ(PHRASE_MESSAGE_OF(EFDDBEngineException, c->ExecSQL(u"DROP TABLE MISSING")),
            "FDConnection2: no such table: MISSING");
}

TEST_F(ConnectionTest, IgnoreMissingObjectOnlyIgnoresMissingObjects) {
  auto* c = new TFDConnection(&Form);
  // The connection was never connected, so ExecSQL connects first, to an in-memory database since
  // Database is unset. Each DROP of a missing object then answers 0 instead of throwing.
  EXPECT_EQ(c->ExecSQL(u"DROP TABLE MISSING", true), 0);
  EXPECT_EQ(c->ExecSQL(u"DROP INDEX MISSING_IX", true), 0);
  EXPECT_EQ(c->ExecSQL(u"DROP VIEW MISSING_V", true), 0);
  EXPECT_THROW(c->ExecSQL(u"CREATE TABLE (", true), EFDDBEngineException);
  c->ExecSQL(u"CREATE TABLE T (A)");
  // The flag covers only "no such object" errors. A syntax error or an object that already exists
  // still throws.
  EXPECT_THROW(c->ExecSQL(u"CREATE TABLE T (A)", true), EFDDBEngineException);  // exists
}

TEST_F(ConnectionTest, ConnectionFreedBeforeItsDataSetLeavesNoDanglingLink) {
  MakePhraseDb();
  TFDConnection* c = MakeConnection();
  // The table has no owner, so only its link to c ties the two together.
  auto* t = new phrasedb::TFDTable(nullptr);
  t->SetConnection(c);
  t->SetTableName(u"PHRASE");
  t->Open();
  EXPECT_EQ(c->DataSetCount(), 1);
  // Freeing the connection closes the dataset and clears its Connection. Opening it afterwards
  // throws instead of using a freed object.
  delete c;
  EXPECT_FALSE(t->Active());
  EXPECT_EQ(t->Connection(), nullptr);
  EXPECT_THROW(t->Open(), EFDException);  // no connection
  delete t;
}

TEST_F(ConnectionTest, DataSetFreedBeforeConnectionIsForgotten) {
  MakePhraseDb();
  TFDConnection* c = MakeConnection();
  auto* t = new phrasedb::TFDTable(nullptr);
  t->SetConnection(c);
  t->SetTableName(u"PHRASE");
  t->Open();
  // Freeing the dataset unregisters it from the connection, so a later disconnect has nothing to
  // close.
  delete t;
  EXPECT_EQ(c->DataSetCount(), 0);
  c->SetConnected(false);  // must not touch the freed dataset
  EXPECT_FALSE(c->Connected());
}

}  // namespace
}  // namespace phrasetest
