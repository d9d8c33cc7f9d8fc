// The block arena (out-of-line values in size-class slabs) against plain models:
// every length from empty to past the largest slab class reads back exactly,
// cells are reused through their free lists, slabs grow with a class and go
// back to the heap when empty, and whole tables (many at once, with versions,
// under random set/clear/edit/delete) read back what a std::map says they hold.
// Under ASan a free cell is poisoned, so a stray write into one fails the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "MemTableFixture.h"
#include "dataset/FieldClasses.h"
#include "memtable/vynMemTable.h"
#include "rtl/CodePage.h"

namespace {

using vyn::PvynRecord;
using vyn::TvynBlockRef;
using vyn::TvynBlocks;

// The bytes of a block of the given length that stands for value `seed`.
std::vector<uint8_t> Pattern(uint32_t length, uint32_t seed) {
  std::vector<uint8_t> v(length);
  for (uint32_t i = 0; i < length; ++i) v[i] = static_cast<uint8_t>(seed * 131 + i * 7 + 1);
  return v;
}

void ExpectBlock(const TvynBlocks& blocks, TvynBlockRef ref, const std::vector<uint8_t>& want) {
  const uint8_t* block = blocks.Get(ref);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(TvynBlocks::Length(block), want.size());
  if (!want.empty()) {
    ASSERT_EQ(std::memcmp(TvynBlocks::Bytes(block), want.data(), want.size()), 0);
  }
}

// Held bytes of an arena whose directory pages exist but that holds no block.
size_t PagesOnly() {
  TvynBlocks blocks;
  blocks.Free(blocks.Allocate(10));
  blocks.Free(blocks.Allocate(TvynBlocks::kMaxSlabCell));
  return blocks.HeldBytes();
}

TEST(Blocks, EveryLengthFromEmptyPastTheLargestClassReadsBack) {
  TvynBlocks blocks;
  const uint32_t largest = TvynBlocks::kMaxSlabCell - 4;  // the largest value kept in a slab
  std::vector<uint32_t> lengths;
  for (uint32_t n = 0; n <= largest + 8; ++n) lengths.push_back(n);
  for (uint32_t n : {5000u, 70000u, 300000u}) lengths.push_back(n);

  // All live at once: no two blocks may share a byte.
  std::vector<TvynBlockRef> refs;
  for (uint32_t n : lengths) {
    const TvynBlockRef ref = blocks.Allocate(n);
    ASSERT_NE(ref, 0u);
    const uint8_t* block = blocks.Get(ref);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 4, 0u) << n;
    ASSERT_EQ(TvynBlocks::Length(block), n);
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(TvynBlocks::Bytes(block)[i], 0) << n;
    if (n) std::memcpy(blocks.Get(ref) + 4, Pattern(n, n).data(), n);
    refs.push_back(ref);

    // The cell a length takes: at most 3 bytes of slack up to 128 bytes, at
    // most an eighth above; a heap block of its own past the largest class.
    const uint32_t cell = TvynBlocks::CellBytes(n);
    const uint32_t need = n + 4;
    if (n > largest) {
      EXPECT_EQ(cell, 0u) << n;
    } else {
      EXPECT_GE(cell, need) << n;
      EXPECT_EQ(cell % 4, 0u) << n;
      if (need <= 128) EXPECT_LT(cell - need, 4u) << n;
      else EXPECT_LT((cell - need) * 8, need) << n;
    }
  }
  EXPECT_EQ(blocks.LiveCount(), lengths.size());
  for (size_t i = 0; i < lengths.size(); ++i) ExpectBlock(blocks, refs[i], Pattern(lengths[i], lengths[i]));
  for (TvynBlockRef ref : refs) blocks.Free(ref);
  EXPECT_EQ(blocks.LiveCount(), 0u);
  EXPECT_EQ(blocks.HeldBytes(), PagesOnly()) << "an emptied arena keeps only its directory pages";
  blocks.Free(0);  // nothing
  EXPECT_EQ(blocks.Get(0), nullptr);
}

TEST(Blocks, FreedCellsAreReusedLastInFirstOutAndComeBackZeroed) {
  struct Case {
    uint32_t length;
  };
  for (const Case& c : {Case{0}, Case{13}, Case{200}, Case{4092}, Case{9000}}) {
    SCOPED_TRACE(c.length);
    TvynBlocks blocks;
    const TvynBlockRef a = blocks.AllocateCopy(Pattern(c.length, 1).data(), c.length);
    const TvynBlockRef b = blocks.AllocateCopy(Pattern(c.length, 2).data(), c.length);
    const TvynBlockRef other = blocks.AllocateCopy(Pattern(c.length + 40, 3).data(), c.length + 40);
    blocks.Free(b);
    blocks.Free(a);
    EXPECT_EQ(blocks.Allocate(c.length), a);
    EXPECT_EQ(blocks.Allocate(c.length), b);
    for (TvynBlockRef ref : {a, b}) ExpectBlock(blocks, ref, std::vector<uint8_t>(c.length, 0));
    ExpectBlock(blocks, other, Pattern(c.length + 40, 3));
    for (TvynBlockRef ref : {a, b, other}) blocks.Free(ref);
    EXPECT_EQ(blocks.LiveCount(), 0u);
  }
}

TEST(Blocks, SlabsGrowWithAClassAndReturnWhenEmpty) {
  const size_t pages = PagesOnly();
  TvynBlocks blocks;
  blocks.Free(blocks.Allocate(TvynBlocks::kMaxSlabCell));  // the large directory's page, as in PagesOnly
  const uint32_t length = 30;
  const size_t cell = TvynBlocks::CellBytes(length);
  const int n = 20000;
  std::vector<TvynBlockRef> refs;
  for (int i = 0; i < n; ++i) refs.push_back(blocks.AllocateCopy(Pattern(length, i).data(), length));
  const size_t full = blocks.HeldBytes() - pages;
  // Every slab byte counts, and the room a class grows by stays within its size.
  EXPECT_GE(full, n * cell);
  EXPECT_LE(full, 2 * n * cell);

  // Half freed: the held memory stays (other cells of those slabs are live) and
  // the next blocks of the class fill the freed cells before any new slab.
  for (int i = 0; i < n; i += 2) blocks.Free(refs[static_cast<size_t>(i)]);
  EXPECT_EQ(blocks.HeldBytes() - pages, full);
  for (int i = 0; i < n; i += 2)
    refs[static_cast<size_t>(i)] = blocks.AllocateCopy(Pattern(length, i + 1).data(), length);
  EXPECT_EQ(blocks.HeldBytes() - pages, full);
  for (int i = 0; i < n; ++i)
    ExpectBlock(blocks, refs[static_cast<size_t>(i)], Pattern(length, i % 2 == 0 ? i + 1 : i));

  // Emptying a slab gives it back: freeing all leaves only the directory.
  for (TvynBlockRef ref : refs) blocks.Free(ref);
  EXPECT_EQ(blocks.HeldBytes(), pages);
  // The class starts small again.
  const TvynBlockRef again = blocks.Allocate(length);
  EXPECT_LE(blocks.HeldBytes() - pages, 1024u);
  blocks.Free(again);
}

TEST(Blocks, RandomAllocateAndFreeAgainstAModel) {
  TvynBlocks blocks;
  std::mt19937 rng(7);
  std::map<TvynBlockRef, std::pair<uint32_t, uint32_t>> live;  // ref -> (length, seed)
  auto randomLength = [&]() -> uint32_t {
    switch (rng() % 8) {
      case 0: return 0;
      case 1: return rng() % 9000;   // up to large blocks
      case 2: return 124 + rng() % 8;  // around the end of the 4-byte steps
      default: return rng() % 70;      // short texts
    }
  };
  for (uint32_t step = 1; step <= 30000; ++step) {
    if (live.empty() || rng() % 100 < 55) {
      const uint32_t length = randomLength();
      const TvynBlockRef ref = blocks.AllocateCopy(Pattern(length, step).data(), length);
      ASSERT_EQ(live.count(ref), 0u) << "a live handle was handed out again";
      live[ref] = {length, step};
    } else {
      auto it = live.begin();
      std::advance(it, static_cast<long>(rng() % live.size()));
      ExpectBlock(blocks, it->first, Pattern(it->second.first, it->second.second));
      blocks.Free(it->first);
      live.erase(it);
    }
    if (step % 5000 == 0)
      for (const auto& [ref, v] : live) ExpectBlock(blocks, ref, Pattern(v.first, v.second));
  }
  EXPECT_EQ(blocks.LiveCount(), live.size());
  for (const auto& [ref, v] : live) blocks.Free(ref);
  EXPECT_EQ(blocks.LiveCount(), 0u);
  EXPECT_EQ(blocks.HeldBytes(), PagesOnly());
}

// --- whole tables ---------------------------------------------------------------------------

class BlockStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { rtl::SetAnsiCodePage("windows-1252"); }
};

// One record of the model: null is std::nullopt.
struct ModelRow {
  std::optional<std::string> s;     // ftString 60: ASCII text
  std::optional<std::u16string> w;  // ftWideString 25
  std::optional<std::string> b;     // ftBlob: never empty (an empty blob is null)
};

std::unique_ptr<vyn::TvynMemTable> ModelTable(vyn::TvynPerformance performance, bool versioning) {
  auto t = memtest::MakeTable({{u"K", db::ftInteger}, {u"S", db::ftString, 60},
                               {u"W", db::ftWideString, 25}, {u"B", db::ftBlob}},
                              false);
  t->SetPerformance(performance);
  t->SetEnableVersioning(versioning);
  t->SetVersioningMode(vyn::mtvmAllSinceCheckPoint);
  t->Open();
  return t;
}

std::string RandomText(std::mt19937& rng, size_t maxLength) {
  std::string s(rng() % (maxLength + 1), ' ');
  for (char& c : s) c = static_cast<char>('!' + rng() % 90);
  return s;
}

std::u16string RandomWide(std::mt19937& rng, size_t maxLength) {
  std::u16string s(rng() % (maxLength + 1), u' ');
  for (char16_t& c : s) c = rng() % 3 == 0 ? static_cast<char16_t>(0x4E00 + rng() % 500)
                                          : static_cast<char16_t>(u'a' + rng() % 26);
  return s;
}

void WriteRow(vyn::TvynCustomMemTable& t, const ModelRow& row) {
  db::TField* s = t.FieldByName(u"S");
  db::TField* w = t.FieldByName(u"W");
  db::TField* b = t.FieldByName(u"B");
  if (row.s) s->SetAsString(rtl::FromUtf8(*row.s)); else s->Clear();
  if (row.w) w->SetAsString(rtl::String(row.w->begin(), row.w->end())); else w->Clear();
  if (row.b) b->SetAsBytes(std::vector<uint8_t>(row.b->begin(), row.b->end())); else b->Clear();
}

// Draws new values for some of the fields of row (each one set, cleared or kept).
void Mutate(std::mt19937& rng, ModelRow& row) {
  switch (rng() % 3) {
    case 0: row.s = RandomText(rng, 60); break;
    case 1: row.s.reset(); break;
    default: break;
  }
  switch (rng() % 3) {
    case 0: row.w = RandomWide(rng, 25); break;
    case 1: row.w.reset(); break;
    default: break;
  }
  switch (rng() % 4) {
    case 0: row.b = RandomText(rng, 9000) + "#"; break;  // past the largest slab class at times
    case 1: row.b = RandomText(rng, 40) + "#"; break;
    case 2: row.b.reset(); break;
    default: break;
  }
}

void ExpectTable(vyn::TvynCustomMemTable& t, const std::map<int, ModelRow>& model) {
  std::map<int, ModelRow> seen;
  memtest::ForEachRecord(t, [&] {
    ModelRow row;
    db::TField* s = t.FieldByName(u"S");
    db::TField* w = t.FieldByName(u"W");
    db::TField* b = t.FieldByName(u"B");
    if (!s->IsNull()) row.s = rtl::ToUtf8(s->AsString());
    if (!w->IsNull()) {
      const rtl::String v = w->AsString();
      row.w = std::u16string(v.begin(), v.end());
    }
    if (!b->IsNull()) {
      const std::vector<uint8_t> v = b->AsBytes();
      row.b = std::string(v.begin(), v.end());
    }
    seen[t.FieldByName(u"K")->AsInteger()] = row;
  });
  ASSERT_EQ(seen.size(), model.size());
  for (const auto& [k, want] : model) {
    SCOPED_TRACE(k);
    const ModelRow& got = seen[k];
    EXPECT_EQ(got.s, want.s);
    EXPECT_TRUE(got.w == want.w);
    EXPECT_EQ(got.b, want.b);
  }
}

// Random appends, edits (set, clear or keep each value; post or cancel) and
// deletes read back exactly, in every storage mode, with and without versions;
// closing the table leaves no block behind.
TEST_F(BlockStorageTest, RandomEditsOfOutOfLineValuesReadBackExactly) {
  struct Case {
    vyn::TvynPerformance performance;
    bool versioning;
  };
  for (const Case& c : {Case{vyn::mtpfSmall, false}, Case{vyn::mtpfBalanced, false},
                        Case{vyn::mtpfFast, false}, Case{vyn::mtpfSmall, true}}) {
    SCOPED_TRACE(testing::Message() << "performance " << int(c.performance) << " versions "
                                    << c.versioning);
    auto t = ModelTable(c.performance, c.versioning);
    std::mt19937 rng(11 + static_cast<unsigned>(c.performance) * 2 + c.versioning);
    std::map<int, ModelRow> model;
    int nextKey = 1;
    auto goTo = [&](int k) {
      t->First();
      while (!t->Eof() && t->FieldByName(u"K")->AsInteger() != k) t->Next();
      ASSERT_FALSE(t->Eof());
    };
    for (int step = 1; step <= 900; ++step) {
      const unsigned op = rng() % 10;
      if (model.size() < 5 || op < 4) {
        ModelRow row;
        Mutate(rng, row);
        t->Append();
        t->FieldByName(u"K")->SetAsInteger(nextKey);
        WriteRow(*t, row);
        t->Post();
        model[nextKey++] = row;
      } else {
        auto it = model.begin();
        std::advance(it, static_cast<long>(rng() % model.size()));
        goTo(it->first);
        if (op < 8) {
          ModelRow row = it->second;
          Mutate(rng, row);
          t->Edit();
          WriteRow(*t, row);
          if (rng() % 5 == 0) {
            t->Cancel();
          } else {
            t->Post();
            it->second = row;
          }
        } else {
          t->Delete();
          model.erase(it);
        }
      }
      if (step % 150 == 0) ExpectTable(*t, model);
    }
    ExpectTable(*t, model);
    t->Close();
    EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
  }
}

// Every version a post keeps holds its own blocks: the chain reads back each
// earlier value, newest first, and a versioned delete keeps them too.
TEST_F(BlockStorageTest, OldVersionsKeepTheirBlocks) {
  auto t = ModelTable(vyn::mtpfSmall, true);
  const std::vector<std::string> values{"first", "", std::string(60, 'x'), "4th value"};
  t->Append();
  t->FieldByName(u"K")->SetAsInteger(1);
  t->FieldByName(u"S")->SetAsString(rtl::FromUtf8(values[0]));
  t->Post();
  for (size_t i = 1; i < values.size(); ++i) {
    t->Edit();
    t->FieldByName(u"S")->SetAsString(rtl::FromUtf8(values[i]));
    t->Post();
  }
  auto chain = [&] {
    PvynRecord buffer = t->CurrentRecordBuffer();
    std::vector<std::string> out;
    for (PvynRecord r = t->Common().Records(buffer->RecordID); r != nullptr; r = r->PrevRecordVersion) {
      const uint8_t* block = t->Common().Blocks().Get(
          vyn::TvynCommon::SlotBlock(t->Common().GetFieldPointer(r, t->FieldByName(u"S"))));
      // Stored trimmed: the text and its terminator.
      out.push_back(block ? std::string(reinterpret_cast<const char*>(TvynBlocks::Bytes(block)),
                                        TvynBlocks::Length(block))
                          : "<none>");
    }
    return out;
  };
  t->First();
  const std::vector<std::string> expected{values[3] + '\0', values[2] + '\0', values[1] + '\0',
                                          values[0] + '\0'};
  EXPECT_EQ(chain(), expected);
  EXPECT_EQ(t->FieldByName(u"S")->OldValue().AsString(), u"first");
  EXPECT_EQ(t->Common().Blocks().LiveCount(), values.size());

  // The deleted record is kept with its versions, and they with their blocks.
  t->Delete();
  EXPECT_GE(t->Common().Blocks().LiveCount(), values.size());
  t->Close();
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
}

// Each table (each store) has its own arena: many tables filled in turn keep
// their own values, and closing some leaves the others intact.
TEST_F(BlockStorageTest, ManyTablesKeepTheirOwnValues) {
  const int tables = 40;
  const int rows = 30;
  std::vector<std::unique_ptr<vyn::TvynMemTable>> all;
  std::vector<std::map<int, ModelRow>> models(tables);
  std::mt19937 rng(5);
  for (int i = 0; i < tables; ++i) all.push_back(ModelTable(vyn::mtpfSmall, false));
  for (int r = 1; r <= rows; ++r) {
    for (int i = 0; i < tables; ++i) {
      ModelRow row;
      Mutate(rng, row);
      all[static_cast<size_t>(i)]->Append();
      all[static_cast<size_t>(i)]->FieldByName(u"K")->SetAsInteger(r);
      WriteRow(*all[static_cast<size_t>(i)], row);
      all[static_cast<size_t>(i)]->Post();
      models[static_cast<size_t>(i)][r] = row;
    }
  }
  for (int i = 0; i < tables; i += 2) {
    all[static_cast<size_t>(i)]->Close();
    EXPECT_EQ(all[static_cast<size_t>(i)]->Common().Blocks().LiveCount(), 0u);
  }
  for (int i = 1; i < tables; i += 2) {
    SCOPED_TRACE(i);
    ExpectTable(*all[static_cast<size_t>(i)], models[static_cast<size_t>(i)]);
  }
}

}  // namespace
