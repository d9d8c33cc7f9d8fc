// One index on its own: loading from the store, sorting with the record
// tie-break, searching with every search type, the unique check of a sort,
// ranges, filters, update-status admission, record-ID lookups, dependency
// chains and progress. Records are put straight into an open table's store so
// that each test controls keys, record IDs and record numbers exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "memtable/vynMemTable.h"
#include "tests/memtable/MemTableFixture.h"

namespace {

using namespace vyn;
using Key = std::optional<int>;

// An open table with one integer field K whose store is filled directly.
class IndexTest : public ::testing::Test {
 protected:
  // Runs before each test, and again from inside SortMatchesModelOnRandomKeysWithNulls, so each
  // call must yield a fresh table whose store starts empty.
  void SetUp() override {
    table = memtest::MakeTable({{u"K", db::ftInteger}});
    K = table->FieldByName(u"K");
  }
  // Also called mid-test before SetUp, so it must leave both vectors empty and the fixture
  // reusable.
  void TearDown() override {
    // Newest first: a dependant leaves its base before the base goes.
    while (!indexes.empty()) indexes.pop_back();
    // Key records were never appended to the store, so the table does not hold them and the
    // fixture frees each one itself.
    for (PvynRecord key : keys) table->Common()._InternalFreeRecord(key, true, false);
    keys.clear();
  }

  // Writes the field in the layout these tests rely on: one flag byte (0 for null, 1 otherwise),
  // then the int32 copied with memcpy because the offset need not be aligned. A null key still
  // writes 0 into the value bytes.
  void SetKey(PvynRecord record, Key k) {
    uint8_t* p = table->Common().GetFieldPointer(record, K);
    p[0] = k ? 1 : 0;
    const int32_t v = k.value_or(0);
    std::memcpy(p + 1, &v, sizeof v);
  }
  // Inverse of SetKey: a zero flag byte means null, and the value bytes are then ignored.
  Key GetKey(PvynRecord record) {
    const uint8_t* p = table->Common().GetFieldPointer(record, K);
    if (p[0] == 0) return std::nullopt;
    int32_t v;
    std::memcpy(&v, p + 1, sizeof v);
    return v;
  }

  // A stored record (RecordNo -1, the next RecordID).
  PvynRecord Store(Key k, db::TUpdateStatus status = db::usUnmodified) {
    // The key is written before AppendRecord, so the record enters the store holding its value.
    // UpdateStatus is set only once the record is in the store.
    PvynRecord r = table->Common()._InternalAllocRecord();
    SetKey(r, k);
    table->Common().AppendRecord(r);
    r->UpdateStatus = status;
    return r;
  }
  // Stores in list order, so on a fresh table {20, 30, 10} gets RecordIDs 0, 1 and 2.
  void StoreAll(std::initializer_list<Key> ks) {
    for (Key k : ks) Store(k);
  }
  // A key record owned by the fixture.
  PvynRecord MakeKey(Key k) {
    // Allocated but never appended, so a search key can never show up among an index's references.
    PvynRecord r = table->Common()._InternalAllocRecord();
    SetKey(r, k);
    keys.push_back(r);
    return r;
  }
  // An index loaded from the store (no base), owned by the fixture.
  TvynIndex* MakeIndex(const rtl::String& fields, TvynMemTableCompareOptions options = {},
                       TvynIndexType type = mtitSorted, TvynIndex* base = nullptr,
                       const rtl::String& name = u"IDX") {
    // The fixture's vector owns the index. A non-null base makes the new index one of that base's
    // dependants, as DependencyChainExcludesTheRoot shows.
    indexes.push_back(std::make_unique<TvynIndex>(base, name, table.get(), fields, options, type));
    return indexes.back().get();
  }
  // Keys in reference order, which is the order every assertion on an index's contents compares.
  std::vector<Key> Keys(const TvynIndex& index) {
    std::vector<Key> out;
    for (PvynRecord r : index.References()) out.push_back(GetKey(r));
    return out;
  }
  // RecordIDs in reference order, used where only the tie-break can tell equal keys apart.
  std::vector<int> Ids(const TvynIndex& index) {
    std::vector<int> out;
    for (PvynRecord r : index.References()) out.push_back(r->RecordID);
    return out;
  }

  std::unique_ptr<TvynMemTable> table;
  db::TField* K = nullptr;
  std::vector<PvynRecord> keys;
  // Declared after `table`: destroyed first.
  std::vector<std::unique_ptr<TvynIndex>> indexes;
};

// --- search -----------------------------------------------------------------------------------

struct SearchCase {
  // The key searched for, the search type, the position Search should report, and whether it
  // should report a hit.
  int key;
  TvynSearchType type;
  int index;
  bool found;
};

TEST_F(IndexTest, BinarySearchPositionsOnSortedIndex) {
  // RecordIDs 0 to 4 in list order; sorted, the references are 10(id 2), 20(0), 20(3), 20(4),
  // 30(1).
  StoreAll({20, 30, 10, 20, 20});
  TvynIndex* idx = MakeIndex(u"K");
  idx->Rebuild();
  ASSERT_EQ(Keys(*idx), (std::vector<Key>{10, 20, 20, 20, 30}));
  ASSERT_TRUE(idx->IsOrdered());

  // Absent keys land on the position where they would go: 25 gives 4 (the 30), 5 gives 0, and 35
  // with mtstLast gives 5, one past the end. On the run of 20s, First and NearestBefore give its
  // first position, 1, and Last and NearestAfter its last, 3.
  const SearchCase cases[] = {
      {20, mtstFirst, 1, true},         {20, mtstLast, 3, true},
      {20, mtstNearestBefore, 1, true}, {20, mtstNearestAfter, 3, true},
      {25, mtstFirst, 4, false},        {25, mtstLast, 4, false},
      {25, mtstNearestAfter, 4, false}, {10, mtstFirst, 0, true},
      {10, mtstLast, 0, true},          {30, mtstLast, 4, true},
      {5, mtstFirst, 0, false},         {35, mtstLast, 5, false},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " type " << int(c.type));
    // Both outputs start on values opposite to the expected ones, so a Search that never writes
    // them fails the checks.
    int index = -7;
    bool found = !c.found;
    const int result = idx->Search(nullptr, MakeKey(c.key), c.type, false, false, index, found);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(found, c.found);
    // The return value is zero exactly on a hit.
    if (c.found) EXPECT_EQ(result, 0);
    else EXPECT_NE(result, 0);
  }
}

TEST_F(IndexTest, SequentialSearchOnUnsortedIndexWalksStoreOrder) {
  StoreAll({20, 30, 10, 20, 20});
  TvynIndex* idx = MakeIndex(u"K", {}, mtitNonSorted);
  idx->Rebuild();
  ASSERT_EQ(Keys(*idx), (std::vector<Key>{20, 30, 10, 20, 20}));
  ASSERT_FALSE(idx->IsOrdered());

  // The references keep store order 20 30 10 20 20. mtstLast for 20 therefore ends at position 4,
  // the last 20, and 10 is only at position 2.
  const SearchCase cases[] = {
      {20, mtstFirst, 0, true},
      {20, mtstLast, 4, true},
      {10, mtstLast, 2, true},
      // Absent: walking up ends at the last position, walking down at the first.
      {25, mtstFirst, 4, false},
      {25, mtstLast, 0, false},
      // Nearest: the first record ordering after the key (walking up) counts as found.
      {25, mtstNearestBefore, 1, true},
      // Walking down, the first record ordering before the key.
      {25, mtstNearestAfter, 4, true},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " type " << int(c.type));
    int index = -7;
    bool found = !c.found;
    idx->Search(nullptr, MakeKey(c.key), c.type, false, false, index, found);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(found, c.found);
  }
}

// A walk over an index ordered on A, searching field B that it is not sorted on:
// neither direction may stop early at a record ordering before or after the key.
TEST(IndexUnorderedFieldTest, SequentialSearchOnAnotherFieldWalksBothWaysToTheEnd) {
  // The B column reads 9 5 1 7 in A order, so the index is unordered on B.
  auto table = memtest::MakeTable({{u"A", db::ftInteger}, {u"B", db::ftInteger}});
  memtest::AppendRows(*table, {{1, 9}, {2, 5}, {3, 1}, {4, 7}});
  TvynIndex idx(nullptr, u"BYA", table.get(), u"A", {}, mtitSorted);
  idx.Rebuild();
  ASSERT_TRUE(idx.IsOrdered());
  TvynFieldList onB;
  onB.Build(table.get(), u"B");
  // Position 1 holds the row (2, 5), which serves as the key for B = 5.
  const PvynRecord b5 = idx.Reference(1);
  const SearchCase cases[] = {{5, mtstFirst, 1, true}, {5, mtstLast, 1, true}};
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(int(c.type));
    int index = -7;
    bool found = false;
    // Scans the whole index on field list onB. Walking up, the 9 at position 0 orders after 5 but
    // must not end the walk. Walking down, the 1 at position 2 orders before 5 but must not end it
    // either. Both walks reach position 1.
    idx.SequentialSearch(onB, 0, idx.Count() - 1, b5, c.type, true, false, false, index, found);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(found, c.found);
  }
}

TEST_F(IndexTest, SearchOnEmptyIndexLeavesFoundUntouched) {
  TvynIndex* idx = MakeIndex(u"K");
  idx->Rebuild();
  ASSERT_EQ(idx->Count(), 0);
  // Both starting values of found are tried, to show an empty index leaves found as it was while
  // still returning 0 and setting index to -1.
  for (bool preset : {false, true}) {
    int index = 99;
    bool found = preset;
    EXPECT_EQ(idx->Search(nullptr, MakeKey(1), mtstFirst, false, false, index, found), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(found, preset);
  }
}

// A filtered table: the equal records the filter rejects are passed over.
class FilteringTable : public TvynMemTable {
 public:
  using TvynMemTable::TvynMemTable;
  // Reporting a filter makes a search that respects it consult FilterRecord.
  bool IsFiltered() const override { return true; }
  // Only records whose Tag is 0 pass the filter.
  bool FilterRecord(PvynRecord record, bool) override { return record->Tag == 0; }
};

TEST(IndexFilterTest, RespectFilterSkipsRejectedEqualRecords) {
  FilteringTable table(nullptr);
  table.FieldDefs().Add(u"K", db::ftInteger, 0, false);
  table.Open();
  db::TField* K = table.FieldByName(u"K");
  // Builds a stored record with a non-null key and a chosen Tag; RecordIDs follow call order, 0 to
  // 5.
  auto put = [&](int k, int tag) {
    PvynRecord r = table.Common()._InternalAllocRecord();
    uint8_t* p = table.Common().GetFieldPointer(r, K);
    p[0] = 1;
    std::memcpy(p + 1, &k, 4);
    table.Common().AppendRecord(r);
    r->Tag = tag;
  };
  // K: 10 20 20 20 20 30; the first and the last 20 are rejected.
  put(10, 0);
  put(20, 1);
  put(20, 0);
  put(20, 0);
  put(20, 1);
  put(30, 0);
  {
    // The block makes the index die before the table, which was declared earlier in the function.
    TvynIndex idx(nullptr, u"I", &table, u"K", {}, mtitSorted);
    idx.Rebuild();
    // The key record is never appended, so it is freed by hand before the block ends.
    PvynRecord key = table.Common()._InternalAllocRecord();
    uint8_t* p = table.Common().GetFieldPointer(key, K);
    p[0] = 1;
    const int twenty = 20;
    std::memcpy(p + 1, &twenty, 4);

    struct Case {
      TvynSearchType type;
      bool respect;
      int index;
    };
    // Sorted, the run of 20s holds RecordIDs 1, 2, 3, 4. Respecting the filter skips 1 and 4,
    // leaving 2 as first and 3 as last; ignoring it gives 1 and 4.
    const Case cases[] = {{mtstFirst, true, 2}, {mtstLast, true, 3}, {mtstFirst, false, 1},
                          {mtstLast, false, 4}};
    for (const Case& c : cases) {
      int index = -1;
      bool found = false;
      idx.Search(nullptr, key, c.type, false, c.respect, index, found);
      EXPECT_TRUE(found);
      // The check reads the RecordID of the record found rather than the position, so a reordering
      // of the equal keys would show up here.
      EXPECT_EQ(idx.Reference(index)->RecordID, c.index) << int(c.type) << " " << c.respect;
    }
    table.Common()._InternalFreeRecord(key, true, false);
  }
}

// --- sorting ----------------------------------------------------------------------------------

TEST_F(IndexTest, EqualKeysWithNegativeRecordNumbersOrderByRecordId) {
  // RecordIDs 0..5 with keys 2 1 2 1 2 1.
  StoreAll({2, 1, 2, 1, 2, 1});
  struct Case {
    TvynMemTableCompareOptions options;
    std::vector<int> ids;
  };
  // Ascending puts key 1 (ids 1 3 5) before key 2 (ids 0 2 4). Descending reverses both the key
  // order and the RecordID tie-break, giving 4 2 0 then 5 3 1.
  const Case cases[] = {
      {{}, {1, 3, 5, 0, 2, 4}},
      {{mtcoDescending}, {4, 2, 0, 5, 3, 1}},
  };
  for (const Case& c : cases) {
    TvynIndex* idx = MakeIndex(u"K", c.options);
    idx->Rebuild();
    EXPECT_EQ(Ids(*idx), c.ids);
  }
}

TEST_F(IndexTest, RecordTieBreakTable) {
  // On a fresh table a and b get RecordIDs 0 and 1.
  PvynRecord a = Store(5);
  PvynRecord b = Store(5);
  struct Case {
    int keyNo, recNo;
    bool descending;
    int sign;  // of IndexCompareRecords(a, b)
  };
  const Case cases[] = {
      {-1, -1, false, -1}, {-1, -1, true, 1},  // by RecordID (0 vs 1), reversed when descending
      {-1, 3, false, -1},  {-1, 3, true, 1},   // an unnumbered key orders first
      {3, -1, false, 1},   {3, -1, true, -1},
      {2, 7, false, 0},    {2, 7, true, 0},    // two numbered records compare equal
  };
  for (const Case& c : cases) {
    // RecordNo is overwritten on the same two records for each case; only the new index's options
    // change between cases.
    a->RecordNo = c.keyNo;
    b->RecordNo = c.recNo;
    TvynIndex* idx = MakeIndex(u"K", c.descending ? TvynMemTableCompareOptions{mtcoDescending}
                                                  : TvynMemTableCompareOptions{});
    // Per the case table, the fifth argument turns the record tie-break on. With it on, only the
    // RecordNo and RecordID values of a and b decide the sign.
    const int r = idx->IndexCompareRecords(idx->IndexFieldList(), a, b, false, true, false, false);
    // (r > 0) - (r < 0) reduces any result to -1, 0 or 1 before comparing it with the table.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.keyNo << " " << c.recNo << " " << c.descending;
    // Without the tie-break the keys are simply equal.
    EXPECT_EQ(idx->IndexCompareRecords(idx->IndexFieldList(), a, b, false, false, false, false), 0);
  }
}

TEST_F(IndexTest, SortMatchesModelOnRandomKeysWithNulls) {
  for (unsigned seed : {1u, 7u, 42u}) {
    SCOPED_TRACE(seed);
    // Resetting the table makes RecordIDs restart, so each seed's model pairs match the records of
    // that seed alone.
    TearDown();
    SetUp();
    std::mt19937 rng(seed);
    std::vector<std::pair<Key, int>> model;  // (key, RecordID)
    for (int i = 0; i < 700; ++i) {
      // v lies in 0..59. Only v == 0 gives a null, and v % 40 maps 40..59 back onto 0..19. For
      // example, v = 45 gives key 5, so 1..19 occur about twice as often as 20..39.
      const int v = static_cast<int>(rng() % 60);
      Key k = v == 0 ? std::nullopt : Key(v % 40);
      PvynRecord r = Store(k);
      model.emplace_back(k, r->RecordID);
    }
    for (bool descending : {false, true}) {
      // Nulls order after every value ascending, before every value descending.
      auto rank = [](Key k) { return k ? *k : 1000; };
      std::vector<std::pair<Key, int>> expected = model;
      // The model orders by rank, then by RecordID, and reverses both in the descending case,
      // matching EqualKeysWithNegativeRecordNumbersOrderByRecordId.
      std::sort(expected.begin(), expected.end(), [&](const auto& x, const auto& y) {
        if (rank(x.first) != rank(y.first))
          return descending ? rank(x.first) > rank(y.first) : rank(x.first) < rank(y.first);
        return descending ? x.second > y.second : x.second < y.second;
      });
      // A new index is made for each direction; both stay owned by the fixture until TearDown.
      TvynIndex* idx = MakeIndex(u"K", descending ? TvynMemTableCompareOptions{mtcoDescending}
                                                  : TvynMemTableCompareOptions{});
      idx->Rebuild();
      std::vector<std::pair<Key, int>> got;
      for (PvynRecord r : idx->References()) got.emplace_back(GetKey(r), r->RecordID);
      EXPECT_EQ(got, expected) << "descending " << descending;
    }
  }
}

TEST_F(IndexTest, UniqueSortAcceptsTwoNullsButNotTwoEqualKeys) {
  // Two nulls and two distinct values; the unique sort must accept this.
  StoreAll({3, std::nullopt, 1, std::nullopt});
  TvynIndex* nulls = MakeIndex(u"K", {mtcoUnique});
  EXPECT_NO_THROW(nulls->Rebuild());
  EXPECT_FALSE(nulls->IsDirty());
  EXPECT_EQ(nulls->Count(), 4);

  // A second stored 3 gives the new index a real duplicate.
  Store(3);
  TvynIndex* dup = MakeIndex(u"K", {mtcoUnique});
  // The message starts with the index's name, IDX being MakeIndex's default.
  EXPECT_EQ(memtest::ErrorText<EMemTableDupKey>([&] { dup->Rebuild(); }),
            "IDX : Duplicate index value. Operation aborted.");
  // The references stay sorted; the index stays dirty.
  EXPECT_TRUE(dup->IsDirty());
  EXPECT_EQ(Keys(*dup), (std::vector<Key>{1, 3, 3, std::nullopt, std::nullopt}));
  // The table is back in mtstBrowse although the sort raised.
  EXPECT_EQ(table->TableState(), mtstBrowse);
}

TEST_F(IndexTest, SortReportsProgressAndStateOnEveryWayOut) {
  StoreAll({3, 3, 1});
  // Only the sort code is enabled, so every report received must carry mtpcSort.
  table->SetProgressFlags({mtpcSort});
  std::vector<int> reports;
  table->OnProgress = [&](TvynCustomMemTable*, int pct, TvynProgressCode code) {
    EXPECT_EQ(code, mtpcSort);
    reports.push_back(pct);
  };
  std::vector<TvynState> states;
  // Replaces the field comparison: it reads the first four bytes of each buffer as an int32,
  // returns their sign of difference, and records the table state seen during each call.
  table->OnCompareFields = [&](TvynCustomMemTable* ds, db::TField*, const uint8_t* a,
                               const uint8_t* b, db::TFieldType, TvynifoOptions, bool& full,
                               int& result) {
    states.push_back(ds->TableState());
    int32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    result = (x > y) - (x < y);
    full = true;
  };
  TvynIndex* idx = MakeIndex(u"K", {mtcoUnique});
  // The two 3s make the unique sort raise; the closing 100 report is still made.
  EXPECT_THROW(idx->Rebuild(), EMemTableDupKey);
  EXPECT_EQ(reports, (std::vector<int>{0, 100}));
  ASSERT_FALSE(states.empty());
  // Every comparison ran while the table was in mtstSort.
  for (TvynState s : states) EXPECT_EQ(s, mtstSort);
  EXPECT_EQ(table->TableState(), mtstBrowse);
}

// The closing report of a sort or a search is made while the operation's state
// still holds; the state is mtstBrowse again afterwards, also when that report
// raises.
TEST_F(IndexTest, ClosingProgressReportSeesTheOperationState) {
  StoreAll({3, 1, 2});
  using Report = std::pair<int, TvynState>;  // (percentage, state during the report)
  struct Case {
    const char* name;
    TvynProgressCode code;
    TvynState state;
    std::function<void(TvynIndex*)> run;
  };
  // Each case runs one operation and names the progress code and table state its closing report
  // must see.
  const Case cases[] = {
      {"sort", mtpcSort, mtstSort, [](TvynIndex* idx) { idx->Rebuild(); }},
      {"search", mtpcSearch, mtstSearch,
       [this](TvynIndex* idx) {
         int index = -1;
         bool found = false;
         idx->Search(nullptr, MakeKey(2), mtstFirst, false, false, index, found);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TvynIndex* idx = MakeIndex(u"K");
    // The search case needs a sorted index first; progress flags are enabled only afterwards, so
    // this rebuild reports nothing.
    if (c.code == mtpcSearch) idx->Rebuild();
    table->SetProgressFlags({c.code});
    std::vector<Report> reports;
    bool raiseAtEnd = false;
    table->OnProgress = [&](TvynCustomMemTable* ds, int pct, TvynProgressCode) {
      reports.push_back({pct, ds->TableState()});
      if (pct == 100 && raiseAtEnd) throw std::runtime_error("progress");
    };
    c.run(idx);
    // The opening report still sees mtstBrowse; the closing one sees the operation's own state.
    EXPECT_EQ(reports, (std::vector<Report>{{0, mtstBrowse}, {100, c.state}}));
    EXPECT_EQ(table->TableState(), mtstBrowse);

    raiseAtEnd = true;
    reports.clear();
    // The index is marked dirty before the run whose closing report raises.
    idx->SetIsDirty(true);
    EXPECT_THROW(c.run(idx), std::runtime_error);
    EXPECT_EQ(table->TableState(), mtstBrowse);
    // The handler is cleared so that no callback raises after the loop.
    table->OnProgress = nullptr;
  }
}

TEST_F(IndexTest, SequentialSearchReportsEveryHundredPositions) {
  // Keys 0..249, with RecordIDs equal to the keys.
  for (int i = 0; i < 250; ++i) Store(i);
  TvynIndex* idx = MakeIndex(u"K", {}, mtitNonSorted);
  idx->Rebuild();
  table->SetProgressFlags({mtpcSearch});
  std::vector<int> reports;
  table->OnProgress = [&](TvynCustomMemTable*, int pct, TvynProgressCode) {
    reports.push_back(pct);
  };
  int index = 0;
  bool found = false;
  // -5 matches nothing, so mtstFirst walks all 250 positions and, as on any miss walking up, ends
  // at the last one.
  idx->Search(nullptr, MakeKey(-5), mtstFirst, false, false, index, found);
  EXPECT_FALSE(found);
  EXPECT_EQ(index, 249);
  // Start, positions 0, 100 and 200 of 250, end.
  EXPECT_EQ(reports, (std::vector<int>{0, 0, 40, 80, 100}));
}

// --- loading ----------------------------------------------------------------------------------

TEST_F(IndexTest, RangeLoadsExactlyTheRecordsBetweenTheKeys) {
  StoreAll({30, 10, 20, 40, 20, 25, 50});
  // The same range is loaded once from a sorted base and once from a base in store order; both
  // must give the same records.
  TvynIndex* base = MakeIndex(u"K", {}, mtitSorted, nullptr, u"BASE");
  base->Rebuild();
  TvynIndex* unorderedBase = MakeIndex(u"K", {}, mtitNonSorted, nullptr, u"ROWS");
  unorderedBase->Rebuild();

  struct Case {
    Key start, end;
    std::vector<Key> expected;
  };
  const Case cases[] = {
      {20, 30, {20, 20, 25, 30}},      // both keys present
      {15, 26, {20, 20, 25}},          // neither present: per-record checks
      {std::nullopt, 20, {10, 20, 20}},
      {45, 99, {50}},
      {60, 70, {}},
  };
  for (const Case& c : cases) {
    for (TvynIndex* from : {base, unorderedBase}) {
      TvynIndex* idx = MakeIndex(u"K", {}, mtitSorted, from, u"RANGE");
      // With no start key the range is open at the bottom, so null..20 takes 10, 20, 20.
      if (c.start) idx->SetRangeStartKey(MakeKey(c.start));
      // The end key is always set, so IsRange holds in every case.
      idx->SetRangeEndKey(MakeKey(c.end));
      EXPECT_TRUE(idx->IsRange());
      idx->Rebuild();
      EXPECT_EQ(Keys(*idx), c.expected) << (c.start ? *c.start : -1) << ".." << *c.end << " from "
                                        << rtl::ToUtf8(from->Name());
    }
  }
}

// A range index over a base ordered the other way round (a range on a
// descending current index is made on its plain field text): the base's order
// cannot narrow the scan, and every record between the keys is still taken.
TEST_F(IndexTest, RangeOverABaseOfTheOppositeDirectionLosesNoRecord) {
  // 30 appears twice, so each range containing it must yield both copies.
  StoreAll({10, 20, 30, 40, 50, 30});
  struct Case {
    TvynMemTableCompareOptions baseOptions, rangeOptions;
    Key start, end;
    std::vector<Key> expected;
  };
  // For a descending range the start key is the larger one: 40..20 yields 40 30 30 20.
  const Case cases[] = {
      {{mtcoDescending}, {}, 30, 40, {30, 30, 40}},
      {{mtcoDescending}, {}, 20, 40, {20, 30, 30, 40}},
      {{mtcoDescending}, {}, 30, 30, {30, 30}},
      {{}, {mtcoDescending}, 40, 20, {40, 30, 30, 20}},
      {{}, {mtcoDescending}, 50, 40, {50, 40}},
  };
  for (const Case& c : cases) {
    TvynIndex* base = MakeIndex(u"K", c.baseOptions, mtitSorted, nullptr, u"BASE");
    base->Rebuild();
    ASSERT_TRUE(base->IsOrdered());
    TvynIndex* idx = MakeIndex(u"K", c.rangeOptions, mtitSorted, base, u"RANGE");
    idx->SetRangeStartKey(MakeKey(c.start));
    idx->SetRangeEndKey(MakeKey(c.end));
    idx->Rebuild();
    EXPECT_EQ(Keys(*idx), c.expected) << *c.start << ".." << *c.end;
  }
}

TEST_F(IndexTest, RangeKeysAreOwnedCopies) {
  StoreAll({1, 2, 3});
  TvynIndex* idx = MakeIndex(u"K");
  PvynRecord key = MakeKey(2);
  // The range has a start key of 2 and no end key, so it loads 2 and 3.
  idx->SetRangeStartKey(key);
  SetKey(key, 3);  // changing the caller's record does not move the range
  idx->Rebuild();
  EXPECT_EQ(Keys(*idx), (std::vector<Key>{2, 3}));
  // Clearing the only key ends the range: no end key was ever set.
  idx->SetRangeStartKey(nullptr);
  EXPECT_FALSE(idx->IsRange());
  idx->Rebuild();
  EXPECT_EQ(idx->Count(), 3);
}

TEST_F(IndexTest, ReapplyingTheHeldRangeKeysKeepsTheRange) {
  StoreAll({1, 2, 3, 4, 5});
  TvynIndex* idx = MakeIndex(u"K");
  idx->SetRangeStartKey(MakeKey(2));
  idx->SetRangeEndKey(MakeKey(4));
  // Each setter is handed the copy it holds.
  idx->SetRangeStartKey(idx->RangeStartKey());
  idx->SetRangeEndKey(idx->RangeEndKey());
  ASSERT_NE(idx->RangeStartKey(), nullptr);
  EXPECT_EQ(GetKey(idx->RangeStartKey()), Key(2));
  EXPECT_EQ(GetKey(idx->RangeEndKey()), Key(4));
  idx->Rebuild();
  EXPECT_EQ(Keys(*idx), (std::vector<Key>{2, 3, 4}));
}

TEST_F(IndexTest, FilterFunctionSeesTheRecordThroughTheOverride) {
  StoreAll({1, 2, 3, 4, 5, 6});
  PvynRecord outer = MakeKey(0);
  // An outer override is in place before the load, so the check at the end shows the load restores
  // it rather than clearing it.
  table->SetOverrideActiveRecordBuffer(outer);
  TvynIndex* idx = MakeIndex(u"K");
  idx->SetIsFiltered(true);
  int calls = 0;
  idx->SetFilterFunc([&](TvynCustomMemTable* ds, TvynIndex* self, bool& accept) {
    ++calls;
    EXPECT_EQ(self, idx);
    // Each call receives accept already true.
    EXPECT_TRUE(accept);
    Key k = GetKey(ds->OverrideActiveRecordBuffer());
    // The index's own function keeps even keys: 2, 4 and 6.
    accept = *k % 2 == 0;
  });
  // The table's event runs after the index's own function.
  table->OnFilterIndex = [&](TvynCustomMemTable* ds, TvynIndex*, bool& accept) {
    // Runs after the index's function and also drops 4, leaving 2 and 6.
    accept = *GetKey(ds->OverrideActiveRecordBuffer()) != 4;
  };
  idx->Rebuild();
  EXPECT_EQ(Keys(*idx), (std::vector<Key>{2, 6}));
  // The index's function sees all six records, including those the table's event rejects later.
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(table->OverrideActiveRecordBuffer(), outer);

  // A raising filter still restores the override.
  idx->SetFilterFunc([](TvynCustomMemTable*, TvynIndex*, bool&) { throw std::runtime_error("x"); });
  EXPECT_THROW(idx->Rebuild(), std::runtime_error);
  EXPECT_EQ(table->OverrideActiveRecordBuffer(), outer);
  table->OnFilterIndex = nullptr;
  // Handler and override are reset so nothing outlives the test.
  table->SetOverrideActiveRecordBuffer(nullptr);
}

TEST_F(IndexTest, UpdateStatusAdmission) {
  Store(1, db::usUnmodified);
  Store(2, db::usModified);
  Store(3, db::usInserted);
  Store(4, db::usDeleted);
  struct Case {
    db::TUpdateStatusSet admits;
    bool versioning;
    std::vector<Key> expected;
  };
  // A deleted record is admitted only when versioning is on and usDeleted is in the set; without
  // versioning, {usDeleted} yields nothing.
  const Case cases[] = {
      {{db::usUnmodified, db::usModified, db::usInserted}, false, {1, 2, 3}},
      {{db::usUnmodified, db::usModified, db::usInserted, db::usDeleted}, false, {1, 2, 3}},
      {{db::usUnmodified, db::usModified, db::usInserted, db::usDeleted}, true, {1, 2, 3, 4}},
      {{db::usDeleted}, true, {4}},
      {{db::usDeleted}, false, {}},
      {{db::usModified, db::usInserted}, true, {2, 3}},
  };
  for (const Case& c : cases) {
    table->Common().SetEnableVersioning(c.versioning);
    TvynIndex* idx = MakeIndex(u"K");
    idx->SetUpdateStatus(c.admits);
    idx->Rebuild();
    EXPECT_EQ(Keys(*idx), c.expected);
  }
  // Versioning is switched back off so it does not carry into other tests.
  table->Common().SetEnableVersioning(false);
}

TEST_F(IndexTest, LoadSkipsEmptyStoreSlots) {
  PvynRecord a = Store(1);
  PvynRecord b = Store(2);
  Store(3);
  // b is removed from the store and freed, leaving an empty slot between 1 and 3 that the load
  // must skip.
  table->Common().DeleteRecord(b);
  table->Common()._InternalFreeRecord(b, true, true);
  TvynIndex* idx = MakeIndex(u"K");
  idx->Rebuild();
  EXPECT_EQ(Keys(*idx), (std::vector<Key>{1, 3}));
  // The index refers to the stored record a itself, not to a copy.
  EXPECT_EQ(idx->Reference(0), a);
}

// --- record lookups ---------------------------------------------------------------------------

TEST_F(IndexTest, SearchRecordIdFindsRecordsInAnyOrder) {
  // Keys 0..6 repeat, so RecordID is the only unique value.
  for (int i = 0; i < 40; ++i) Store(i % 7);
  // An empty field list with row order turned on; the load keeps store order.
  TvynIndex* rows = MakeIndex(u"", {}, mtitNonSorted, nullptr, u"ROWS");
  rows->SetRowOrder(true);
  rows->Rebuild();
  std::mt19937 rng(3);
  // refs refers to the index's own array, so reversing or shuffling it reorders the index that
  // SearchRecordID must search.
  auto& refs = rows->References();
  for (int order = 0; order < 3; ++order) {
    if (order == 1) std::reverse(refs.begin(), refs.end());
    if (order == 2) std::shuffle(refs.begin(), refs.end(), rng);
    for (int id = 0; id < 40; ++id) {
      int index = -1;
      // Each id is found whatever the order, and 0 is returned on a hit.
      EXPECT_EQ(rows->SearchRecordID(id, index), 0);
      ASSERT_GE(index, 0);
      EXPECT_EQ(refs[static_cast<size_t>(index)]->RecordID, id) << "order " << order;
    }
    int index = 5;
    // RecordID 40 was never stored, so the lookup reports -1.
    rows->SearchRecordID(40, index);
    EXPECT_EQ(index, -1);
  }
}

TEST_F(IndexTest, SearchRecordFindsEachRecordAmongEqualKeys) {
  // Each key 0..3 is held by 15 records, so the search must single out one record within its run
  // of equal keys.
  for (int i = 0; i < 60; ++i) Store(i % 4);
  TvynIndex* idx = MakeIndex(u"K");
  idx->Rebuild();
  for (int position = 0; position < idx->Count(); ++position) {
    int index = -1;
    idx->SearchRecord(idx->Reference(position), index, false, false);
    EXPECT_EQ(index, position);
  }
  PvynRecord stranger = MakeKey(2);
  // Its key equals stored ones, but no indexed record has RecordID 999, so the result is -1.
  stranger->RecordID = 999;
  int index = 0;
  idx->SearchRecord(stranger, index, false, false);
  EXPECT_EQ(index, -1);
}

// --- structure --------------------------------------------------------------------------------

TEST_F(IndexTest, DependencyChainExcludesTheRoot) {
  // The chain is A, B based on A, and C based on B; A has no base.
  TvynIndex* a = MakeIndex(u"K", {}, mtitSorted, nullptr, u"A");
  TvynIndex* b = MakeIndex(u"K", {}, mtitSorted, a, u"B");
  TvynIndex* c = MakeIndex(u"K", {}, mtitSorted, b, u"C");
  struct Case {
    TvynIndex* from;
    TvynIndex* on;
    bool depends;
  };
  // An index counts as depending on itself, including A. C depends on its base B, but neither B
  // nor C depends on A, the index with no base. Later indexes in the chain and nullptr give false.
  const Case cases[] = {{c, c, true},  {c, b, true},  {c, a, false}, {b, a, false},
                        {a, a, true},  {a, b, false}, {b, c, false}, {c, nullptr, false}};
  for (const Case& x : cases)
    EXPECT_EQ(x.from->IsDependingOn(x.on), x.depends)
        << rtl::ToUtf8(x.from->Name()) << " on " << (x.on ? rtl::ToUtf8(x.on->Name()) : "none");
  // A's only dependant is B; C hangs off B.
  EXPECT_EQ(a->DependantIndexes().Count(), 1);
  EXPECT_EQ(b->DependantIndexes().GetIndex(0), c);
}

TEST_F(IndexTest, DestroyingAnIndexTakesItsDependantsAndLeavesItsBase) {
  StoreAll({2, 1});
  TvynIndexes& set = table->Indexes();
  TvynIndex* rowOrder = set.RowOrderIndex();
  rowOrder->Rebuild();
  // Each index is created with new and handed to the set, which owns it from AddIndex on.
  auto* a = new TvynIndex(rowOrder, u"A", table.get(), u"K", {}, mtitSorted);
  set.AddIndex(a);
  auto* b = new TvynIndex(a, u"B", table.get(), u"K", {mtcoDescending}, mtitSorted);
  set.AddIndex(b);
  auto* c = new TvynIndex(b, u"C", table.get(), u"K", {}, mtitSorted);
  set.AddIndex(c);
  auto* other = new TvynIndex(rowOrder, u"OTHER", table.get(), u"K", {}, mtitSorted);
  set.AddIndex(other);
  for (TvynIndex* i : {a, b, c, other}) i->Rebuild();
  table->SwitchToIndex(c);
  ASSERT_EQ(table->CurIndex(), c);
  // The row-order index has two dependants: A and OTHER.
  ASSERT_EQ(rowOrder->DependantIndexes().Count(), 2);

  set.DeleteIndex(b);  // c goes with it
  // Three indexes remain: row order, A and OTHER.
  EXPECT_EQ(set.Count(), 3);
  EXPECT_EQ(set.Get(u"c"), nullptr);
  EXPECT_EQ(set.Get(u"b"), nullptr);
  EXPECT_EQ(a->DependantIndexes().Count(), 0);
  // The current index depended on B: the cursor moves to B's base.
  EXPECT_EQ(table->CurIndex(), a);
  // The cursor now runs on A, which still holds both records.
  EXPECT_EQ(table->RecordCount(), 2);

  // The row-order index stays in place, and the count stays at 3.
  set.DeleteIndex(rowOrder);  // never deleted
  EXPECT_EQ(set.RowOrderIndex(), rowOrder);
  EXPECT_EQ(set.Count(), 3);
}

TEST_F(IndexTest, RebuildOfCurrentIndexClampsTheCursor) {
  StoreAll({1, 2, 3, 4});
  TvynIndex* rowOrder = table->Indexes().RowOrderIndex();
  rowOrder->Rebuild();
  // The cursor is on the last of four records, position 3.
  table->SetCursorRecNo(3);
  PvynRecord last = rowOrder->Reference(3);
  PvynRecord third = rowOrder->Reference(2);
  table->Common().DeleteRecord(last);
  table->Common().DeleteRecord(third);
  rowOrder->Rebuild();
  // Two records remain, so the cursor is clamped to their last position, 1.
  EXPECT_EQ(table->CursorRecNo(), 1);
  // The deleted records are freed only after the rebuild that drops them from the index.
  table->Common()._InternalFreeRecord(last, true, true);
  table->Common()._InternalFreeRecord(third, true, true);
}

TEST_F(IndexTest, EnablingADirtyIndexRebuildsIt) {
  StoreAll({2, 1});
  TvynIndex* idx = MakeIndex(u"K");
  ASSERT_TRUE(idx->IsDirty());  // the store held records at creation
  // Disabling leaves the index dirty; enabling it again performs the rebuild.
  idx->SetEnabled(false);
  EXPECT_TRUE(idx->IsDirty());
  idx->SetEnabled(true);
  EXPECT_FALSE(idx->IsDirty());
  EXPECT_EQ(Keys(*idx), (std::vector<Key>{1, 2}));
}

TEST_F(IndexTest, UnindexableFieldAbortsCreation) {
  // The key list names an integer field and a blob field; per the expected error, the blob field
  // cannot be indexed.
  auto t = memtest::MakeTable({{u"K", db::ftInteger}, {u"B", db::ftBlob}});
  TvynIndex* rowOrder = t->Indexes().RowOrderIndex();
  EXPECT_EQ(memtest::ErrorText<db::EDatabaseError>(
                [&] { TvynIndex idx(rowOrder, u"X", t.get(), u"K;B", {}, mtitSorted); }),
            "Can't index on field B");
  // The aborted construction leaves no dependant registered on the base it was given.
  EXPECT_EQ(rowOrder->DependantIndexes().Count(), 0);
}

}  // namespace
