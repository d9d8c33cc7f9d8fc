// The writer copies 8-bit texts and blob bytes straight from the record into the
// stream. Whatever the code page and the storage mode, every value must come out
// as the value writer writes the text the field object gives for it: that is the
// model here, applied record by record to the same table.
#include <string>
#include <vector>

#include "SnapshotFixture.h"
#include "dataset/Field.h"
#include "rtl/ValueWriter.h"

namespace {

using snaptest::Bytes;

std::string AllBytes(int from) {
  std::string s;
  for (int b = from; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

// Count CJK characters in UTF-8 (three bytes, one UTF-16 unit each).
std::string Cjk(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "\xE5\xA4\xA9";
  return s;
}

// Stored bytes of the text field (set as 8-bit text, so stored as given).
const std::vector<std::string> kTexts = {
    "J",
    "",
    "caf\xE9",                                 // windows-1252 e-acute; ill-formed UTF-8
    "\xE5\xA4\xA9\xE4\xB8\x8B",                // two CJK characters in UTF-8: wide form
    "caf\xC3\xA9",                             // UTF-8 e-acute: UTF-8 form
    "\xF0\x9F\x98\x80",                        // four bytes, a surrogate pair: wide form
    "a\xF0\x9F\x98\x80",                       // five bytes, three units: UTF-8 form
    "\xC0\xAF",                                // overlong
    "\xED\xA0\x80",                            // an encoded surrogate
    "\xE5\xA4",                                // cut short
    "\xF4\x90\x80\x80",                        // beyond U+10FFFF
    "\x80\x80",                                // euro signs in windows-1252: wide form
    "\xA4\x40\xA4\x48",                        // two double-byte characters of windows-950
    AllBytes(1),                               // every byte but zero
    std::string(255, 'x'),                     // short length tag
    std::string(256, 'x'),                     // long length tag
    [] { std::string s; for (int i = 0; i < 150; ++i) s += "\xC3\xA9"; return s; }(),
    // Runs of eight and more 7-bit bytes between multi-byte characters.
    "Happy new year \xE5\xA4\xA9",           // UTF-8 form
    Cjk(8) + "12345678",                     // 32 bytes, 16 units: wide form (n = 2 units)
    Cjk(7) + "12345678",                     // 29 bytes, 15 units: UTF-8 form
    "12345678" + Cjk(9),                     // 35 bytes, 17 units: wide form
    "abcdefgh\xC0\xAF",                       // overlong after a run
    "abcdefghijklmnop\xE5\xA4",               // cut after two runs
    "abcdefg\xF0\x9F\x98\x80" "abcdefgh",     // a pair between runs
    std::string(290, 'x') + "\xC3\xA9",       // long UTF-8 form
};

// Blob bytes: each byte is one character of the blob page.
const std::vector<std::string> kBlobs = {
    "",
    std::string(1, '\0'),
    AllBytes(0),
    "abc",
    std::string(300, 'y'),
    "\x80",
    "\xFF\xFE\x00\x41",
    "\x89PNG\r\n\x1A\n",
};

// The record list as the general path writes it: status, then per field the
// null marker and the field's text through the value writer.
Bytes ModelRecords(vyn::TvynCustomMemTable& table) {
  return snaptest::ModelRecords(table, [](rtl::TValueWriter& w, db::TField* field) {
    if (field->DataType() == db::ftString)
      w.WriteString(field->AsString());
    else
      w.WriteString(rtl::BlobBytesToText(field->AsAnsiString()));
  });
}

struct Setting {
  const char* Page;
  vyn::TvynPerformance Performance;
};

void PrintTo(const Setting& s, std::ostream* os) {
  *os << s.Page << ", storage mode " << static_cast<int>(s.Performance);
}

class DirectTextsTest : public ::testing::TestWithParam<Setting> {
 protected:
  void SetUp() override { rtl::SetAnsiCodePage(GetParam().Page); }
  void TearDown() override { rtl::SetAnsiCodePage("windows-1252"); }
};

TEST_P(DirectTextsTest, TextsAndBlobsAreWhatTheFieldObjectsGive) {
  auto table = memtest::MakeTable({{u"S", db::ftString, 300},
                                   {u"G", db::ftGraphic, 0},
                                   {u"M", db::ftMemo, 0}},
                                  false);
  table->SetPerformance(GetParam().Performance);
  table->Open();
  const size_t rows = std::max(kTexts.size(), kBlobs.size());
  for (size_t i = 0; i < rows; ++i) {
    table->Append();
    table->Fields().Fields(0)->SetAsAnsiString(kTexts[i % kTexts.size()]);
    table->Fields().Fields(1)->SetAsAnsiString(kBlobs[i % kBlobs.size()]);
    table->Fields().Fields(2)->SetAsAnsiString(kBlobs[(i + 3) % kBlobs.size()]);
    table->Post();
  }
  memtest::AppendRow(*table, {rtl::Variant::Null(), rtl::Variant::Null(), rtl::Variant::Null()});

  snaptest::ExpectSavedRecordList(*table, ModelRecords(*table));
}

INSTANTIATE_TEST_SUITE_P(
    PagesAndModes, DirectTextsTest,
    ::testing::Values(Setting{"windows-1252", vyn::mtpfFast}, Setting{"ISO-8859-5", vyn::mtpfFast},
                      Setting{"UTF-8", vyn::mtpfFast}, Setting{"windows-950", vyn::mtpfFast},
                      Setting{"windows-1252", vyn::mtpfBalanced},
                      Setting{"UTF-8", vyn::mtpfSmall}),
    [](const auto& info) {
      std::string name = std::string(info.param.Page) + "_" +
                         std::to_string(static_cast<int>(info.param.Performance));
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

}  // namespace
