// The memory table's cursor: record fetch, moves checked against a position
// model, the filter hooks of navigation and search, record numbers and counts,
// and bookmarks (validity, ordering, going back to them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "MemTableFixture.h"
#include "memtable/vynMemTable.h"

namespace {

using memtest::ErrorText;
using rtl::String;
using vyn::PvynRecord;

// A table over one integer column "N" (plus optional others) that exposes the
// record-buffer protocol and lets a test decide the filter test.
class CursorTable : public vyn::TvynMemTable {
 public:
  using vyn::TvynMemTable::TvynMemTable;
  using vyn::TvynCustomMemTable::AllocRecordBuffer;
  using vyn::TvynCustomMemTable::FreeRecordBuffer;
  using vyn::TvynCustomMemTable::GetBookmarkFlag;
  using vyn::TvynCustomMemTable::GetRecord;
  using vyn::TvynCustomMemTable::InternalGotoBookmark;
  using vyn::TvynCustomMemTable::InternalSetToRecord;

  // The predicate on N that the filter test applies; empty accepts all.
  std::function<bool(int)> accept;
  // What IsFiltered answers (the table's filter is "on").
  bool filtering = false;
  // Counts every FilterRecord call, so a test can prove that plain navigation never asked the
  // filter.
  int filterCalls = 0;

  // Answers only the test's switch. The dataset's own Filtered property plays no part here.
  bool IsFiltered() const override { return filtering; }
  // Accepts when no predicate is set, or when the call is neither forced nor filtering. With
  // filtering off, only a forced call reaches the predicate, and the Find test relies on exactly
  // that.
  bool FilterRecord(PvynRecord record, bool force) override {
    ++filterCalls;
    if (!accept || (!force && !filtering)) return true;
    return accept(StoredN(record));
  }

  // N as it lies in a record: null byte, then the 32-bit value.
  int StoredN(PvynRecord record) {
    // Reads straight from any record pointer, not through the current field. This lets it check
    // buffers and store records that the cursor is not on. The memcpy copies the value at offset 1
    // without assuming alignment.
    const uint8_t* p = Common().GetFieldPointer(record, FieldByName(u"N"));
    int32_t v;
    std::memcpy(&v, p + 1, sizeof v);
    return v;
  }
  // Reads through the field, so it shows the record the dataset is currently on.
  int N() { return FieldByName(u"N")->AsInteger(); }
};

// The name is set so that database errors carry the "vynMemTable1:" prefix the bookmark tests
// compare against. The table is opened before AppendRow adds the values in order.
std::unique_ptr<CursorTable> MakeCursorTable(const std::vector<int>& values,
                                             bool versioning = false) {
  auto t = std::make_unique<CursorTable>(nullptr);
  t->SetName(u"vynMemTable1");
  t->FieldDefs().Add(u"N", db::ftInteger);
  t->SetEnableVersioning(versioning);
  t->Open();
  for (int v : values) memtest::AppendRow(*t, {v});
  return t;
}

// For example, Iota(3) gives {100, 101, 102} and Iota(3, 1) gives {1, 2, 3}, the expected 1-based
// RecNo values.
std::vector<int> Iota(int n, int first = 100) {
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = first + i;
  return v;
}

// A framework buffer owned for the duration of a test.
struct ScopedBuffer {
  CursorTable& table;
  db::TRecordBuffer buffer;
  // Allocates in the constructor and frees in the destructor, so the buffer is released even when
  // an ASSERT leaves the test early.
  explicit ScopedBuffer(CursorTable& t) : table(t), buffer(t.AllocRecordBuffer()) {}
  ~ScopedBuffer() { table.FreeRecordBuffer(buffer); }
  PvynRecord Record() const { return vyn::TvynCustomMemTable::AsRecord(buffer); }
};

// --- the empty table -------------------------------------------------------------------

TEST(Cursor, EmptyTable) {
  auto t = MakeCursorTable({});
  ScopedBuffer buf(*t);
  // With no record under the cursor, a current fetch is an error, while moving either way reports
  // the matching end.
  t->CursorBeforeFirst();
  EXPECT_EQ(t->GetRecord(buf.buffer, db::gmCurrent, true), db::grError);
  EXPECT_EQ(t->GetRecord(buf.buffer, db::gmNext, true), db::grEOF);
  EXPECT_EQ(t->GetRecord(buf.buffer, db::gmPrior, true), db::grBOF);
  t->First();
  EXPECT_TRUE(t->Bof());
  EXPECT_TRUE(t->Eof());
  t->Last();
  EXPECT_TRUE(t->Bof());
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->RecordCount(), 0);
  // An empty table reports RecNo -1, and SetRecNo(1) cannot change that.
  EXPECT_EQ(t->RecNo(), -1);
  t->SetRecNo(1);
  EXPECT_EQ(t->RecNo(), -1);
}

// --- fetching ----------------------------------------------------------------------------

TEST(Cursor, GetRecordFillsHeaderAndBookmarkSlot) {
  auto t = MakeCursorTable({10, 20, 30});
  ScopedBuffer buf(*t);
  for (int pos = 0; pos < 3; ++pos) {
    SCOPED_TRACE(pos);
    // Sets the internal cursor directly, without moving the dataset, so GetRecord copies exactly
    // the stored record at pos.
    t->SetCursorRecNo(pos);
    ASSERT_EQ(t->GetRecord(buf.buffer, db::gmCurrent, false), db::grOK);
    PvynRecord stored = t->CurIndex()->Reference(pos);
    PvynRecord r = buf.Record();
    EXPECT_EQ(r->RecordNo, pos);
    EXPECT_EQ(r->RecordID, stored->RecordID);
    EXPECT_EQ(r->UniqueRecordID, stored->UniqueRecordID);
    EXPECT_EQ(r->Flag & vyn::kRecordFlagStored, 0);  // a buffer is never "stored"
    EXPECT_EQ(t->GetBookmarkFlag(buf.buffer), db::bfCurrent);
    // Values were appended as 10, 20, 30, so position pos holds 10 * (pos + 1).
    EXPECT_EQ(t->StoredN(r), 10 * (pos + 1));
  }
  // Fetching past either end answers EOF / BOF and leaves the position.
  t->SetCursorRecNo(2);
  EXPECT_EQ(t->GetRecord(buf.buffer, db::gmNext, false), db::grEOF);
  EXPECT_EQ(t->CursorRecNo(), 2);
  t->SetCursorRecNo(0);
  EXPECT_EQ(t->GetRecord(buf.buffer, db::gmPrior, false), db::grBOF);
  EXPECT_EQ(t->CursorRecNo(), 0);
}

TEST(Cursor, FetchedBufferHoldsNoOutOfLineValue) {
  auto t = std::make_unique<CursorTable>(nullptr);
  t->FieldDefs().Add(u"N", db::ftInteger);
  t->FieldDefs().Add(u"M", db::ftMemo);
  t->Open();
  memtest::AppendRow(*t, {1, String(u"a memo value")});
  ScopedBuffer buf(*t);
  t->SetCursorRecNo(0);
  ASSERT_EQ(t->GetRecord(buf.buffer, db::gmCurrent, false), db::grOK);
  db::TField* memo = t->FieldByName(u"M");
  ASSERT_TRUE(t->Common().IsVarLengthField(memo));
  // The memo slot is read from the buffer copy and then from the store's own record, to show that
  // only the store's copy owns a block.
  const uint8_t* slot = t->Common().GetFieldPointer(buf.Record(), memo);
  EXPECT_NE(slot[0], 0);                                   // not null
  EXPECT_EQ(vyn::TvynCommon::SlotBlock(slot), 0u);         // but no block of its own
  const uint8_t* stored = t->Common().GetFieldPointer(t->CurIndex()->Reference(0), memo);
  EXPECT_NE(vyn::TvynCommon::SlotBlock(stored), 0u);
  t->First();
  // Even without a block in the buffer, the field still reads back the full text through the
  // dataset.
  EXPECT_EQ(rtl::ToUtf8(memo->AsString()), "a memo value");
}

// --- moving, checked against a position model ----------------------------------------------

TEST(Cursor, FirstNextLastPriorVisitEveryRecordInOrder) {
  // The sizes cover a single record, a pair and longer tables.
  for (int n : {1, 2, 5, 40}) {
    SCOPED_TRACE(n);
    auto t = MakeCursorTable(Iota(n));
    std::vector<int> forward, recNos;
    memtest::ForEachRecord(*t, [&] {
      forward.push_back(t->N());
      recNos.push_back(t->RecNo());
    });
    EXPECT_EQ(forward, Iota(n));
    // Record numbers are 1-based, so n records give 1..n.
    EXPECT_EQ(recNos, Iota(n, 1));

    std::vector<int> backward;
    t->Last();
    // Prior on the first record sets Bof, so the loop reads the first record last and then stops.
    while (!t->Bof()) {
      backward.push_back(t->N());
      t->Prior();
    }
    std::vector<int> expected = Iota(n);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(backward, expected);
  }
}

TEST(Cursor, LastThenRecNoOutsideTheTableDoesNothing) {
  for (int n : {1, 3, 7}) {
    SCOPED_TRACE(n);
    auto t = MakeCursorTable(Iota(n));
    t->Last();
    EXPECT_EQ(t->RecNo(), n);
    // Takes values past the end, zero, negative and far out. For n = 3 each SetRecNo leaves RecNo
    // at 3 and N at 102.
    for (int bad : {n + 1, 0, -1, n + 100}) {
      t->SetRecNo(bad);
      EXPECT_EQ(t->RecNo(), n) << bad;
      EXPECT_EQ(t->N(), 100 + n - 1) << bad;
    }
  }
}

TEST(Cursor, SetRecNoReachesEveryRecord) {
  const int n = 25;
  auto t = MakeCursorTable(Iota(n));
  std::vector<int> order = Iota(n, 1);
  // A fixed seed keeps the visiting order the same on every run.
  std::mt19937 rng(7);
  std::shuffle(order.begin(), order.end(), rng);
  for (int k : order) {
    t->SetRecNo(k);
    EXPECT_EQ(t->RecNo(), k);
    EXPECT_EQ(t->N(), 100 + k - 1);
  }
}

TEST(Cursor, RandomMovesAgreeWithAModel) {
  for (int n : {1, 4, 30}) {
    SCOPED_TRACE(n);
    auto t = MakeCursorTable(Iota(n));
    t->First();
    // Model state: pos is 0-based and the flags mirror Bof/Eof. First sets Bof, so the model
    // starts with bof true.
    int pos = 0;
    bool bof = true, eof = false;
    std::mt19937 rng(static_cast<unsigned>(n));
    // Steps up to n + 2 in either direction, so moves regularly overshoot both ends.
    std::uniform_int_distribution<int> step(-(n + 2), n + 2);
    for (int move = 0; move < 200; ++move) {
      const int d = step(rng);
      int expectedMoved = 0;
      // A move toward an end already reached does nothing and returns 0, as does d = 0. Otherwise
      // both flags clear and the target is clamped.
      if ((d > 0 && !eof) || (d < 0 && !bof)) {
        bof = eof = false;
        int target = pos + d;
        if (target > n - 1) {
          eof = true;
          target = n - 1;
        }
        if (target < 0) {
          bof = true;
          target = 0;
        }
        // Worked example: n = 4, pos = 1, d = 5 gives target 6, clamped to 3 with eof set, so
        // MoveBy must return 2.
        expectedMoved = target - pos;
        pos = target;
      }
      ASSERT_EQ(t->MoveBy(d), expectedMoved) << "move " << move << " by " << d;
      ASSERT_EQ(t->N(), 100 + pos) << "move " << move;
      ASSERT_EQ(t->RecNo(), pos + 1) << "move " << move;
      ASSERT_EQ(t->Bof(), bof) << "move " << move;
      ASSERT_EQ(t->Eof(), eof) << "move " << move;
    }
  }
}

TEST(Cursor, DeletingTheLastRecordKeepsNavigationInBounds) {
  auto t = MakeCursorTable(Iota(4));
  t->Last();
  // Deleting the last record leaves the cursor on the new last one, value 102.
  t->Delete();
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_EQ(t->N(), 102);
  t->Last();
  EXPECT_EQ(t->RecNo(), 3);
  t->Prior();
  EXPECT_EQ(t->N(), 101);
  t->Next();
  // The second Next runs into the end: Eof is set and the cursor stays on 102.
  t->Next();
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->N(), 102);
}

// --- positioning from a buffer ----------------------------------------------------------------

TEST(Cursor, SetToRecordFindsABufferWithoutRecordNumber) {
  // The two 3s mean that, under the index on N, two buffers share a key. Each must still come back
  // to its own position, both in row order (empty names) and on the index.
  auto t = MakeCursorTable({5, 3, 9, 3, 1});
  ScopedBuffer buf(*t);
  for (const char16_t* order : {u"", u"N"}) {
    SCOPED_TRACE(rtl::ToUtf8(order));
    t->SetIndexFieldNames(order);
    for (int pos = 0; pos < 5; ++pos) {
      t->SetCursorRecNo(pos);
      ASSERT_EQ(t->GetRecord(buf.buffer, db::gmCurrent, false), db::grOK);
      // With its number the buffer says where it is; without, the index is searched.
      t->SetCursorRecNo(-1);
      t->InternalSetToRecord(buf.buffer);
      EXPECT_EQ(t->CursorRecNo(), pos);
      buf.Record()->RecordNo = -1;
      t->SetCursorRecNo(-1);
      t->InternalSetToRecord(buf.buffer);
      EXPECT_EQ(t->CursorRecNo(), pos);
    }
  }
}

// --- the filter hooks ---------------------------------------------------------------------------

TEST(CursorFilter, OnlyTheThirdOfFiveRecords) {
  auto t = MakeCursorTable(Iota(5));
  // Only the third record, 102, passes the filter.
  t->accept = [](int n) { return n == 102; };
  t->filtering = true;
  t->First();
  EXPECT_EQ(t->N(), 102);
  // Record numbers keep their unfiltered meaning, so the one visible record is number 3.
  // RecordCount counts only accepted records and gives 1.
  EXPECT_EQ(t->RecNo(), 3);
  EXPECT_EQ(t->RecordCount(), 1);
  t->Next();
  // Next on the only visible record reaches Eof without leaving it.
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->RecNo(), 3);
  EXPECT_EQ(t->N(), 102);
  t->Last();
  EXPECT_EQ(t->N(), 102);
}

TEST(CursorFilter, WalksCountsAndRecordNumbersOfAcceptedRecords) {
  const std::vector<int> values = {4, 7, 8, 1, 2, 9, 6, 3, 10, 5, 12, 11};
  auto t = MakeCursorTable(values);
  t->accept = [](int n) { return n % 2 == 0; };
  t->filtering = true;

  // Evens sit at indices 0, 2, 4, 6, 8 and 10. That gives values 4, 8, 2, 6, 10, 12 with record
  // numbers 1, 3, 5, 7, 9, 11.
  std::vector<int> expected, expectedRecNos;
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] % 2 == 0) {
      expected.push_back(values[i]);
      expectedRecNos.push_back(static_cast<int>(i) + 1);  // filtered-out keep their numbers
    }

  std::vector<int> seen, recNos;
  memtest::ForEachRecord(*t, [&] {
    seen.push_back(t->N());
    recNos.push_back(t->RecNo());
  });
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(recNos, expectedRecNos);

  std::vector<int> backward;
  // The backward walk must skip the same rejected records, giving the forward list reversed.
  t->Last();
  while (!t->Bof()) {
    backward.push_back(t->N());
    t->Prior();
  }
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, expected);

  // Counting walks the index but leaves the cursor where it was.
  t->First();
  // Moves to the second accepted record, 8, so the check can tell whether the count moved the
  // cursor.
  t->Next();
  ASSERT_EQ(t->N(), 8);
  EXPECT_EQ(t->RecordCount(), static_cast<int>(expected.size()));
  EXPECT_EQ(t->N(), 8);
  t->Next();
  EXPECT_EQ(t->N(), 2);
  // The count also leaves the dataset in browse state.
  EXPECT_EQ(t->State(), db::dsBrowse);
}

TEST(CursorFilter, UnfilteredTableNeverConsultsTheFilterWhileMoving) {
  auto t = MakeCursorTable(Iota(6));
  // A predicate that rejects everything would empty any filtered walk. Seeing all 6 records with
  // zero calls proves the hook was never asked.
  t->accept = [](int) { return false; };
  t->filterCalls = 0;
  memtest::ForEachRecord(*t, [] {});
  EXPECT_EQ(t->RecordCount(), 6);
  EXPECT_EQ(t->filterCalls, 0);
  EXPECT_TRUE(t->IsSequenced());
  // The dataset's Filtered switch alone turns sequencing off, although the overridden IsFiltered
  // still answers false.
  t->SetFiltered(true);
  EXPECT_FALSE(t->IsSequenced());
}

TEST(CursorFilter, FindAppliesTheFilterEvenWhenNotFiltered) {
  auto t = MakeCursorTable(Iota(10, 0));  // N = 0..9
  // Over N = 0..9 only 1, 4 and 7 pass. filtering stays false, so only Find's forced calls apply
  // the predicate.
  t->accept = [](int n) { return n % 3 == 1; };  // 1, 4, 7
  t->filtering = false;

  EXPECT_TRUE(t->FindFirst());
  EXPECT_TRUE(t->Found());
  EXPECT_EQ(t->N(), 1);
  EXPECT_TRUE(t->FindNext());
  EXPECT_EQ(t->N(), 4);
  EXPECT_TRUE(t->FindNext());
  EXPECT_EQ(t->N(), 7);
  // There is nothing after 7. Found turns false, and the dataset stays on 7.
  EXPECT_FALSE(t->FindNext());
  EXPECT_FALSE(t->Found());
  EXPECT_EQ(t->N(), 7);  // a failed search does not move the dataset
  EXPECT_TRUE(t->FindPrior());
  EXPECT_EQ(t->N(), 4);
  EXPECT_TRUE(t->FindLast());
  EXPECT_EQ(t->N(), 7);
  EXPECT_TRUE(t->FindFirst());
  // Nothing lies before 1, so FindPrior fails and leaves the dataset on 1.
  EXPECT_FALSE(t->FindPrior());
  EXPECT_EQ(t->N(), 1);

  // Plain navigation still shows every record.
  EXPECT_EQ(memtest::ColumnInts(*t, u"N"), Iota(10, 0));

  // Once every record is rejected, both ends of the search fail.
  t->accept = [](int) { return false; };
  EXPECT_FALSE(t->FindFirst());
  EXPECT_FALSE(t->FindLast());
}

// --- bookmarks -------------------------------------------------------------------------------

TEST(CursorBookmark, BytesNameTheStoreRecordAndGeneration) {
  auto t = MakeCursorTable({1, 2, 3});
  t->First();
  t->Next();
  db::TBookmark bm = t->GetBookmark();
  // The size is checked before the bytes are copied into the bookmark struct.
  ASSERT_EQ(bm.size(), 12u);
  vyn::TvynBookmark b;
  std::memcpy(&b, bm.data(), sizeof b);
  // Position 1 is the second record, where the cursor sits after First and Next.
  PvynRecord stored = t->CurIndex()->Reference(1);
  EXPECT_EQ(b.StoreRecord, stored->RecordID);
  EXPECT_EQ(b.DataID, t->Common().DataID());
  EXPECT_EQ(b.UniqueRecordID, stored->UniqueRecordID);
  EXPECT_TRUE(t->BookmarkValid(bm));
}

TEST(CursorBookmark, GotoBookmarkReturnsToEachRecord) {
  const int n = 12;
  auto t = MakeCursorTable(Iota(n));
  std::vector<db::TBookmark> marks;
  // The marks are collected in row order, so marks[i] belongs to value 100 + i.
  memtest::ForEachRecord(*t, [&] { marks.push_back(t->GetBookmark()); });
  ASSERT_EQ(marks.size(), static_cast<size_t>(n));
  std::vector<int> order = Iota(n, 0);
  // Shuffling makes each jump start from an unrelated position rather than the neighbouring
  // record.
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  for (int i : order) {
    t->GotoBookmark(marks[static_cast<size_t>(i)]);
    EXPECT_EQ(t->N(), 100 + i);
    EXPECT_EQ(t->RecNo(), i + 1);
  }
}

TEST(CursorBookmark, CompareOnRowOrderFollowsInsertionOrder) {
  auto t = MakeCursorTable(Iota(4));
  std::vector<db::TBookmark> marks;
  memtest::ForEachRecord(*t, [&] { marks.push_back(t->GetBookmark()); });
  for (size_t i = 0; i < marks.size(); ++i)
    for (size_t j = 0; j < marks.size(); ++j) {
      // Row order matches insertion order, so the result is the sign of i - j.
      const int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(t->CompareBookmarks(marks[i], marks[j]), expected) << i << " vs " << j;
    }
  // An empty bookmark on either side, or both, makes the comparison answer 2 instead of an order.
  EXPECT_EQ(t->CompareBookmarks(marks[0], db::TBookmark{}), 2);
  EXPECT_EQ(t->CompareBookmarks(db::TBookmark{}, db::TBookmark{}), 2);
}

TEST(CursorBookmark, CompareOnEqualKeysUsesRecordNumberThenRecordID) {
  auto t = std::make_unique<CursorTable>(nullptr);
  t->FieldDefs().Add(u"N", db::ftInteger);
  t->FieldDefs().Add(u"K", db::ftInteger);
  t->Open();
  // The rows are (N, K): (0,2), (1,1), (2,2), (3,1). Under K the order becomes N 1, 3, 0, 2.
  memtest::AppendRows(*t, {{0, 2}, {1, 1}, {2, 2}, {3, 1}});
  std::vector<db::TBookmark> byN(4);
  // Collected in row order before the index switch, so byN[k] is the bookmark of the record with N
  // = k.
  memtest::ForEachRecord(*t, [&] { byN[static_cast<size_t>(t->N())] = t->GetBookmark(); });
  t->SetIndexFieldNames(u"K");
  ASSERT_EQ(memtest::ColumnInts(*t, u"N"), (std::vector<int>{1, 3, 0, 2}));
  struct Case {
    int a, b, expected;
  };
  // For example, 0 vs 2 share K = 2 and 0 comes first, giving -1. 3 vs 2 have K 1 and 2, so key
  // order gives -1.
  const Case cases[] = {
      {0, 2, -1}, {2, 0, 1}, {1, 3, -1}, {3, 1, 1},  // equal keys: earlier record first
      {1, 0, -1}, {0, 1, 1}, {3, 2, -1},             // different keys: key order
      {2, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(t->CompareBookmarks(byN[static_cast<size_t>(c.a)], byN[static_cast<size_t>(c.b)]),
              c.expected)
        << c.a << " vs " << c.b;
}

// Records placed around others leave those with stale RecordNo values; bookmarks still
// compare in the order the cursor shows, on a sorted index with many equal keys and
// on the row order after inserts in the middle.
TEST(CursorBookmark, CompareFollowsCursorOrderAfterInsertsAmongEqualKeys) {
  for (const bool sorted : {true, false}) {
    SCOPED_TRACE(sorted ? "index on K" : "row order");
    auto t = std::make_unique<CursorTable>(nullptr);
    t->FieldDefs().Add(u"N", db::ftInteger);
    t->FieldDefs().Add(u"K", db::ftInteger);
    t->Open();
    if (sorted) t->SetIndexFieldNames(u"K");
    std::mt19937 rng(11);
    for (int n = 0; n < 24; ++n) {
      // After the first row, about half the rows are inserted before a random existing record and
      // the rest appended. This leaves earlier records with outdated RecordNo values.
      if (n > 0 && rng() % 2 == 0) {
        // rng() % RecordCount() + 1 picks a record number in 1..count.
        t->SetRecNo(static_cast<int>(rng() % static_cast<unsigned>(t->RecordCount())) + 1);
        t->Insert();
      } else {
        t->Append();
      }
      t->FieldByName(u"N")->SetAsInteger(n);
      // K takes only 0, 1 or 2, so among 24 rows most keys repeat.
      t->FieldByName(u"K")->SetAsInteger(static_cast<int>(rng() % 3));
      t->Post();
    }
    std::vector<db::TBookmark> marks;
    memtest::ForEachRecord(*t, [&] { marks.push_back(t->GetBookmark()); });
    ASSERT_EQ(marks.size(), 24u);
    // Every ordered pair is checked, so any disagreement with the walk order shows up.
    for (size_t i = 0; i < marks.size(); ++i)
      for (size_t j = 0; j < marks.size(); ++j)
        ASSERT_EQ(t->CompareBookmarks(marks[i], marks[j]), i < j ? -1 : (i > j ? 1 : 0))
            << i << " vs " << j;
  }
}

TEST(CursorBookmark, StaleAfterEmptyTable) {
  auto t = MakeCursorTable(Iota(3));
  t->Last();
  db::TBookmark old = t->GetBookmark();
  t->EmptyTable();
  // New rows refill the table, so a bookmark could only succeed by wrongly matching one of them.
  memtest::AppendRows(*t, {{7}, {8}, {9}});
  t->First();
  t->Next();
  db::TBookmark fresh = t->GetBookmark();
  EXPECT_FALSE(t->BookmarkValid(old));
  EXPECT_TRUE(t->BookmarkValid(fresh));
  EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { t->GotoBookmark(old); }),
            "vynMemTable1: Record not found");
  // The failed jump leaves the cursor on the second new record.
  EXPECT_EQ(t->N(), 8);  // kept its position
  EXPECT_EQ(t->RecNo(), 2);
  // A stale bookmark cannot be ordered against a live one in either argument order, so both
  // comparisons answer 2.
  EXPECT_EQ(t->CompareBookmarks(old, fresh), 2);
  EXPECT_EQ(t->CompareBookmarks(fresh, old), 2);
}

TEST(CursorBookmark, DeletedRecordBookmarkIsInvalid) {
  // Both versioning modes must treat a deleted record's bookmark the same way.
  for (bool versioning : {false, true}) {
    SCOPED_TRACE(versioning);
    auto t = MakeCursorTable(Iota(3), versioning);
    t->First();
    db::TBookmark first = t->GetBookmark();
    t->Next();
    db::TBookmark second = t->GetBookmark();
    t->Next();
    db::TBookmark third = t->GetBookmark();
    t->GotoBookmark(second);
    t->Delete();
    EXPECT_FALSE(t->BookmarkValid(second));
    // The deleted record's bookmark compares as unorderable (2), even against a live one.
    EXPECT_EQ(t->CompareBookmarks(second, first), 2);
    EXPECT_TRUE(t->BookmarkValid(first));
    EXPECT_TRUE(t->BookmarkValid(third));
    t->GotoBookmark(third);
    EXPECT_EQ(t->N(), 102);
    // Going to the deleted record fails loudly, and the cursor stays, so that a
    // following Delete cannot hit another record unnoticed.
    EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { t->GotoBookmark(second); }),
              "vynMemTable1: Record not found");
    EXPECT_EQ(t->N(), 102);
    EXPECT_EQ(t->State(), db::dsBrowse);
    // Only the middle record is gone, and the failed jump deleted nothing else.
    EXPECT_EQ(memtest::ColumnInts(*t, u"N"), (std::vector<int>{100, 102}));
  }
}

TEST(CursorBookmark, ARecordTheCurrentIndexLacksIsNotFound) {
  auto t = MakeCursorTable(Iota(3));
  t->First();
  db::TBookmark first = t->GetBookmark();
  // The filtered index on N leaves out the record with value 100. The store still holds it, so its
  // bookmark stays valid.
  t->SwitchToIndex(t->AddFilteredIndex(u"F", u"N", {}, u"", {},
                                       [](vyn::TvynCustomMemTable* table, vyn::TvynIndex*, bool& accept) {
                                         accept = table->FieldByName(u"N")->AsInteger() != 100;
                                       }));
  // On this index Last reaches 102, which is where the failed jump must leave the cursor.
  t->Last();
  EXPECT_TRUE(t->BookmarkValid(first));
  EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { t->GotoBookmark(first); }),
            "vynMemTable1: Record not found");
  EXPECT_EQ(t->N(), 102);
}

TEST(CursorBookmark, SurvivesRenumberingOfTheStore) {
  auto t = MakeCursorTable(Iota(5));
  t->Last();
  db::TBookmark last = t->GetBookmark();
  t->First();
  t->Delete();
  // Deleting the first record and packing shifts the remaining records in the store.
  t->Common().PackRecords();  // the last record's slot number changes
  // Ensures the pack really moved the record before the old bookmark is tried. The bookmark's
  // StoreRecord no longer names its slot, yet the jump must still reach 104.
  ASSERT_NE(t->CurIndex()->Reference(3)->RecordID, 4);
  EXPECT_TRUE(t->BookmarkValid(last));
  t->First();
  t->GotoBookmark(last);
  EXPECT_EQ(t->N(), 104);
}

TEST(CursorBookmark, MissingBookmarkIsAnError) {
  auto t = MakeCursorTable(Iota(2));
  // An empty bookmark raises the table's own error type, not a database error.
  std::string msg = ErrorText<vyn::EMemTableError>([&] { t->InternalGotoBookmark({}); });
  EXPECT_EQ(msg, "Bookmark -200 not found.");
  EXPECT_FALSE(t->BookmarkValid({}));
  // Five zero bytes are not accepted as a bookmark.
  EXPECT_FALSE(t->BookmarkValid(db::TBookmark(5, 0)));
}

// --- GotoCurrent ------------------------------------------------------------------------------

TEST(CursorGotoCurrent, FindsTheRecordOrReportsIt) {
  auto t = MakeCursorTable(Iota(5));
  t->SetRecNo(4);
  // Going to the current record of the same table keeps the position: value 103, record 4.
  t->GotoCurrent(t.get());
  EXPECT_EQ(t->N(), 103);
  EXPECT_EQ(t->RecNo(), 4);

  // Filtered out in this table: not found.
  t->accept = [](int n) { return n != 103; };
  t->filtering = true;
  EXPECT_EQ(ErrorText<rtl::Exception>([&] { t->GotoCurrent(t.get()); }), "Record not found");

  // Another store: its record numbers mean nothing here.
  auto other = MakeCursorTable(Iota(5));
  other->First();
  // The other table holds the same values, so only its identity, not matching data, can make this
  // fail.
  EXPECT_EQ(ErrorText<rtl::Exception>([&] { t->GotoCurrent(other.get()); }), "Record not found");

  // A closed or empty source: nothing happens.
  auto empty = MakeCursorTable({});
  // The filter is turned off first so SetRecNo(2) works on the unfiltered numbering before the
  // empty source is tried.
  t->filtering = false;
  t->SetRecNo(2);
  t->GotoCurrent(empty.get());
  EXPECT_EQ(t->RecNo(), 2);
}

}  // namespace
