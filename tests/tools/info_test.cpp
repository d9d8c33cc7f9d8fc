// vyn info, run as a program: the format version, fields, index definitions,
// record count, update statuses and record versions of snapshots written by
// the engine (with and without older versions) and of an old-layout stream.
#include <memory>
#include <string>
#include <vector>

#include "dataset/FieldClasses.h"
#include "memtable/vynMemTable.h"
#include "rtl/Utf.h"
#include "streamformats/vynMemBinaryStreamFormat.h"
#include "tools/ToolFixture.h"

namespace tooltest {
namespace {

using namespace std::string_literals;

class InfoTest : public ToolTest {};

// Two records: the first edited twice (three versions), the second inserted;
// A required, B read-only; two index definitions.
void WriteVersionedSnapshot(const std::string& path, bool deltas) {
  // The table is built and saved in-process with the engine's own format, so info reads a file the
  // engine wrote.
  vyn::TvynMemTable table;
  table.FieldDefs().Add(u"A", db::ftInteger);
  table.FieldDefs().Add(u"B", db::ftString, 5);
  table.IndexDefs().Add(u"ByBA", u"B;A", {db::ixDescending});
  table.IndexDefs().Add(u"Uq", u"B", {db::ixUnique, db::ixCaseInsensitive});
  // Versioning is switched on before Open. The expected output shows all three states of record 1
  // kept, with two of them as older versions.
  table.SetEnableVersioning(true);
  table.SetVersioningMode(vyn::mtvmAllSinceCheckPoint);
  table.Open();
  for (auto [a, b] : {std::pair{1, u"x"}, std::pair{2, u"y"}}) {
    table.Append();
    table.FieldByName(u"A")->SetAsInteger(a);
    table.FieldByName(u"B")->SetAsString(b);
    table.Post();
  }
  // First returns to record 1, so both edits hit it: A goes from 1 to 10 to 100, while record 2
  // stays as inserted.
  table.First();
  for (int a : {10, 100}) {
    table.Edit();
    table.FieldByName(u"A")->SetAsInteger(a);
    table.Post();
  }
  // These flags are set after every post, and info reads them back as "required" and "read-only".
  table.FieldByName(u"A")->SetRequired(true);
  table.FieldByName(u"B")->SetReadOnly(true);
  vyn::TvynBinaryStreamFormat format;
  // Only with sfSaveDeltas does info find older versions in the file; without it, info reports
  // current versions only.
  if (deltas) format.SetsfDeltas({vyn::sfSaveDeltas});
  table.SaveToFileViaFormat(rtl::FromUtf8(path), &format);
}

TEST_F(InfoTest, DescribesFieldsIndexesRecordsAndVersions) {
  // Everything up to the update statuses is shared by both cases: record 1 counts as modified and
  // record 2 as inserted.
  const std::string fieldsAndIndexes =
      "format version: 251\n"
      "fields: 2\n"
      "  #   name                 type             size  kind         flags\n"
      "  1   A                    Integer             0  Data         required\n"
      "  2   B                    String              5  Data         read-only\n"
      "index definitions: 2\n"
      "  ByBA                 fields B;A                      descending\n"
      "  Uq                   fields B                        unique,case-insensitive\n"
      "records: 2\n"
      "update statuses: unmodified 0, modified 1, inserted 1, deleted 0\n";
  struct Case {
    bool Deltas;
    std::string Versions;
  } cases[] = {
      {true, "versions: 1 records carry 2 older versions\n"},
      {false, "versions: current versions only\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Deltas);
    const std::string path = Path("v.bin");
    WriteVersionedSnapshot(path, c.Deltas);
    TRun r = Vyn({"info", path});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    // The output must be exactly the file line, the shared block and the versions line, in that
    // order.
    EXPECT_EQ(r.Out, "file: " + path + "\n" + fieldsAndIndexes + c.Versions);
  }
}

TEST_F(InfoTest, ReportsTheVersionOfAnOldLayout) {
  // Version 100: no version integer, no index list, records as bare values
  // without null markers; one Integer field A holding 5 and 7.
  const std::string stream =
      "TPF0\x01"
      "\x06\x01" "A" "\x06\x07" "Integer" "\x02\x00" "\x06\x01" "A" "\x12\0\0\0\0"s
      "\x02\x0A\x08\x08" "\x00"
      "\x01\x02\x01\x02\x03\x00"s
      "\x01\x02\x05\x02\x07\x00"s;
  WriteFile(Path("old.bin"), stream);
  // info must read the stream as version 100, with one Integer field, no index definitions and two
  // unmodified records.
  TRun r = Vyn({"info", Path("old.bin")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("format version: 100\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("  1   A                    Integer             0  Data         -\n"),
            std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("index definitions: 0\nrecords: 2\n"
                       "update statuses: unmodified 2, modified 0, inserted 0, deleted 0\n"),
            std::string::npos) << r.Out;
  // dump reads the same old stream and prints both values under the header.
  EXPECT_EQ(Vyn({"dump", Path("old.bin")}).Out, "A\r\n5\r\n7\r\n");
}

TEST_F(InfoTest, ThePhraseSnapshotOfAnImport) {
  MakeDb(Path("p.db"), kPhraseSchema, "PHRASE",
         {{TValue::Str("J"), TValue::Str("1"), TValue::Str("a"), TValue::Float(1), TValue::Nul()}});
  // The snapshot comes from an import with the window's fields, so info must list 8-bit String
  // fields of 20, 10 and 30 and a Graphic field, with one unmodified record.
  ASSERT_EQ(Vyn({"import", Path("p.db"), "PHRASE", Path("p.bin"), "--fields", kWindowFields}).Status, 0);
  TRun r = Vyn({"info", Path("p.bin")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("fields: 4\n"
                       "  #   name                 type             size  kind         flags\n"
                       "  1   DTYPE                String             20  Data         -\n"
                       "  2   DNO                  String             10  Data         -\n"
                       "  3   PHRASE               String             30  Data         -\n"
                       "  4   PICT1                Graphic             0  Data         -\n"
                       "index definitions: 0\n"
                       "records: 1\n"
                       "update statuses: unmodified 1, modified 0, inserted 0, deleted 0\n"
                       "versions: current versions only\n"),
            std::string::npos) << r.Out;
}

}  // namespace
}  // namespace tooltest
