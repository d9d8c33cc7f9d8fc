// Checkpoints: older versions freed, deleted records out of the store and of
// every index (also one that shows deleted records), statuses reset or marked
// inserted, the checkpoint bit, progress, and what is restored when a pass
// fails part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "MemTableFixture.h"
#include "memtable/vynMemTable.h"
#include "rtl/CodePage.h"

namespace {

using memtest::ColumnInts;
using memtest::ErrorText;
using memtest::MakeTable;
using vyn::PvynRecord;

using memtest::ChainLength;

int StoredK(vyn::TvynCustomMemTable& t, PvynRecord r) { return memtest::StoredInt(t, r, u"K"); }

void GoTo(vyn::TvynCustomMemTable& t, int k) {
  t.First();
  while (!t.Eof() && t.FieldByName(u"K")->AsInteger() != k) t.Next();
  ASSERT_FALSE(t.Eof()) << "no record with K = " << k;
}

// The live store records, by K.
std::vector<std::pair<int, PvynRecord>> LiveRecords(vyn::TvynCustomMemTable& t) {
  std::vector<std::pair<int, PvynRecord>> out;
  for (int i = 0; i < t.Common().RecordCount(); ++i)
    if (PvynRecord r = t.Common().Records(i)) out.emplace_back(StoredK(t, r), r);
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; });
  return out;
}

std::vector<PvynRecord> References(const vyn::TvynIndex& index) {
  std::vector<PvynRecord> out;
  for (int i = 0; i < index.Count(); ++i) out.push_back(index.Reference(i));
  return out;
}

// Every index of t holds what a rebuild from the store gives: the same
// records, and for the sorted index on K (unique keys) the same order. (A
// rebuild takes its records from the row-order index, which never holds a
// deleted record: an index showing deleted ones is compared only while the
// store holds none.)
void ExpectIndexesAsRebuilt(vyn::TvynCustomMemTable& t) {
  const bool deletedInStore = t.Common().DeletedCount() > 0;
  std::vector<std::vector<PvynRecord>> before;
  for (int i = 0; i < t.Indexes().Count(); ++i) before.push_back(References(*t.Indexes().GetIndex(i)));
  t.Indexes().ReBuildAll();
  for (int i = 0; i < t.Indexes().Count(); ++i) {
    vyn::TvynIndex& index = *t.Indexes().GetIndex(i);
    SCOPED_TRACE(rtl::ToUtf8(index.Name()));
    if (deletedInStore && index.UpdateStatus().Contains(db::usDeleted)) continue;
    std::vector<PvynRecord> was = before[static_cast<size_t>(i)];
    std::vector<PvynRecord> now = References(index);
    if (index.Name() == u"BYK") {
      EXPECT_EQ(was, now);
    }
    std::sort(was.begin(), was.end());
    std::sort(now.begin(), now.end());
    EXPECT_EQ(was, now);
  }
}

class CheckPointTest : public ::testing::Test {
 protected:
  void SetUp() override { rtl::SetAnsiCodePage("windows-1252"); }

  // K 1..rows with out-of-line texts, appended with versioning off (unmodified);
  // then versioning on in the mode that keeps every change. Indexes: BYK
  // (sorted on K) and ALL (on K, showing deleted records too).
  std::unique_ptr<vyn::TvynMemTable> Table(int rows) {
    auto t = MakeTable({{u"K", db::ftInteger}, {u"S", db::ftString, 40}}, false);
    t->SetPerformance(vyn::mtpfSmall);
    t->Open();
    for (int k = 1; k <= rows; ++k) memtest::AppendRow(*t, {k, rtl::String(u"text ") + rtl::String(1, char16_t(u'a' + k % 26))});
    t->AddIndex(u"BYK", u"K", {});
    t->AddIndex(u"ALL", u"K", {},
                {db::usUnmodified, db::usModified, db::usInserted, db::usDeleted});
    t->SetEnableVersioning(true);
    t->SetVersioningMode(vyn::mtvmAllSinceCheckPoint);
    return t;
  }

  // Record 1 deleted, 2 modified twice (two older versions), 3 untouched,
  // 4 appended (inserted).
  std::unique_ptr<vyn::TvynMemTable> MixedTable() {
    auto t = Table(3);
    GoTo(*t, 1);
    t->Delete();
    for (const char16_t* s : {u"first edit", u"second edit"}) {
      GoTo(*t, 2);
      t->Edit();
      t->FieldByName(u"S")->SetAsString(s);
      t->Post();
    }
    memtest::AppendRow(*t, {4, u"new"});
    return t;
  }
};

TEST_F(CheckPointTest, MixedRecordsFixture) {
  // What the checkpoint cases below start from.
  auto t = MixedTable();
  auto live = LiveRecords(*t);
  ASSERT_EQ(live.size(), 4u);
  EXPECT_EQ(live[0].second->UpdateStatus, db::usDeleted);
  EXPECT_EQ(live[1].second->UpdateStatus, db::usModified);
  EXPECT_EQ(ChainLength(live[1].second), 3);
  EXPECT_EQ(live[2].second->UpdateStatus, db::usUnmodified);
  EXPECT_EQ(live[3].second->UpdateStatus, db::usInserted);
  EXPECT_EQ(t->Common().DeletedCount(), 1);
  EXPECT_EQ(t->GetIndexByName(u"ALL")->Count(), 4);
}

TEST_F(CheckPointTest, CurrentStateBecomesTheBase) {
  for (bool markAsInserted : {false, true}) {
    SCOPED_TRACE(markAsInserted);
    auto t = MixedTable();
    const db::TUpdateStatus expected = markAsInserted ? db::usInserted : db::usUnmodified;
    const PvynRecord deleted = LiveRecords(*t)[0].second;
    const int32_t deletedID = deleted->RecordID;

    t->CheckPoint(false, markAsInserted);

    auto live = LiveRecords(*t);
    ASSERT_EQ(live.size(), 3u);
    for (auto& [k, r] : live) {
      SCOPED_TRACE(k);
      EXPECT_EQ(r->UpdateStatus, expected);
      EXPECT_EQ(r->PrevRecordVersion, nullptr);
    }
    EXPECT_EQ(t->Common().Records(deletedID), nullptr);
    EXPECT_EQ(t->Common().DeletedCount(), 0);
    // Only the remaining records' texts are left out of line.
    EXPECT_EQ(t->Common().Blocks().LiveCount(), 3u);
    // Removing the deleted record counts as a change, as does marking.
    EXPECT_TRUE(t->IsDataModified());
    EXPECT_TRUE(t->EnableVersioning());
    EXPECT_EQ(t->TableState(), vyn::mtstBrowse);

    // The cursor is on the first record and shows the newest values.
    EXPECT_EQ(t->FieldByName(u"K")->AsInteger(), 2);
    EXPECT_EQ(t->FieldByName(u"S")->AsString(), u"second edit");
    EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{2, 3, 4}));

    // The index that showed the deleted record no longer does.
    vyn::TvynIndex* all = t->GetIndexByName(u"ALL");
    EXPECT_EQ(all->Count(), 3);
    for (PvynRecord r : References(*all)) EXPECT_NE(r, deleted);
    ExpectIndexesAsRebuilt(*t);
  }
}

TEST_F(CheckPointTest, DataModifiedTellsWhetherAStatusRemains) {
  for (bool markAsInserted : {false, true}) {
    SCOPED_TRACE(markAsInserted);
    auto t = Table(3);
    GoTo(*t, 2);
    t->Edit();
    t->FieldByName(u"S")->SetAsString(u"edited");
    t->Post();
    ASSERT_TRUE(t->IsDataModified());
    t->CheckPoint(false, markAsInserted);
    EXPECT_EQ(t->IsDataModified(), markAsInserted);
  }
}

TEST_F(CheckPointTest, VersioningWorksAgainAfterwards) {
  auto t = MixedTable();
  t->CheckPoint(false, false);
  GoTo(*t, 3);
  t->Edit();
  t->FieldByName(u"S")->SetAsString(u"after");
  t->Post();
  PvynRecord r = LiveRecords(*t)[1].second;
  EXPECT_EQ(r->UpdateStatus, db::usModified);
  ASSERT_EQ(ChainLength(r), 2);
  EXPECT_EQ(r->PrevRecordVersion->UpdateStatus, db::usUnmodified);
  GoTo(*t, 3);
  t->Delete();
  EXPECT_EQ(t->Common().DeletedCount(), 1);
}

TEST_F(CheckPointTest, CheckPointBitSkipsARecordUnlessForced) {
  auto t = MixedTable();
  PvynRecord modified = LiveRecords(*t)[1].second;
  modified->Flag |= vyn::kRecordFlagCheckPoint;

  t->CheckPoint(false, false);
  EXPECT_EQ(modified->UpdateStatus, db::usModified);
  EXPECT_EQ(ChainLength(modified), 3);
  EXPECT_TRUE(t->IsDataModified());  // a record kept its change (and one was removed)
  EXPECT_EQ(LiveRecords(*t)[2].second->UpdateStatus, db::usUnmodified);  // the inserted one

  t->CheckPoint(true, false);
  EXPECT_EQ(modified->UpdateStatus, db::usUnmodified);
  EXPECT_EQ(modified->PrevRecordVersion, nullptr);
  EXPECT_EQ(modified->Flag & vyn::kRecordFlagCheckPoint, 0);
  EXPECT_FALSE(t->IsDataModified());
}

TEST_F(CheckPointTest, CheckPointRecordByStorePosition) {
  auto t = MixedTable();
  const PvynRecord deleted = LiveRecords(*t)[0].second;
  const PvynRecord modified = LiveRecords(*t)[1].second;

  for (int outside : {-1, t->Common().RecordCount(), 1000})
    EXPECT_EQ(t->CheckPointRecord(outside, false, false), db::usUnmodified);

  EXPECT_EQ(t->CheckPointRecord(modified->RecordID, false, true), db::usInserted);
  EXPECT_EQ(modified->PrevRecordVersion, nullptr);

  // Called on its own, with versioning on: the deleted record still leaves the
  // index that shows deleted records, and the store.
  const int32_t id = deleted->RecordID;
  EXPECT_EQ(t->CheckPointRecord(id, false, false), db::usDeleted);
  EXPECT_EQ(t->Common().Records(id), nullptr);
  EXPECT_EQ(t->CheckPointRecord(id, false, false), db::usUnmodified);  // an empty entry
  EXPECT_EQ(t->GetIndexByName(u"ALL")->Count(), 3);
  t->SetIndexName(u"ALL");
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{2, 3, 4}));
  ExpectIndexesAsRebuilt(*t);
}

TEST_F(CheckPointTest, APendingEditBecomesPartOfTheBase) {
  auto t = MixedTable();
  GoTo(*t, 3);
  t->Edit();
  t->FieldByName(u"S")->SetAsString(u"pending");
  t->CheckPoint(false, false);
  EXPECT_EQ(t->State(), db::dsBrowse);
  GoTo(*t, 3);
  EXPECT_EQ(t->FieldByName(u"S")->AsString(), u"pending");
  PvynRecord r = LiveRecords(*t)[1].second;
  EXPECT_EQ(r->UpdateStatus, db::usUnmodified);
  EXPECT_EQ(r->PrevRecordVersion, nullptr);
}

// Reports as the pass goes: 0, then every hundredth record the share of the
// store still ahead (falling from near 100), then 100.
std::vector<int> ExpectedProgress(int count) {
  std::vector<int> out{0};
  int tick = 0;
  for (int p = count; p-- > 0;) {
    tick = (tick + 1) % 100;
    if (tick == 0) out.push_back(p * 100 / count);
  }
  out.push_back(100);
  return out;
}

TEST_F(CheckPointTest, ProgressFallsThenEndsAt100) {
  for (int rows : {0, 99, 100, 250, 1000}) {
    SCOPED_TRACE(rows);
    auto t = Table(rows);
    t->SetProgressFlags({vyn::mtpcCheckPoint});
    std::vector<int> reported;
    std::vector<vyn::TvynState> states;
    t->OnProgress = [&](vyn::TvynCustomMemTable* table, int pct, vyn::TvynProgressCode code) {
      EXPECT_EQ(code, vyn::mtpcCheckPoint);
      reported.push_back(pct);
      states.push_back(table->TableState());
    };
    t->CheckPoint(false, false);
    EXPECT_EQ(reported, ExpectedProgress(rows));
    // Between the first and the last report the table is checkpointing.
    for (size_t i = 1; i + 1 < states.size(); ++i) EXPECT_EQ(states[i], vyn::mtstCheckPoint);
    EXPECT_EQ(t->TableState(), vyn::mtstBrowse);
  }
  EXPECT_EQ(ExpectedProgress(250), (std::vector<int>{0, 60, 20, 100}));
}

TEST_F(CheckPointTest, EmptyTableReportsStartAndEndAndChangesNothing) {
  auto t = Table(0);
  t->SetProgressFlags({vyn::mtpcCheckPoint});
  std::vector<int> reported;
  t->OnProgress = [&](vyn::TvynCustomMemTable*, int pct, vyn::TvynProgressCode) {
    reported.push_back(pct);
  };
  t->CheckPoint(false, true);
  EXPECT_EQ(reported, (std::vector<int>{0, 100}));
  EXPECT_EQ(t->Common().RecordCount(), 0);
  EXPECT_FALSE(t->IsDataModified());
  EXPECT_TRUE(t->IsEmpty());
}

TEST_F(CheckPointTest, NoProgressUnlessItsCodeIsWanted) {
  auto t = MixedTable();  // default flags: load, save, copy
  int calls = 0;
  t->OnProgress = [&](vyn::TvynCustomMemTable*, int, vyn::TvynProgressCode) { ++calls; };
  t->CheckPoint(false, false);
  EXPECT_EQ(calls, 0);
}

TEST_F(CheckPointTest, AFailurePartWayRestoresLockStateAndVersioning) {
  auto t = Table(150);
  GoTo(*t, 150);
  t->Delete();  // the last record: checkpointed before the failure
  GoTo(*t, 10);
  t->Delete();  // near the front: after it
  t->SetProgressFlags({vyn::mtpcCheckPoint});
  t->OnProgress = [&](vyn::TvynCustomMemTable*, int pct, vyn::TvynProgressCode) {
    if (pct != 0 && pct != 100) throw std::runtime_error("stop");
  };
  EXPECT_THROW(t->CheckPoint(false, false), std::runtime_error);
  EXPECT_EQ(t->TableState(), vyn::mtstBrowse);
  EXPECT_TRUE(t->EnableVersioning());
  EXPECT_FALSE(t->Common().HeldByCaller());
  EXPECT_EQ(t->State(), db::dsBrowse);
  EXPECT_EQ(t->FieldByName(u"K")->AsInteger(), 1);  // on the first record

  auto live = LiveRecords(*t);
  ASSERT_EQ(live.size(), 149u);  // 150 went, 10 is still there as deleted
  EXPECT_EQ(live[9].first, 10);
  EXPECT_EQ(live[9].second->UpdateStatus, db::usDeleted);
  vyn::TvynIndex* all = t->GetIndexByName(u"ALL");
  EXPECT_EQ(all->Count(), 149);
  EXPECT_NE(all->PositionOf(live[9].second), -1);
  ExpectIndexesAsRebuilt(*t);
}

TEST_F(CheckPointTest, ClosedTableIsRefused) {
  auto t = Table(2);
  t->Close();
  EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { t->CheckPoint(false, false); }),
            "vynMemTable1: Cannot perform this operation on a closed dataset");
}

}  // namespace
