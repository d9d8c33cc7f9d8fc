// Test fixture: a drive root in a fresh temporary folder with a "test" folder
// under it, and a phrase database "\test\PHRASE.SDB" written with SQLite
// directly (not through the layer under test).
//
// The rows cover what the filters must tell apart: DTYPE exactly "J" (twice),
// "K", lower-case "j", " J" and "J " with a blank, and NULL. DNO identifies a
// row; PICT1 holds a blob with a zero byte, an empty blob or NULL.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "phrasedb/FDConnection.h"
#include "phrasedb/FDQuery.h"
#include "phrasedb/FDTable.h"
#include "rtl/Files.h"
#include "rtl/Paths.h"
#include "rtl/Utf.h"

namespace phrasetest {

using rtl::String;

// The application's create statement, character for character.
inline const char* const kCreateStatement =
    "CREATE TABLE IF NOT EXISTS [PHRASE] ([DTYPE]        TEXT, [DNO]          TEXT, "
    "[PHRASE]       TEXT, [NUM]          FLOAT,[PICT1]        BLOB)";

struct PhraseRow {
  std::optional<std::string> DType;  // nullopt = NULL
  std::string DNo;
  std::string Phrase;
  std::optional<double> Num;
  std::optional<std::string> Pict;  // nullopt = NULL
};

inline std::vector<PhraseRow> SampleRows() {
  using namespace std::string_literals;
  return {
      {"J", "d1", "phrase one", 1.5, "\x89PNG\0\x01\xff"s},
      {"K", "d2", "二", 2.0, std::nullopt},
      {"j", "d3", "lower j", std::nullopt, ""s},
      {" J", "d4", "blank before", 4.0, "x"s},
      {std::nullopt, "d5", "null type", 5.0, std::nullopt},
      {"J", "d6", "second J", 6.0, "pict6"s},
      {"J ", "d7", "blank after", 7.0, std::nullopt},
  };
}

// Runs sql on a database opened with SQLite directly; fails the test on error.
inline void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  ASSERT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in: " << sql;
}

inline void WriteRows(sqlite3* db, const std::vector<PhraseRow>& rows) {
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO PHRASE VALUES (?1, ?2, ?3, ?4, ?5)", -1, &stmt, nullptr),
            SQLITE_OK);
  for (const PhraseRow& r : rows) {
    sqlite3_reset(stmt);
    if (r.DType) sqlite3_bind_text(stmt, 1, r.DType->c_str(), -1, SQLITE_TRANSIENT);
    else sqlite3_bind_null(stmt, 1);
    sqlite3_bind_text(stmt, 2, r.DNo.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, r.Phrase.c_str(), -1, SQLITE_TRANSIENT);
    if (r.Num) sqlite3_bind_double(stmt, 4, *r.Num);
    else sqlite3_bind_null(stmt, 4);
    if (r.Pict) sqlite3_bind_blob(stmt, 5, r.Pict->data(), static_cast<int>(r.Pict->size()), SQLITE_TRANSIENT);
    else sqlite3_bind_null(stmt, 5);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  }
  sqlite3_finalize(stmt);
}

class PhraseDbTest : public ::testing::Test {
 protected:
  PhraseDbTest() : FRoot(FTemp.Path()) { rtl::ForceDirectories(FTemp.File(u"test")); }

  // The file-system path of a drive-rooted name such as "\test\PHRASE.SDB".
  std::string Mapped(const char16_t* name) const { return rtl::ToUtf8(rtl::RootedPath(name)); }

  // Writes "\test\PHRASE.SDB" with `schema` (the application's create
  // statement by default) and the rows.
  void MakePhraseDb(const std::vector<PhraseRow>& rows = SampleRows(),
                    const std::string& schema = kCreateStatement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Mapped(u"\\test\\PHRASE.SDB").c_str(), &db), SQLITE_OK);
    Exec(db, schema);
    if (!rows.empty()) WriteRows(db, rows);
    sqlite3_close(db);
  }

  // A connection owned by the form, on "\test\PHRASE.SDB", as the window sets it.
  phrasedb::TFDConnection* MakeConnection(const char16_t* name = u"FDConnection1") {
    auto* c = new phrasedb::TFDConnection(&Form);
    c->SetName(name);
    c->Params().Add(u"StringFormat=Unicode");
    c->Params().Add(u"DriverID=SQLite");
    c->SetLoginPrompt(false);
    c->Params().SetValues(u"Database", u"\\test\\PHRASE.SDB");
    return c;
  }

  // The four persistent fields of the window (DTYPE, DNO, PHRASE as wide memo,
  // PICT1 as blob), named after the dataset.
  void AddPersistentFields(db::TDataSet* ds) {
    for (const char16_t* column : {u"DTYPE", u"DNO", u"PHRASE"}) {
      auto* f = new db::TWideMemoField(&Form);
      f->SetFieldName(column);
      f->SetOrigin(column);
      f->SetName(ds->Name() + column);
      f->SetDataSet(ds);
    }
    auto* pict = new db::TBlobField(&Form);
    pict->SetFieldName(u"PICT1");
    pict->SetOrigin(u"PICT1");
    pict->SetName(ds->Name() + u"PICT1");
    pict->SetDataSet(ds);
  }

  phrasedb::TFDTable* MakeTable(phrasedb::TFDConnection* c, bool persistentFields = true,
                                const char16_t* name = u"FDTable1") {
    auto* t = new phrasedb::TFDTable(&Form);
    t->SetName(name);
    t->SetConnection(c);
    t->SetTableName(u"PHRASE");
    if (persistentFields) AddPersistentFields(t);
    return t;
  }

  phrasedb::TFDQuery* MakeQuery(phrasedb::TFDConnection* c, bool persistentFields = true) {
    auto* q = new phrasedb::TFDQuery(&Form);
    q->SetName(u"FDQuery1");
    q->SetConnection(c);
    if (persistentFields) AddPersistentFields(q);
    return q;
  }

  // DNO of every visible record, walking forward from the first.
  static std::vector<std::string> Dnos(db::TDataSet* ds) {
    std::vector<std::string> out;
    ds->First();
    while (!ds->Eof()) {
      out.push_back(rtl::ToUtf8(ds->FieldByName(u"DNO")->AsString()));
      ds->Next();
    }
    return out;
  }

  rtl::TTempDirectory FTemp{u"phrasedb"};
  rtl::TDriveRootOverride FRoot;
  rtl::TComponent Form;  // owns every component a test makes, like the window
};

// The message of the exception `statement` throws as type E ("" when none).
#define PHRASE_MESSAGE_OF(E, statement)        \
  [&]() -> std::string {                       \
    try {                                      \
      statement;                               \
    } catch (const E& e) {                     \
      return rtl::ToUtf8(e.Message());         \
    }                                          \
    return std::string("<no exception>");      \
  }()

// The sample database written and "FDConnection1" connected to it.
class ConnectedPhraseDbTest : public PhraseDbTest {
 protected:
  void SetUp() override {
    MakePhraseDb();
    Connection = MakeConnection();
    Connection->SetConnected(true);
  }
  phrasedb::TFDConnection* Connection = nullptr;
};

}  // namespace phrasetest
