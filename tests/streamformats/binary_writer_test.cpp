// The bytes the binary snapshot writer produces: the phrase table's snapshot
// byte for byte, the value encodings per type, and the writer's record rules.
#include <algorithm>

#include "SnapshotFixture.h"

namespace {

using snaptest::Bytes;
using snaptest::FromHex;
using snaptest::Hex;

// The bytes every phrase-table snapshot shares up to its record list. Tests append the record
// count and records to it, so any change to the phrase table's fields or indexes must also change
// this string.
const char* kPhraseHead =
    "54 50 46 30 | 03 FB 00 | 01"
    "06 05 44 54 59 50 45 | 06 06 53 74 72 69 6E 67 | 02 14 | 06 05 44 54 59 50 45 |"
    " 12 00 00 00 00 | 02 14 | 08 | 08 | 06 04 44 61 74 61 | 12 00 00 00 00"
    "06 03 44 4E 4F | 06 06 53 74 72 69 6E 67 | 02 0A | 06 03 44 4E 4F | 12 00 00 00 00 |"
    " 02 0A | 08 | 08 | 06 04 44 61 74 61 | 12 00 00 00 00"
    "06 06 50 48 52 41 53 45 | 06 06 53 74 72 69 6E 67 | 02 1E | 06 06 50 48 52 41 53 45 |"
    " 12 00 00 00 00 | 02 1E | 08 | 08 | 06 04 44 61 74 61 | 12 00 00 00 00"
    "06 05 50 49 43 54 31 | 06 07 47 72 61 70 68 69 63 | 02 00 | 06 05 50 49 43 54 31 |"
    " 12 00 00 00 00 | 02 0A | 08 | 08 | 06 04 44 61 74 61 | 12 00 00 00 00"
    "00 | 01 00 | 01 02 04 02 01 02 01 02 01 02 11 00 | 01";

// Adds nothing of its own. All setup comes from snaptest::SnapshotTest.
class BinaryWriterTest : public snaptest::SnapshotTest {};

TEST_F(BinaryWriterTest, PhraseTableSnapshotIsTheWorkedBytes) {
  auto table = snaptest::MakePhraseTable();
  // One record: three texts in the first three fields and a null in the fourth, so the expected
  // bytes cover both the value form and the null form.
  memtest::AppendRow(*table, {rtl::Variant(u"J"), rtl::Variant(u"12"), rtl::Variant(u"AB"),
                              rtl::Variant::Null()});
  vyn::TvynBinaryStreamFormat format;
  const Bytes bytes = snaptest::Save(*table, format);
  // The same head, then a record list holding this one record, then the closing bytes.
  const Bytes expected = FromHex(std::string(kPhraseHead) +
                                 "01 | 02 00 | 08 06 01 4A | 08 06 02 31 32 | 08 06 02 41 42 | 09 | 00"
                                 "00");
  // Comparing hex strings means a failure prints the differing bytes rather than only reporting a
  // mismatch.
  EXPECT_EQ(Hex(bytes), Hex(expected));
}

TEST_F(BinaryWriterTest, EmptyTableEndsWithAnEmptyRecordList) {
  auto table = snaptest::MakePhraseTable();
  vyn::TvynBinaryStreamFormat format;
  // With no rows appended, only the empty record list follows the shared head.
  EXPECT_EQ(Hex(snaptest::Save(*table, format)), Hex(FromHex(std::string(kPhraseHead) + "00")));
}

TEST_F(BinaryWriterTest, PhraseTableThroughAFileIsTheSameBytes) {
  auto table = snaptest::MakePhraseTable();
  memtest::AppendRow(*table, {rtl::Variant(u"J"), rtl::Variant(u"12"), rtl::Variant(u"AB"),
                              rtl::Variant::Null()});
  vyn::TvynBinaryStreamFormat format;
  const rtl::String path = u"/tmp/vyn_writer_test_phrase.bin";
  // Goes through the file path of the save. The bytes read back must equal what snaptest::Save
  // gives for the same table and format.
  table->SaveToFileViaFormat(path, &format);
  rtl::TMemoryStream file;
  file.LoadFromFile(path);
  // The file is deleted as soon as it is read back. The comparison uses the copy held in memory.
  std::remove("/tmp/vyn_writer_test_phrase.bin");
  EXPECT_EQ(Hex(Bytes(file.Memory(), file.Memory() + file.Size())), Hex(snaptest::Save(*table, format)));
}

// One field of one type with one value: the bytes of the value after the null marker.
struct ValueCase {
  // Also becomes the test name suffix, through the lambda that closes the instantiation.
  const char* name;
  db::TFieldType type;
  // Passed to MakeTable as the field size. It is 0 for the types here that take no size.
  int size;
  rtl::Variant value;
  const char* bytes;  // the record entry's field part: null marker and value
};

class ValueEncodingTest : public snaptest::SnapshotTest,
                          public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueEncodingTest, WritesTheValueBytes) {
  const ValueCase& c = GetParam();
  auto table = memtest::MakeTable({{u"F", c.type, c.size}});
  memtest::AppendRow(*table, {c.value});
  vyn::TvynBinaryStreamFormat format;
  // These three setters get empty sets, so the snapshot carries no definitions or type header.
  // Every case then shares the fixed prefix written below.
  format.SetsfDef({});
  format.SetsfIndexDef({});
  format.SetsfDataTypeHeader({});
  const Bytes bytes = snaptest::Save(*table, format);
  // signature, version, 01 00, 01 00, 01 (records), 01 (entry), 02 00 (status)
  const Bytes expected = FromHex(std::string("54 50 46 30 03 FB 00 01 00 01 00 01 01 02 00 ") +
                                 c.bytes + " 00 00");
  EXPECT_EQ(Hex(bytes), Hex(expected));
}

// The integer cases sit where the count of value bytes changes: 127 against 128, then -129 and
// 32768. Note that the float 1.0 and the largeint 1 cases expect identical bytes.
INSTANTIATE_TEST_SUITE_P(
    Types, ValueEncodingTest,
    ::testing::Values(
        ValueCase{"null", db::ftInteger, 0, rtl::Variant::Null(), "09"},
        ValueCase{"int127", db::ftInteger, 0, rtl::Variant(127), "08 02 7F"},
        ValueCase{"int128", db::ftInteger, 0, rtl::Variant(128), "08 03 80 00"},
        ValueCase{"intm129", db::ftInteger, 0, rtl::Variant(-129), "08 03 7F FF"},
        ValueCase{"int32768", db::ftInteger, 0, rtl::Variant(32768), "08 04 00 80 00 00"},
        ValueCase{"false", db::ftBoolean, 0, rtl::Variant(false), "08 08"},
        ValueCase{"true", db::ftBoolean, 0, rtl::Variant(true), "08 09"},
        ValueCase{"float1", db::ftFloat, 0, rtl::Variant(1.0), "08 05 00 00 00 00 00 00 00 80 FF 3F"},
        ValueCase{"float12_5", db::ftFloat, 0, rtl::Variant(12.5),
                  "08 05 00 00 00 00 00 00 00 C8 02 40"},
        ValueCase{"largeint", db::ftLargeint, 0, rtl::Variant(int64_t{1}),
                  "08 05 00 00 00 00 00 00 00 80 FF 3F"},
        ValueCase{"empty", db::ftString, 10, rtl::Variant(u""), "08 12 00 00 00 00"},
        ValueCase{"wide", db::ftWideString, 10, rtl::Variant(u"\u4F7F\u7528"),
                  "08 12 02 00 00 00 7F 4F 28 75"},
        ValueCase{"bytes", db::ftBytes, 3, rtl::VarFromBytes("\x01\x02\x03", 3), "08 14 03 00 00 00 C8 81 03"},
        // The stored 16-bit length travels first: units 0003 0201 0003.
        ValueCase{"varbytes", db::ftVarBytes, 5, rtl::VarFromBytes("\x01\x02\x03", 3),
                  "08 14 04 00 00 00 03 C8 81 03"},
        ValueCase{"smallint", db::ftSmallint, 0, rtl::Variant(-2), "08 02 FE"},
        ValueCase{"word", db::ftWord, 0, rtl::Variant(65535), "08 04 FF FF 00 00"},
        ValueCase{"ansi", db::ftString, 10, rtl::Variant(u"J\u00E9"), "08 14 03 00 00 00 4A C3 A9"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// Memo text right at the length-tag boundary. 255 characters still take the one-byte length FF,
// while 256 take the four-byte little-endian length 00 01 00 00.
TEST_F(BinaryWriterTest, TextLengthPicksShortOrLongTag) {
  auto table = memtest::MakeTable({{u"F", db::ftMemo, 0}});
  memtest::AppendRows(*table, {{rtl::Variant(rtl::String(255, u'a'))},
                               {rtl::Variant(rtl::String(256, u'a'))}});
  vyn::TvynBinaryStreamFormat format;
  const Bytes bytes = snaptest::Save(*table, format);
  Bytes shortForm = FromHex("08 06 FF");
  // The expected body is the raw 'a' bytes, one per character.
  shortForm.insert(shortForm.end(), 255, 'a');
  Bytes longForm = FromHex("08 0C 00 01 00 00");
  longForm.insert(longForm.end(), 256, 'a');
  // Contains only looks for each sequence somewhere in the snapshot. Neither their order nor the
  // rest of the bytes is checked.
  EXPECT_TRUE(snaptest::Contains(bytes, shortForm));
  EXPECT_TRUE(snaptest::Contains(bytes, longForm));
}

}  // namespace
