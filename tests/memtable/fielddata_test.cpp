// Field values of the memory table: which record field access reads in which
// state, null bytes, inline and out-of-line values (with the compression
// hooks), the bounds of every copy, read-only and edit-mode errors, modified
// bits, old values, calculated fields, and writing variants in storage form
// (PopulateField/Record). Blob values are tested in blob_test.cpp.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "MemTableFixture.h"
#include "dataset/FieldClasses.h"
#include "memtable/vynMemTable.h"
#include "rtl/CodePage.h"
#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"

namespace {

using memtest::ErrorText;
using memtest::MakeTable;
using rtl::String;
using rtl::Variant;
using vyn::PvynRecord;
using vyn::TvynCommon;

// The out-of-line block of a field in store record `id` (null when none).
const uint8_t* StoredBlock(vyn::TvynCustomMemTable& t, int id, const db::TField* f) {
  TvynCommon& c = t.Common();
  // Reads the record kept in the store, not the cursor's fetched buffer, so the test sees the
  // stored form of the value.
  const uint8_t* slot = c.GetFieldPointer(c.Records(id), f);
  return c.Blocks().Get(TvynCommon::SlotBlock(slot));
}

class FieldDataTest : public ::testing::Test {
 protected:
  // Sets the process code page so that ANSI conversions of string fields do not depend on the
  // machine.
  void SetUp() override { rtl::SetAnsiCodePage("windows-1252"); }
};

// --- fields behind an array or a record ---------------------------------------------------

// Children of ftArray and ftADT fields are data fields with their own flat
// number and their own slot in the stored record (not the calculation area).
TEST_F(FieldDataTest, ArrayElementsAndRecordChildrenKeepTheirValues) {
  // false leaves the table closed so that field defs and performance can be set before the Open
  // below.
  auto t = MakeTable({}, false);
  db::TFieldDef* a = t->FieldDefs().AddFieldDef();
  a->SetName(u"A");
  a->SetDataType(db::ftArray);
  a->SetSize(3);
  a->ChildDefs().Add(u"E", db::ftInteger);
  db::TFieldDef* d = t->FieldDefs().AddFieldDef();
  d->SetName(u"D");
  d->SetDataType(db::ftADT);
  d->ChildDefs().Add(u"I", db::ftInteger);
  d->ChildDefs().Add(u"S", db::ftString, 20);  // out of line in mtpfBalanced
  t->FieldDefs().Add(u"N", db::ftInteger);
  t->SetPerformance(vyn::mtpfBalanced);
  t->Open();
  auto& elements = static_cast<db::TObjectField*>(t->FieldByName(u"A"))->Fields();
  auto& members = static_cast<db::TObjectField*>(t->FieldByName(u"D"))->Fields();
  ASSERT_EQ(elements.Count(), 3);
  ASSERT_EQ(members.Count(), 2);
  // Flat order: A, A[0], A[1], A[2], D, D.I, D.S, N.
  EXPECT_EQ(elements.Fields(0)->FieldNo(), 2);
  EXPECT_EQ(elements.Fields(2)->FieldNo(), 4);
  EXPECT_EQ(members.Fields(0)->FieldNo(), 6);
  EXPECT_EQ(members.Fields(1)->FieldNo(), 7);
  EXPECT_EQ(t->FieldByName(u"N")->FieldNo(), 8);
  // An offset below StartCalculated puts the child in the stored data area.
  EXPECT_LT(t->Common().GetFieldDataOffset(members.Fields(0)), t->Common().StartCalculated());
  EXPECT_TRUE(t->Common().IsVarLengthField(members.Fields(1)));

  t->Append();
  for (int k = 0; k < 3; ++k) elements.Fields(k)->SetAsInteger(1 + 10 * k);
  members.Fields(0)->SetAsInteger(5);
  members.Fields(1)->SetAsString(u"member");
  t->FieldByName(u"N")->SetAsInteger(7);
  t->Post();
  t->Append();
  // Only element 1 is written, so the nulls read back below show that a new record does not
  // inherit the previous one's values.
  elements.Fields(1)->SetAsInteger(99);
  t->Post();

  t->First();
  EXPECT_EQ(elements.Fields(0)->AsInteger(), 1);
  EXPECT_EQ(elements.Fields(1)->AsInteger(), 11);
  EXPECT_EQ(elements.Fields(2)->AsInteger(), 21);
  EXPECT_EQ(members.Fields(0)->AsInteger(), 5);
  EXPECT_EQ(members.Fields(1)->AsString(), u"member");
  EXPECT_EQ(t->FieldByName(u"N")->AsInteger(), 7);
  t->Next();
  EXPECT_TRUE(elements.Fields(0)->IsNull());
  EXPECT_EQ(elements.Fields(1)->AsInteger(), 99);
  EXPECT_TRUE(members.Fields(1)->IsNull());
}

// --- reading --------------------------------------------------------------------------------

TEST_F(FieldDataTest, NullReadLeavesTheCallersBufferUntouched) {
  // Both performance modes are run, because they store values differently.
  for (vyn::TvynPerformance mode : {vyn::mtpfFast, vyn::mtpfSmall}) {
    auto t = MakeTable({{u"S", db::ftString, 30},
                        {u"I", db::ftInteger},
                        {u"F", db::ftFloat},
                        {u"W", db::ftWideString, 20},
                        {u"D", db::ftDateTime},
                        {u"B", db::ftBlob}},
                       false);
    t->SetPerformance(mode);
    t->Open();
    memtest::AppendRow(*t, {});
    t->First();
    for (db::TField* f : t->Fields()) {
      SCOPED_TRACE(rtl::ToUtf8(f->FieldName()));
      std::array<uint8_t, 128> buffer;
      buffer.fill(0xAB);
      // GetData returns false for a null value; the loop then proves no byte of the 0xAB-filled
      // buffer was written, for every field type including the blob.
      EXPECT_FALSE(f->GetData(buffer.data()));
      for (uint8_t b : buffer) ASSERT_EQ(b, 0xAB);
    }
  }
}

TEST_F(FieldDataTest, SmallModeStoresStringsWithoutTheirUnusedTail) {
  auto t = MakeTable({{u"S", db::ftString, 30}}, false);
  t->SetPerformance(vyn::mtpfSmall);
  t->Open();
  db::TField* s = t->FieldByName(u"S");
  memtest::AppendRow(*t, {u"abc"});

  const uint8_t* block = StoredBlock(*t, 0, s);
  ASSERT_NE(block, nullptr);
  // Length 4 is "abc" plus its terminating zero, not the field's full 30 bytes plus terminator.
  EXPECT_EQ(vyn::TvynBlocks::Length(block), 4u);
  EXPECT_EQ(std::memcmp(vyn::TvynBlocks::Bytes(block), "abc", 4), 0);

  // The fetched buffer holds no block; the value comes from the store record,
  // and exactly the stored 4 bytes are copied.
  t->First();
  const uint8_t* slot = t->Common().GetFieldPointer(t->CurrentRecordBuffer(), s);
  // Block 0 in the fetched buffer's slot means that buffer holds no block of its own.
  EXPECT_EQ(TvynCommon::SlotBlock(slot), 0u);
  std::array<uint8_t, 31> buffer;
  buffer.fill(0xCD);
  ASSERT_TRUE(s->GetData(buffer.data()));
  EXPECT_EQ(std::memcmp(buffer.data(), "abc", 4), 0);
  // The buffer is Size + 1 bytes; byte 4 keeping 0xCD shows that only the stored 4 bytes were
  // copied.
  EXPECT_EQ(buffer[4], 0xCD);
  EXPECT_EQ(s->AsString(), u"abc");
}

TEST_F(FieldDataTest, FastModeStoresShortStringsInline) {
  auto t = MakeTable({{u"S", db::ftString, 30}});
  db::TField* s = t->FieldByName(u"S");
  memtest::AppendRow(*t, {u"abc"});
  // With the table's default settings a short string allocates no block at all.
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
  t->First();
  EXPECT_EQ(s->AsString(), u"abc");
}

TEST_F(FieldDataTest, WideStringsNeverOverrunTheFrameworkBuffer) {
  // The inline width (Size x 2 + 4) is larger than the value buffer ((Size + 1) x 2).
  auto t = MakeTable({{u"W", db::ftWideString, 5}});
  db::TField* w = t->FieldByName(u"W");
  memtest::AppendRow(*t, {u"\u00e9t\u00e9s!"});
  t->First();
  // For Size 5 the inline width is 5 x 2 + 4 = 14 bytes but the value buffer is (5 + 1) x 2 = 12,
  // so every byte from index 12 on must keep its 0xEE.
  std::array<uint8_t, 12 + 8> buffer;
  buffer.fill(0xEE);
  ASSERT_TRUE(w->GetData(buffer.data()));
  for (size_t i = 12; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << i;
  EXPECT_EQ(w->AsString(), u"\u00e9t\u00e9s!");
}

TEST_F(FieldDataTest, OldValueShowsTheOldestKeptVersion) {
  struct Case {
    bool versioning;
    vyn::TvynVersioningMode mode;
    int expectedOld;
  };
  // With versioning on, in either mode, OldValue after two posts still shows the first value 1;
  // without versioning it equals the current value 3.
  for (const Case& c : {Case{true, vyn::mtvmAllSinceCheckPoint, 1},
                        Case{true, vyn::mtvm1SinceCheckPoint, 1},
                        Case{false, vyn::mtvm1SinceCheckPoint, 3}}) {
    SCOPED_TRACE(c.versioning);
    auto t = MakeTable({{u"N", db::ftInteger}, {u"S", db::ftString, 40}}, false);
    // Small mode puts S out of line, so the kept versions of a block value are checked too.
    t->SetPerformance(vyn::mtpfSmall);
    t->SetEnableVersioning(c.versioning);
    t->SetVersioningMode(c.mode);
    t->Open();
    memtest::AppendRow(*t, {1, u"one"});
    for (int v : {2, 3}) {
      t->Edit();
      t->FieldByName(u"N")->SetAsInteger(v);
      t->FieldByName(u"S")->SetAsString(v == 2 ? u"two" : u"three");
      t->Post();
    }
    EXPECT_EQ(t->FieldByName(u"N")->OldValue().AsInteger(), c.expectedOld);
    EXPECT_EQ(t->FieldByName(u"S")->OldValue().AsString(), c.expectedOld == 1 ? u"one" : u"three");
    EXPECT_EQ(t->FieldByName(u"N")->AsInteger(), 3);
  }
}

TEST_F(FieldDataTest, OldValueOfANewRecordIsItsOwnBuffer) {
  auto t = MakeTable({{u"N", db::ftInteger}});
  t->Append();
  t->FieldByName(u"N")->SetAsInteger(7);
  // A record being appended has no stored version, so OldValue reads the value being edited.
  EXPECT_EQ(t->FieldByName(u"N")->OldValue().AsInteger(), 7);
  t->Cancel();
}

// --- writing --------------------------------------------------------------------------------

TEST_F(FieldDataTest, WritingOutsideEditModeNamesTheTable) {
  auto t = MakeTable({{u"N", db::ftInteger}});
  memtest::AppendRow(*t, {1});
  // The message names the table, and the value is left as it was.
  EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { t->FieldByName(u"N")->SetAsInteger(2); }),
            "vynMemTable1: Dataset is not in edit mode.");
  EXPECT_EQ(t->FieldByName(u"N")->AsInteger(), 1);
}

TEST_F(FieldDataTest, AClosedTableTakesNoValueAndRaisesNothing) {
  // A persistent field outlives closing, so it can be written while closed.
  auto t = std::make_unique<vyn::TvynMemTable>(nullptr);
  t->SetName(u"vynMemTable1");
  // A persistent field created before Open stays attached to the table after Close.
  auto* n = new db::TIntegerField(t.get());
  n->SetFieldName(u"N");
  n->SetDataSet(t.get());
  EXPECT_NO_THROW(n->SetAsInteger(5));  // never opened
  t->Open();
  memtest::AppendRow(*t, {1});
  t->Close();
  EXPECT_NO_THROW(n->SetAsInteger(7));  // closed again
  // Neither write reached any storage, so the field reads null on the closed table.
  EXPECT_TRUE(n->IsNull());
}

TEST_F(FieldDataTest, ReadOnlyFieldsAndTablesRefuseWrites) {
  struct Case {
    bool tableReadOnly, fieldReadOnly, ignoreReadOnly;
    bool refused;
  };
  // A read-only table or a read-only field refuses the write; IgnoreReadOnly overrides both, and
  // with no flag set the write goes through.
  for (const Case& c : {Case{false, true, false, true}, Case{true, false, false, true},
                        Case{false, true, true, false}, Case{true, true, true, false},
                        Case{false, false, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.tableReadOnly << c.fieldReadOnly << c.ignoreReadOnly);
    auto t = MakeTable({{u"N", db::ftInteger}});
    memtest::AppendRow(*t, {1});
    db::TField* n = t->FieldByName(u"N");
    n->SetDisplayLabel(u"Number");
    // The flags are set after Edit, so the refusal comes from the write itself rather than from
    // entering edit mode.
    t->Edit();  // the table is writable when the edit starts
    t->SetReadOnly(c.tableReadOnly);
    n->SetReadOnly(c.fieldReadOnly);
    t->SetIgnoreReadOnly(c.ignoreReadOnly);
    if (c.refused) {
      EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { n->SetAsInteger(5); }),
                "Field Number is read only");
      EXPECT_EQ(n->AsInteger(), 1);
    } else {
      n->SetAsInteger(5);
      EXPECT_EQ(n->AsInteger(), 5);
    }
    t->Cancel();
  }
}

TEST_F(FieldDataTest, ModifiedBitsFollowWritesAndPosts) {
  auto t = MakeTable({{u"A", db::ftInteger}, {u"B", db::ftString, 20}, {u"C", db::ftFloat}});
  memtest::AppendRow(*t, {1, u"x", 1.5});
  t->Edit();
  t->FieldByName(u"B")->SetAsString(u"y");
  EXPECT_TRUE(t->Modified());
  // Flags are indexed by field position, and only B, the field written, is set.
  EXPECT_EQ((std::vector<bool>{t->GetModifiedFlags(0), t->GetModifiedFlags(1), t->GetModifiedFlags(2)}),
            (std::vector<bool>{false, true, false}));
  t->Post();
  // Post clears the per-field flags, while IsDataModified stays true until ClearModified.
  EXPECT_FALSE(t->GetModifiedFlags(1));
  EXPECT_TRUE(t->IsDataModified());
  for (int bad : {-1, 3}) {
    // There are three fields, so valid indexes run 0 to 2, and both -1 and 3 raise.
    EXPECT_EQ(ErrorText<rtl::ERangeError>([&] { t->GetModifiedFlags(bad); }),
              "Out of range (" + std::to_string(bad) + ")");
  }
  t->ClearModified();
  EXPECT_FALSE(t->IsDataModified());
}

TEST_F(FieldDataTest, FieldChangeEventsReachTheFieldAndTheDataset) {
  auto t = MakeTable({{u"N", db::ftInteger}});
  memtest::AppendRow(*t, {1});
  int changes = 0;
  t->FieldByName(u"N")->OnChange = [&](db::TField*) { ++changes; };
  t->Edit();
  // Entering edit mode alone does not mark the record modified; one write fires OnChange once and
  // sets Modified.
  EXPECT_FALSE(t->Modified());
  t->FieldByName(u"N")->SetAsInteger(3);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(t->Modified());
  t->Post();
}

TEST_F(FieldDataTest, ValidationSeesTheCandidateAndCanRefuseIt) {
  auto t = MakeTable({{u"N", db::ftInteger}});
  memtest::AppendRow(*t, {1});
  db::TField* n = t->FieldByName(u"N");
  n->OnValidate = [](db::TField* f) {
    // The handler reads the candidate value through the field, so it sees -4 before it is kept.
    if (f->AsInteger() < 0) throw db::EDatabaseError(u"negative");
  };
  t->Edit();
  EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { n->SetAsInteger(-4); }), "negative");
  EXPECT_EQ(n->AsInteger(), 1);
  // A refused value leaves both the old value and the field's modified flag untouched.
  EXPECT_FALSE(t->GetModifiedFlags(0));
  n->SetAsInteger(4);
  t->Post();
  EXPECT_EQ(n->AsInteger(), 4);
}

TEST_F(FieldDataTest, CompressionHooksTransformStoredStrings) {
  auto t = MakeTable({{u"S", db::ftString, 30}}, false);
  t->SetPerformance(vyn::mtpfSmall);
  std::vector<uint8_t> scratch;
  // Both hooks XOR each byte with 0x55, so decompressing undoes compressing; out points into
  // scratch and is valid only until the next call.
  auto flip = [&scratch](const uint8_t* in, int& size, const uint8_t*& out) {
    scratch.assign(in, in + size);
    for (uint8_t& b : scratch) b ^= 0x55;
    out = scratch.data();
  };
  int compressCalls = 0, decompressCalls = 0;
  t->OnCompressField = [&](vyn::TvynCustomMemTable*, db::TField*, const uint8_t* b, int& size,
                           const uint8_t*& out) {
    ++compressCalls;
    // The hook itself sets the stored size to strlen + 1, so "hi" is kept as 3 bytes.
    size = static_cast<int>(std::strlen(reinterpret_cast<const char*>(b))) + 1;
    flip(b, size, out);
  };
  t->OnDecompressField = [&](vyn::TvynCustomMemTable*, db::TField*, const uint8_t* b, int& size,
                             const uint8_t*& out) {
    ++decompressCalls;
    flip(b, size, out);
  };
  t->Open();
  memtest::AppendRow(*t, {u"hi"});
  const uint8_t* block = StoredBlock(*t, 0, t->FieldByName(u"S"));
  ASSERT_EQ(vyn::TvynBlocks::Length(block), 3u);
  // The stored byte is the transformed one, so the block holds the hook's output and not the raw
  // text.
  EXPECT_EQ(vyn::TvynBlocks::Bytes(block)[0], 'h' ^ 0x55);
  t->First();
  EXPECT_EQ(t->FieldByName(u"S")->AsString(), u"hi");
  EXPECT_EQ(compressCalls, 1);
  // Reading may decompress more than once, so only a lower bound is checked.
  EXPECT_GE(decompressCalls, 1);
}

TEST_F(FieldDataTest, CalculatedFieldsLiveInTheCalculationArea) {
  memtest::CalculatedTable c = memtest::MakeCalculatedTable([](int v) { return v * 2; });
  vyn::TvynMemTable* t = c.Table.get();
  t->Open();
  memtest::AppendRows(*t, {{3}, {5}, {}});
  // 6 and 10 are N times 2 from the lambda; the third row was appended without N.
  EXPECT_EQ(memtest::ColumnInts(*t, u"TWICE"), (std::vector<int>{6, 10, INT32_MIN}));
}

// --- PopulateField and PopulateRecord ---------------------------------------------------------

TEST_F(FieldDataTest, PopulateFieldConvertsToStorageForm) {
  rtl::TFormatSettings& fs = rtl::FormatSettings();
  // FormatSettings is process-wide, so it is saved here and restored after the loops.
  const rtl::TFormatSettings saved = fs;
  fs.ShortDateFormat = u"yyyy-mm-dd";
  fs.DateSeparator = u'-';
  fs.LongTimeFormat = u"hh:nn:ss";
  fs.TimeSeparator = u':';

  const rtl::TDateTime day = rtl::EncodeDate(2021, 3, 14);
  const rtl::TDateTime noon = rtl::EncodeTime(12, 30, 15, 250);
  struct Case {
    db::TFieldType type;
    int size;
    Variant value;
    Variant expected;  // read back through the field (AsVariant)
  };
  // Text is cut to Size (25 letters to 20, "étés!" to 4 characters); 42 becomes "42"; the date and
  // time types drop the other part; "2021-03-14" is parsed with the pattern set above; a LongWord
  // keeps the low 32 bits, so (1 << 32) + 5 reads 5; BCD 12.34 reads as currency raw 123400.
  const std::vector<Case> cases = {
      {db::ftString, 20, Variant(u"abcdefghijklmnopqrstuvwxy"), Variant(u"abcdefghijklmnopqrst")},
      {db::ftString, 40, Variant(u"abcdefghijklmnopqrstuvwxy"),
       Variant(u"abcdefghijklmnopqrstuvwxy")},
      {db::ftString, 5, Variant(42), Variant(u"42")},
      {db::ftFixedChar, 3, Variant("ab"), Variant(u"ab")},
      {db::ftSmallint, 0, Variant(-1234), Variant(int16_t(-1234))},
      {db::ftWord, 0, Variant(u"65535"), Variant(uint16_t(65535))},
      {db::ftInteger, 0, Variant(2.0), Variant(2)},
      {db::ftBoolean, 0, Variant(true), Variant(true)},
      {db::ftBoolean, 0, Variant(0), Variant(false)},
      {db::ftFloat, 0, Variant(2.5), Variant(2.5)},
      {db::ftCurrency, 0, Variant(u"3.25"), Variant(3.25)},
      {db::ftBCD, 2, Variant(12.34), Variant(rtl::Currency::FromRaw(123400))},
      {db::ftDate, 0, Variant::Date(day + noon), Variant::Date(day)},
      {db::ftDate, 0, Variant(u"2021-03-14"), Variant::Date(day)},
      {db::ftTime, 0, Variant::Date(day + noon), Variant::Date(noon)},
      {db::ftDateTime, 0, Variant(day + noon), Variant::Date(day + noon)},
      {db::ftWideString, 4, Variant(u"\u00e9t\u00e9s!"), Variant(u"\u00e9t\u00e9s")},
      {db::ftLargeint, 0, Variant(int64_t{1} << 40), Variant(int64_t{1} << 40)},
      {db::ftLongWord, 0, Variant((int64_t{1} << 32) + 5), Variant(5u)},
      {db::ftTimeStamp, 0, Variant(rtl::TSQLTimeStamp{2020, 2, 29, 23, 59, 58, 7}),
       Variant(rtl::TSQLTimeStamp{2020, 2, 29, 23, 59, 58, 7})},
      {db::ftExtended, 0, Variant(1.75), Variant(1.75)},
  };
  for (vyn::TvynPerformance mode : {vyn::mtpfFast, vyn::mtpfSmall}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " mode " << int(mode));
      auto t = std::make_unique<vyn::TvynMemTable>(nullptr);
      t->FieldDefs().Add(u"F", c.type, c.size);
      t->SetPerformance(mode);
      t->Open();
      db::TField* f = t->FieldByName(u"F");
      t->Append();
      t->PopulateField(t->CurrentRecordBuffer(), f, c.value);
      EXPECT_FALSE(f->IsNull());
      const Variant got = f->AsVariant();
      EXPECT_TRUE(rtl::VarSameValue(got, c.expected))
          << rtl::ToUtf8(rtl::VarToStr(got)) << " vs " << rtl::ToUtf8(rtl::VarToStr(c.expected));
      EXPECT_TRUE(t->GetModifiedFlags(0));
      t->Post();
      t->First();
      // Reading again after Post and First shows the converted value was stored, not only placed
      // in the edit buffer.
      EXPECT_TRUE(rtl::VarSameValue(f->AsVariant(), c.expected));
      // Null clears the value again.
      t->Edit();
      t->PopulateField(t->CurrentRecordBuffer(), f, Variant::Null());
      EXPECT_TRUE(f->IsNull());
      t->Post();
      EXPECT_TRUE(f->IsNull());
      t->Close();
      // After Close, no block is still alive, whether the value went inline or out of line.
      EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
    }
  }
  fs = saved;
}

TEST_F(FieldDataTest, PopulateFieldMarksOnlyWrittenValuesModified) {
  // N inline, S out of line (mtpfSmall).
  auto t = MakeTable({{u"N", db::ftInteger}, {u"S", db::ftString, 40}}, false);
  t->SetPerformance(vyn::mtpfSmall);
  t->Open();
  t->Append();
  PvynRecord r = t->CurrentRecordBuffer();
  const Variant values[] = {Variant(3), Variant(u"three")};
  for (int i = 0; i < 2; ++i) {
    db::TField* f = t->Fields().Fields(i);
    SCOPED_TRACE(rtl::ToUtf8(f->FieldName()));
    // Both Null and an unassigned Variant leave the field null without marking it modified.
    for (const Variant& none : {Variant::Null(), Variant()}) {
      t->PopulateField(r, f, none);
      EXPECT_TRUE(f->IsNull());
      EXPECT_FALSE(t->GetModifiedFlags(i));
    }
    t->PopulateField(r, f, values[i]);
    EXPECT_TRUE(t->GetModifiedFlags(i));
    t->PopulateField(r, f, Variant::Null());  // clearing does not unmark it either
    EXPECT_TRUE(f->IsNull());
    EXPECT_TRUE(t->GetModifiedFlags(i));
  }
  t->Cancel();
  // Cancel frees the block that S's value allocated.
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
}

TEST_F(FieldDataTest, PopulateFieldCutsTextToTheFieldSizeWithItsZero) {
  auto t = MakeTable({{u"S", db::ftString, 20}});
  db::TField* s = t->FieldByName(u"S");
  t->Append();
  PvynRecord r = t->CurrentRecordBuffer();
  t->PopulateField(r, s, Variant(u"ABCDEFGHIJKLMNOPQRSTUVWXY"));
  const uint8_t* slot = t->Common().GetFieldPointer(r, s);
  // Bytes 1 to 20 hold the first 20 letters and byte 21 the zero, so the 25-letter text is cut to
  // Size and its terminator still fits.
  EXPECT_EQ(slot[0], 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot + 1)), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(slot[21], 0);
  t->Cancel();
}

TEST_F(FieldDataTest, PopulateFieldRefusesTypesWithoutStorageForm) {
  struct Case {
    db::TFieldType type;
    int size;
    const char* text;
  };
  // These types have no storage form for a variant; the message includes the numeric type value.
  for (const Case& c : {Case{db::ftFMTBcd, 4, "PopulateField:  Datatype 37 not supported."},
                        Case{db::ftBytes, 4, "PopulateField:  Datatype 12 not supported."},
                        Case{db::ftVarBytes, 4, "PopulateField:  Datatype 13 not supported."}}) {
    auto t = MakeTable({{u"F", c.type, c.size}});
    t->Append();
    EXPECT_EQ(ErrorText<vyn::EMemTableError>([&] {
                t->PopulateField(t->CurrentRecordBuffer(), t->FieldByName(u"F"), Variant(1));
              }),
              c.text);
    t->Cancel();
  }
}

TEST_F(FieldDataTest, PopulateRecordChecksTheValuesAgainstTheFields) {
  auto t = MakeTable({{u"DTYPE", db::ftString, 1}, {u"DNO", db::ftString, 10}});
  t->Append();
  PvynRecord r = t->CurrentRecordBuffer();
  struct Case {
    const char16_t* fields;
    Variant values;
    const char* error;
  };
  Variant twoDim = rtl::VarArrayCreate({0, 1, 0, 1}, rtl::varVariant);
  // A scalar or a one-element array for two fields, a two-dimensional array, and an empty field
  // list are each refused with their own message.
  const std::vector<Case> errors = {
      {u"DTYPE;DNO", Variant(u"J"), "More fields than values"},
      {u"DTYPE;DNO", rtl::VarArrayOf({Variant(u"J")}), "More fields than values"},
      {u"DTYPE", twoDim, "Values variant array has invalid dimension count"},
      {u"", Variant(u"J"), "There must be at least one field"},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(ErrorText<vyn::EMemTableError>([&] { t->PopulateRecord(r, c.fields, c.values); }),
              c.error);
  }
  // Values pair with fields in the order the names are listed, not the table's order.
  t->PopulateRecord(r, u"DNO;DTYPE", rtl::VarArrayOf({Variant(u"A-7"), Variant(u"J")}));
  EXPECT_EQ(t->FieldByName(u"DTYPE")->AsString(), u"J");
  EXPECT_EQ(t->FieldByName(u"DNO")->AsString(), u"A-7");
  // A single field takes a plain scalar value instead of an array.
  t->PopulateRecord(r, u"DNO", Variant(u"B"));
  EXPECT_EQ(t->FieldByName(u"DNO")->AsString(), u"B");
  t->Cancel();
}

}  // namespace
