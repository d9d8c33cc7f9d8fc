// The binary snapshot reader: hand-written streams of every older layout, and
// the errors of bad input with the table left usable.
#include "SnapshotFixture.h"
#include "rtl/Exception.h"

namespace {

using snaptest::Bytes;
using snaptest::FromHex;

// Field entries of a stream with S (String 5) and N (Integer), in the form of
// the given version: eight values, then the kind (250+) and the default
// expression (251+).
std::string FieldEntries(int version) {
  // From version 250 each field entry gains one more value after the eight common ones, and from
  // 251 another one. Both tails are appended after each of the two fields, so within one version
  // every entry has the same shape.
  std::string tail250 = version >= 250 ? " 06 04 44 61 74 61" : "";
  std::string tail251 = version >= 251 ? " 12 00 00 00 00" : "";
  return "01"
         " 06 01 53 | 06 06 53 74 72 69 6E 67 | 02 05 | 06 01 53 | 06 00 | 02 05 | 08 | 08" +
         tail250 + tail251 +
         " 06 01 4E | 06 07 49 6E 74 65 67 65 72 | 02 00 | 06 01 4E | 06 00 | 02 0A | 08 | 08" +
         tail250 + tail251 + " 00";
}

// Records ("a", 7) and ("b", null-or-8) in the form of the given version.
std::string Records(int version) {
  // Three record layouts follow the thresholds the test checks. Below 230 the values of both
  // records run on in one flat list. From 230 each record is its own list starting with a status,
  // which the test expects to read as modified for the second record. From 249 a null marker comes
  // before each value, and the second record's N is marked null.
  if (version < 230) return "01 06 01 61 02 07 06 01 62 02 08 00";
  if (version < 249) return "01 | 01 02 00 06 01 61 02 07 00 | 01 02 01 06 01 62 02 08 00 | 00";
  return "01 | 01 02 00 08 06 01 61 08 02 07 00 | 01 02 01 08 06 01 62 09 00 | 00";
}

Bytes Stream(int version) {
  std::string s = "54 50 46 30 ";
  // Version 100 has no version header. Any other version follows a 03 tag as two bytes, low byte
  // first, so 251 gives 03 FB 00 and 9999 (0x270F) gives 03 0F 27.
  if (version != 100) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "03 %02X %02X ", version & 0xFF, (version >> 8) & 0xFF);
    s += buf;
  }
  s += FieldEntries(version);
  // The index definition section exists only from version 200, which is why the test expects one
  // index from 200 on and none for 100.
  if (version >= 200) s += " 01 06 02 49 58 06 01 4E 06 02 49 58 08 08 08 09 00";
  s += " 01 02 02 02 01 02 03 00 ";  // type header: String, Integer
  s += Records(version);
  return FromHex(s);
}

class BinaryReaderVersionTest : public snaptest::SnapshotTest,
                                public ::testing::WithParamInterface<int> {};

TEST_P(BinaryReaderVersionTest, ReadsTheLayoutOfItsVersion) {
  const int version = GetParam();
  // The table has no field definitions, so every field, type and size must come from the stream.
  auto table = std::make_unique<vyn::TvynMemTable>(nullptr);
  vyn::TvynBinaryStreamFormat format;
  snaptest::Load(*table, format, Stream(version));
  // The format keeps the version it read, even 9999, which is newer than every layout here and
  // still reads with the 251 layout.
  EXPECT_EQ(format.FileVersion(), version);
  ASSERT_TRUE(table->Active());
  EXPECT_EQ(table->FieldByName(u"S")->DataType(), db::ftString);
  EXPECT_EQ(table->FieldByName(u"S")->Size(), 5);
  EXPECT_EQ(memtest::ColumnText(*table, u"S"), (std::vector<std::string>{"a", "b"}));
  const std::vector<int> n = memtest::ColumnInts(*table, u"N");
  EXPECT_EQ(n[0], 7);
  EXPECT_EQ(n[1], version >= 249 ? INT32_MIN : 8);  // null from 249 on
  EXPECT_EQ(table->Common().Records(1)->UpdateStatus, version >= 230 ? db::usModified : db::usUnmodified);
  EXPECT_EQ(table->IndexDefs().Count(), version >= 200 ? 1 : 0);
  EXPECT_EQ(table->LoadCount(), 2);
  EXPECT_TRUE(table->LoadedCompletely());
}

// Each threshold is tested on both sides (229/230, 248/249, 250, 251). 100 covers a stream without
// version bytes, and 9999 a version above all the known ones.
INSTANTIATE_TEST_SUITE_P(Versions, BinaryReaderVersionTest,
                         ::testing::Values(100, 200, 229, 230, 248, 249, 250, 251, 9999));

// --- errors ----------------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  std::string hex;
  std::string message;
};

// Hex text of a complete version 251 stream, which the bad_status and truncated_record cases cut
// and patch.
std::string Valid() { return snaptest::Hex(Stream(251)); }
// Signature plus the version 251 header: the good head that the cases with a bad body start with.
std::string Head251() { return "54 50 46 30 03 FB 00 "; }

class BinaryReaderErrorTest : public snaptest::SnapshotTest,
                              public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(BinaryReaderErrorTest, RaisesAndLeavesTheTableRestored) {
  const ErrorCase& c = GetParam();
  // The fields match those of Stream(), so the valid load at the end of the test fits this table.
  auto table = memtest::MakeTable({{u"S", db::ftString, 5}, {u"N", db::ftInteger}});
  vyn::TvynBinaryStreamFormat format;
  std::string message;
  // Any std::exception is caught and its text compared exactly. If nothing is thrown, ADD_FAILURE
  // reports it and the message stays empty, so the comparison fails as well.
  try {
    snaptest::Load(*table, format, FromHex(c.hex));
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    message = e.what();
  }
  EXPECT_EQ(message, c.message);
  // After a failed load the table must be in browse state, with indexes enabled, read-only
  // enforced, controls enabled and no record buffer override.
  EXPECT_EQ(table->TableState(), vyn::mtstBrowse);
  EXPECT_TRUE(table->EnableIndexes());
  EXPECT_FALSE(table->IgnoreReadOnly());
  EXPECT_FALSE(table->ControlsDisabled());
  EXPECT_EQ(table->OverrideActiveRecordBuffer(), nullptr);
  // Usable afterwards: a valid stream loads.
  snaptest::Load(*table, format, Stream(251));
  EXPECT_EQ(memtest::ColumnText(*table, u"S"), (std::vector<std::string>{"a", "b"}));
}

// Each byte of Hex text takes three characters except the last, so dropping 3*33 characters in
// bad_status removes the last 33 bytes. The patch is appended without a space, which FromHex
// accepts because it skips only non-hex characters and pairs nibbles across them. truncated_record
// drops the last 4 bytes the same way.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BinaryReaderErrorTest,
    ::testing::Values(
        ErrorCase{"empty", "", "Stream read error"},
        ErrorCase{"short_signature", "54 50 46", "Stream read error"},
        ErrorCase{"bad_signature", "54 50 46 31 03 FB 00 01 00", "Invalid stream format"},
        ErrorCase{"signature_only", "54 50 46 30", "Stream read error"},
        ErrorCase{"lower_case_type",
                  Head251() + "01 06 01 53 06 06 73 74 72 69 6E 67 02 05 06 01 53 06 00 02 05 08 08 "
                              "06 04 44 61 74 61 06 00 00 01 00",
                  "Unknown field type (string)"},
        ErrorCase{"unsupported_type",
                  Head251() + "01 06 01 53 06 06 43 75 72 73 6F 72 02 05 06 01 53 06 00 02 05 08 08 "
                              "06 04 44 61 74 61 06 00 00 01 00",
                  "Unknown field type (Cursor)"},
        ErrorCase{"list_expected", Head251() + "02 05", "Invalid property value"},
        ErrorCase{"text_expected", Head251() + "01 02 05", "Invalid property value"},
        ErrorCase{"huge_text_length", Head251() + "01 0C FF FF FF 7F 41", "Stream read error"},
        ErrorCase{"negative_text_length", Head251() + "01 14 FF FF FF FF 41", "Stream read error"},
        ErrorCase{"unknown_tag", Head251() + "01 06 01 53 7E", "Invalid property value"},
        ErrorCase{"bad_status", Valid().substr(0, Valid().size() - 3 * 33) + "01 02 07", "Invalid property value"},
        ErrorCase{"truncated_record", Valid().substr(0, Valid().size() - 3 * 4), "Stream read error"},
        ErrorCase{"header_count_huge", Head251() + FieldEntries(251) + " 01 00 01 04 FF FF FF 7F 02 01",
                  "Stream read error"},
        ErrorCase{"header_count_negative", Head251() + FieldEntries(251) + " 01 00 01 02 FF 00",
                  "Invalid property value"},
        ErrorCase{"duplicate_field",
                  Head251() + "01 06 01 53 06 06 53 74 72 69 6E 67 02 05 06 01 53 06 00 02 05 08 08 06 00 06 00"
                              " 06 01 53 06 06 53 74 72 69 6E 67 02 05 06 01 53 06 00 02 05 08 08 06 00 06 00 00",
                  "vynMemTable1: Duplicate field name 'S'"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

class BinaryReaderTest : public snaptest::SnapshotTest {};

TEST_F(BinaryReaderTest, RecordsBeforeAnErrorStayAndIndexesCoverThem) {
  auto table = memtest::MakeTable({{u"S", db::ftString, 5}, {u"N", db::ftInteger}});
  vyn::TvynBinaryStreamFormat format;
  const Bytes valid = Stream(251);
  // Cut inside the second record.
  const Bytes cut(valid.begin(), valid.end() - 4);
  // The stream ends inside the second record, so the reader runs out of bytes and throws
  // EReadError.
  EXPECT_THROW(snaptest::Load(*table, format, cut), rtl::EReadError);
  // The first record, read before the error, stays in the table and is counted.
  EXPECT_EQ(memtest::ColumnText(*table, u"S"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(table->RecordCount(), 1);
}

TEST_F(BinaryReaderTest, ATableWithoutFieldsAndAStreamWithoutThemHasNothingToLoad) {
  auto table = std::make_unique<vyn::TvynMemTable>(nullptr);
  vyn::TvynBinaryStreamFormat format;
  const std::string message = memtest::ErrorText<vyn::EMemTableError>(
      [&] { snaptest::Load(*table, format, FromHex("54 50 46 30 03 FB 00 01 00 01 00 01 02 00 00 01 00")); });
  EXPECT_EQ(message, "Couldnt determine field count for load.");
  // This error too leaves the table in browse state with indexes enabled, as in the parameterized
  // error cases.
  EXPECT_EQ(table->TableState(), vyn::mtstBrowse);
  EXPECT_TRUE(table->EnableIndexes());
}

}  // namespace
