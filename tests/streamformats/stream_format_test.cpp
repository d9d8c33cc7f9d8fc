// The stream format framework as a user sees it: defaults and Assign, the field
// flag rules, where a save writes, limits, events, and the table's file, stream,
// AllData and form-data entry points.
#include <cstdio>

#include "SnapshotFixture.h"
#include "rtl/Exception.h"
#include "rtl/Files.h"
#include "rtl/Utf.h"

namespace {

using snaptest::Bytes;

// Fixture for the tests below; gtest builds a new fixture object for each test, so every test
// starts with a fresh binary format in the member, and setters called on it in one test never
// reach another.
class StreamFormatTest : public snaptest::SnapshotTest {
 protected:
  // Builds an open table whose N runs from 1 to n, with S holding N's decimal text. For example,
  // Numbers(3) gives (1,"1"), (2,"2"), (3,"3"), and the loaded N columns below are compared
  // against that sequence.
  std::unique_ptr<vyn::TvynMemTable> Numbers(int n) {
    auto t = memtest::MakeTable({{u"N", db::ftInteger}, {u"S", db::ftString, 10}});
    for (int i = 1; i <= n; ++i)
      memtest::AppendRow(*t, {rtl::Variant(i), rtl::Variant(rtl::FromUtf8(std::to_string(i)))});
    return t;
  }
  vyn::TvynBinaryStreamFormat format;
};

// The version text cannot be changed: the base format reports "1.00", the binary one reports
// "3.00", and SetVersion leaves the reported text as it was.
TEST_F(StreamFormatTest, VersionsAreFixedTexts) {
  vyn::TvynCustomStreamFormat base;
  EXPECT_EQ(rtl::ToUtf8(base.Version()), "1.00");
  EXPECT_EQ(rtl::ToUtf8(format.Version()), "3.00");
  format.SetVersion(u"9.99");
  EXPECT_EQ(rtl::ToUtf8(format.Version()), "3.00");
}

// After Assign, sfData, sfFromStart and sfDisplayWidth take the source's values. sfUsingIndex and
// sfDataTypeHeader, emptied on the source, keep their members on the target.
TEST_F(StreamFormatTest, AssignCopiesTheCommonSetsOnly) {
  vyn::TvynBinaryStreamFormat source;
  source.SetsfData({});
  source.SetsfFromStart({});
  source.SetsfDisplayWidth({vyn::sfLoadDetermineWidth});
  source.SetsfUsingIndex({});
  source.SetsfDataTypeHeader({});
  source.SetBufferSize(100000);
  format.Assign(source);
  EXPECT_TRUE(format.sfData().Empty());
  EXPECT_TRUE(format.sfFromStart().Empty());
  EXPECT_TRUE(format.sfDisplayWidth().Empty());
  EXPECT_TRUE(format.sfUsingIndex().Contains(vyn::sfSaveUsingIndex));
  EXPECT_TRUE(format.sfDataTypeHeader().Contains(vyn::sfLoadDataTypeHeader));
  // Neither the source's 100000 nor a direct 10 changes the buffer size; it stays 16384.
  EXPECT_EQ(format.BufferSize(), 16384);
  format.SetBufferSize(10);
  EXPECT_EQ(format.BufferSize(), 16384);
}

TEST_F(StreamFormatTest, MissingFormatAndClosedTable) {
  auto t = Numbers(1);
  const rtl::String path = u"/tmp/vyn_sf_test_noformat.bin";
  // Deletes any file left from an earlier run, so that FileExists below proves the failed save
  // created nothing.
  std::remove("/tmp/vyn_sf_test_noformat.bin");
  // No default format is set on this table, so a null format argument raises EMemTableError.
  EXPECT_EQ(memtest::ErrorText<vyn::EMemTableError>([&] { t->SaveToFileViaFormat(path, nullptr); }),
            "No format specified.");
  EXPECT_FALSE(rtl::FileExists(path));
  rtl::TMemoryStream s;
  // A load that takes no format argument fails the same way.
  EXPECT_EQ(memtest::ErrorText<vyn::EMemTableError>([&] { t->LoadFromStream(s); }),
            "No format specified.");
  t->Close();
  // On a closed table the save raises the dataset layer's EDatabaseError rather than
  // EMemTableError.
  EXPECT_THROW(t->SaveToStreamViaFormat(s, &format), db::EDatabaseError);
}

TEST_F(StreamFormatTest, HiddenAndCalculatedFieldsAreNeitherWrittenNorLoaded) {
  auto t = memtest::MakeTable({{u"A", db::ftInteger}, {u"H", db::ftInteger}});
  t->FieldByName(u"H")->SetVisible(false);
  memtest::AppendRow(*t, {rtl::Variant(1), rtl::Variant(2)});
  // With sfNonVisible emptied, the hidden field H is left out of the saved stream.
  format.SetsfNonVisible({});
  const Bytes bytes = snaptest::Save(*t, format);
  EXPECT_FALSE(snaptest::Contains(bytes, snaptest::FromHex("06 01 48")));  // the name "H"
  // Loading the full stream into a table whose H is hidden leaves H alone.
  vyn::TvynBinaryStreamFormat all;
  // A default format writes H as well; this full stream is what the hidden-H table loads below.
  const Bytes full = snaptest::Save(*t, all);
  // With no definitions loaded, the table keeps its own fields, and the type header lets the
  // loader match the stream's columns to them.
  format.SetsfDef({});
  format.SetsfDataTypeHeader({vyn::sfSaveDataTypeHeader, vyn::sfLoadDataTypeHeader});
  // Empties the table first, so the columns checked afterwards hold only what the stream supplied.
  t->EmptyTable();
  snaptest::Load(*t, format, full);
  EXPECT_EQ(memtest::ColumnInts(*t, u"A"), std::vector<int>{1});
  // H gets no value from the stream; the test expects INT32_MIN from ColumnInts for it.
  EXPECT_EQ(memtest::ColumnInts(*t, u"H"), std::vector<int>{INT32_MIN});
}

TEST_F(StreamFormatTest, BlobSaveNeedsOnlyBlobsButLoadNeedsDataToo) {
  auto t = memtest::MakeTable({{u"N", db::ftInteger}, {u"B", db::ftBlob}});
  memtest::AppendRow(*t, {rtl::Variant(5), rtl::VarFromBytes("zz", 2)});
  format.SetsfData({});
  format.SetsfDef({vyn::sfLoadDef});  // no definitions written: positions are the table's
  t->SetEnableVersioning(false);
  // sfData empty writes only changed records; make the record look changed.
  t->Common().Records(0)->UpdateStatus = db::usModified;
  const Bytes bytes = snaptest::Save(*t, format);
  EXPECT_TRUE(snaptest::Contains(bytes, snaptest::FromHex("08 06 02 7A 7A")));  // the blob
  EXPECT_FALSE(snaptest::Contains(bytes, snaptest::FromHex("08 02 05")));       // not N
  // Loading with sfData empty: the blob (a data field) is not loaded.
  auto u = memtest::MakeTable({{u"N", db::ftInteger}, {u"B", db::ftBlob}});
  vyn::TvynBinaryStreamFormat loader;
  loader.SetsfData({});
  loader.SetsfDef({});
  // The loader has sfDef emptied, so u keeps its N and B fields. One record arrives, but B stays
  // null because sfData is empty.
  snaptest::Load(*u, loader, bytes);
  EXPECT_EQ(u->RecordCount(), 1);
  u->First();
  EXPECT_TRUE(u->FieldByName(u"B")->IsNull());
}

TEST_F(StreamFormatTest, SaveInsertWritesInTheMiddleWithoutTruncating) {
  auto t = Numbers(2);
  rtl::TMemoryStream stream;
  // 100 filler bytes, with the position moved to 10, so the save begins writing at offset 10 of an
  // already longer stream.
  const Bytes filler(100, 0xEE);
  stream.WriteBuffer(filler.data(), 100);
  stream.SetPosition(10);
  format.SetsfAppend({vyn::sfSaveInsert});
  t->SaveToStreamViaFormat(stream, &format);
  const Bytes snapshot = snaptest::Save(*t, *std::make_unique<vyn::TvynBinaryStreamFormat>());
  ASSERT_LT(snapshot.size() + 10, 1000u);
  // The expected size is the larger of the filler length and 10 plus the snapshot length. For
  // example, a 60-byte snapshot gives max(100, 70) = 100, so the filler's tail remains after the
  // inserted bytes.
  const int64_t size = std::max<int64_t>(100, 10 + static_cast<int64_t>(snapshot.size()));
  EXPECT_EQ(stream.Size(), size);
  const Bytes got(stream.Memory(), stream.Memory() + stream.Size());
  // The 10 bytes before the insert point are still filler.
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), Bytes(10, 0xEE));
  EXPECT_EQ(Bytes(got.begin() + 10, got.begin() + 10 + snapshot.size()), snapshot);
}

TEST_F(StreamFormatTest, TwoAppendedSnapshotsAreReadInTurn) {
  auto t = Numbers(2);
  rtl::TMemoryStream stream;
  // With sfSaveAppend, each save adds its snapshot after the previous one. The second save also
  // carries row 3.
  format.SetsfAppend({vyn::sfSaveAppend});
  t->SaveToStreamViaFormat(stream, &format);
  memtest::AppendRow(*t, {rtl::Variant(3), rtl::Variant(u"3")});
  t->SaveToStreamViaFormat(stream, &format);

  vyn::TvynBinaryStreamFormat reader;
  // With sfFromStart emptied, each load reads from the stream's current position instead of
  // rewinding. The first load stops at the end of the first snapshot, leaving the position at the
  // second.
  reader.SetsfFromStart({});
  auto u = std::make_unique<vyn::TvynMemTable>(nullptr);
  stream.SetPosition(0);
  u->LoadFromStreamViaFormat(stream, &reader);
  EXPECT_EQ(memtest::ColumnInts(*u, u"N"), (std::vector<int>{1, 2}));
  u->LoadFromStreamViaFormat(stream, &reader);
  // The second load replaces the records, because this reader still loads definitions; that is why
  // the result is 1, 2, 3 and not 1, 2, 1, 2, 3.
  EXPECT_EQ(memtest::ColumnInts(*u, u"N"), (std::vector<int>{1, 2, 3}));
  // Both snapshots have been consumed.
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST_F(StreamFormatTest, AppendToAFileThatDoesNotExistCreatesIt) {
  auto t = Numbers(1);
  const std::string file = "/tmp/vyn_sf_test_append.bin";
  std::remove(file.c_str());
  format.SetsfAppend({vyn::sfSaveAppend});
  // The first save creates the missing file; the second appends to it.
  t->SaveToFileViaFormat(rtl::FromUtf8(file), &format);
  t->SaveToFileViaFormat(rtl::FromUtf8(file), &format);
  rtl::TMemoryStream m;
  m.LoadFromFile(rtl::FromUtf8(file));
  vyn::TvynBinaryStreamFormat plain;
  // The file holds two snapshots, each as long as a plain save of the same table.
  EXPECT_EQ(static_cast<size_t>(m.Size()), 2 * snaptest::Save(*t, plain).size());
  auto u = std::make_unique<vyn::TvynMemTable>(nullptr);
  // A plain load reads only the first snapshot.
  u->LoadFromFileViaFormat(rtl::FromUtf8(file), &plain);
  EXPECT_EQ(memtest::ColumnInts(*u, u"N"), std::vector<int>{1});
  std::remove(file.c_str());
}

TEST_F(StreamFormatTest, SaveAndLoadLimits) {
  auto t = Numbers(5);
  // A limit of 2 writes only the first two of five records, and SavedCompletely reports false. A
  // limit of -1 removes the limit.
  t->SetSaveLimit(2);
  const Bytes two = snaptest::Save(*t, format);
  EXPECT_EQ(t->SaveCount(), 2);
  EXPECT_FALSE(t->SavedCompletely());
  t->SetSaveLimit(-1);
  const Bytes five = snaptest::Save(*t, format);
  EXPECT_TRUE(t->SavedCompletely());

  auto u = std::make_unique<vyn::TvynMemTable>(nullptr);
  snaptest::Load(*u, format, two);
  EXPECT_EQ(memtest::ColumnInts(*u, u"N"), (std::vector<int>{1, 2}));
  // A load limit of 2 stops after two of the five stored records. LoadCount reports 2 and
  // LoadedCompletely reports false.
  u->SetLoadLimit(2);
  snaptest::Load(*u, format, five);
  EXPECT_EQ(memtest::ColumnInts(*u, u"N"), (std::vector<int>{1, 2}));
  EXPECT_EQ(u->LoadCount(), 2);
  EXPECT_FALSE(u->LoadedCompletely());
}

TEST_F(StreamFormatTest, LoadWithoutDefAppendsAndWithDefReplaces) {
  auto t = Numbers(2);
  const Bytes bytes = snaptest::Save(*t, format);
  vyn::TvynBinaryStreamFormat keep;
  // With sfDef emptied, the load appends to the existing records. The default format, which loads
  // definitions, replaces them.
  keep.SetsfDef({});
  snaptest::Load(*t, keep, bytes);
  EXPECT_EQ(memtest::ColumnInts(*t, u"N"), (std::vector<int>{1, 2, 1, 2}));
  snaptest::Load(*t, format, bytes);
  EXPECT_EQ(memtest::ColumnInts(*t, u"N"), (std::vector<int>{1, 2}));
}

TEST_F(StreamFormatTest, RecordEventsAndAutoIncHighWater) {
  auto t = memtest::MakeTable({{u"ID", db::ftAutoInc}, {u"S", db::ftString, 4}});
  // With auto-inc population ignored, the explicit IDs 5, 9 and 3 are stored as given.
  t->SetIgnoreAutoIncPopulation(true);
  for (int id : {5, 9, 3}) memtest::AppendRow(*t, {rtl::Variant(id), rtl::Variant(u"x")});
  t->SetIgnoreAutoIncPopulation(false);
  int saveFields = 0;
  t->OnSaveField = [&](vyn::TvynCustomMemTable*, int, db::TField*) { ++saveFields; };
  const Bytes bytes = snaptest::Save(*t, format);
  // 3 records times 2 fields gives 6 OnSaveField calls.
  EXPECT_EQ(saveFields, 6);

  auto u = std::make_unique<vyn::TvynMemTable>(nullptr);
  snaptest::Load(*u, format, bytes);
  EXPECT_EQ(memtest::ColumnInts(*u, u"ID"), (std::vector<int>{5, 9, 3}));
  // After the load, AutoIncValue is the highest loaded ID (9), not the last one loaded (3).
  EXPECT_EQ(u->AutoIncValue(), 9);

  // Rejecting every record leaves the replaced table empty, and LoadCount counts only accepted
  // records, so it reads 0.
  u->OnLoadRecord = [](vyn::TvynCustomMemTable*, bool& accept) { accept = false; };
  snaptest::Load(*u, format, bytes);
  EXPECT_EQ(u->RecordCount(), 0);
  EXPECT_EQ(u->LoadCount(), 0);
}

TEST_F(StreamFormatTest, DetermineWidthTakesTheLongestText) {
  auto t = memtest::MakeTable({{u"S", db::ftString, 20}, {u"E", db::ftString, 20}});
  memtest::AppendRows(*t, {{rtl::Variant(u"abc"), rtl::Variant::Null()},
                           {rtl::Variant(u"abcdefg"), rtl::Variant::Null()}});
  const Bytes bytes = snaptest::Save(*t, format);
  // Determine-width is set only for the load. S's width becomes the length of its longest loaded
  // text, "abcdefg", which is 7. E is null in both rows and keeps its defined size of 20.
  format.SetsfDisplayWidth({vyn::sfLoadDetermineWidth});
  auto u = std::make_unique<vyn::TvynMemTable>(nullptr);
  snaptest::Load(*u, format, bytes);
  EXPECT_EQ(u->FieldByName(u"S")->DisplayWidth(), 7);
  EXPECT_EQ(u->FieldByName(u"E")->DisplayWidth(), 20);
}

TEST_F(StreamFormatTest, CompressAndDecompressWrapTheStream) {
  auto t = Numbers(3);
  // Compression rewinds the plain stream and XORs each byte with 0x5A. Decompression applies the
  // same XOR to restore each byte, reading the packed stream from its current position.
  format.OnCompress = [](vyn::TvynCustomMemTable*, rtl::TStream* plain, rtl::TStream* packed) {
    plain->SetPosition(0);
    uint8_t b;
    while (plain->Read(&b, 1) == 1) {
      b ^= 0x5A;
      packed->WriteBuffer(&b, 1);
    }
  };
  format.OnDeCompress = [](vyn::TvynCustomMemTable*, rtl::TStream* packed, rtl::TStream* plain) {
    uint8_t b;
    while (packed->Read(&b, 1) == 1) {
      b ^= 0x5A;
      plain->WriteBuffer(&b, 1);
    }
  };
  const Bytes packed = snaptest::Save(*t, format);
  // The packed stream's first byte is the plain snapshot's first byte, 0x54, XORed with 0x5A.
  EXPECT_EQ(packed[0], 0x54 ^ 0x5A);
  auto u = std::make_unique<vyn::TvynMemTable>(nullptr);
  snaptest::Load(*u, format, packed);
  EXPECT_EQ(memtest::ColumnInts(*u, u"N"), (std::vector<int>{1, 2, 3}));
  // No intermediate work stream is left on the format once the load finishes.
  EXPECT_EQ(format.WorkStream(), nullptr);
}

TEST_F(StreamFormatTest, FilteredTableIsFilteredAgainAfterASave) {
  auto t = Numbers(3);
  // After the save, the table is still filtered, in browse state, with controls enabled, and all
  // three records load back.
  t->SetFiltered(true);
  const Bytes bytes = snaptest::Save(*t, format);
  EXPECT_TRUE(t->Filtered());
  EXPECT_EQ(t->TableState(), vyn::mtstBrowse);
  EXPECT_FALSE(t->ControlsDisabled());
  auto u = std::make_unique<vyn::TvynMemTable>(nullptr);
  snaptest::Load(*u, format, bytes);
  EXPECT_EQ(u->RecordCount(), 3);
}

TEST_F(StreamFormatTest, SaveWritesFilteredOutRecordsAndFiltersAgainAfterwards) {
  auto t = Numbers(3);
  // Filter N > 1 hides row 1 from the cursor. The save still writes all three records and applies
  // the filter again afterwards.
  t->SetFilter(u"N > 1");
  t->SetFiltered(true);
  ASSERT_EQ(memtest::ColumnInts(*t, u"N"), (std::vector<int>{2, 3}));
  const Bytes bytes = snaptest::Save(*t, format);
  EXPECT_TRUE(t->IsFiltered());
  EXPECT_EQ(memtest::ColumnInts(*t, u"N"), (std::vector<int>{2, 3}));
  auto u = std::make_unique<vyn::TvynMemTable>(nullptr);
  snaptest::Load(*u, format, bytes);
  EXPECT_EQ(memtest::ColumnInts(*u, u"N"), (std::vector<int>{1, 2, 3}));
}

// A save decides afresh whether the cursor must run the filter test, also for
// a table that is not filtered (a delete does not decide it by itself).
TEST_F(StreamFormatTest, SaveLeavesTheFilterTestCurrent) {
  auto t = Numbers(3);
  t->First();
  t->Delete();
  snaptest::Save(*t, format);
  // Takes the value the save left, recomputes it with UpdateIsFiltered, and expects the two to
  // match.
  const bool afterSave = t->IsFiltered();
  t->UpdateIsFiltered();
  EXPECT_EQ(afterSave, t->IsFiltered());
}

TEST_F(StreamFormatTest, ProgressAndEventsAroundARun) {
  auto t = Numbers(250);
  std::vector<std::pair<int, int>> progress;
  t->OnProgress = [&](vyn::TvynCustomMemTable*, int pct, vyn::TvynProgressCode code) {
    progress.emplace_back(pct, code);
  };
  std::string order;
  format.OnBeforeSave = [&](vyn::TvynCustomStreamFormat*) { order += "b"; };
  format.OnAfterSave = [&](vyn::TvynCustomStreamFormat*) { order += "a"; };
  t->OnSave = [&](vyn::TvynCustomMemTable*, vyn::TvynMemTableStorageType type, rtl::TStream*) {
    order += type == vyn::mtstStream ? "s" : "?";
  };
  snaptest::Save(*t, format);
  // OnSave fires first, reporting stream storage, followed by the format's before-save and
  // after-save events.
  EXPECT_EQ(order, "sba");
  ASSERT_GE(progress.size(), 2u);
  // The first progress entry is 0 and the last is 100, both reported with the save code.
  EXPECT_EQ(progress.front(), std::make_pair(0, int(vyn::mtpcSave)));
  EXPECT_EQ(progress.back(), std::make_pair(100, int(vyn::mtpcSave)));
  EXPECT_EQ(progress.size(), 2u + 3u);  // 0, entries 0, 100, 200, then 100
}

TEST_F(StreamFormatTest, AutoRepositionReturnsToTheRecord) {
  auto t = Numbers(3);
  const Bytes bytes = snaptest::Save(*t, format);
  vyn::TvynBinaryStreamFormat keep;
  keep.SetsfDef({});
  // With AutoReposition on, an appending load returns the cursor to the record it was on (N=3
  // after Last). With it off, the cursor ends on a record whose N is 1.
  t->SetAutoReposition(true);
  t->Last();
  snaptest::Load(*t, keep, bytes);
  EXPECT_EQ(t->FieldByName(u"N")->AsInteger(), 3);
  t->SetAutoReposition(false);
  t->Last();
  snaptest::Load(*t, keep, bytes);
  EXPECT_EQ(t->FieldByName(u"N")->AsInteger(), 1);
}

TEST_F(StreamFormatTest, AllDataRoundTrip) {
  auto t = Numbers(3);
  // AllData saves the table through AllDataFormat into a variant array whose lower bound is 0.
  t->SetAllDataFormat(&format);
  const rtl::Variant data = t->AllData();
  ASSERT_TRUE(data.IsArray());
  EXPECT_EQ(rtl::VarArrayLowBound(data, 1), 0);
  auto u = memtest::MakeTable({{u"X", db::ftInteger}});
  u->SetAllDataFormat(&format);
  // Neither a null nor a scalar value replaces u's definitions: X is still an integer field.
  u->SetAllData(rtl::Variant::Null());
  u->SetAllData(rtl::Variant(5));
  EXPECT_EQ(u->FieldByName(u"X")->DataType(), db::ftInteger);
  // The array replaces u's structure and records with t's N and S.
  u->SetAllData(data);
  EXPECT_EQ(memtest::ColumnInts(*u, u"N"), (std::vector<int>{1, 2, 3}));
  t->Close();
  // A closed table gives an empty variant.
  EXPECT_TRUE(t->AllData().IsEmpty());
}

// Writing AllData without a format fails before the table is touched.
TEST_F(StreamFormatTest, AllDataWithoutAFormatKeepsTheRecords) {
  auto t = Numbers(3);
  t->SetAllDataFormat(&format);
  const rtl::Variant data = t->AllData();
  // u has no AllDataFormat, so SetAllData raises EMemTableError and u keeps its two records.
  auto u = Numbers(2);
  EXPECT_EQ(memtest::ErrorText<vyn::EMemTableError>([&] { u->SetAllData(data); }),
            "No format specified.");
  EXPECT_EQ(memtest::ColumnInts(*u, u"N"), (std::vector<int>{1, 2}));
}

TEST_F(StreamFormatTest, FormDataLoadsWhenTheTableOpens) {
  auto t = Numbers(2);
  t->SetFormFormat(&format);
  rtl::TMemoryStream stored;
  t->WriteFormData(stored);
  stored.SetPosition(0);

  auto u = memtest::MakeTable({{u"N", db::ftInteger}, {u"S", db::ftString, 10}}, false);
  u->SetFormFormat(&format);
  // ReadFormData on the closed table keeps the data pending; Open then loads it and clears the
  // pending state.
  u->SetStoreDataOnForm(true);
  u->ReadFormData(stored);
  EXPECT_TRUE(u->HasPendingFormData());
  u->Open();
  EXPECT_FALSE(u->HasPendingFormData());
  EXPECT_EQ(memtest::ColumnInts(*u, u"N"), (std::vector<int>{1, 2}));
}

TEST_F(StreamFormatTest, DestroyedFormatIsForgotten) {
  auto t = Numbers(1);
  {
    vyn::TvynBinaryStreamFormat temp;
    // Once temp is destroyed at the end of this scope, the table clears both references to it, the
    // default one and the AllData one.
    t->SetDefaultFormat(&temp);
    t->SetAllDataFormat(&temp);
    EXPECT_EQ(t->DefaultFormat(), &temp);
  }
  EXPECT_EQ(t->DefaultFormat(), nullptr);
  EXPECT_EQ(t->AllDataFormat(), nullptr);
}

}  // namespace

namespace {

TEST_F(StreamFormatTest, SaveThroughTheIndexWritesItsOrderAndLeavesItUnchanged) {
  // The save only reads the current index: the order comes out as the index
  // holds it, and the index's list counts no edit (which would drop its
  // cached keys and record-ID order).
  auto t = memtest::MakeTable({{u"N", db::ftInteger}, {u"S", db::ftString, 10}}, false);
  // A descending index on N, made current before Open, so the appended rows are ordered 3, 2, 1
  // through it.
  t->IndexDefs().Add(u"DESC", u"N", {db::ixDescending});
  t->SetIndexName(u"DESC");
  t->Open();
  memtest::AppendRows(*t, {{2, u"b"}, {3, u"c"}, {1, u"a"}});
  ASSERT_NE(t->CurIndex(), nullptr);
  // Records the edit count of the index's reference list before the save, to compare with the
  // count after it.
  const uint64_t edits = t->CurIndex()->References().Edits();
  const Bytes bytes = snaptest::Save(*t, format);
  EXPECT_EQ(t->CurIndex()->References().Edits(), edits);
  auto u = memtest::MakeTable({{u"N", db::ftInteger}, {u"S", db::ftString, 10}}, false);
  snaptest::Load(*u, format, bytes);
  // u has no index, so its order is the order written: 3, 2, 1 from the descending index, not the
  // append order 2, 3, 1.
  EXPECT_EQ(memtest::ColumnInts(*u, u"N"), (std::vector<int>{3, 2, 1}));
}

}  // namespace
