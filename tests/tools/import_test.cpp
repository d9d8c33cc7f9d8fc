// vyn import, run as a program on databases made by the test: the snapshot the
// window's settings give (byte for byte against the engine's own save), the
// source's structure, the filter, and every way an import can fail.
#include <filesystem>
#include <string>
#include <vector>

#include "dataset/FieldClasses.h"
#include "memtable/vynMemTable.h"
#include "phrasedb/FDConnection.h"
#include "phrasedb/FDTable.h"
#include "rtl/CodePage.h"
#include "rtl/Component.h"
#include "streamformats/vynMemBinaryStreamFormat.h"
#include "tools/ToolFixture.h"

namespace tooltest {
namespace {

using namespace std::string_literals;
using V = TValue;

// Five rows for kPhraseSchema's table. Rows 1 and 4 have DTYPE J, so the DTYPE = 'J' filter
// expects 2 records, and row 3 has a null DTYPE. Several texts run past the window's 20/10/30-byte
// strings: for example, the last DTYPE has 25 characters, and the second PHRASE has 16 CJK
// characters, which is 48 UTF-8 bytes. The s literals keep the NUL inside the blob bytes.
std::vector<std::vector<TValue>> PhraseRows() {
  return {
      {V::Str("J"), V::Str("12"), V::Str("AB"), V::Float(1.5), V::Nul()},
      {V::Str("K"), V::Str("编号二十三"), V::Str("天下没有不散的筵席，一切都会过去"), V::Float(2),
       V::Bytes("\x89PNG\r\n\x1a\n\0\x80\xff"s)},
      {V::Nul(), V::Str("d3"), V::Str("A long Latin phrase that goes well past thirty bytes"),
       V::Nul(), V::Bytes("x")},
      {V::Str("J"), V::Str("d4, \"q\""), V::Str("café crème"), V::Float(4), V::Bytes("\x01\x02"s)},
      {V::Str("Jumbo-type-longer-than-20"), V::Str(""), V::Str(""), V::Float(5), V::Nul()},
  };
}

// The window's memory table and format, in-process: persistent fields DTYPE,
// DNO, PHRASE (8-bit strings of 20, 10, 30 bytes) and PICT1 (graphic), the
// stored table settings, a format with the stored flags; loaded from a table
// object with the window's persistent wide memo and blob fields and written
// with SaveToFileViaFormat.
std::string WindowSnapshot(const std::string& dbPath, const std::string& outPath) {
  // Every component below is created with form as its owner, and none is deleted explicitly.
  rtl::TComponent form;
  auto* connection = new phrasedb::TFDConnection(&form);
  connection->SetName(u"FDConnection1");
  connection->Params().Add(u"StringFormat=Unicode");
  connection->Params().Add(u"DriverID=SQLite");
  connection->SetLoginPrompt(false);
  connection->Params().SetValues(u"Database", rtl::FromUtf8(dbPath));
  auto* source = new phrasedb::TFDTable(&form);
  source->SetName(u"FDTable1");
  source->SetConnection(connection);
  source->SetTableName(u"PHRASE");
  // The source gets persistent fields: wide memos for the three text columns and a blob for PICT1.
  for (const char16_t* column : {u"DTYPE", u"DNO", u"PHRASE"}) {
    auto* f = new db::TWideMemoField(&form);
    f->SetFieldName(column);
    f->SetDataSet(source);
  }
  auto* blob = new db::TBlobField(&form);
  blob->SetFieldName(u"PICT1");
  blob->SetDataSet(source);

  auto* table = new vyn::TvynMemTable(&form);
  table->SetName(u"vynMemTable1");
  const std::pair<const char16_t*, int> strings[] = {{u"DTYPE", 20}, {u"DNO", 10}, {u"PHRASE", 30}};
  for (auto [name, size] : strings) {
    auto* f = new db::TStringField(&form);
    f->SetFieldName(name);
    f->SetSize(size);
    f->SetDataSet(table);
  }
  auto* pict = new db::TGraphicField(&form);
  pict->SetFieldName(u"PICT1");
  pict->SetDataSet(table);
  table->SetDesignActivation(true);
  table->SetAttachedAutoRefresh(true);
  table->SetAttachMaxCount(1);
  table->SetPersistentBackup(false);
  table->SetProgressFlags({vyn::mtpcLoad, vyn::mtpcSave, vyn::mtpcCopy});
  table->SetLanguageID(0);
  table->SetSortID(0);
  table->SetSubLanguageID(1);
  table->SetLocaleID(1024);
  // A filter text is stored, but Filtered stays false, so all five rows are copied; the tool run
  // expects 5 records written.
  table->SetFilter(u"DTYPE='J'");
  table->SetFiltered(false);

  auto* format = new vyn::TvynBinaryStreamFormat(&form);  // the stored flags are its defaults
  format->SetName(u"vynBinaryStreamFormat1");
  format->SetBufferSize(16384);

  source->SetActive(false);
  table->Close();
  // The copy starts from an inactive source and a closed table. The only copy option passed is
  // mtcpoWideStringUTF8.
  table->LoadFromDataSet(source, {vyn::mtcpoWideStringUTF8}, u"");
  table->SaveToFileViaFormat(rtl::FromUtf8(outPath), format);
  // The expected bytes are read back from the file the engine wrote, so the tool is measured
  // against the engine's own save.
  return ReadFile(outPath);
}

// Spaces and '|' are skipped, and every other pair of characters is parsed as one hex byte, so "0A
// 1F" gives 0x0A then 0x1F. Adjacent literals join with no space (as in "…01" "06…" becoming
// "0106"), and this is still read pair by pair. The i + 1 < size bound drops a lone trailing
// character.
std::string Hex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ' || hex[i] == '|') {
      ++i;
      continue;
    }
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    i += 2;
  }
  return out;
}

class ImportTest : public ToolTest {
 protected:
  std::string Db() { return Path("PHRASE.SDB"); }
};

TEST_F(ImportTest, WindowFieldsGiveTheWindowsSnapshotByteForByte) {
  // The database holds the five PhraseRows in kPhraseSchema's table PHRASE.
  MakeDb(Db(), kPhraseSchema, "PHRASE", PhraseRows());
  // The 8-bit code page comes from the locale; the window and the tool follow
  // the same one, so each is compared under both kinds of page.
  const std::pair<const char*, const char*> locales[] = {{"C", "windows-1252"},
                                                         {"C.UTF-8", "UTF-8"}};
  for (auto [locale, page] : locales) {
    SCOPED_TRACE(locale);
    // The in-process code page is saved, switched only while the expected snapshot is built, and
    // restored before the tool runs. The next locale and later tests then start from the page they
    // had.
    const std::string saved = rtl::AnsiCodePageName();
    rtl::SetAnsiCodePage(page);
    const std::string expected = WindowSnapshot(Db(), Path("window.bin"));
    rtl::SetAnsiCodePage(saved.c_str());

    // The tool runs as its own process under the locale matching the page just used.
    TRun r = Vyn({"import", Db(), "PHRASE", Path("tool.bin"), "--fields", kWindowFields}, locale);
    ASSERT_EQ(r.Status, 0) << r.Err;
    // Five rows give "5 records written to" followed by the output path and a newline.
    EXPECT_EQ(r.Out, "5 records written to " + Path("tool.bin") + "\n");
    EXPECT_EQ(r.Err, "");
    const std::string bytes = ReadFile(Path("tool.bin"));
    EXPECT_EQ(bytes, expected);
    // The layout's own worked example: the head up to the records, and the
    // first record (J, 12, AB, no picture).
    const std::string head = Hex(
        "54 50 46 30 03 FB 00 01"
        "06 05 44 54 59 50 45 06 06 53 74 72 69 6E 67 02 14 06 05 44 54 59 50 45 12 00 00 00 00"
        "02 14 08 08 06 04 44 61 74 61 12 00 00 00 00"
        "06 03 44 4E 4F 06 06 53 74 72 69 6E 67 02 0A 06 03 44 4E 4F 12 00 00 00 00 02 0A 08 08"
        "06 04 44 61 74 61 12 00 00 00 00"
        "06 06 50 48 52 41 53 45 06 06 53 74 72 69 6E 67 02 1E 06 06 50 48 52 41 53 45"
        "12 00 00 00 00 02 1E 08 08 06 04 44 61 74 61 12 00 00 00 00"
        "06 05 50 49 43 54 31 06 07 47 72 61 70 68 69 63 02 00 06 05 50 49 43 54 31"
        "12 00 00 00 00 02 0A 08 08 06 04 44 61 74 61 12 00 00 00 00"
        "00 01 00 01 02 04 02 01 02 01 02 01 02 11 00 01"
        "01 02 00 08 06 01 4A 08 06 02 31 32 08 06 02 41 42 09 00");
    // Only the prefix the hex text covers is compared, so a mismatch here points at the header or
    // the first record rather than anywhere in the file.
    EXPECT_EQ(bytes.substr(0, head.size()), head);
  }
}

TEST_F(ImportTest, WithoutFieldsTheSourcesColumnsTextsSizedToTheirLongestValue) {
  MakeDb(Db(),
         "CREATE TABLE T (ID INTEGER, NAME TEXT, SCORE REAL, DATA BLOB, NOTE VARCHAR(3), "
         "EMPTY TEXT);",
         "T",
         {{V::Integer(1), V::Str("二三四"), V::Float(0.5), V::Bytes("ab"), V::Str("a"), V::Nul()},
          {V::Integer(2), V::Str("😀x"), V::Float(-2), V::Nul(), V::Str("longer than 3"), V::Nul()},
          {V::Integer(3), V::Str("Zoe"), V::Nul(), V::Bytes("\0"s), V::Nul(), V::Nul()}});
  // The table is named T but requested as "t", and the run must still succeed.
  TRun r = Vyn({"import", Db(), "t", Path("t.bin")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  TRun info = Vyn({"info", Path("t.bin")});
  ASSERT_EQ(info.Status, 0) << info.Err;
  // name, type, size: UTF-16 units of the longest text ("😀x" is three).
  const char* expected[] = {
      "  1   ID                   LargeInt            0  Data         -",
      "  2   NAME                 WideString          3  Data         -",
      "  3   SCORE                Float               0  Data         -",
      "  4   DATA                 Blob                0  Data         -",
      "  5   NOTE                 WideString         13  Data         -",
      "  6   EMPTY                WideString          1  Data         -",
  };
  // Each expected row must appear as a whole line in info's output. NOTE reaches 13 because
  // "longer than 3" has 13 characters, so the VARCHAR(3) declaration does not bound it. EMPTY
  // holds only nulls and still gets size 1. ID, SCORE and DATA become LargeInt, Float and Blob
  // with size 0.
  for (const char* line : expected) EXPECT_NE(info.Out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << info.Out;
  EXPECT_NE(info.Out.find("records: 3\n"), std::string::npos);
  // The filter drops 二三四, and NAME:D puts Zoe before 😀x. DATA prints as a byte count: 1 for Zoe's
  // single zero byte, and empty for row 2's null.
  TRun dump = Vyn({"dump", Path("t.bin"), "--sort", "NAME:D", "--filter", "NAME <> '二三四'"});
  ASSERT_EQ(dump.Status, 0) << dump.Err;
  EXPECT_EQ(dump.Out,
            "ID,NAME,SCORE,DATA,NOTE,EMPTY\r\n"
            "3,Zoe,,1,,\r\n"  // the collation puts letters after symbols
            "2,😀x,-2,,longer than 3,\r\n");
}

TEST_F(ImportTest, FilterWritesOnlyTheRecordsItPasses) {
  MakeDb(Db(), kPhraseSchema, "PHRASE", PhraseRows());
  // Both with the window's fields and with the fields taken from the source, the filter keeps rows
  // 1 and 4. 'J' has no trailing *, so the Jumbo row does not match.
  for (const bool windowFields : {true, false}) {
    std::vector<std::string> args = {"import", Db(), "PHRASE", Path("j.bin"), "--filter",
                                     "DTYPE = 'J'"};
    if (windowFields) args.insert(args.end(), {"--fields", kWindowFields});
    TRun r = Vyn(args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "2 records written to " + Path("j.bin") + "\n");
    TRun dump = Vyn({"dump", Path("j.bin"), "--format", "json"});
    // Both kept DNO values must appear, the second with its quotes escaped for JSON, and no row
    // with DTYPE K may.
    EXPECT_NE(dump.Out.find("\"DNO\":\"12\""), std::string::npos) << dump.Out;
    EXPECT_NE(dump.Out.find("\"DNO\":\"d4, \\\"q\\\"\""), std::string::npos) << dump.Out;
    EXPECT_EQ(dump.Out.find("\"K\""), std::string::npos) << dump.Out;
  }
}

TEST_F(ImportTest, ATableWhoseNameHoldsQuotesIsFoundByItsName) {
  // Inside the quoted SQL identifier the doubled quote is one quote, so the table is named we"ird
  // 'name. The tool is handed that raw name, single quote included, and must find it.
  MakeDb(Db(), "CREATE TABLE \"we\"\"ird 'name\" (A TEXT);", "we\"\"ird 'name", {{V::Str("x")}});
  TRun r = Vyn({"import", Db(), "we\"ird 'name", Path("w.bin")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // The one-column table dumps as its header and its single value.
  EXPECT_EQ(Vyn({"dump", Path("w.bin")}).Out, "A\r\nx\r\n");
}

TEST_F(ImportTest, FailuresSayWhatIsWrongOnOneLineAndWriteNothing) {
  MakeDb(Db(), kPhraseSchema, "PHRASE", PhraseRows());
  // 4096 bytes of 'z' make a file that exists but is not a database.
  WriteFile(Path("junk.db"), std::string(4096, 'z'));
  rtl::ForceDirectories(rtl::FromUtf8(Path("folder")));
  const std::string out = Path("out.bin");
  // Status 2 is for command-line mistakes: an empty table name, bad --fields, an unknown option,
  // missing or extra arguments, and an unknown command. Status 1 is for failures with the files,
  // the table or the filter. Table names holding SQL text must come back as "no such table" with
  // the whole string named.
  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Fragment;
  } cases[] = {
      {{"import", Path("missing.db"), "PHRASE", out}, 1, "cannot open database '" + Path("missing.db") + "': no such file"},
      {{"import", Path("folder"), "PHRASE", out}, 1, "not a file"},
      {{"import", Path("junk.db"), "PHRASE", out}, 1, "file is not a database"},
      {{"import", Db(), "NOPE", out}, 1, "no such table: NOPE"},
      {{"import", Db(), "PHRASE\"; DROP TABLE PHRASE; --", out}, 1, "no such table: PHRASE\"; DROP TABLE PHRASE; --"},
      {{"import", Db(), "x' OR '1'='1", out}, 1, "no such table"},
      {{"import", Db(), "", out}, 2, "table name is empty"},
      {{"import", Db(), "PHRASE", out, "--fields", "DTYPE:Strng:20"}, 2, "unknown type 'Strng'"},
      {{"import", Db(), "PHRASE", out, "--fields", "DTYPE:String"}, 2, "needs a size"},
      {{"import", Db(), "PHRASE", out, "--filter", "DTYPE = "}, 1, "bad filter 'DTYPE = '"},
      {{"import", Db(), "PHRASE", out, "--filter", "NOPE = 'J'"}, 1, "NOPE"},
      {{"import", Db(), "PHRASE", out, "--filter", "PICT1 = 'J'", "--fields", kWindowFields}, 1, "bad filter"},
      {{"import", Db(), "PHRASE", out, "--nope"}, 2, "unknown option '--nope'"},
      {{"import", Db(), "PHRASE"}, 2, "missing argument OUT"},
      {{"import", Db(), "PHRASE", out, "extra"}, 2, "unexpected argument 'extra'"},
      {{"import", Db(), "PHRASE", Path("folder")}, 1, "is a folder"},
      {{"import", Db(), "PHRASE", Db()}, 1, "is the database itself"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
  };
  for (const Case& c : cases) {
    // The label is the table argument plus the fragment when there is a table argument, and only
    // the fragment for the one-argument command.
    SCOPED_TRACE(c.Args.size() > 2 ? c.Args[2] + " " + c.Fragment : c.Fragment);
    TRun r = Vyn(c.Args);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_EQ(r.Out, "");
    EXPECT_TRUE(r.Err.starts_with("vyn: ")) << r.Err;
    EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << "one line: " << r.Err;
    EXPECT_NE(r.Err.find(c.Fragment), std::string::npos) << r.Err;
    // No case may leave out.bin behind.
    EXPECT_FALSE(Exists(out));
  }
  // Nothing the table names did reached SQL: the table and its rows are there.
  EXPECT_EQ(Query(Db(), "SELECT count(*) FROM PHRASE"), std::vector<std::string>{"5"});
}

TEST_F(ImportTest, AFailedImportLeavesAnEarlierSnapshotAsItWas) {
  MakeDb(Db(), kPhraseSchema, "PHRASE", PhraseRows());
  const std::string out = Path("keep.bin");
  // The file holds the text "earlier", and each failing import below must leave it as it is.
  WriteFile(out, "earlier");
  TRun r = Vyn({"import", Db(), "NOPE", out});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(ReadFile(out), "earlier");
  // A failing value conversion during the copy: a text into an Integer field.
  r = Vyn({"import", Db(), "PHRASE", out, "--fields", "DNO:Integer"});
  EXPECT_EQ(r.Status, 1) << r.Out;
  EXPECT_EQ(ReadFile(out), "earlier");
  // No temporary file stays behind.
  for (const auto& entry : std::filesystem::directory_iterator(FTemp.File(u"").empty() ? "." : Path("")))
    EXPECT_EQ(entry.path().filename().string().find(".vyn-"), std::string::npos) << entry.path();
}

TEST_F(ImportTest, HelpTellsHowTextColumnsAreStored) {
  TRun r = Vyn({"import", "--help"});
  EXPECT_EQ(r.Status, 0);
  // Import help must say that text columns become WideString fields sized to their longest value,
  // with a line break between "WideString" and the rest.
  EXPECT_NE(r.Out.find("WideString\nfields sized to their longest value"), std::string::npos) << r.Out;
  for (const char* command : {"info", "dump"}) {
    // -h behaves like --help for info and dump, and their output starts with the usage line.
    TRun h = Vyn({command, "-h"});
    EXPECT_EQ(h.Status, 0);
    EXPECT_TRUE(h.Out.starts_with(std::string("usage: vyn ") + command)) << h.Out;
  }
  TRun top = Vyn({"--help"});
  EXPECT_EQ(top.Status, 0);
  EXPECT_NE(top.Out.find("import DB TABLE OUT"), std::string::npos);
  // Running with no arguments at all is a usage error, status 2.
  EXPECT_EQ(Vyn({}).Status, 2);
}

}  // namespace
}  // namespace tooltest
