// What route 3 keeps of the phrase database: the third list's rows and the
// snapshot file "\test\phrase.bin", both checked against the rows SQLite holds
// (texts cut at 20, 10 and 30 bytes on character boundaries of the system's
// 8-bit code page), the file byte for byte against the snapshot layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <QCheckBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>

#include "FormFixture.h"
#include "ListRows.h"
#include "StoredRows.h"
#include "app/MemTableRoute.h"
#include "memtable/vynMemTable.h"
#include "streamformats/vynMemBinaryStreamFormat.h"

namespace {

using apptest::ExpectedListRows;
using apptest::Kept;
using apptest::RowsOf;
using apptest::StoredRow;
using Bytes = std::string;

std::string Hex(const Bytes& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

Bytes ReadFile(const rtl::String& path) {
  std::ifstream in(rtl::ToUtf8(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tagged values of the snapshot, written out by hand.
struct Tagged {
  Bytes bytes;
  Tagged& Raw(std::initializer_list<int> values) {
    for (int v : values) bytes += static_cast<char>(v);
    return *this;
  }
  Tagged& Int(int v) {  // every integer here fits in one signed byte
    EXPECT_TRUE(v >= -128 && v <= 127) << v;
    return Raw({0x02, v & 0xFF});
  }
  Tagged& Bool(bool v) { return Raw({v ? 0x09 : 0x08}); }
  Tagged& LE32(uint32_t v) {
    return Raw({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)});
  }
  // UTF-16 when it is no longer than UTF-8, else UTF-8 when it is not ASCII,
  // else single-byte with a one- or four-byte length.
  Tagged& Text(const rtl::String& text) {
    const std::string utf8 = rtl::ToUtf8(text);
    const size_t units = text.size();
    bool ascii = true;
    for (unsigned char c : utf8) ascii = ascii && c < 0x80;
    if (utf8.size() >= 2 * units) {
      Raw({0x12}).LE32(static_cast<uint32_t>(units));
      for (char16_t u : text) Raw({u & 0xFF, u >> 8});
    } else if (!ascii) {
      Raw({0x14}).LE32(static_cast<uint32_t>(utf8.size()));
      bytes += utf8;
    } else if (utf8.size() <= 255) {
      Raw({0x06, static_cast<int>(utf8.size())});
      bytes += utf8;
    } else {
      Raw({0x0C}).LE32(static_cast<uint32_t>(utf8.size()));
      bytes += utf8;
    }
    return *this;
  }
};

// The snapshot the window must write for these rows: signature, version 251,
// the four field entries (kind "Data"), no index definitions, the data type
// header, then per record its status 0 and each field's null marker and value.
Bytes ExpectedSnapshot(const std::vector<StoredRow>& rows, int pictureDisplayWidth) {
  Tagged t;
  t.Raw({'T', 'P', 'F', '0'}).Raw({0x03, 0xFB, 0x00}).Raw({0x01});
  for (const app::TPhraseMemField& def : app::PhraseMemFields) {
    const int width = def.Size > 0 ? def.Size : pictureDisplayWidth;
    t.Text(def.Name).Text(vyn::BinaryFieldTypeName(def.Type)).Int(def.Size).Text(def.Name);
    t.Text(u"").Int(width).Bool(false).Bool(false).Text(u"Data").Text(u"");
  }
  t.Raw({0x00}).Raw({0x01, 0x00});
  t.Raw({0x01}).Int(4);
  for (const app::TPhraseMemField& def : app::PhraseMemFields) t.Int(def.Type);
  t.Raw({0x00});
  t.Raw({0x01});
  for (const StoredRow& row : rows) {
    t.Raw({0x01}).Int(0);
    const std::pair<const std::optional<std::string>*, size_t> texts[] = {
        {&row.dtype, 20}, {&row.dno, 10}, {&row.phrase, 30}};
    for (const auto& [value, size] : texts) {
      t.Bool(!value->has_value());
      if (value->has_value()) t.Text(Kept(**value, size));
    }
    t.Bool(!row.pict1.has_value());
    if (row.pict1) t.Text(rtl::BlobBytesToText(*row.pict1));  // one character per byte
    t.Raw({0x00});
  }
  t.Raw({0x00});
  return t.bytes;
}

// Rows whose texts run past their fields, in Latin, CJK, accented and
// four-byte characters, so that a cut can fall inside a character.
std::vector<apptest::Phrase> LongPhrases() {
  return {
      {"J", "J-0123456789", "天下没有不散的筵席，一切都会过去", &apptest::RedPng()},
      {"J-type-longer-than-twenty", "J2", "A Latin phrase that goes past thirty bytes", nullptr},
      {"長類型名字超過二十個字節", "編號一二三", "天下没有不散的筵席，一切都会过去",
       &apptest::BlueBmp()},
      {"J", "😀😀😀", "café crème brûlée and a little more", &apptest::NotAPicture()},
      {"K", "d5", "a𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞 (four-byte characters)", nullptr},
      {std::nullopt, "N6", "x", nullptr},
  };
}

class Snapshot : public apptest::FormFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void Open(const std::vector<apptest::Phrase>& phrases) {
    MakeDatabase(&phrases);
    CreateForm();
    form->Show();
  }
  void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
  rtl::String File() { return rtl::RootedPath(app::SPhraseSnapshot); }

  apptest::CodePageOverride codePage{GetParam()};
};

TEST_P(Snapshot, TheThirdListShowsTheStoredRowsCutOnCharacterBoundaries) {
  Open(LongPhrases());
  Click(form->Button3);
  ASSERT_TRUE(errors.empty()) << errors[0];
  const std::vector<StoredRow> rows = apptest::ReadStoredRows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(RowsOf(*form->ListView3), ExpectedListRows(rows));
  // Every kept value, field by field.
  form->vynMemTable1->First();
  for (const StoredRow& row : rows) {
    SCOPED_TRACE(*row.dno);
    const std::pair<db::TField*, std::pair<const std::optional<std::string>*, size_t>> fields[] = {
        {form->vynMemTable1DTYPE, {&row.dtype, 20}},
        {form->vynMemTable1DNO, {&row.dno, 10}},
        {form->vynMemTable1PHRASE, {&row.phrase, 30}}};
    for (const auto& [field, stored] : fields) {
      const auto& [value, size] = stored;
      EXPECT_EQ(field->IsNull(), !value->has_value());
      if (value->has_value()) {
        EXPECT_EQ(rtl::ToUtf8(field->AsString()), rtl::ToUtf8(Kept(**value, size)));
        EXPECT_LE(rtl::StringToAnsi(field->AsString()).size(), size);
      }
    }
    EXPECT_EQ(form->vynMemTable1PICT1->IsNull(), !row.pict1.has_value());
    if (row.pict1) {
      EXPECT_EQ(form->vynMemTable1PICT1->GetBlobBytes(), *row.pict1);
    }
    form->vynMemTable1->Next();
  }
  Click(form->CheckBox3);
  EXPECT_EQ(RowsOf(*form->ListView3), ExpectedListRows(rows, true));
}

TEST_P(Snapshot, TheFileIsTheLayoutOfTheStoredRows) {
  Open(LongPhrases());
  Click(form->Button3);
  ASSERT_TRUE(errors.empty()) << errors[0];
  const Bytes file = ReadFile(File());
  const Bytes expected =
      ExpectedSnapshot(apptest::ReadStoredRows(), form->vynMemTable1PICT1->DisplayWidth());
  ASSERT_GT(file.size(), 4u);
  EXPECT_EQ(file.substr(0, 4), "TPF0");
  EXPECT_EQ(Hex(file), Hex(expected));

  // A filtered table still writes every record (sfSaveFiltered lifts the filter).
  Click(form->CheckBox3);
  ASSERT_TRUE(form->vynMemTable1->Filtered());
  Click(form->Button3);
  EXPECT_EQ(Hex(ReadFile(File())), Hex(expected));
}

TEST_P(Snapshot, TheFileReadsBackIntoTheSameRecords) {
  Open(LongPhrases());
  Click(form->Button3);
  vyn::TvynMemTable copy(nullptr);
  app::SetPhraseMemTableSettings(copy);
  vyn::TvynBinaryStreamFormat format;
  app::SetPhraseBinaryFormatSettings(format);
  copy.LoadFromFileViaFormat(File(), &format);
  ASSERT_EQ(copy.RecordCount(), form->vynMemTable1->RecordCount());
  form->vynMemTable1->First();
  copy.First();
  while (!copy.Eof()) {
    for (int i = 0; i < 4; ++i) {
      db::TField* original = form->vynMemTable1->Fields()[i];
      db::TField* read = copy.Fields()[i];
      EXPECT_EQ(read->IsNull(), original->IsNull()) << i;
      EXPECT_EQ(rtl::ToUtf8(read->AsString()), rtl::ToUtf8(original->AsString())) << i;
    }
    copy.Next();
    form->vynMemTable1->Next();
  }
}

#ifdef VYN_TOOL
// The command-line tool, given the window's structure, writes the window's
// snapshot byte for byte (both in the UTF-8 code page).
class ToolSnapshot : public apptest::FormFixture {
 protected:
  apptest::CodePageOverride codePage{"UTF-8"};  // the tool runs in the UTF-8 locale
};

TEST_F(ToolSnapshot, TheToolWritesTheWindowsSnapshotByteForByte) {
  const std::vector<apptest::Phrase> phrases = LongPhrases();
  MakeDatabase(&phrases);
  CreateForm();
  QTest::mouseClick(form->Button3, Qt::LeftButton);
  const rtl::String window = rtl::RootedPath(app::SPhraseSnapshot);
  ASSERT_TRUE(errors.empty()) << errors[0];
  const rtl::String out = rtl::RootedPath(u"\\test\\tool.bin");
  QProcess tool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  tool.setProcessEnvironment(env);
  auto q = [](const rtl::String& text) { return QString::fromStdString(rtl::ToUtf8(text)); };
  tool.start(QString::fromUtf8(VYN_TOOL),
             {QStringLiteral("import"), q(rtl::RootedPath(u"\\test\\PHRASE.SDB")),
              QStringLiteral("PHRASE"), q(out), QStringLiteral("--fields"),
              q(app::PhraseMemFieldsText())});
  ASSERT_TRUE(tool.waitForFinished(60000));
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  EXPECT_EQ(Hex(ReadFile(out)), Hex(ReadFile(window)));
}
#endif

INSTANTIATE_TEST_SUITE_P(CodePages, Snapshot,
                         ::testing::Values("UTF-8", "windows-1252", "windows-950"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// The sample database of ./run.sh: all three routes side by side.
class SampleRoutes : public apptest::FormFixture {};

TEST_F(SampleRoutes, AllThreeRoutesShowTheStoredRowsAndFilterToTypeJ) {
  apptest::CodePageOverride codePage("UTF-8");
  ASSERT_TRUE(rtl::ForceDirectories(rtl::RootedPath(u"\\test")));
  app::WritePhraseDatabase(rtl::RootedPath(u"\\test\\PHRASE.SDB"), app::SamplePhraseRows());
  CreateForm();
  form->Show();
  auto click = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); };
  // The item texts of a list of routes 1 or 2 as the memory table keeps them.
  auto cut = [](const std::vector<std::string>& items) {
    std::vector<std::string> kept;
    for (const std::string& item : items) kept.push_back(apptest::KeptUtf8(item, 10));
    return kept;
  };
  const std::vector<StoredRow> rows = apptest::ReadStoredRows();
  click(form->Button3);
  click(form->Button1);
  click(form->Button2);
  EXPECT_EQ(RowsOf(*form->ListView3), ExpectedListRows(rows));
  EXPECT_EQ(apptest::ItemsOf(*form->ListView3), cut(apptest::ItemsOf(*form->ListView1)));
  click(form->CheckBox1);
  click(form->CheckBox2);
  click(form->CheckBox3);
  EXPECT_EQ(RowsOf(*form->ListView3), ExpectedListRows(rows, true));
  EXPECT_EQ(apptest::ItemsOf(*form->ListView3), cut(apptest::ItemsOf(*form->ListView1)));
  EXPECT_EQ(apptest::ItemsOf(*form->ListView3), cut(apptest::ItemsOf(*form->ListView2)));
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(messages.empty());
}

}  // namespace
