// The application's own load, end to end: a phrase database of 1,000 rows read
// by the table object and loaded into the phrase memory table (DTYPE 20, DNO 10,
// PHRASE 30 bytes, PICT1 graphic) with mtcpoWideStringUTF8 alone, every value
// checked against the row as SQLite holds it, in two system code pages.
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "memtable/vynMemTable.h"
#include "phrasedb/PhraseDbFixture.h"
#include "rtl/CodePage.h"

namespace phrasetest {
namespace {

using namespace std::string_literals;

// The text a string field of `size` bytes keeps of `text` in the code page:
// the longest run of whole characters that fits, each character taking its
// UTF-8 length (UTF-8) or one byte (windows-1252, "?" for what it lacks).
rtl::String KeptText(const rtl::String& text, size_t size, bool utf8) {
  rtl::String out;
  size_t bytes = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = text[i];
    size_t units = 1;
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      units = 2;
    }
    size_t width = !utf8 ? 1 : cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (bytes + width > size) break;
    bytes += width;
    if (!utf8 && cp > 0xFF) out += u'?';
    else out.append(text, i, units);
    i += units;
  }
  return out;
}

std::vector<PhraseRow> ThousandRows() {
  const std::vector<std::string> types = {"J", "K", "j", "长类型名字超过二十个字节", "Jumbo-type-longer-than-20"};
  const std::vector<std::string> phrases = {
      "天下没有不散的筵席，一切都会过去",                                  // 16 CJK: 48 bytes
      "A long Latin phrase that goes well past thirty bytes",
      "café crème brûlée · and a little more text",
      "short",
      "混合 mixed 文字 text with more than thirty bytes",
      "",
  };
  std::mt19937 random(12);
  std::vector<PhraseRow> rows;
  for (int i = 0; i < 1000; ++i) {
    PhraseRow r;
    if (i % 97 != 5) r.DType = types[static_cast<size_t>(i) % types.size()];
    r.DNo = i % 7 == 0 ? "编号" + std::to_string(i) : "d" + std::to_string(i);
    r.Phrase = phrases[static_cast<size_t>(i) % phrases.size()] + " #" + std::to_string(i);
    r.Num = i * 0.5;
    if (i % 5 != 0) {
      std::string pict(static_cast<size_t>(20 + random() % 300), '\0');
      for (char& c : pict) c = static_cast<char>(random() & 0xFF);
      if (i % 50 == 1) pict = "\x89PNG\r\n\x1a\n"s + std::string("\0\x80\xff", 3);
      r.Pict = pict;
    }
    rows.push_back(r);
  }
  return rows;
}

class PhraseLoadTest : public PhraseDbTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    saved = rtl::AnsiCodePageName();
    rtl::SetAnsiCodePage(GetParam());
  }
  void TearDown() override { rtl::SetAnsiCodePage(saved.c_str()); }

  // "\test\PHRASE.SDB" with the rows, written in one transaction (one sync).
  void WriteInOneTransaction(const std::vector<PhraseRow>& rows) {
    MakePhraseDb({});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Mapped(u"\\test\\PHRASE.SDB").c_str(), &db), SQLITE_OK);
    Exec(db, "BEGIN");
    WriteRows(db, rows);
    Exec(db, "COMMIT");
    sqlite3_close(db);
  }

  // The memory table as the window makes it: four persistent fields, no NUM.
  vyn::TvynMemTable* MakePhraseMemTable() {
    auto* m = new vyn::TvynMemTable(&Form);
    m->SetName(u"vynMemTable1");
    struct FieldCut {
      const char16_t* Name;
      int Size;
    };
    for (FieldCut s : {FieldCut{u"DTYPE", 20}, FieldCut{u"DNO", 10}, FieldCut{u"PHRASE", 30}}) {
      auto* f = new db::TStringField(&Form);
      f->SetFieldName(s.Name);
      f->SetSize(s.Size);
      f->SetName(rtl::String(u"vynMemTable1") + s.Name);
      f->SetDataSet(m);
    }
    auto* pict = new db::TGraphicField(&Form);
    pict->SetFieldName(u"PICT1");
    pict->SetName(u"vynMemTable1PICT1");
    pict->SetDataSet(m);
    return m;
  }
  std::string saved;
};

TEST_P(PhraseLoadTest, EveryValueArrivesAsTheRowHoldsItCutWhereTheFieldEnds) {
  const bool utf8 = std::string(GetParam()) == "UTF-8";
  const auto rows = ThousandRows();
  WriteInOneTransaction(rows);
  auto* connection = MakeConnection();
  connection->SetConnected(true);
  phrasedb::TFDTable* table = MakeTable(connection);
  vyn::TvynMemTable* memory = MakePhraseMemTable();
  ASSERT_FALSE(table->Active());
  memory->LoadFromDataSet(table, {vyn::mtcpoWideStringUTF8}, u"");
  EXPECT_FALSE(table->Active());  // the source is closed again
  EXPECT_TRUE(memory->Active());
  EXPECT_EQ(memory->RecNo(), 1);
  EXPECT_EQ(memory->LoadCount(), 1000);
  EXPECT_EQ(memory->RecordCount(), 1000);
  EXPECT_EQ(memory->FindField(u"NUM"), nullptr);

  auto* dtype = memory->FieldByName(u"DTYPE");
  auto* dno = memory->FieldByName(u"DNO");
  auto* phrase = memory->FieldByName(u"PHRASE");
  auto* pict = static_cast<db::TBlobField*>(memory->FieldByName(u"PICT1"));
  memory->First();
  for (const PhraseRow& r : rows) {
    ASSERT_FALSE(memory->Eof());
    SCOPED_TRACE(r.DNo);
    if (r.DType) EXPECT_EQ(dtype->AsString(), KeptText(rtl::FromUtf8(*r.DType), 20, utf8));
    else EXPECT_TRUE(dtype->IsNull());
    EXPECT_EQ(dno->AsString(), KeptText(rtl::FromUtf8(r.DNo), 10, utf8));
    EXPECT_EQ(phrase->AsString(), KeptText(rtl::FromUtf8(r.Phrase), 30, utf8));
    // Pictures arrive byte for byte (SQLite NULL stays null).
    EXPECT_EQ(pict->IsNull(), !r.Pict.has_value());
    if (r.Pict) {
      EXPECT_EQ(pict->GetBlobBytes(), *r.Pict);
    }
    memory->Next();
  }
  EXPECT_TRUE(memory->Eof());
  // Pressing the button again reloads from scratch.
  memory->LoadFromDataSet(table, {vyn::mtcpoWideStringUTF8}, u"");
  EXPECT_EQ(memory->RecordCount(), 1000);
}

TEST_P(PhraseLoadTest, TextThatIsNotWellFormedUtf8ArrivesAsItReads) {
  // SQLite keeps text bytes as given. Whatever the bytes, the memory table
  // gets the text as the source field reads it (a malformed sequence reads as
  // U+FFFD), cut as any other text.
  const bool utf8 = std::string(GetParam()) == "UTF-8";
  const std::vector<std::string> phrases = {
      "ab\xFF" "cd",                         // a byte that never starts a character
      "trail \xE4\xB8",                      // a character cut short at the end
      "overlong \xC0\xAF slash",             // an overlong form
      "surrogate \xED\xA0\x80 half",         // an encoded surrogate
      "above \xF4\x90\x80\x80 max",          // beyond U+10FFFF
      "emoji \xF0\x9F\x98\x80 and \xE4\xB8\xAD\xE6\x96\x87 long enough to be cut",
      "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87"
      "\xE4\xB8\xAD\xE6\x96\x87x\xF0\x9F\x98\x80",  // 10 CJK, x, emoji across byte 30
  };
  std::vector<PhraseRow> rows;
  for (size_t i = 0; i < phrases.size(); ++i)
    rows.push_back({"J", "d" + std::to_string(i), phrases[i], 1.0, std::nullopt});
  WriteInOneTransaction(rows);
  auto* connection = MakeConnection();
  connection->SetConnected(true);
  phrasedb::TFDTable* table = MakeTable(connection);
  vyn::TvynMemTable* memory = MakePhraseMemTable();
  memory->LoadFromDataSet(table, {vyn::mtcpoWideStringUTF8}, u"");
  ASSERT_EQ(memory->RecordCount(), static_cast<int>(rows.size()));
  auto* phrase = memory->FieldByName(u"PHRASE");
  memory->First();
  for (const PhraseRow& r : rows) {
    SCOPED_TRACE(r.DNo);
    EXPECT_EQ(phrase->AsString(), KeptText(rtl::FromUtf8(r.Phrase), 30, utf8));
    memory->Next();
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, PhraseLoadTest, ::testing::Values("UTF-8", "windows-1252"));

}  // namespace
}  // namespace phrasetest
