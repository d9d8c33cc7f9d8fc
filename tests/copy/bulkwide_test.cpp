// Wide texts in the bulk load, decoded straight into the record's slot or
// block, against the general load (Append, SetData, Post, which a do-nothing
// BeforePost handler forces on a twin): the stored bytes of every record
// (fixed part, out-of-line values) and the texts read back must be equal, for
// fields kept inline and out of line, compressed or not, on texts that are
// cut inside a pair, hold a zero character, are empty, null, or not UTF-8.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "copy/StoredRecordBytes.h"
#include "memtable/vynMemTable.h"
#include "phrasedb/PhraseDbFixture.h"
#include "rtl/StrUtils.h"

namespace phrasetest {
namespace {

using namespace std::string_literals;

// Fixed part and out-of-line values of every store record, and the texts.
std::vector<std::string> StoredRecords(vyn::TvynMemTable& t) {
  std::vector<std::string> out;
  vyn::TvynCommon& c = t.Common();
  for (int k = 0; k < c.RecordCount(); ++k) {
    const vyn::PvynRecord r = c.Records(k);
    if (r == nullptr) continue;
    out.push_back(StoredRecordBytes(c, r->Data));
  }
  for (t.First(); !t.Eof(); t.Next()) {
    std::string line = "record";
    for (db::TField* f : t.Fields()) line += " | " + (f->IsNull() ? "<null>"s : rtl::ToUtf8(f->AsString()));
    out.push_back(line);
  }
  return out;
}

class BulkWideTest : public PhraseDbTest {};

TEST_F(BulkWideTest, WideTextsAreStoredAsTheGeneralLoadStoresThem) {
  const std::string emoji = "\xF0\x9F\x98\x80", cjk = "\xE4\xB8\xAD";
  std::string longCjk;
  for (int i = 0; i < 45; ++i) longCjk += cjk;
  MakePhraseDb({
      {"J", "d1", std::string(12, 'a') + "b", 1.0, std::nullopt},   // longest at the first row
      {std::nullopt, "d2", "", std::nullopt, std::nullopt},
      {"K", "d3", std::string(11, 'x') + emoji + "tail", 2.0, std::nullopt},  // a pair at 12/13
      {"", "d4", std::string(12, 'y') + emoji, 3.0, std::nullopt},            // a pair at 13/14
      {"\xC3\xA9", "d5", longCjk + emoji, 4.0, std::nullopt},                // cut at 40
      {emoji, "d6", "bad \xC0\xAF text", 5.0, std::nullopt},                 // not UTF-8
      {"Z", "d7", std::string(38, 'q') + emoji, 6.0, std::nullopt},          // a pair at 39/40
  });
  {
    // A zero character inside a text, which the store's compression cuts at.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Mapped(u"\\test\\PHRASE.SDB").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO PHRASE (DTYPE, DNO, PHRASE) VALUES "
                           "('N', 'd8', 'ab' || char(0) || 'cd" "\xE4\xB8\xAD" "')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  auto* connection = MakeConnection();
  connection->SetConnected(true);
  phrasedb::TFDTable* source = MakeTable(connection);

  int made = 0;
  for (const vyn::TvynPerformance mode : {vyn::mtpfFast, vyn::mtpfBalanced, vyn::mtpfSmall}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::vector<std::vector<std::string>> stored;
    for (const bool general : {false, true}) {
      auto* t = new vyn::TvynMemTable(&Form);
      t->SetName(u"Wide" + rtl::IntToStr(++made));
      struct Width {
        const char16_t* Name;
        int Size;
      };
      // 1 and 12 units stay inline in every mode; 13 and 40 leave it but in mtpfFast.
      for (Width w : {Width{u"W1", 1}, Width{u"W12", 12}, Width{u"W13", 13}, Width{u"W40", 40}}) {
        auto* f = new db::TWideStringField(&Form);
        f->SetFieldName(w.Name);
        f->SetSize(w.Size);
        f->SetDataSet(t);
      }
      t->SetPerformance(mode);
      if (general) t->BeforePost = [](db::TDataSet*) {};
      t->LoadFromDataSet(source, {vyn::mtcpoWideStringUTF8},
                         u"W1=DTYPE;W12=PHRASE;W13=PHRASE;W40=PHRASE");
      EXPECT_EQ(t->RecordCount(), 8);
      stored.push_back(StoredRecords(*t));
    }
    ASSERT_EQ(stored[0].size(), stored[1].size());
    for (size_t i = 0; i < stored[0].size(); ++i) EXPECT_EQ(stored[0][i], stored[1][i]) << i;
  }
}

}  // namespace
}  // namespace phrasetest
