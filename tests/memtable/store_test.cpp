// The record store: record memory and out-of-line blocks (no block may leak or
// be shared), the record list (entry reuse, pack, clear, resolving references),
// the settings and their errors, the table slots and the fan-out to open tables.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dataset/FieldClasses.h"
#include "dataset/FieldDefs.h"
#include "memtable/vynMemTable.h"
#include "rtl/Random.h"
#include "rtl/Utf.h"

namespace vyn {
namespace {

// A store laid out for: A ftInteger (inline at 0), S ftString 30 and B ftBlob
// (out of line, slots at 17 and 22; mtpfBalanced).
class StoreTest : public ::testing::Test {
 protected:
  // Field numbers 2 and 3 on the loose field objects let CloneVarField and ResolveVarBlock find
  // the S and B slots. No table is opened, so the store is driven directly.
  void SetUp() override {
    table.FieldDefs().Add(u"A", db::ftInteger);
    table.FieldDefs().Add(u"S", db::ftString, 30);
    table.FieldDefs().Add(u"B", db::ftBlob);
    store().SetPerformance(mtpfBalanced);
    store().LayoutRecord(3);
    sField.SetFieldNo(2);
    bField.SetFieldNo(3);
  }
  // ClearAllRecords frees the records still in the list. Records that were never appended, or were
  // deleted, must each be freed by their test, or their blocks stay live and this check fails.
  void TearDown() override {
    store().ClearAllRecords();
    EXPECT_EQ(store().Blocks().LiveCount(), 0u) << "a block leaked";
  }

  TvynCommon& store() { return table.Common(); }
  // Points at the slot's first byte, the null byte. TvynCommon::SlotBlock reads the block
  // reference that follows it.
  uint8_t* Slot(PvynRecord r, int k) { return r->Data + kSlot[k]; }
  // Gives slot k of r a new block holding text (null byte 2).
  void SetVar(PvynRecord r, int k, const std::string& text) {
    uint8_t* slot = Slot(r, k);
    // The old block goes first, so calling SetVar twice on one slot never leaves an orphan for
    // TearDown's leak check to find.
    store().Blocks().Free(TvynCommon::SlotBlock(slot));
    TvynCommon::SetSlotBlock(slot, store().Blocks().AllocateCopy(text.data(), uint32_t(text.size())));
    slot[0] = 2;
  }
  // The text of slot k's own block, or "-" when it has none.
  std::string Var(PvynRecord r, int k) {
    // Get gives null for a slot without a block of its own, even when its null byte says a value
    // is present.
    const uint8_t* block = store().Blocks().Get(TvynCommon::SlotBlock(Slot(r, k)));
    if (!block) return "-";
    return std::string(reinterpret_cast<const char*>(TvynBlocks::Bytes(block)),
                       TvynBlocks::Length(block));
  }
  // An allocated record gets its RecordID and unique number only when AppendRecord places it in
  // the list.
  PvynRecord Append() {
    PvynRecord r = store()._InternalAllocRecord();
    store().AppendRecord(r);
    return r;
  }
  void FreeAll(std::initializer_list<PvynRecord> records) {
    // The last argument also frees the record's version chain, as
    // FreeingAStoredRecordFreesItsVersionChain shows.
    for (PvynRecord r : records) store()._InternalFreeRecord(r, true, true);
  }

  static constexpr int kSlot[2] = {17, 22};
  TvynMemTable table;
  db::TStringField sField{nullptr};
  db::TBlobField bField{nullptr};
};

// --- record memory ------------------------------------------------------------------

TEST_F(StoreTest, AllocatedRecordIsResetAndDataFollowsHeader) {
  // 27 data bytes: A at 0 and the S and B slots at 17 and 22, five bytes each.
  ASSERT_EQ(store().DataRecordSize(), 27);
  PvynRecord r = store()._InternalAllocRecord();
  // Header and data share one allocation, with the data right after the header.
  EXPECT_EQ(r->Data, reinterpret_cast<uint8_t*>(r) + sizeof(TvynRecord));
  EXPECT_EQ(r->RecordNo, -1);
  EXPECT_EQ(r->RecordID, -1);
  EXPECT_EQ(r->UniqueRecordID, -1);
  EXPECT_EQ(r->TransactionLevel, -1);
  EXPECT_EQ(r->Tag, 0);
  EXPECT_EQ(r->Flag, 0);
  EXPECT_EQ(r->UpdateStatus, db::usUnmodified);
  EXPECT_EQ(r->PrevRecordVersion, nullptr);
  for (int k = 0; k < 27; ++k) EXPECT_EQ(r->Data[k], 0) << k;

  std::memset(r->Data, 0xAB, 27);
  r->RecordID = 5;
  r->Flag = 3;
  r->Tag = 9;
  // A reset gives the same state as a new allocation: IDs at -1, flag and tag at 0, every data
  // byte zero.
  store().ResetRecord(r);
  EXPECT_EQ(r->RecordID, -1);
  EXPECT_EQ(r->Flag, 0);
  EXPECT_EQ(r->Tag, 0);
  for (int k = 0; k < 27; ++k) EXPECT_EQ(r->Data[k], 0) << k;
  FreeAll({r});
}

TEST_F(StoreTest, CloneWithVarDataOwnsCopiesOfTheBlocks) {
  PvynRecord a = Append();
  a->Tag = 7;
  a->Data[0] = 2;
  a->Data[1] = 42;
  SetVar(a, 0, "phrase");
  SetVar(a, 1, std::string("\0\1\2", 3));

  PvynRecord c = store().CloneRecord(a, true);
  // a owns two blocks and the clone gets its own copies of both, so four are live. Freeing the
  // clone drops the count to 2.
  EXPECT_EQ(store().Blocks().LiveCount(), 4u);
  EXPECT_NE(TvynCommon::SlotBlock(Slot(c, 0)), TvynCommon::SlotBlock(Slot(a, 0)));
  EXPECT_EQ(Var(c, 0), "phrase");
  EXPECT_EQ(Var(c, 1), std::string("\0\1\2", 3));
  EXPECT_EQ(Slot(c, 0)[0], 2);
  EXPECT_EQ(c->Data[1], 42);
  EXPECT_EQ(c->Tag, 7);
  EXPECT_EQ(c->RecordID, a->RecordID);
  EXPECT_EQ(c->UniqueRecordID, a->UniqueRecordID);
  EXPECT_EQ(c->Flag, 0) << "the flag is not copied";

  FreeAll({c});
  EXPECT_EQ(Var(a, 0), "phrase") << "freeing the clone left the original alone";
  EXPECT_EQ(store().Blocks().LiveCount(), 2u);
}

TEST_F(StoreTest, CloneWithoutVarDataCopiesNullBytesOnly) {
  PvynRecord a = Append();
  SetVar(a, 0, "x");
  PvynRecord v = store()._InternalAllocRecord();
  a->PrevRecordVersion = v;
  // Without var data the clone copies the null bytes but no blocks, so slot 0 says a value is
  // present yet owns none. The version pointer is shared, not copied.
  PvynRecord c = store().CloneRecord(a, false);
  EXPECT_EQ(Slot(c, 0)[0], 2);
  EXPECT_EQ(Var(c, 0), "-");
  EXPECT_EQ(c->PrevRecordVersion, v);
  // A record without the stored flag never frees the versions it points at.
  store()._InternalFreeRecord(c, true, true);
  EXPECT_EQ(Var(a, 0), "x");
  a->PrevRecordVersion = nullptr;
  FreeAll({v});
}

// CopyRecordContents takes the inline bytes, null bytes, RecordNo, UpdateStatus and
// TransactionLevel from src. It keeps dst's Flag and dst's block references, so a null byte and a
// block can end up disagreeing, as slot 1 does here.
TEST_F(StoreTest, CopyRecordContentsKeepsTheDestinationsBlocks) {
  PvynRecord src = store()._InternalAllocRecord();
  PvynRecord dst = store()._InternalAllocRecord();
  SetVar(src, 0, "new");
  SetVar(dst, 0, "old");
  SetVar(dst, 1, "blob");
  src->Data[0] = 2;
  src->Data[3] = 0x55;
  src->Data[15] = 0x77;  // a bookmark slot byte
  src->RecordNo = 4;
  src->UpdateStatus = db::usModified;
  src->TransactionLevel = 2;
  src->Flag = 0;
  dst->Flag = kRecordFlagStored;
  store().CopyRecordContents(src, dst);
  EXPECT_EQ(dst->Data[3], 0x55);
  EXPECT_EQ(dst->Data[15], 0x77);
  EXPECT_EQ(dst->RecordNo, 4);
  EXPECT_EQ(dst->UpdateStatus, db::usModified);
  EXPECT_EQ(dst->TransactionLevel, 2);
  EXPECT_EQ(dst->Flag, kRecordFlagStored);
  EXPECT_EQ(Var(dst, 0), "old");
  EXPECT_EQ(Slot(dst, 1)[0], 0) << "null byte copied from the source";
  EXPECT_EQ(Var(dst, 1), "blob") << "block reference left as it was";
  FreeAll({src, dst});
}

// MoveRecordContents hands src's blocks to dst and frees any block of dst's that is replaced or
// set null. So after each case at most one block is live, and src never keeps a reference.
TEST_F(StoreTest, MoveRecordContentsHandsBlocksOver) {
  enum SrcKind { kNewValue, kSetNull, kUnchanged };
  struct Case {
    const char* name;
    SrcKind src;
    bool dstHasBlock;
    std::string dstText;
    int dstNull;
  };
  const Case cases[] = {
      {"NewValueReplacesOld", kNewValue, true, "new", 2},
      {"NewValueIntoEmpty", kNewValue, false, "new", 2},
      {"NullReleasesOld", kSetNull, true, "-", 0},
      {"NullOverNull", kSetNull, false, "-", 0},
      {"UnchangedKeepsOld", kUnchanged, true, "old", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PvynRecord src = store()._InternalAllocRecord();
    PvynRecord dst = store()._InternalAllocRecord();
    if (c.src == kNewValue) SetVar(src, 0, "new");
    if (c.src == kUnchanged) Slot(src, 0)[0] = 2;  // value lives in dst
    if (c.dstHasBlock) SetVar(dst, 0, "old");
    store().MoveRecordContents(src, dst);
    EXPECT_EQ(Var(dst, 0), c.dstText);
    EXPECT_EQ(Slot(dst, 0)[0], c.dstNull);
    EXPECT_EQ(TvynCommon::SlotBlock(Slot(src, 0)), 0u) << "the source gave its block away";
    // When "new" replaces "old" only one block is live, so the old one was freed, not leaked.
    EXPECT_EQ(store().Blocks().LiveCount(), c.dstText == "-" ? 0u : 1u);
    FreeAll({src, dst});
  }
}

TEST_F(StoreTest, CloneVarFieldReplacesOneField) {
  PvynRecord src = store()._InternalAllocRecord();
  PvynRecord dst = store()._InternalAllocRecord();
  SetVar(src, 0, "abc");
  SetVar(dst, 0, "zzz");
  SetVar(dst, 1, "blob");
  // Only S is copied: dst's "zzz" is freed and a fresh copy of "abc" takes its place, while B
  // keeps "blob".
  store().CloneVarField(src, dst, &sField);
  EXPECT_EQ(Var(dst, 0), "abc");
  EXPECT_EQ(Var(dst, 1), "blob") << "other fields untouched";
  EXPECT_NE(TvynCommon::SlotBlock(Slot(dst, 0)), TvynCommon::SlotBlock(Slot(src, 0)));
  // A source without a block: the destination's block goes, nothing replaces it.
  store().CloneVarField(src, dst, &bField);
  EXPECT_EQ(Var(dst, 1), "-");
  EXPECT_EQ(Slot(dst, 1)[0], 0);
  // Live now: src's "abc" and dst's copy. dst's "blob" was freed when the B clone found no source
  // block.
  EXPECT_EQ(store().Blocks().LiveCount(), 2u);
  FreeAll({src, dst});
}

// FreeRecordVarData frees only blocks the record owns, then clears that slot's null byte too. A
// slot that only shows a value without a block keeps its null byte of 2.
TEST_F(StoreTest, FreeRecordVarDataClearsOnlySlotsWithBlocks) {
  PvynRecord r = store()._InternalAllocRecord();
  SetVar(r, 0, "v");
  Slot(r, 1)[0] = 2;  // value held by the store record, not here
  store().FreeRecordVarData(r);
  EXPECT_EQ(Slot(r, 0)[0], 0);
  EXPECT_EQ(TvynCommon::SlotBlock(Slot(r, 0)), 0u);
  EXPECT_EQ(Slot(r, 1)[0], 2);
  EXPECT_EQ(store().Blocks().LiveCount(), 0u);
  FreeAll({r});
}

TEST_F(StoreTest, FreeingAStoredRecordFreesItsVersionChain) {
  for (bool freeVersions : {true, false}) {
    SCOPED_TRACE(freeVersions);
    PvynRecord r = Append();
    SetVar(r, 0, "v3");
    PvynRecord chain = r;
    std::vector<PvynRecord> versions;
    for (int k = 2; k >= 0; --k) {
      PvynRecord v = store().CloneRecord(chain, true);
      // The stored flag makes _InternalFreeRecord follow this version when it frees the chain.
      v->Flag |= kRecordFlagStored;
      SetVar(v, 1, "old" + std::to_string(k));
      chain->PrevRecordVersion = v;
      versions.push_back(v);
      chain = v;
    }
    // r owns one block ("v3"). Each version clones two blocks and then swaps its slot-1 copy for a
    // new one, so it also owns two. That gives 1 + 3 × 2 = 7.
    EXPECT_EQ(store().Blocks().LiveCount(), 7u);
    // The record leaves the list first, so the store will not free it again in TearDown.
    store().DeleteRecord(r);
    store()._InternalFreeRecord(r, true, freeVersions);
    if (freeVersions) {
      EXPECT_EQ(store().Blocks().LiveCount(), 0u);
    } else {
      // With versions kept, only r's own block goes: 7 − 1 = 6. The chain from versions[0] is
      // still whole and is freed below with its versions.
      EXPECT_EQ(store().Blocks().LiveCount(), 6u);
      EXPECT_EQ(Var(versions[0], 1), "old2");
      store()._InternalFreeRecord(versions[0], true, true);
      EXPECT_EQ(store().Blocks().LiveCount(), 0u);
    }
  }
}

TEST_F(StoreTest, ResolveVarBlockFallsBackToTheStoredRecord) {
  PvynRecord stored = Append();
  SetVar(stored, 0, "stored");
  PvynRecord buffer = store()._InternalAllocRecord();
  // The buffer gets S's null byte of 2 but no block, since CopyRecordContents keeps the
  // destination's empty references. The value must therefore come from the stored record with the
  // same RecordID.
  store().CopyRecordContents(stored, buffer);

  auto text = [](const uint8_t* block) {
    return block ? std::string(reinterpret_cast<const char*>(TvynBlocks::Bytes(block)),
                               TvynBlocks::Length(block))
                 : std::string("-");
  };
  EXPECT_EQ(text(store().ResolveVarBlock(buffer, &sField)), "stored");
  EXPECT_EQ(text(store().ResolveVarBlock(buffer, &bField)), "-") << "null value";
  SetVar(buffer, 0, "edited");
  // Once the buffer owns a block, that block wins over the stored record's.
  EXPECT_EQ(text(store().ResolveVarBlock(buffer, &sField)), "edited");

  // A buffer that shows a value but belongs to no stored record.
  PvynRecord loose = store()._InternalAllocRecord();
  Slot(loose, 0)[0] = 2;
  try {
    store().ResolveVarBlock(loose, &sField);
    ADD_FAILURE() << "no error";
  } catch (const EMemTableInvalidRecord& e) {
    EXPECT_EQ(e.Message(), u"Invalid record ");
  }
  // A buffer whose stored record is gone reads nothing of another record.
  store().DeleteRecord(stored);
  // The freed entry is reused, so the new record has the old RecordID but a different unique
  // number. The lookup must answer no block rather than "other".
  PvynRecord other = Append();
  SetVar(other, 0, "other");
  ASSERT_EQ(other->RecordID, stored->RecordID);
  store().FreeRecordVarData(buffer);
  Slot(buffer, 0)[0] = 2;
  EXPECT_EQ(text(store().ResolveVarBlock(buffer, &sField)), "-");
  // stored and loose are no longer in the list, so TearDown would not free them.
  FreeAll({stored, buffer, loose});
}

// --- the record list --------------------------------------------------------------------

TEST_F(StoreTest, FreedEntryIsReusedWithANewUniqueNumber) {
  // Unique numbers 0, 1 and 2. Deleting r1 empties entry 1, and the next append reuses it with
  // unique number 3; unique numbers are never reused.
  PvynRecord r0 = Append();
  PvynRecord r1 = Append();
  PvynRecord r2 = Append();
  store().DeleteRecord(r1);
  EXPECT_EQ(store().Records(1), nullptr);
  EXPECT_EQ(store().DeletedRecordCount(), 1);
  PvynRecord r3 = Append();
  EXPECT_EQ(r3->RecordID, 1);
  EXPECT_EQ(r3->UniqueRecordID, 3);
  EXPECT_EQ(store().Records(1), r3);
  EXPECT_EQ(store().RecordCount(), 3);
  EXPECT_EQ(store().DeletedRecordCount(), 0);
  EXPECT_EQ(r0->UniqueRecordID, 0);
  EXPECT_EQ(r2->UniqueRecordID, 2);
  // Deleting takes r1 off the list but does not free it.
  FreeAll({r1});
}

// The free list works from its end: entry 3, deleted last, is taken before entry 1. Unique numbers
// go on from 5.
TEST_F(StoreTest, FreeListIsUsedFromItsEnd) {
  std::vector<PvynRecord> r;
  for (int k = 0; k < 5; ++k) r.push_back(Append());
  store().DeleteRecord(r[1]);
  store().DeleteRecord(r[3]);
  PvynRecord a = Append();
  PvynRecord b = Append();
  EXPECT_EQ(a->RecordID, 3);
  EXPECT_EQ(b->RecordID, 1);
  EXPECT_EQ(a->UniqueRecordID, 5);
  EXPECT_EQ(b->UniqueRecordID, 6);
  PvynRecord c = Append();
  EXPECT_EQ(c->RecordID, 5) << "free list empty: appended at the end";
  // RecordID() is the next entry at the end of the list: 5 entries plus c, so 6.
  EXPECT_EQ(store().RecordID(), 6);
  FreeAll({r[1], r[3]});
}

// The second delete of the same record must not add entry 0 to the free list again, or the two
// appends below would both get entry 0.
TEST_F(StoreTest, DeletingTwiceFreesTheEntryOnce) {
  PvynRecord r0 = Append();
  store().DeleteRecord(r0);
  store().DeleteRecord(r0);
  EXPECT_EQ(store().DeletedRecordCount(), 1);
  PvynRecord a = Append();
  PvynRecord b = Append();
  EXPECT_NE(a->RecordID, b->RecordID);
  FreeAll({r0});
}

// Deleting entries 0, 2 and 3 of six leaves unique numbers 1, 4 and 5. Packing moves them to
// entries 0..2, but their unique numbers and the unique counter stay as they were.
TEST_F(StoreTest, PackRenumbersAndEmptiesTheFreeList) {
  std::vector<PvynRecord> r;
  for (int k = 0; k < 6; ++k) r.push_back(Append());
  for (int k : {0, 2, 3}) store().DeleteRecord(r[size_t(k)]);
  store().PackRecords();
  EXPECT_EQ(store().RecordCount(), 3);
  EXPECT_EQ(store().DeletedRecordCount(), 0);
  const int expectedUnique[] = {1, 4, 5};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(store().Records(k)->RecordID, k);
    EXPECT_EQ(store().Records(k)->UniqueRecordID, expectedUnique[k]);
  }
  PvynRecord next = Append();
  EXPECT_EQ(next->RecordID, 3);
  EXPECT_EQ(next->UniqueRecordID, 6);
  FreeAll({r[0], r[2], r[3]});
}

// Random appends, deletes and packs against a plain model of the entries.
TEST_F(StoreTest, RecordListAgreesWithAModel) {
  std::mt19937 rng(7);
  // Mirrors the store: entry k holds a unique number or -1, the free list is used from its end,
  // and nextUnique only ever grows.
  std::vector<int> model;  // unique number per entry, -1 = empty
  std::vector<int> freeList;
  int nextUnique = 0;
  std::vector<PvynRecord> deleted;
  for (int step = 0; step < 400; ++step) {
    const int op = int(rng() % 10);
    if (op < 6) {
      PvynRecord r = Append();
      int k;
      if (!freeList.empty()) {
        k = freeList.back();
        freeList.pop_back();
        model[size_t(k)] = nextUnique++;
      } else {
        k = int(model.size());
        model.push_back(nextUnique++);
      }
      ASSERT_EQ(r->RecordID, k) << "step " << step;
    } else if (op < 9) {
      std::vector<int> live;
      for (size_t k = 0; k < model.size(); ++k)
        if (model[k] >= 0) live.push_back(int(k));
      if (live.empty()) continue;
      const int k = live[rng() % live.size()];
      // Deleted records are freed only at the end, after the loop, since the store no longer frees
      // them.
      deleted.push_back(store().Records(k));
      store().DeleteRecord(store().Records(k));
      model[size_t(k)] = -1;
      freeList.push_back(k);
    } else {
      store().PackRecords();
      std::vector<int> packed;
      for (int u : model)
        if (u >= 0) packed.push_back(u);
      // Packing keeps the live entries in order and drops the empty ones, so their unique numbers
      // shift down to new entries.
      model = packed;
      freeList.clear();
    }
    ASSERT_EQ(store().RecordCount(), int(model.size()));
    ASSERT_EQ(store().DeletedRecordCount(), int(freeList.size()));
    for (size_t k = 0; k < model.size(); ++k) {
      PvynRecord r = store().Records(int(k));
      if (model[k] < 0) {
        ASSERT_EQ(r, nullptr) << "step " << step;
        continue;
      }
      ASSERT_NE(r, nullptr) << "step " << step;
      ASSERT_EQ(r->RecordID, int(k));
      ASSERT_EQ(r->UniqueRecordID, model[k]);
      ASSERT_TRUE(r->Flag & kRecordFlagStored);
      // With a matching unique number, the entry resolves straight to its record.
      ASSERT_EQ(store().ResolveStoreRecord(int(k), model[k]), r);
    }
  }
  for (PvynRecord r : deleted) store()._InternalFreeRecord(r, true, true);
}

TEST_F(StoreTest, ResolveStoreRecordChecksTheUniqueNumber) {
  std::vector<PvynRecord> r;
  for (int k = 0; k < 4; ++k) r.push_back(Append());
  store().DeleteRecord(r[1]);
  struct Case {
    int storeRecord, unique;
    PvynRecord expected;
  };
  // An entry holding the given unique number answers directly. A mismatched, negative or too large
  // entry falls back to a search by unique number, as with {2, 3} and {9, 0}. A deleted record's
  // number, -1 or a number never given gives null.
  const Case before[] = {
      {2, 2, r[2]}, {0, 0, r[0]}, {1, 1, nullptr}, {2, 3, r[3]} /* found by its number */,
      {9, 0, r[0]}, {-1, 2, r[2]}, {2, -1, nullptr}, {3, 99, nullptr},
  };
  for (const Case& c : before)
    EXPECT_EQ(store().ResolveStoreRecord(c.storeRecord, c.unique), c.expected)
        << c.storeRecord << "/" << c.unique;
  store().PackRecords();  // r[3] moves from entry 3 to entry 2
  // After packing there is no entry 3, so only the unique number finds r[3], now at entry 2.
  EXPECT_EQ(store().ResolveStoreRecord(3, 3), r[3]);
  EXPECT_EQ(r[3]->RecordID, 2);
  FreeAll({r[1]});
}

TEST_F(StoreTest, ClearAllRecordsStartsANewGeneration) {
  PvynRecord a = Append();
  SetVar(a, 0, "gone");
  Append();
  PvynRecord d = Append();
  store().DeleteRecord(d);
  // Sets a count that ClearAllRecords must leave alone (checked below).
  store().SetDeletedCount(4);
  const int32_t oldID = store().DataID();
  // A new DataID, so anything that noted the old generation can tell its records are gone. The
  // entry and unique counters restart at 0 and a's block is freed.
  store().ClearAllRecords();
  EXPECT_NE(store().DataID(), oldID);
  EXPECT_EQ(store().RecordCount(), 0);
  EXPECT_EQ(store().DeletedRecordCount(), 0);
  EXPECT_EQ(store().RecordID(), 0);
  EXPECT_EQ(store().UniqueRecordID(), 0);
  EXPECT_EQ(store().DeletedCount(), 4) << "the kept-deleted count is not the store's to reset";
  EXPECT_EQ(store().Blocks().LiveCount(), 0u);
  PvynRecord n = Append();
  EXPECT_EQ(n->RecordID, 0);
  EXPECT_EQ(n->UniqueRecordID, 0);
  // d was deleted before the clear, so it is still this test's to free.
  FreeAll({d});
}

TEST(StoreDataID, NewGenerationIsInRangeAndDiffers) {
  TvynCommon store(nullptr);
  // A fixed seed makes the 200 generations repeatable. Each must differ from the one before and
  // stay in [0, 0x40000000).
  rtl::RandSeed(1);
  for (int k = 0; k < 200; ++k) {
    const int32_t before = store.DataID();
    store.NewDataID();
    EXPECT_NE(store.DataID(), before);
    EXPECT_GE(store.DataID(), 0);
    EXPECT_LT(store.DataID(), 0x40000000);
  }
}

TEST_F(StoreTest, ExhaustedUniqueCounter) {
  // At this counter value AppendRecord refuses with a fatal error.
  store().SetUniqueRecordID(0x7FFFFFFE);
  PvynRecord a = store()._InternalAllocRecord();
  try {
    store().AppendRecord(a);
    ADD_FAILURE() << "no error";
  } catch (const EMemTableFatalError& e) {
    EXPECT_EQ(e.Message(), u"Bookmark counter is out of range. Please close and reopen table.");
  }
  // Refused before anything is placed.
  EXPECT_EQ(store().RecordCount(), 0);
  EXPECT_EQ(a->RecordID, -1);
  EXPECT_EQ(a->UniqueRecordID, -1);
  EXPECT_EQ(store().UniqueRecordID(), 0x7FFFFFFE);
  PvynRecord b = store()._InternalAllocRecord();
  EXPECT_THROW(store().AppendRecord(b), EMemTableFatalError);
  EXPECT_EQ(store().RecordCount(), 0);
  FreeAll({a, b});
  // Only clearing the store resets the unique counter and lets appends go on.
  store().ClearAllRecords();
  PvynRecord c = Append();
  EXPECT_EQ(c->UniqueRecordID, 0) << "emptying resets the counter";
}

// AppendRecord marks a record usInserted only while versioning is on; otherwise it stays
// usUnmodified.
TEST_F(StoreTest, AppendMarksInsertedOnlyWithVersioning) {
  PvynRecord a = Append();
  EXPECT_EQ(a->UpdateStatus, db::usUnmodified);
  store().SetEnableVersioning(true);
  PvynRecord b = Append();
  EXPECT_EQ(b->UpdateStatus, db::usInserted);
}

// --- settings ----------------------------------------------------------------------------

TEST(StoreSettings, CreationDefaults) {
  TvynCommon s(nullptr);
  // Locale 1024 splits into language 0, sub-language 1 and sort 0, as decoded in
  // LocaleIdentifiers.
  EXPECT_EQ(s.LocaleID(), 1024);
  EXPECT_EQ(s.LanguageID(), 0);
  EXPECT_EQ(s.SubLanguageID(), 1);
  EXPECT_EQ(s.SortID(), 0);
  EXPECT_EQ(s.AutoIncMin(), 0);
  EXPECT_EQ(s.AutoIncMax(), 0);
  EXPECT_EQ(s.Performance(), mtpfFast);
  EXPECT_EQ(s.VersioningMode(), mtvm1SinceCheckPoint);
  EXPECT_FALSE(s.EnableVersioning());
  EXPECT_EQ(s.TransactionLevel(), 0);
  EXPECT_EQ(s.AttachMaxCount(), 1);
  EXPECT_EQ(s.AttachCount(), 0);
  EXPECT_FALSE(s.Standalone());
  EXPECT_EQ(s.RecordCount(), 0);
  EXPECT_EQ(s.RecordID(), 0);
  EXPECT_EQ(s.UniqueRecordID(), 0);
  EXPECT_EQ(s.DeletedCount(), 0);
  EXPECT_GE(s.DataID(), 0);
  EXPECT_LT(s.DataID(), 0x40000000);
}

TEST(StoreSettings, LocaleIdentifiers) {
  struct Case {
    int32_t locale;
    int32_t language, subLanguage, sort;
  };
  // The language is in the low 10 bits, the sub-language in the next 6 and the sort ID from bit
  // 16. For example, 2052 = 2 << 10 | 4 gives language 4, sub-language 2.
  const Case cases[] = {
      {1024, 0, 1, 0}, {1033, 9, 1, 0}, {0x00010407, 7, 1, 1}, {2052, 4, 2, 0}, {0, 0, 0, 0},
  };
  TvynCommon s(nullptr);
  for (const Case& c : cases) {
    s.SetLocaleID(c.locale);
    EXPECT_EQ(s.LanguageID(), c.language) << c.locale;
    EXPECT_EQ(s.SubLanguageID(), c.subLanguage) << c.locale;
    EXPECT_EQ(s.SortID(), c.sort) << c.locale;
  }
  s.SetLocaleID(1024);
  s.SetSortID(1);
  // 1024 with sort 1 is 1 << 16 | 1024 = 66560.
  EXPECT_EQ(s.LocaleID(), 66560);
  s.SetLocaleID(1033);
  s.SetSubLanguageID(2);
  // Sub-language 2 over language 9: 2 << 10 | 9 = 2057. Language 7 then gives 2055.
  EXPECT_EQ(s.LocaleID(), 2057);
  s.SetLanguageID(7);
  EXPECT_EQ(s.LocaleID(), 2055);
  s.SetLanguageID(0x1FF);  // not validated; masked into the 16 low bits with the sub-language
  EXPECT_EQ(s.LocaleID(), (2 << 10 | 0x1FF) & 0xFFFF);
}

TEST(StoreSettings, AutoIncMinRaisesMaxBelowIt) {
  struct Case {
    int32_t maxBefore, min, maxAfter;
  };
  // A max below the new min becomes min − 1 (0 with min 100 gives 99). A max already at or above
  // min, or a min below the max, leaves the max unchanged.
  const Case cases[] = {{0, 100, 99}, {500, 100, 500}, {0, -5, 0}, {99, 100, 99}, {100, 100, 100}};
  for (const Case& c : cases) {
    TvynCommon s(nullptr);
    s.SetAutoIncMax(c.maxBefore);
    s.SetAutoIncMin(c.min);
    EXPECT_EQ(s.AutoIncMin(), c.min);
    EXPECT_EQ(s.AutoIncMax(), c.maxAfter) << c.maxBefore << "/" << c.min;
  }
}

// The capacity is a lower bound that creates no records; a negative request leaves the earlier
// capacity in place.
TEST(StoreSettings, CapacityIsAHint) {
  TvynCommon s(nullptr);
  s.SetCapacity(1000);
  EXPECT_GE(s.Capacity(), 1000);
  EXPECT_EQ(s.RecordCount(), 0);
  s.SetCapacity(-3);
  EXPECT_GE(s.Capacity(), 1000);
}

TEST_F(StoreTest, ModifiedFlagsKeepTheOtherBits) {
  // Fields S and B, being out of line, carry the var-length bit. Setting and clearing the modified
  // bit must leave it alone, and ClearModifiedFlags clears the modified bit only.
  ASSERT_EQ(store().FieldFlags(1), kFieldFlagVarLength);
  store().SetModifiedFlag(1, true);
  EXPECT_TRUE(store().GetModifiedFlag(1));
  EXPECT_EQ(store().FieldFlags(1), kFieldFlagVarLength | kFieldFlagModified);
  EXPECT_FALSE(store().GetModifiedFlag(0));
  store().SetModifiedFlag(0, true);
  store().SetModifiedFlag(1, false);
  EXPECT_EQ(store().FieldFlags(1), kFieldFlagVarLength);
  EXPECT_EQ(store().FieldFlags(0), kFieldFlagModified);
  store().ClearModifiedFlags();
  EXPECT_EQ(store().FieldFlags(0), 0);
  EXPECT_EQ(store().FieldFlags(2), kFieldFlagVarLength);
}

TEST_F(StoreTest, ModifiedFlagIndexOutOfRange) {
  // Index -1, 3 (the field count) and 100 are all out of range. The message names the index, and
  // neither call changes any flag.
  for (int i : {-1, 3, 100}) {
    const std::u16string expected = u"Out of range (" + rtl::FromUtf8(std::to_string(i)) + u")";
    try {
      store().SetModifiedFlag(i, true);
      ADD_FAILURE() << "no error for " << i;
    } catch (const rtl::ERangeError& e) {
      EXPECT_EQ(e.Message(), expected);
    }
    try {
      store().GetModifiedFlag(i);
      ADD_FAILURE() << "no error for " << i;
    } catch (const rtl::ERangeError& e) {
      EXPECT_EQ(e.Message(), expected);
    }
  }
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(store().GetModifiedFlag(i));
}

// --- table slots --------------------------------------------------------------------------

TEST(StoreSlots, AttachTakesTheFirstEmptySlotOrAddsOne) {
  // Attaching takes the lowest empty slot, and adds a slot only when none is empty and no table is
  // open. The TableID is the slot index.
  TvynMemTable t1, t2, t3;
  TvynCommon s(nullptr);  // destroyed before the tables
  s.AttachTable(&t1);
  EXPECT_EQ(t1.TableID(), 0);
  EXPECT_EQ(s.AttachMaxCount(), 1);
  s.AttachTable(&t2);  // no empty slot, nothing open: one more slot
  EXPECT_EQ(t2.TableID(), 1);
  EXPECT_EQ(s.AttachMaxCount(), 2);
  EXPECT_EQ(s.AttachCount(), 2);
  s.DeAttachTable(&t1);
  EXPECT_EQ(s.AttachCount(), 1);
  EXPECT_EQ(s.AttachMaxCount(), 2) << "detaching keeps the slot";
  EXPECT_EQ(s.AttachedTables(0), nullptr);
  s.AttachTable(&t3);
  EXPECT_EQ(t3.TableID(), 0);
  EXPECT_EQ(s.AttachedTables(0), &t3);
  s.AttachTable(&t3);
  EXPECT_EQ(s.AttachCount(), 2) << "attaching twice takes one slot";
  // Every table but the one passed is detached: t3 leaves slot 0 and t2 stays in slot 1.
  s.DeAttachAllTables(&t2);
  EXPECT_EQ(s.AttachCount(), 1);
  EXPECT_EQ(s.AttachedTables(1), &t2);
}

TEST(StoreSlots, AttachMaxCountRules) {
  TvynMemTable t1;
  TvynCommon s(nullptr);
  // A slot count below 1 is refused with ERangeError.
  for (int bad : {0, -4}) {
    try {
      s.SetAttachMaxCount(bad);
      ADD_FAILURE() << "no error for " << bad;
    } catch (const rtl::ERangeError& e) {
      EXPECT_EQ(e.Message(), u"Invalid argument.");
    }
  }
  s.SetAttachMaxCount(4);
  EXPECT_EQ(s.AttachMaxCount(), 4);
  s.AttachTable(&t1);
  EXPECT_EQ(t1.TableID(), 0);
  // Shrinking to 2 is allowed because the only attached table sits in slot 0.
  s.SetAttachMaxCount(2);
  EXPECT_EQ(s.AttachMaxCount(), 2);
  EXPECT_EQ(s.AttachCount(), 1);
  s.DeAttachTable(&t1);
  s.SetAttachMaxCount(3);
  s.AttachTable(&t1);
  s.DeAttachTable(&t1);
  s.SetAttachMaxCount(1);
  EXPECT_EQ(s.AttachMaxCount(), 1);
}

TEST(StoreSlots, ShrinkingRefusesToDropAnAttachedTable) {
  TvynMemTable t1, t2;
  TvynCommon s(nullptr);
  s.AttachTable(&t1);
  s.AttachTable(&t2);
  // Shrinking to 1 would drop slot 1, which holds t2. The count and the slot stay as they were.
  EXPECT_THROW(s.SetAttachMaxCount(1), EMemTableError);
  EXPECT_EQ(s.AttachMaxCount(), 2);
  EXPECT_EQ(s.AttachedTables(1), &t2);
}

TEST(StoreSlots, StandaloneNeedsASingleSlot) {
  TvynCommon s(nullptr);
  EXPECT_TRUE(s.Guard().Active());
  s.SetStandalone(true);
  EXPECT_TRUE(s.Standalone());
  // Standalone turns the store's lock off. Standalone is refused while there is more than one
  // slot, even with no table attached.
  EXPECT_FALSE(s.Guard().Active()) << "a standalone store never locks";
  s.SetStandalone(false);
  s.SetAttachMaxCount(2);
  try {
    s.SetStandalone(true);
    ADD_FAILURE() << "no error";
  } catch (const EMemTableError& e) {
    EXPECT_EQ(e.Message(), u"Children are attached to this table.");
  }
  EXPECT_FALSE(s.Standalone());
}

// --- with an open table -------------------------------------------------------------------

class OpenTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.FieldDefs().Add(u"A", db::ftInteger);
    table.FieldDefs().Add(u"S", db::ftString, 30);
    table.SetPerformance(mtpfBalanced);
    // Opening attaches the table to its own store, which is checked in OwnerTakesSlotZero.
    table.Open();
  }
  TvynMemTable table;
};

TEST_F(OpenTableTest, OwnerTakesSlotZero) {
  EXPECT_EQ(table.Common().AttachedTables(0), &table);
  EXPECT_EQ(table.TableID(), 0);
  EXPECT_EQ(table.AttachCount(), 1);
}

TEST_F(OpenTableTest, SlotChangesNeedClosedTables) {
  TvynCommon& s = table.Common();
  // While any table is open, the slot count cannot change, and attaching needs an empty slot.
  EXPECT_TRUE(s.IsAnyTableActive());
  try {
    s.SetAttachMaxCount(2);
    ADD_FAILURE() << "no error";
  } catch (const EMemTableError& e) {
    EXPECT_EQ(e.Message(), u"Table must be closed for this operation.");
  }
  TvynMemTable other;
  EXPECT_THROW(s.AttachTable(&other), EMemTableError) << "no empty slot and a table open";
  EXPECT_EQ(s.AttachMaxCount(), 1);
  // CloseTables closes every table but the one passed, and with nullptr closes them all.
  s.CloseTables(&table);
  EXPECT_TRUE(table.Active()) << "the caller stays open";
  s.CloseTables(nullptr);
  EXPECT_FALSE(table.Active());
  EXPECT_FALSE(s.IsAnyTableActive());
}

TEST_F(OpenTableTest, EmptyTablesClearsStoreIndexesAndCursor) {
  TvynCommon& s = table.Common();
  for (int k = 0; k < 3; ++k) {
    PvynRecord r = s._InternalAllocRecord();
    r->Data[0] = 2;
    r->Data[1] = uint8_t(k);
    s.AppendRecord(r);
  }
  // Records appended straight to the store reach the indexes only through a rebuild.
  s.RebuildIndexes();
  EXPECT_EQ(table.Indexes().RowOrderIndex()->Count(), 3);
  const int32_t oldID = s.DataID();
  // EmptyTables clears records, blocks and indexes, starts a new DataID, and puts each open
  // table's cursor at -1 while keeping its browse state.
  s.EmptyTables();
  EXPECT_EQ(s.RecordCount(), 0);
  EXPECT_NE(s.DataID(), oldID);
  EXPECT_EQ(table.Indexes().RowOrderIndex()->Count(), 0);
  EXPECT_EQ(table.CursorRecNo(), -1);
  EXPECT_EQ(table.ReposRecNo(), -1);
  EXPECT_EQ(table.TableState(), mtstBrowse) << "the state is restored";
  EXPECT_EQ(s.Blocks().LiveCount(), 0u);
}

TEST_F(OpenTableTest, IndexFanOutReachesTheOpenTable) {
  TvynCommon& s = table.Common();
  TvynIndex* rowOrder = table.Indexes().RowOrderIndex();
  for (int k = 0; k < 2; ++k) s.AppendRecord(s._InternalAllocRecord());
  // Marking the indexes dirty, then updating them, brings the row order in line with the two
  // records appended straight to the store.
  s.MarkIndexesDirty();
  EXPECT_TRUE(rowOrder->IsDirty());
  s.UpdateIndexes();
  EXPECT_FALSE(rowOrder->IsDirty());
  EXPECT_EQ(rowOrder->Count(), 2);

  PvynRecord r = s._InternalAllocRecord();
  s.AppendRecord(r);
  // An append passed through ReflectToIndexes puts r at the end of the row order without a
  // rebuild.
  s.ReflectToIndexes(&table, mtiuhAppend, nullptr, r, -1, true);
  ASSERT_EQ(rowOrder->Count(), 3);
  EXPECT_EQ(rowOrder->Reference(2), r);
  // ClearIndexes empties the indexes but not the store, so a rebuild finds all 3 records again.
  s.ClearIndexes();
  EXPECT_EQ(rowOrder->Count(), 0);
  s.RebuildIndexes();
  EXPECT_EQ(rowOrder->Count(), 3);
}

TEST_F(OpenTableTest, RefreshTablesSkipsTheCallerAndTablesBeingEdited) {
  int refreshes = 0;
  table.AfterRefresh = [&](db::TDataSet*) { ++refreshes; };
  TvynCommon& s = table.Common();
  // The table passed is skipped, so only a nullptr call reaches it. Tables in insert state and
  // closed tables are skipped too.
  s.RefreshTables(&table);
  EXPECT_EQ(refreshes, 0);
  s.RefreshTables(nullptr);
  EXPECT_EQ(refreshes, 1);
  table.Append();
  ASSERT_EQ(table.State(), db::dsInsert);
  s.RefreshTables(nullptr);
  EXPECT_EQ(refreshes, 1) << "only tables in browse state refresh";
  table.Cancel();
  table.Close();
  s.RefreshTables(nullptr);
  EXPECT_EQ(refreshes, 1) << "closed tables do not refresh";
}

}  // namespace
}  // namespace vyn
