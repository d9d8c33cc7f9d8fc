// The load's shortcuts (text straight into 8-bit and wide string fields, blob
// bytes straight into the blob slot) against the copy's general path, on rows made
// to show a difference: characters of 2, 3 and 4 bytes across each field's
// cut, nulls, empty text, empty and large blobs, text that is not well-formed
// UTF-8, a field missing on either side, in three system code pages, with and
// without mtcpoWideStringUTF8.
//
// The shortcuts apply when the memory table copies into itself (LoadFromDataSet);
// the general path runs when a third table's CopyRecords copies into another
// table, so both loads go through the same public operations.
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "copy/LoadTestFields.h"
#include "memtable/copy/vynCopyDirect.h"
#include "memtable/vynMemTable.h"
#include "phrasedb/PhraseDbFixture.h"
#include "rtl/CodePage.h"
#include "rtl/StrUtils.h"

namespace phrasetest {
namespace {

using namespace std::string_literals;

TEST(Utf8CutLength, AgreesWithTheCodePageCutAtEveryLength) {
  const std::string saved = rtl::AnsiCodePageName();
  rtl::SetAnsiCodePage("UTF-8");
  const std::vector<std::string> texts = {
      "",
      "plain ascii",
      "caf\xC3\xA9 cr\xC3\xA8me",                      // 2-byte characters
      "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97",          // 3-byte characters only
      "a\xF0\x9F\x98\x80" "b\xF0\x9F\x98\x81",         // 4-byte characters
      "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80x",         // one of each width
  };
  for (const std::string& text : texts)
    for (size_t max = 0; max <= text.size() + 1; ++max)
      EXPECT_EQ(vyn::Utf8CutLength(text, max), rtl::CutToByteSize(text, max).size())
          << "text " << text << ", max " << max;
  rtl::SetAnsiCodePage(saved.c_str());
}

// Text whose characters straddle byte `cut`: `lead` ASCII letters, then the
// character, then more.
std::string Across(size_t lead, const std::string& character) {
  return std::string(lead, 'a') + character + "tail";
}

std::vector<PhraseRow> RowsThatShowADifference() {
  const std::string e2 = "\xC3\xA9", c3 = "\xE4\xB8\xAD", emoji = "\xF0\x9F\x98\x80";
  std::vector<PhraseRow> rows;
  auto add = [&](std::optional<std::string> dtype, std::string dno, std::string phrase,
                 std::optional<std::string> pict) {
    rows.push_back({std::move(dtype), std::move(dno), std::move(phrase), 1.0, std::move(pict)});
  };
  // Each multibyte width straddling each field's cut (20, 10, 30 bytes).
  for (const std::string& ch : {e2, c3, emoji})
    for (size_t back = 1; back < ch.size(); ++back)
      add(Across(20 - back, ch), Across(10 - back, ch), Across(30 - back, ch), "p"s);
  // A surrogate pair across the 12 units of WIDE.
  add("J", "wide", std::string(11, 'a') + emoji + "tail", "w"s);
  // Exactly at the size, one past, empty text, nulls.
  add(std::string(20, 'x'), std::string(10, 'y'), std::string(30, 'z'), ""s);
  add(std::string(21, 'x'), std::string(11, 'y'), std::string(31, 'z'), std::nullopt);
  add(""s, "", "", "\0"s);
  add(std::nullopt, "", "null type", std::nullopt);
  // Text a windows-950 page holds in two bytes per character, and text none holds.
  add("\xE7\xB7\xA8\xE8\x99\x9F\xE8\xA9\x9E\xE7\xB5\x84\xE9\x95\xB7\xE5\xA5\xBD\xE9\x95\xB7"s,
      "\xE7\xB7\xA8\xE8\x99\x9F\xE4\xB8\x80\xE4\xBA\x8C", "\xF0\x9F\x98\x80 emoji \xE2\x82\xAC euro",
      "q"s);
  // Not well-formed UTF-8: no shortcut, the general conversion.
  add("ab\xFF" "cd", "\xE4\xB8", "overlong \xC0\xAF and \xED\xA0\x80 surrogate", "r"s);
  // Blobs: every byte value, and one larger than a fetch chunk.
  std::string all(256, '\0');
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<char>(i);
  add("J", "all", "every byte", all);
  std::mt19937 random(7);
  std::string large(300000, '\0');
  for (char& c : large) c = static_cast<char>(random() & 0xFF);
  add("J", "large", "a large picture", large);
  return rows;
}

// (code page, mtcpoWideStringUTF8)
class DirectCopyTest : public PhraseDbTest,
                       public ::testing::WithParamInterface<std::tuple<const char*, bool>> {
 protected:
  void SetUp() override {
    saved = rtl::AnsiCodePageName();
    rtl::SetAnsiCodePage(std::get<0>(GetParam()));
  }
  void TearDown() override { rtl::SetAnsiCodePage(saved.c_str()); }

  // What a destination's calculated field saw while records were copied.
  struct Recorder {
    bool On = false;
    std::vector<std::string> Seen;
    // Records between the copy's first and last progress report on `reporter`.
    void Follow(vyn::TvynMemTable& reporter) {
      reporter.OnProgress = [this](vyn::TvynCustomMemTable*, int percentage, vyn::TvynProgressCode code) {
        if (code == vyn::mtpcCopy && percentage == 0) On = true;
        if (code == vyn::mtpcCopy && percentage == 100) On = false;
      };
    }
  };

  // The window's memory table plus PICT2 (a plain blob field), EXTRA (no
  // source field of its name) and a calculated field whose handler records
  // what each calculation sees, so that field-change notifications and the
  // values present at each of them are compared too.
  vyn::TvynMemTable* MakeDestination(const char16_t* name, Recorder& recorder) {
    auto* m = new vyn::TvynMemTable(&Form);
    m->SetName(name);
    AddLoadTestFields(m, Form);
    auto* calc = new db::TIntegerField(&Form);
    calc->SetFieldName(u"SEEN");
    calc->SetFieldKind(db::fkCalculated);
    calc->SetDataSet(m);
    m->OnCalcFields = [m, &recorder](db::TDataSet*) {
      if (!recorder.On) return;
      std::string line;
      for (const char16_t* f : {u"DTYPE", u"DNO", u"PHRASE", u"EXTRA", u"WIDE"})
        line += (m->FieldByName(f)->IsNull() ? "<null>" : Bytes(m->FieldByName(f))) + "|";
      for (const char16_t* f : {u"PICT1", u"PICT2"}) {
        auto* b = static_cast<db::TBlobField*>(m->FieldByName(f));
        line += b->IsNull() ? "<null>|" : std::to_string(b->GetBlobBytes().size()) + "|";
      }
      recorder.Seen.push_back(line);
    };
    return m;
  }

  // A value as bytes: an 8-bit string's own bytes, blob bytes, other text in UTF-8.
  static std::string Bytes(db::TField* f) {
    if (f->IsBlob()) return static_cast<db::TBlobField*>(f)->GetBlobBytes();
    if (f->DataType() == db::ftString) return f->AsAnsiString();
    return rtl::ToUtf8(f->AsString());
  }

  // Every value of every record.
  static std::vector<std::string> Contents(vyn::TvynMemTable* m) {
    std::vector<std::string> out;
    for (m->First(); !m->Eof(); m->Next()) {
      std::string line;
      for (db::TField* f : m->Fields()) {
        if (f->FieldKind() != db::fkData) continue;
        line += f->IsNull() ? "<null>" : Bytes(f);
        line += '|';
      }
      out.push_back(line);
    }
    return out;
  }

  std::string saved;
};

TEST_P(DirectCopyTest, TheLoadGivesWhatTheGeneralCopyGives) {
  const bool wide = std::get<1>(GetParam());
  const auto rows = RowsThatShowADifference();
  MakePhraseDb(rows);
  auto* connection = MakeConnection();
  connection->SetConnected(true);
  phrasedb::TFDTable* table = MakeTable(connection);
  vyn::TvynMemTableCopyTableOptions options;
  if (wide) options = {vyn::mtcpoWideStringUTF8};

  // Without index upkeep (the window's load), and with it: a record posted
  // with upkeep on is read back at once (one more calculation), so the
  // notifications are compared where both copies keep their indexes.
  int made = 0;
  for (const char16_t* mapping : {u"", u"DNO=PHRASE;PICT2=PICT1;WIDE=PHRASE"}) {
    for (const bool keepIndexes : {false, true}) {
      SCOPED_TRACE(rtl::ToUtf8(mapping) + (keepIndexes ? " keeping indexes" : ""));
      Recorder fastSeen, generalSeen;
      ++made;
      vyn::TvynMemTable* fast = MakeDestination((u"Fast" + rtl::IntToStr(made)).c_str(), fastSeen);
      vyn::TvynMemTable* general =
          MakeDestination((u"General" + rtl::IntToStr(made)).c_str(), generalSeen);
      fastSeen.Follow(*fast);
      vyn::TvynMemTableCopyTableOptions load = options;
      if (keepIndexes) load.Include(vyn::mtcpoDontDisableIndexes);
      fast->LoadFromDataSet(table, load, mapping);

      vyn::TvynMemTable copier(nullptr);
      generalSeen.Follow(copier);
      table->Open();
      general->Open();
      general->DisableControls();
      EXPECT_EQ(copier.CopyRecords(table, general, 0, false, mapping, wide),
                static_cast<int>(rows.size()));
      general->EnableControls();
      table->Close();

      ASSERT_EQ(fast->RecordCount(), static_cast<int>(rows.size()));
      ASSERT_EQ(general->RecordCount(), static_cast<int>(rows.size()));
      EXPECT_EQ(Contents(fast), Contents(general));
      if (!keepIndexes) continue;
      // The same field-change notifications, each seeing the same values.
      EXPECT_GE(generalSeen.Seen.size(), rows.size() * 4);
      EXPECT_EQ(fastSeen.Seen.size(), generalSeen.Seen.size());
      for (size_t i = 0; i < std::min(fastSeen.Seen.size(), generalSeen.Seen.size()); ++i) {
        ASSERT_EQ(fastSeen.Seen[i], generalSeen.Seen[i]) << "notification " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, DirectCopyTest,
    ::testing::Combine(::testing::Values("UTF-8", "windows-1252", "windows-950"),
                       ::testing::Bool()));

}  // namespace
}  // namespace phrasetest
