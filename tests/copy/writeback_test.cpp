// Writing a memory table back into a real SQLite table (SaveToDataSet,
// UpdateToDataSet through the table object's Locate), each result read with
// SQLite's own API.
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "memtable/MemTableFixture.h"
#include "phrasedb/PhraseDbFixture.h"
#include "rtl/CodePage.h"

namespace phrasetest {
namespace {

using namespace std::string_literals;
using rtl::Variant;
using SqlRow = std::map<std::string, std::string>;

// Fixture that writes a memory table back into the five-column PHRASE table and then reads the
// result through SQLite directly. The memory table has no NUM field, so NUM is never written:
// appended rows get NULL there, and edited rows keep their stored value.
class CopyBackTest : public ConnectedPhraseDbTest {
 protected:
  // The current code page name is saved before switching to UTF-8, so TearDown can restore it
  // whatever the test does.
  void SetUp() override {
    saved = rtl::AnsiCodePageName();
    rtl::SetAnsiCodePage("UTF-8");
    ConnectedPhraseDbTest::SetUp();
    Table = MakeTable(Connection, false);  // all five columns
    Memory = memtest::MakeTable({{u"DTYPE", db::ftString, 20}, {u"DNO", db::ftString, 10},
                                 {u"PHRASE", db::ftString, 30}, {u"PICT1", db::ftGraphic}});
  }
  void TearDown() override { rtl::SetAnsiCodePage(saved.c_str()); }

  // A null dtype or phrase pointer, or a missing pict, leaves that field null in the appended
  // record; DNO is always set.
  void Add(const char* dtype, const char* dno, const char* phrase, std::optional<std::string> pict) {
    Memory->Append();
    if (dtype) Memory->FieldByName(u"DTYPE")->SetAsString(rtl::FromUtf8(dtype));
    Memory->FieldByName(u"DNO")->SetAsString(rtl::FromUtf8(dno));
    if (phrase) Memory->FieldByName(u"PHRASE")->SetAsString(rtl::FromUtf8(phrase));
    if (pict) static_cast<db::TBlobField*>(Memory->FieldByName(u"PICT1"))->SetBlobBytes(*pict);
    Memory->Post();
  }

  // DNO -> row as SQLite holds it ("<null>" for NULL), in rowid order.
  std::vector<SqlRow> ReadRows() {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(Mapped(u"\\test\\PHRASE.SDB").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // Rowid order is insertion order, so rows appended by a save or update come last.
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM PHRASE ORDER BY rowid", -1, &stmt, nullptr), SQLITE_OK);
    std::vector<SqlRow> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      SqlRow row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
          row[sqlite3_column_name(stmt, c)] = "<null>";
          continue;
        }
        // Every column is read as raw bytes, so text compares as the UTF-8 stored and blobs keep
        // embedded zero bytes. A zero-length value can give a null pointer, hence the "" fallback;
        // it yields "", which stays distinct from "<null>".
        const void* p = sqlite3_column_blob(stmt, c);
        row[sqlite3_column_name(stmt, c)] =
            std::string(static_cast<const char*>(p ? p : ""), static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
      }
      rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }
  // at() throws if a row has no column of that name.
  std::vector<std::string> Column(const std::string& name) {
    std::vector<std::string> out;
    for (const SqlRow& r : ReadRows()) out.push_back(r.at(name));
    return out;
  }

  phrasedb::TFDTable* Table = nullptr;
  std::unique_ptr<vyn::TvynMemTable> Memory;
  std::string saved;
};

TEST_F(CopyBackTest, SaveToDataSetAppendsEveryRecordByteForByte) {
  std::string pict;
  // The picture holds all 256 byte values, so any byte altered on the way shows up.
  for (int b = 0; b < 256; ++b) pict += static_cast<char>(b);
  Add("J", "m1", "中文短语", pict);
  Add(nullptr, "m2", "plain", std::nullopt);
  Add("K", "m3", nullptr, "x"s);
  ASSERT_FALSE(Table->Active());
  Memory->SaveToDataSet(Table, {}, u"");
  EXPECT_FALSE(Table->Active());  // closed again
  EXPECT_EQ(Memory->SaveCount(), 3);
  auto rows = ReadRows();
  // Rows 7, 8 and 9 are the three memory records m1, m2 and m3, in the order they were appended.
  ASSERT_EQ(rows.size(), 10u);  // the seven rows stay, the three follow
  EXPECT_EQ(rows[7], (SqlRow{{"DTYPE", "J"}, {"DNO", "m1"}, {"PHRASE", "中文短语"}, {"NUM", "<null>"}, {"PICT1", pict}}));
  EXPECT_EQ(rows[8].at("DTYPE"), "<null>");
  EXPECT_EQ(rows[8].at("PICT1"), "<null>");
  EXPECT_EQ(rows[9].at("PHRASE"), "<null>");
  // An open destination stays open, on its first record.
  Table->Open();
  Table->Last();
  // With a save limit of 1 and the mapping PHRASE=DNO, only m1 is written, and its DNO value "m1"
  // lands in PHRASE. The table was left on its last record, yet it is checked back on record 1.
  Memory->SetSaveLimit(1);
  Memory->SaveToDataSet(Table, {}, u"PHRASE=DNO");
  EXPECT_TRUE(Table->Active());
  EXPECT_EQ(Table->RecNo(), 1);
  EXPECT_EQ(ReadRows().back().at("PHRASE"), "m1");
}

TEST_F(CopyBackTest, UpdateToDataSetEditsMatchesAndAppendsTheRestAsItsFlagsSay) {
  Add("J", "d2", "changed two", std::nullopt);
  Add("K", "d4", nullptr, "pic4"s);
  Add("J", "new9", "added", "pic9"s);
  struct Case {
    vyn::TvynMemTableUpdateFlags Flags;
    bool Edited, Appended;
  };
  // Memory rows d2 and d4 match existing DNO keys and new9 matches none. So edits show on d2 and
  // d4, and an append adds exactly one row.
  const Case cases[] = {
      {{vyn::mtufEdit, vyn::mtufAppend}, true, true},
      {{vyn::mtufEdit}, true, false},
      {{vyn::mtufAppend}, false, true},
      {{}, false, false},
      {{vyn::mtufEdit, vyn::mtufAppend, vyn::mtufDontClear}, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.Edited) + std::to_string(k.Appended));
    // Each case starts from a freshly built database: the rows are deleted and the connection
    // dropped before MakePhraseDb runs, so one case's edits never carry into the next.
    Connection->ExecSQL(u"DELETE FROM PHRASE");
    Connection->SetConnected(false);
    MakePhraseDb();
    const auto before = ReadRows();
    Memory->UpdateToDataSet(Table, u"DNO", k.Flags, u"");
    EXPECT_FALSE(Table->Active());
    auto rows = ReadRows();
    ASSERT_EQ(rows.size(), before.size() + (k.Appended ? 1 : 0));
    for (size_t i = 0; i < before.size(); ++i) {
      SqlRow want = before[i];
      if (k.Edited && want["DNO"] == "d2") {
        want["DTYPE"] = "J";
        want["PHRASE"] = "changed two";
        want["PICT1"] = "<null>";  // a null value clears
      }
      if (k.Edited && want["DNO"] == "d4") {
        want["DTYPE"] = "K";
        want["PHRASE"] = "<null>";
        want["PICT1"] = "pic4";
      }
      EXPECT_EQ(rows[i], want);  // NUM, which the table lacks, keeps its value
    }
    if (k.Appended) {
      EXPECT_EQ(rows.back(), (SqlRow{{"DTYPE", "J"}, {"DNO", "new9"}, {"PHRASE", "added"}, {"NUM", "<null>"}, {"PICT1", "pic9"}}));
    }
  }
}

TEST_F(CopyBackTest, TwoKeyFieldsMatchOnBoth) {
  Add("J", "d1", "one matched", std::nullopt);
  Add("K", "d1", "no match on DTYPE", std::nullopt);
  // With both keys, J/d1 matches the first stored row and is edited. K/d1 matches nothing and is
  // appended as the eighth row.
  Memory->UpdateToDataSet(Table, u"DTYPE;DNO", u"");
  auto phrases = Column("PHRASE");
  ASSERT_EQ(phrases.size(), 8u);
  EXPECT_EQ(phrases[0], "one matched");
  EXPECT_EQ(phrases[7], "no match on DTYPE");
  // A key field the memory table lacks fails as the field list does.
  EXPECT_THROW(Memory->UpdateToDataSet(Table, u"NUM", u""), db::EDatabaseError);
  // After the failed call the memory table is back in browse state and the destination is closed,
  // as after a successful one.
  EXPECT_EQ(Memory->TableState(), vyn::mtstBrowse);
  EXPECT_FALSE(Table->Active());
}

TEST_F(CopyBackTest, RoundTripThroughTheMemoryTableKeepsTheRows) {
  // Load the phrase table, write it into an empty copy, and compare.
  auto loaded = memtest::MakeTable({{u"DTYPE", db::ftWideString, 20}, {u"DNO", db::ftWideString, 10},
                                    {u"PHRASE", db::ftWideString, 40}, {u"NUM", db::ftFloat},
                                    {u"PICT1", db::ftBlob}});
  loaded->LoadFromDataSet(Table, {}, u"");
  const auto before = ReadRows();
  // Deleting through the connection empties the table, so the save appends every loaded row in
  // load order, matching the rowid order of before.
  Connection->ExecSQL(u"DELETE FROM PHRASE");
  loaded->SaveToDataSet(Table, {}, u"");
  auto after = ReadRows();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    SqlRow want = before[i];
    if (want["PICT1"].empty()) want["PICT1"] = "<null>";  // an empty blob is null in memory
    EXPECT_EQ(after[i], want);
  }
}

}  // namespace
}  // namespace phrasetest
