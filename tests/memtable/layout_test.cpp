// The record layout: the field type catalogue, the storage rule per performance
// mode, the offsets LayoutRecord gives (inline fields, calculated area, bookmark
// slots, var-length slots), the OnSetupField hook and the layout's errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dataset/FieldClasses.h"
#include "dataset/FieldDefs.h"
#include "memtable/vynMemTable.h"
#include "rtl/Utf.h"

namespace vyn {
namespace {

using db::TFieldType;

// --- the catalogue ----------------------------------------------------------------

struct SizeCase {
  // Each case gives a definition's Size and the byte width GetFieldSize must answer for it.
  // Strings take one byte more than their Size (ftString 20 gives 21). Fixed-width types ignore
  // Size. Containers, blobs and refused types get 0, so they take no inline value bytes.
  TFieldType type;
  int size;
  int width;
};

// Only GetFieldSize is checked here. The layout cases below build their offsets from these widths,
// adding one leading byte per inline field.
TEST(FieldCatalogue, ValueWidths) {
  const SizeCase cases[] = {
      {db::ftString, 20, 21},      {db::ftFixedChar, 1, 2},       {db::ftSmallint, 0, 2},
      {db::ftWord, 0, 2},          {db::ftBoolean, 0, 2},         {db::ftInteger, 0, 4},
      {db::ftDate, 0, 4},          {db::ftTime, 0, 4},            {db::ftAutoInc, 0, 4},
      {db::ftLongWord, 0, 4},      {db::ftShortint, 0, 4},        {db::ftByte, 0, 4},
      {db::ftFloat, 0, 8},         {db::ftCurrency, 0, 8},        {db::ftDateTime, 0, 8},
      {db::ftLargeint, 0, 8},      {db::ftBCD, 4, 34},            {db::ftFMTBcd, 8, 34},
      {db::ftBytes, 16, 16},       {db::ftVarBytes, 16, 18},      {db::ftWideString, 10, 24},
      {db::ftFixedWideChar, 3, 10}, {db::ftGuid, 38, 39},         {db::ftTimeStamp, 0, 16},
      {db::ftOraTimeStamp, 0, 16}, {db::ftOraInterval, 0, 21},    {db::ftExtended, 0, 10},
      {db::ftADT, 0, 0},           {db::ftArray, 3, 0},           {db::ftBlob, 0, 0},
      {db::ftMemo, 0, 0},          {db::ftGraphic, 0, 0},         {db::ftWideMemo, 0, 0},
      {db::ftVariant, 0, 0},       {db::ftUnknown, 0, 0},         {db::ftSingle, 0, 0},
  };
  // The ordinal is printed because a failing case would otherwise not say which type it was.
  for (const SizeCase& c : cases)
    EXPECT_EQ(TvynCommon::GetFieldSize(c.type, c.size), c.width)
        << "type ordinal " << int(c.type);
}

TEST(FieldCatalogue, SupportedAndBlobTypes) {
  const TFieldType unsupported[] = {db::ftUnknown,   db::ftCursor,      db::ftReference,
                                    db::ftDataSet,   db::ftVariant,     db::ftInterface,
                                    db::ftIDispatch, db::ftConnection,  db::ftParams,
                                    db::ftStream,    db::ftTimeStampOffset, db::ftObject,
                                    db::ftSingle};
  // Each type in the list must be refused on its own, whatever its ordinal.
  for (TFieldType t : unsupported)
    EXPECT_FALSE(TvynCommon::IsSupportedFieldType(t)) << int(t);
  // The sweep over ordinals 1 to 45 checks that exactly the listed types are refused in that
  // range. ftParams and ftSingle lie beyond it (the error messages below name them Datatype 47 and
  // 51), so only the first loop covers them.
  for (int ord = 1; ord <= 45; ++ord) {
    const auto t = static_cast<TFieldType>(ord);
    const bool refused = std::find(std::begin(unsupported), std::end(unsupported), t) !=
                         std::end(unsupported);
    EXPECT_EQ(TvynCommon::IsSupportedFieldType(t), !refused) << ord;
  }
  // These types count as blobs whatever their Size. ftBytes and ftString can still be stored out
  // of line, yet they are not blobs.
  const TFieldType blobs[] = {db::ftBlob,       db::ftMemo,      db::ftGraphic, db::ftFmtMemo,
                              db::ftParadoxOle, db::ftDBaseOle,  db::ftTypedBinary,
                              db::ftOraBlob,    db::ftOraClob,   db::ftWideMemo};
  for (TFieldType t : blobs) EXPECT_TRUE(TvynCommon::IsBlobFieldType(t)) << int(t);
  EXPECT_FALSE(TvynCommon::IsBlobFieldType(db::ftString));
  EXPECT_FALSE(TvynCommon::IsBlobFieldType(db::ftBytes));
}

// The expected GetFieldIsVarLength answer for one type and Size under each of the three
// performance modes.
struct VarRuleCase {
  TFieldType type;
  int size;
  bool fast, balanced, small;
};

// In Fast only the blob types go out of line. In Balanced and Small, strings and byte fields of
// Size 13 or more go out of line and Size 12 stays inline. ftFixedWideChar (even at 200),
// ftInteger and ftGuid never go out of line.
TEST(FieldCatalogue, VarLengthRulePerPerformance) {
  const VarRuleCase cases[] = {
      {db::ftString, 12, false, false, false},       {db::ftString, 13, false, true, true},
      {db::ftFixedChar, 13, false, true, true},      {db::ftBytes, 13, false, true, true},
      {db::ftVarBytes, 13, false, true, true},       {db::ftWideString, 13, false, true, true},
      {db::ftWideString, 12, false, false, false},   {db::ftFixedWideChar, 200, false, false, false},
      {db::ftInteger, 100, false, false, false},     {db::ftGraphic, 0, true, true, true},
      {db::ftMemo, 0, true, true, true},             {db::ftGuid, 38, false, false, false},
  };
  // One store with no owner serves every case. The performance is set again before each query
  // because the answer depends on the current mode.
  TvynCommon store(nullptr);
  for (const VarRuleCase& c : cases) {
    store.SetPerformance(mtpfFast);
    EXPECT_EQ(store.GetFieldIsVarLength(c.type, c.size), c.fast) << int(c.type) << "/" << c.size;
    store.SetPerformance(mtpfBalanced);
    EXPECT_EQ(store.GetFieldIsVarLength(c.type, c.size), c.balanced) << int(c.type) << "/" << c.size;
    store.SetPerformance(mtpfSmall);
    EXPECT_EQ(store.GetFieldIsVarLength(c.type, c.size), c.small) << int(c.type) << "/" << c.size;
  }
}

// --- slots ----------------------------------------------------------------------------

TEST(VarLengthSlot, HandleIsLittleEndianAndUnaligned) {
  // The buffer starts zeroed, so any byte written past the slot's 5 bytes would show at bytes[8].
  uint8_t bytes[16] = {};
  uint8_t* slot = bytes + 3;  // an odd address: slots follow each other every 5 bytes
  // The slot's first byte is set beforehand to prove that SetSlotBlock writes only the four handle
  // bytes after it.
  slot[0] = 2;
  TvynCommon::SetSlotBlock(slot, 0x12345678u);
  EXPECT_EQ(slot[0], 2) << "the null byte is not part of the handle";
  // The lowest byte of the handle comes first: 0x12345678 is stored as 78 56 34 12.
  EXPECT_EQ(slot[1], 0x78);
  EXPECT_EQ(slot[2], 0x56);
  EXPECT_EQ(slot[3], 0x34);
  EXPECT_EQ(slot[4], 0x12);
  // bytes[8] is slot + 5, the first byte after this slot.
  EXPECT_EQ(bytes[8], 0) << "nothing is written behind the slot";
  EXPECT_EQ(TvynCommon::SlotBlock(slot), 0x12345678u);
  // A zero handle must round-trip as well.
  TvynCommon::SetSlotBlock(slot, 0);
  EXPECT_EQ(TvynCommon::SlotBlock(slot), 0u);
}

// --- LayoutRecord -----------------------------------------------------------------------

struct Def {
  // One field definition. children fill the ChildDefs of an ftADT (its members) or an ftArray (its
  // single element type).
  std::u16string name;
  TFieldType type;
  int size;
  std::vector<Def> children;
};

// Recurses into ChildDefs, so nesting of any depth becomes the same tree of TFieldDefs that
// LayoutRecord walks.
void AddDefs(db::TFieldDefs& defs, const std::vector<Def>& list) {
  for (const Def& d : list) {
    db::TFieldDef* def = defs.Add(d.name, d.type, d.size);
    if (!d.children.empty()) AddDefs(def->ChildDefs(), d.children);
  }
}

// Lays out `defs` through a table's own store, without opening the table.
void Layout(TvynMemTable& table, const std::vector<Def>& defs, TvynPerformance perf,
            int attachMaxCount = 1) {
  // The definitions, performance and attach count are all set before LayoutRecord, which reads
  // them. Changing them afterwards has no effect until another LayoutRecord call.
  AddDefs(table.FieldDefs(), defs);
  table.Common().SetPerformance(perf);
  table.Common().SetAttachMaxCount(attachMaxCount);
  // Only the top-level count is passed. Children of arrays and ADTs get flat indexes from the
  // layout itself (two definitions in ArrayOfThreeIntegers give five offsets).
  table.Common().LayoutRecord(table.FieldDefs().Count());
}

// Reads offsets by flat index 0..n-1, so n may exceed the number of top-level definitions.
std::vector<int> Offsets(const TvynCommon& store, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(store.FieldOfs(i));
  return v;
}

// In the expectations below, 0 is inline, 1 is kFieldFlagVarLength, and 3 is out of line and
// compressed.
std::vector<int> Flags(const TvynCommon& store, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(store.FieldFlags(i));
  return v;
}

// Three strings (Sizes 20, 10, 30) and one graphic, enough to put each field on a different side
// of the Size 13 rule.
const std::vector<Def> kPhraseDefs = {{u"DTYPE", db::ftString, 20, {}},
                                      {u"DNO", db::ftString, 10, {}},
                                      {u"PHRASE", db::ftString, 30, {}},
                                      {u"PICT1", db::ftGraphic, 0, {}}};

TEST(LayoutRecord, PhraseTableFast) {
  TvynMemTable table;
  Layout(table, kPhraseDefs, mtpfFast);
  const TvynCommon& s = table.Common();
  // Each inline field takes a leading byte plus its width: DTYPE 1+21, DNO 1+11, PHRASE 1+31,
  // giving offsets 0, 22 and 34. The inline area ends at 66. PICT1's slot offset is 78, past the
  // 12 bookmark bytes.
  EXPECT_EQ(Offsets(s, 4), (std::vector<int>{0, 22, 34, 78}));
  EXPECT_EQ(Flags(s, 4), (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(s.StartCalculated(), 66);
  // There are no calculated fields, so the bookmark area starts where the calculated area would.
  EXPECT_EQ(s.CalcRecordSize(), 0);
  EXPECT_EQ(s.StartBookmarks(), 66);
  EXPECT_EQ(s.BookmarkArraySize(), 12);
  EXPECT_EQ(s.StartVarLength(), 78);
  EXPECT_EQ(s.FixedRecordSize(), 78);
  EXPECT_EQ(s.VarLengthCount(), 1);
  EXPECT_EQ(s.VarLengthRecordSize(), 5);
  EXPECT_EQ(s.DataRecordSize(), 83);
  // The total adds the record header in front of the 83 data bytes.
  EXPECT_EQ(s.TotalRecordSize(), 83 + static_cast<int>(sizeof(TvynRecord)));
  EXPECT_EQ(s.FieldCount(), 4);
}

TEST(LayoutRecord, PhraseTableBalanced) {
  TvynMemTable table;
  Layout(table, kPhraseDefs, mtpfBalanced);
  const TvynCommon& s = table.Common();
  // DNO (Size 10) stays inline; DTYPE, PHRASE and PICT1 get slots in flat order.
  EXPECT_EQ(Offsets(s, 4), (std::vector<int>{24, 0, 29, 34}));
  EXPECT_EQ(Flags(s, 4), (std::vector<int>{1, 0, 1, 1}));
  // Only DNO is inline (1+11 = 12), so the calculated and bookmark areas start at 12. The slots
  // start at 12+12 = 24 and take 5 bytes each: 24, 29, 34, ending at 39.
  EXPECT_EQ(s.StartCalculated(), 12);
  EXPECT_EQ(s.StartVarLength(), 24);
  EXPECT_EQ(s.VarLengthCount(), 3);
  EXPECT_EQ(s.DataRecordSize(), 39);
}

// One layout: the definitions and settings, the expected offset and flag of each flat index, and
// where the calculated area, the var-length slots and the data end.
struct LayoutCase {
  const char* name;
  std::vector<Def> defs;
  TvynPerformance perf;
  int attachMaxCount;
  std::vector<int> offsets;
  std::vector<int> flags;
  int startCalculated;
  int startVarLength;
  int dataRecordSize;
};

TEST(LayoutRecord, EdgeCases) {
  // A container (ftArray, ftADT) takes only its leading byte, and its children follow it in flat
  // order. ArrayOfThreeIntegers puts A at 0, A[0..2] at 1, 6 and 11, and X at 16, with 16+3 = 19.
  // In AdtChildrenOnce, D.S goes out of line, so X sits at 6 and D.S's slot at 21.
  const LayoutCase cases[] = {
      {"String12Fast", {{u"S", db::ftString, 12, {}}}, mtpfFast, 1, {0}, {0}, 14, 26, 26},
      {"String12Balanced", {{u"S", db::ftString, 12, {}}}, mtpfBalanced, 1, {0}, {0}, 14, 26, 26},
      {"String12Small", {{u"S", db::ftString, 12, {}}}, mtpfSmall, 1, {0}, {0}, 14, 26, 26},
      {"String13Fast", {{u"S", db::ftString, 13, {}}}, mtpfFast, 1, {0}, {0}, 15, 27, 27},
      {"String13Balanced", {{u"S", db::ftString, 13, {}}}, mtpfBalanced, 1, {12}, {1}, 0, 12, 17},
      {"String13SmallIsCompressed", {{u"S", db::ftString, 13, {}}}, mtpfSmall, 1, {12}, {3}, 0, 12, 17},
      {"FixedWideCharAlwaysInline", {{u"W", db::ftFixedWideChar, 20, {}}}, mtpfBalanced, 1,
       {0}, {0}, 45, 57, 57},
      {"WideString13Balanced", {{u"W", db::ftWideString, 13, {}}}, mtpfBalanced, 1, {12}, {1}, 0,
       12, 17},
      {"WideString13Fast", {{u"W", db::ftWideString, 13, {}}}, mtpfFast, 1, {0}, {0}, 31, 43, 43},
      {"BytesOutOfLineBalanced",
       {{u"B", db::ftBytes, 13, {}}, {u"V", db::ftVarBytes, 13, {}}, {u"K", db::ftVarBytes, 12, {}}},
       mtpfBalanced, 1, {27, 32, 0}, {1, 1, 0}, 15, 27, 37},
      {"BlobsOutOfLineInFast",
       {{u"I", db::ftInteger, 0, {}}, {u"G", db::ftGraphic, 0, {}}, {u"M", db::ftMemo, 0, {}}},
       mtpfFast, 1, {0, 17, 22}, {0, 1, 1}, 5, 17, 27},
      {"BlobCompressedInSmall", {{u"G", db::ftBlob, 0, {}}}, mtpfSmall, 1, {12}, {3}, 0, 12, 17},
      {"ArrayOfThreeIntegers",
       {{u"A", db::ftArray, 3, {{u"A", db::ftInteger, 0, {}}}}, {u"X", db::ftSmallint, 0, {}}},
       mtpfFast, 1, {0, 1, 6, 11, 16}, {0, 0, 0, 0, 0}, 19, 31, 31},
      {"AdtChildrenOnce",
       {{u"D", db::ftADT, 0, {{u"I", db::ftInteger, 0, {}}, {u"S", db::ftString, 20, {}}}},
        {u"X", db::ftSmallint, 0, {}}},
       mtpfBalanced, 1, {0, 1, 21, 6}, {0, 0, 1, 0}, 9, 21, 26},
      {"AttachMaxCount3ShiftsSlots", kPhraseDefs, mtpfFast, 3, {0, 22, 34, 102}, {0, 0, 0, 1}, 66,
       102, 107},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    TvynMemTable table;
    Layout(table, c.defs, c.perf, c.attachMaxCount);
    const TvynCommon& s = table.Common();
    const int n = static_cast<int>(c.offsets.size());
    EXPECT_EQ(Offsets(s, n), c.offsets);
    EXPECT_EQ(Flags(s, n), c.flags);
    EXPECT_EQ(s.StartCalculated(), c.startCalculated);
    // No case has calculated fields, so bookmarks start where the calculated area starts.
    EXPECT_EQ(s.StartBookmarks(), c.startCalculated);
    // The bookmark area takes 12 bytes per attach slot. With 3 slots the phrase table's slots move
    // from 78 to 66+36 = 102.
    EXPECT_EQ(s.BookmarkArraySize(), 12 * c.attachMaxCount);
    EXPECT_EQ(s.StartVarLength(), c.startVarLength);
    EXPECT_EQ(s.FixedRecordSize(), c.startVarLength);
    EXPECT_EQ(s.DataRecordSize(), c.dataRecordSize);
    // Everything past StartVarLength is slots of 5 bytes each.
    EXPECT_EQ(s.VarLengthCount() * 5, c.dataRecordSize - c.startVarLength);
  }
}

// Small marks the long strings and the graphic as compressed (3). A later Fast layout must start
// from cleared flags, so no compressed bit survives and the sizes return to those of a fresh Fast
// layout.
TEST(LayoutRecord, RelayoutStartsFromClearedFlags) {
  TvynMemTable table;
  Layout(table, kPhraseDefs, mtpfSmall);
  EXPECT_EQ(Flags(table.Common(), 4), (std::vector<int>{3, 0, 3, 3}));
  table.Common().SetPerformance(mtpfFast);
  table.Common().LayoutRecord(4);
  EXPECT_EQ(Flags(table.Common(), 4), (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(table.Common().DataRecordSize(), 83);
}

// With 45 Integer fields, each taking 1+4 = 5 bytes, the last offset is 44*5 = 220 and the inline
// area ends at 225.
TEST(LayoutRecord, FlagArraysGrowAheadOfTheFlatIndex) {
  TvynMemTable table;
  std::vector<Def> defs;
  for (int k = 0; k < 45; ++k)
    defs.push_back({u"F" + rtl::FromUtf8(std::to_string(k)), db::ftInteger, 0, {}});
  Layout(table, defs, mtpfFast);
  // 45 fields of 5 bytes each; the arrays hold at least every flat index.
  EXPECT_EQ(table.Common().FieldOfs(44), 44 * 5);
  EXPECT_EQ(table.Common().StartCalculated(), 45 * 5);
}

// A new layout resets each modified bit and the dataset-wide modified mark, while PICT1's
// var-length flag is set again.
TEST(LayoutRecord, LayoutClearsModifiedFlagsAndDataModified) {
  TvynMemTable table;
  Layout(table, kPhraseDefs, mtpfFast);
  TvynCommon& s = table.Common();
  s.SetModifiedFlag(0, true);
  s.SetModifiedFlag(3, true);
  s.SetIsDataModified(true);
  s.LayoutRecord(4);
  EXPECT_FALSE(s.GetModifiedFlag(0));
  EXPECT_FALSE(s.GetModifiedFlag(3));
  EXPECT_FALSE(s.IsDataModified());
  EXPECT_EQ(s.FieldFlags(3), kFieldFlagVarLength);
}

// Zero definitions are refused before any definition is looked at.
TEST(LayoutRecord, NoFieldDefinitions) {
  TvynMemTable table;
  try {
    table.Common().LayoutRecord(0);
    FAIL() << "no error";
  } catch (const EMemTableError& e) {
    EXPECT_EQ(e.Message(), u"There must be at least one field");
  }
}

// The message names the definition twice and the type's ordinal. The error names the first refused
// definition even after a good one, and a refused child inside an ftADT is caught as well.
TEST(LayoutRecord, UnsupportedTypes) {
  struct Case {
    std::vector<Def> defs;
    const char16_t* message;
  };
  const Case cases[] = {
      {{{u"V", db::ftVariant, 0, {}}}, u"Fielddef V (V) Datatype 32 not supported."},
      {{{u"OK", db::ftInteger, 0, {}}, {u"S", db::ftSingle, 0, {}}},
       u"Fielddef S (S) Datatype 51 not supported."},
      {{{u"D", db::ftADT, 0, {{u"P", db::ftParams, 0, {}}}}},
       u"Fielddef P (P) Datatype 47 not supported."},
  };
  for (const Case& c : cases) {
    TvynMemTable table;
    AddDefs(table.FieldDefs(), c.defs);
    try {
      table.Common().LayoutRecord(table.FieldDefs().Count());
      // ADD_FAILURE, not FAIL, so the remaining cases still run.
      ADD_FAILURE() << "no error for " << rtl::ToUtf8(c.message);
    } catch (const EMemTableError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// A data field is found by FieldNo, counted from 1: FieldNo 2 is DNO at 22. A calculated field
// (FieldNo -1) lies at StartCalculated plus its own Offset: 66 + 7 = 73.
TEST(LayoutRecord, FieldPointerAddressesNullByteOrSlot) {
  TvynMemTable table;
  Layout(table, kPhraseDefs, mtpfFast);
  TvynCommon& s = table.Common();
  db::TStringField dno(nullptr);
  dno.SetFieldNo(2);
  db::TStringField calc(nullptr);
  calc.SetFieldNo(-1);
  calc.SetOffset(7);
  EXPECT_EQ(s.GetFieldDataOffset(&dno), 22);
  EXPECT_EQ(s.GetFieldDataOffset(&calc), 66 + 7);
  PvynRecord r = s._InternalAllocRecord();
  EXPECT_EQ(s.GetFieldPointer(r, &dno), r->Data + 22);
  // A null record gives a null pointer rather than an offset from null.
  EXPECT_EQ(s.GetFieldPointer(nullptr, &dno), nullptr);
  EXPECT_FALSE(s.IsVarLengthField(&calc)) << "calculated values are never out of line";
  s._InternalFreeRecord(r, true, true);
}

// --- OnSetupField, through opening -------------------------------------------------------

TEST(LayoutRecord, SetupFieldMayKeepInlineOrCompress) {
  // Under Balanced, S30 and W30 go out of line by default, S10 is too short, and G is a blob.
  TvynMemTable table;
  AddDefs(table.FieldDefs(), {{u"S30", db::ftString, 30, {}},
                              {u"W30", db::ftWideString, 30, {}},
                              {u"S10", db::ftString, 10, {}},
                              {u"G", db::ftGraphic, 0, {}}});
  table.SetPerformance(mtpfBalanced);
  std::vector<std::string> offered;
  // The handler sees the flags before they are stored and may change them through the reference.
  table.OnSetupField = [&](TvynCustomMemTable* ds, db::TField* f, uint8_t& flags) {
    EXPECT_EQ(ds, &table);
    offered.push_back(rtl::ToUtf8(f->FieldName()));
    EXPECT_EQ(flags & kFieldFlagVarLength, kFieldFlagVarLength);
    // Clearing the var-length bit keeps S30 inline, so it takes 1+31 = 32 bytes and S10 follows at
    // 32, ending at 44.
    if (f->FieldName() == u"S30") flags &= static_cast<uint8_t>(~kFieldFlagVarLength);
    // Adding the compressed bit gives W30 flags 3 while it stays out of line.
    if (f->FieldName() == u"W30") flags |= kFieldFlagCompressed;
  };
  table.Open();
  // Only the fields flagged var-length by default, and not blobs, are offered: S30 and W30, not
  // S10 or G.
  EXPECT_EQ(offered, (std::vector<std::string>{"S30", "W30"}));
  const TvynCommon& s = table.Common();
  // S30 inline (31 + 1 bytes), S10 inline behind it; W30 and G out of line.
  EXPECT_EQ(Offsets(s, 4), (std::vector<int>{0, 56, 32, 61}));
  EXPECT_EQ(Flags(s, 4), (std::vector<int>{0, 3, 0, 1}));
  EXPECT_EQ(s.StartVarLength(), 44 + 12);
  EXPECT_TRUE(s.IsCompressedField(table.FieldByName(u"W30")));
  EXPECT_FALSE(s.IsCompressedField(table.FieldByName(u"G")));
  table.Close();
}

// Behind an ftADT the flat numbers run ahead of the field list (its children
// take flat indexes but no place among the table's fields): the handler must
// still be offered the field of the definition being laid out.
TEST(LayoutRecord, SetupFieldBehindAnAdtGetsItsOwnField) {
  TvynMemTable table;
  AddDefs(table.FieldDefs(),
          {{u"D", db::ftADT, 0, {{u"I", db::ftInteger, 0, {}}, {u"J", db::ftInteger, 0, {}}}},
           {u"N", db::ftInteger, 0, {}},
           {u"S30", db::ftString, 30, {}}});
  table.SetPerformance(mtpfBalanced);
  std::vector<std::string> offered;
  table.OnSetupField = [&](TvynCustomMemTable*, db::TField* f, uint8_t& flags) {
    offered.push_back(rtl::ToUtf8(f->FieldName()));
    flags &= static_cast<uint8_t>(~kFieldFlagVarLength);
  };
  // CreateTable lays out too, so the handler runs without the table being opened.
  table.CreateTable();
  // S30 has flat index 4 but is the table's third field. The handler still gets S30 and not a
  // field at index 4.
  EXPECT_EQ(offered, (std::vector<std::string>{"S30"}));
  // Flat order D, D.I, D.J, N, S30; S30 kept inline behind N.
  EXPECT_EQ(Offsets(table.Common(), 5), (std::vector<int>{0, 1, 6, 11, 16}));
  EXPECT_EQ(Flags(table.Common(), 5), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(table.Common().VarLengthCount(), 0);
}

// The modified bits are kept per flat field: a data field behind an ftADT has a
// flat index beyond the table's (top-level) field count and must still get one.
TEST(LayoutRecord, ModifiedFlagsReachFieldsBehindAnAdt) {
  // The flat order is D, D.I, D.J, N, S. That gives three table fields and five flat ones, with N
  // at 3 and S at 4.
  TvynMemTable table;
  AddDefs(table.FieldDefs(),
          {{u"D", db::ftADT, 0, {{u"I", db::ftInteger, 0, {}}, {u"J", db::ftInteger, 0, {}}}},
           {u"N", db::ftInteger, 0, {}},
           {u"S", db::ftString, 30, {}}});
  table.SetPerformance(mtpfBalanced);
  table.Open();
  ASSERT_EQ(table.FieldCount(), 3);
  EXPECT_EQ(table.Common().FieldCount(), 5);
  table.Append();
  table.FieldByName(u"S")->SetAsString(u"text");
  EXPECT_TRUE(table.GetModifiedFlags(4));
  EXPECT_FALSE(table.GetModifiedFlags(3));
  table.FieldByName(u"N")->SetAsInteger(7);
  EXPECT_TRUE(table.GetModifiedFlags(3));
  table.Post();
  EXPECT_FALSE(table.GetModifiedFlags(4)) << "posting clears the bits";
  // Index 5 is past the five flat fields and raises a range error.
  EXPECT_THROW(table.GetModifiedFlags(5), rtl::ERangeError);
  table.Close();
}

// --- default compression --------------------------------------------------------------------

TEST(CompressFieldBuffer, StringsLoseTheirUnusedTail) {
  // Strings are cut after their first terminator, counting it. Wide strings are read in 2-byte
  // units, and a unit is the terminator only when both its bytes are zero. Other field types keep
  // their size.
  TvynCommon store(nullptr);
  db::TStringField s(nullptr);
  db::TWideStringField w(nullptr);
  db::TIntegerField i(nullptr);
  struct Case {
    db::TField* field;
    std::vector<uint8_t> bytes;
    int expected;
  };
  const Case cases[] = {
      {&s, {'a', 'b', 0, 'x', 0, 0}, 3},
      {&s, {0, 0, 0}, 1},
      {&s, {'a', 'b', 'c'}, 3},  // no terminator: never grows past the buffer
      {&w, {'a', 0, 'b', 0, 0, 0, 'z', 0, 0, 0}, 6},
      {&w, {0, 'a', 0, 0, 0, 0}, 4},  // U+6100 is a character, not the end
      {&w, {'a', 0, 'b', 0}, 4},
      {&i, {1, 0, 0, 0}, 4},
  };
  for (const Case& c : cases) {
    // size goes in as the buffer length and comes back as the length to store. In the wide case {
    // 'a',0,'b',0,0,0,... } the terminator unit at bytes 4 and 5 gives 6.
    int size = static_cast<int>(c.bytes.size());
    store.CompressFieldBuffer(c.field, c.bytes.data(), size);
    EXPECT_EQ(size, c.expected) << rtl::ToUtf8(c.field->ClassName());
  }
}

}  // namespace
}  // namespace vyn
