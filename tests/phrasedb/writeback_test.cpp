// The table object writing back: Append/Insert, Edit, Post, Delete, Cancel and
// Locate against a real SQLite file, each result read with SQLite's own API.
#include <sqlite3.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PhraseDbFixture.h"
#include "rtl/Format.h"
#include "rtl/Stream.h"
#include "rtl/StrUtils.h"
#include "rtl/Variant.h"

namespace phrasetest {
namespace {

using namespace std::string_literals;
using phrasedb::TFDTable;

// One row as SQLite holds it: column name -> value text ("<null>" for NULL,
// blobs as their bytes, numbers as SQLite prints them).
using SqlRow = std::map<std::string, std::string>;

class WriteBackTest : public ConnectedPhraseDbTest {
 protected:
  // Every row of `table` in rowid order, read with SQLite directly.
  std::vector<SqlRow> ReadRows(const std::string& table = "PHRASE") {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(Mapped(u"\\test\\PHRASE.SDB").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    std::vector<SqlRow> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      SqlRow row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        std::string name = sqlite3_column_name(stmt, c);
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
          row[name] = "<null>";
        } else {
          const void* p = sqlite3_column_blob(stmt, c);
          int n = sqlite3_column_bytes(stmt, c);
          row[name] = std::string(static_cast<const char*>(p ? p : ""), static_cast<size_t>(n));
        }
      }
      rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }
  // The one row whose DNO is dno ("" row when none).
  SqlRow RowOf(const std::string& dno) {
    for (const SqlRow& r : ReadRows())
      if (r.at("DNO") == dno) return r;
    return {};
  }
  std::string Dno(db::TDataSet* t) { return rtl::ToUtf8(t->FieldByName(u"DNO")->AsString()); }
};

TEST_F(WriteBackTest, AppendPostsEveryValueAsSQLiteStoresIt) {
  TFDTable* t = MakeTable(Connection, false);  // all five columns
  t->Open();
  EXPECT_TRUE(t->CanModify());
  t->SetRecNo(3);
  t->Append();
  t->FieldByName(u"DTYPE")->SetAsString(u"J");
  t->FieldByName(u"DNO")->SetAsString(u"n8");
  t->FieldByName(u"PHRASE")->SetAsString(rtl::U("中文短语 and '); DROP TABLE PHRASE; --"));
  t->FieldByName(u"NUM")->SetAsFloat(8.25);
  static_cast<db::TBlobField*>(t->FieldByName(u"PICT1"))->SetBlobBytes("\x89PNG\0\x02"s);
  // Until Post nothing reaches the file; the fields show the pending values.
  EXPECT_EQ(ReadRows().size(), 7u);
  EXPECT_EQ(Dno(t), "n8");
  EXPECT_DOUBLE_EQ(t->FieldByName(u"NUM")->AsFloat(), 8.25);
  t->Post();
  EXPECT_EQ(t->State(), db::dsBrowse);
  EXPECT_EQ(t->RecordCount(), 8);
  EXPECT_EQ(t->RecNo(), 8);  // a new row joins the end
  EXPECT_EQ(Dno(t), "n8");
  SqlRow want{{"DTYPE", "J"},
              {"DNO", "n8"},
              {"PHRASE", "中文短语 and '); DROP TABLE PHRASE; --"},
              {"NUM", "8.25"},
              {"PICT1", "\x89PNG\0\x02"s}};
  EXPECT_EQ(RowOf("n8"), want);
  // An unwritten column stays NULL; text into the FLOAT column gets its affinity.
  t->Append();
  t->FieldByName(u"DNO")->SetAsString(u"n9");
  t->Post();
  EXPECT_EQ(RowOf("n9").at("PICT1"), "<null>");
  EXPECT_EQ(RowOf("n9").at("NUM"), "<null>");
  EXPECT_EQ(ReadRows().size(), 9u);
}

TEST_F(WriteBackTest, EditChangesOnlyTheWrittenColumnsOfItsRow) {
  TFDTable* t = MakeTable(Connection, false);
  t->Open();
  ASSERT_TRUE(t->Locate(u"DNO", rtl::Variant(u"d2"), {}));
  auto before = ReadRows();
  t->Edit();
  t->FieldByName(u"PHRASE")->SetAsString(u"changed");
  t->FieldByName(u"PICT1")->Clear();
  t->Post();
  auto after = ReadRows();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    if (before[i].at("DNO") != "d2") {
      EXPECT_EQ(after[i], before[i]);
      continue;
    }
    SqlRow want = before[i];
    want["PHRASE"] = "changed";
    want["PICT1"] = "<null>";
    EXPECT_EQ(after[i], want);
  }
  EXPECT_EQ(Dno(t), "d2");
  EXPECT_EQ(t->FieldByName(u"PHRASE")->AsString(), u"changed");
  EXPECT_TRUE(t->FieldByName(u"PICT1")->IsNull());
  // A cancelled edit writes nothing.
  t->Edit();
  t->FieldByName(u"PHRASE")->SetAsString(u"not kept");
  t->Cancel();
  EXPECT_EQ(ReadRows(), after);
  EXPECT_EQ(t->FieldByName(u"PHRASE")->AsString(), u"changed");
}

TEST_F(WriteBackTest, TextReadsTheSameAfterAppendEditAndDelete) {
  // The rows are held as UTF-8 and read as UTF-16; after writes (a new row at
  // the end, a row read back in place, a hidden row) every other row still
  // reads as before, and the UTF-8 shortcut of copies agrees with AsString.
  TFDTable* t = MakeTable(Connection, false);
  t->Open();
  auto texts = [&] {
    std::vector<String> all;
    for (t->First(); !t->Eof(); t->Next()) {
      db::TField* phrase = t->FieldByName(u"PHRASE");
      std::string_view utf8;
      EXPECT_TRUE(t->GetTextUtf8(phrase, utf8));
      EXPECT_EQ(rtl::FromUtf8(utf8), phrase->AsString());
      all.push_back(rtl::FromUtf8(Dno(t)) + u"=" + phrase->AsString());
    }
    return all;
  };
  std::vector<String> before = texts();
  const String chinese = rtl::U("新的中文詞組，超過三十個位元組的長句子");
  t->Append();
  t->FieldByName(u"DNO")->SetAsString(u"n9");
  t->FieldByName(u"PHRASE")->SetAsString(chinese);
  // A value waiting in the edit is not the fetched one: no shortcut.
  std::string_view utf8;
  EXPECT_FALSE(t->GetTextUtf8(t->FieldByName(u"PHRASE"), utf8));
  t->Post();
  before.push_back(u"n9=" + chinese);
  EXPECT_EQ(texts(), before);
  ASSERT_TRUE(t->Locate(u"DNO", rtl::Variant(u"d2"), {}));  // "二"
  t->Edit();
  t->FieldByName(u"PHRASE")->SetAsString(rtl::U("二〇二六"));
  t->Post();
  for (String& s : before)
    if (s.rfind(u"d2=", 0) == 0) s = u"d2=" + rtl::U("二〇二六");
  EXPECT_EQ(texts(), before);
  ASSERT_TRUE(t->Locate(u"DNO", rtl::Variant(u"d1"), {}));
  t->Delete();
  before.erase(before.begin());
  EXPECT_EQ(texts(), before);
  // Null text has no shortcut either.
  ASSERT_TRUE(t->Locate(u"DNO", rtl::Variant(u"d5"), {}));
  EXPECT_FALSE(t->GetTextUtf8(t->FieldByName(u"DTYPE"), utf8));
}

TEST_F(WriteBackTest, BlobBytesAreWhatTheBlobStreamReads) {
  // The bytes shortcut of copies: for every fetched blob (one with a zero
  // byte, an empty one, NULL) exactly the read stream's bytes; no answer for
  // NULL, for text, or for a value waiting in an edit; after the post the
  // bytes SQLite stored.
  TFDTable* t = MakeTable(Connection);
  t->Open();
  db::TField* pict = t->FieldByName(u"PICT1");
  auto streamBytes = [&] {
    auto stream = t->CreateBlobStream(pict, db::bmRead);
    std::string bytes(static_cast<size_t>(stream->Size()), '\0');
    if (!bytes.empty()) stream->ReadBuffer(bytes.data(), stream->Size());
    return bytes;
  };
  int answered = 0;
  std::string_view bytes;
  for (t->First(); !t->Eof(); t->Next()) {
    SCOPED_TRACE(Dno(t));
    const bool answers = t->GetBlobBytes(pict, bytes);
    EXPECT_EQ(answers, !pict->IsNull());
    if (answers) {
      EXPECT_EQ(std::string(bytes), streamBytes());
    }
    answered += answers ? 1 : 0;
    EXPECT_FALSE(t->GetBlobBytes(t->FieldByName(u"PHRASE"), bytes));
  }
  EXPECT_EQ(answered, 4);  // d1, d3 (empty), d4, d6
  ASSERT_TRUE(t->Locate(u"DNO", rtl::Variant(u"d1"), {}));
  t->Edit();
  static_cast<db::TBlobField*>(pict)->SetBlobBytes("new\0bytes"s);
  EXPECT_FALSE(t->GetBlobBytes(pict, bytes));
  t->Post();
  ASSERT_TRUE(t->GetBlobBytes(pict, bytes));
  EXPECT_EQ(std::string(bytes), "new\0bytes"s);
  EXPECT_EQ(RowOf("d1").at("PICT1"), "new\0bytes"s);
}

TEST_F(WriteBackTest, DeleteRemovesTheRowAndMovesToTheNext) {
  TFDTable* t = MakeTable(Connection);
  t->Open();
  ASSERT_TRUE(t->Locate(u"DNO", rtl::Variant(u"d4"), {}));
  t->Delete();
  EXPECT_EQ(Dno(t), "d5");
  EXPECT_EQ(t->RecordCount(), 6);
  EXPECT_TRUE(RowOf("d4").empty());
  EXPECT_EQ(ReadRows().size(), 6u);
  t->Last();
  t->Delete();
  EXPECT_EQ(Dno(t), "d6");
  EXPECT_EQ(Dnos(t), (std::vector<std::string>{"d1", "d2", "d3", "d5", "d6"}));
}

TEST_F(WriteBackTest, LocateFindsExactValuesThroughBoundParameters) {
  TFDTable* t = MakeTable(Connection);
  t->SetFilter(u"DNO <> 'd6'");
  t->SetFiltered(true);
  t->Open();
  struct Case {
    const char16_t* Fields;
    rtl::Variant Key;
    db::TLocateOptions Options;
    const char* Found;  // DNO of the record moved to, nullptr: not found
  };
  auto pair = [](rtl::Variant a, rtl::Variant b) {
    rtl::Variant v = rtl::VarArrayCreate({0, 1}, rtl::varVariant);
    v.SetElement(0, a);
    v.SetElement(1, b);
    return v;
  };
  const Case cases[] = {
      {u"DNO", rtl::Variant(u"d3"), {}, "d3"},
      {u"DTYPE", rtl::Variant(u"J"), {}, "d1"},
      {u"DTYPE", rtl::Variant(u"j"), {}, "d3"},  // case-sensitive
      {u"DTYPE", rtl::Variant(u"j"), {db::loCaseInsensitive}, "d1"},
      {u"DTYPE;DNO", pair(rtl::Variant(u"J"), rtl::Variant(u"d6")), {}, nullptr},  // filtered out
      {u"DTYPE;DNO", pair(rtl::Variant(u"J "), rtl::Variant(u"d7")), {}, "d7"},
      {u"DTYPE", rtl::Variant::Null(), {}, "d5"},
      {u"PHRASE", rtl::Variant(u"blank"), {db::loPartialKey}, "d4"},
      {u"PHRASE", rtl::Variant(u"blank"), {}, nullptr},
      {u"DNO", rtl::Variant(u"x' OR '1'='1"), {}, nullptr},
      {u"PHRASE", rtl::Variant(rtl::U("二")), {}, "d2"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(rtl::ToUtf8(k.Fields) + " " + (k.Found ? k.Found : "none"));
    t->Locate(u"DNO", rtl::Variant(u"d1"), {});
    EXPECT_EQ(t->Locate(k.Fields, k.Key, k.Options), k.Found != nullptr);
    EXPECT_EQ(Dno(t), k.Found ? k.Found : "d1");  // not found: stays
  }
  EXPECT_THROW(t->Locate(u"NOPE", rtl::Variant(u"x"), {}), db::EDatabaseError);
}

TEST_F(WriteBackTest, NamesAreQuotedIdentifiersOfTheTablesColumns) {
  Connection->ExecSQL(u"CREATE TABLE \"odd \"\"t\"\"\" (\"a b\" TEXT, \"select\" TEXT, \"x;y\" FLOAT)");
  TFDTable* t = MakeTable(Connection, false);
  t->SetTableName(u"odd \"t\"");
  t->Open();
  for (int i = 1; i <= 3; ++i) {
    t->Append();
    t->FieldByName(u"a b")->SetAsString(u"row" + rtl::IntToStr(i));
    t->FieldByName(u"select")->SetAsString(u"v");
    t->FieldByName(u"x;y")->SetAsFloat(i);
    t->Post();
  }
  ASSERT_TRUE(t->Locate(u"a b", rtl::Variant(u"row2"), {}));
  t->Edit();
  t->FieldByName(u"select")->SetAsString(u"w");
  t->Post();
  auto rows = ReadRows("odd \"\"t\"\"");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (SqlRow{{"a b", "row2"}, {"select", "w"}, {"x;y", "2.0"}}));
  EXPECT_EQ(rows[2].at("select"), "v");
}

TEST_F(WriteBackTest, AStreamOpenedBeforeAPostKeepsItsBytes) {
  TFDTable* t = MakeTable(Connection);
  t->Open();
  auto* pict = t->FieldByName(u"PICT1");
  auto kept = t->CreateBlobStream(pict, db::bmRead);
  t->Edit();
  static_cast<db::TBlobField*>(pict)->SetBlobBytes("new");
  t->Post();
  std::string bytes(static_cast<size_t>(kept->Size()), '\0');
  kept->ReadBuffer(bytes.data(), kept->Size());
  EXPECT_EQ(bytes, "\x89PNG\0\x01\xff"s);
  EXPECT_EQ(static_cast<db::TBlobField*>(pict)->GetBlobBytes(), "new");
  EXPECT_EQ(RowOf("d1").at("PICT1"), "new");
}

}  // namespace
}  // namespace phrasetest
