// Tests of the dataset framework core over the vector-backed fixture: the
// buffer ring against a position model, editing placement, bookmarks,
// searches, data events, errors and the master link.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "dataset/DataLink.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "rtl/Utf.h"
#include "tests/dataset/VectorDataSet.h"

using namespace db;
using dbtest::TVectorDataSet;

namespace {

// A link that records what it hears, in order.
class TRecordingLink : public TDataLink {
 public:
  // Each override appends one entry when the framework calls it, so a test clears the log, runs
  // one action, and compares the whole vector. That checks both which notifications arrived and
  // their order.
  std::vector<std::string> Log;

 protected:
  // Logs the link's state after the change, so opening gives "active" and closing gives
  // "inactive".
  void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
  void DataSetChanged() override { Log.push_back("change"); }
  void DataSetScrolled(int distance) override {
    Log.push_back("scroll " + std::to_string(distance));
  }
  // A null field means a whole-record notice and is logged as "record". A non-null field is logged
  // as "field", so the two kinds stay apart in the log.
  void RecordChanged(TField* field) override { Log.push_back(field ? "field" : "record"); }
  void EditingChanged() override { Log.push_back(Editing() ? "editing" : "browsing"); }
  void CheckBrowseMode() override { Log.push_back("checkbrowse"); }
  void UpdateData() override { Log.push_back("update"); }
};

// A dataset of `rows` id-only rows seen through a link of `buffers` records.
struct Fixture {
  // Members are built in declaration order (dataset, source, link) and destroyed in reverse, so
  // the link goes first and the dataset last.
  TVectorDataSet ds;
  TDataSource source;
  TRecordingLink link;
  // Rows are added and the link is attached with the dataset still closed; each test opens it
  // itself, which lets the event tests see the link's "active" notice.
  Fixture(int rows, int buffers) {
    ds.AddRows(rows);
    source.SetDataSet(&ds);
    link.SetBufferCount(buffers);
    link.SetDataSource(&source);
  }
};

// The ring holds consecutive rows around the active one.
void ExpectRingConsistent(TVectorDataSet& ds, const std::vector<int>& ids, int pos) {
  // The ring can never hold more records than it has buffers; with no rows it must hold none at
  // all.
  ASSERT_LE(ds.BufferRecordCount(), ds.BufferCount());
  if (ids.empty()) {
    EXPECT_EQ(ds.BufferRecordCount(), 0);
    return;
  }
  ASSERT_GE(ds.ActiveRecord(), 0);
  ASSERT_LT(ds.ActiveRecord(), ds.BufferRecordCount());
  // Row index held in ring slot 0. For example, pos 9 with active slot 2 gives first 7, so slots
  // 0, 1, 2, … must hold ids[7], ids[8], ids[9], and so on.
  int first = pos - ds.ActiveRecord();
  ASSERT_GE(first, 0);
  for (int i = 0; i < ds.BufferRecordCount(); ++i) {
    // The ring must never reach past the last row.
    ASSERT_LT(first + i, static_cast<int>(ids.size()));
    EXPECT_EQ(ds.BufferId(i), ids[static_cast<size_t>(first + i)]) << "ring index " << i;
  }
}

std::string Utf8(const rtl::String& s) { return rtl::ToUtf8(s); }

// Runs f and returns the message of any rtl::Exception it throws; other exception types propagate.
// "<no error>" lets a test compare expected text directly even when nothing was thrown.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const rtl::Exception& e) {
    return Utf8(e.Message());
  }
  return "<no error>";
}

// A dataset with an integer ID and a string NAME made by CreateFields.
struct FieldFixture {
  TVectorDataSet ds;
  // The field definitions are added before Open, so Open creates the automatic ID and NAME fields.
  // The name VDS becomes the prefix of error messages.
  FieldFixture() {
    ds.SetName(u"VDS");
    ds.FieldDefs().Add(u"ID", ftInteger);
    ds.FieldDefs().Add(u"NAME", ftString, 10);
    ds.Open();
  }
  // Reads the current record's ID through its field object rather than from the fixture's rows.
  int Id() { return ds.FieldByName(u"ID")->AsInteger(); }
};

// --- navigation against a model ------------------------------------------------------

struct NavCase {
  int rows;
  int buffers;
};

class NavigationTest : public ::testing::TestWithParam<NavCase> {};

// Checks full walks in both directions, then 300 random moves against a plain position model.
TEST_P(NavigationTest, WalksBothWaysAndMatchesModelUnderRandomMoves) {
  const NavCase c = GetParam();
  Fixture f(c.rows, c.buffers);
  f.ds.Open();
  // Snapshot of the row ids in order; the id at index pos is the record expected under the cursor.
  const std::vector<int> ids = f.ds.RowIds();
  const int n = c.rows;

  // Forward walk, then backward walk.
  f.ds.First();
  std::vector<int> seen;
  // Next on the last record sets Eof, which ends the loop after the last id has been collected.
  while (!f.ds.Eof()) {
    seen.push_back(f.ds.CurrentId());
    f.ds.Next();
  }
  EXPECT_EQ(seen, ids);
  f.ds.Last();
  seen.clear();
  // Each id is inserted at the front, so the backward walk also ends in ascending order and can be
  // compared with ids.
  while (!f.ds.Bof()) {
    seen.insert(seen.begin(), f.ds.CurrentId());
    f.ds.Prior();
  }
  EXPECT_EQ(seen, ids);

  // Random moves checked against a plain position model.
  std::mt19937 rng(1234u + static_cast<unsigned>(n * 31 + c.buffers));
  // The model keeps a 0-based position plus Bof and Eof flags. After First on an empty dataset
  // both flags are true.
  int pos = 0;
  bool bof = true;
  bool eof = n == 0;
  f.ds.First();
  for (int step = 0; step < 300; ++step) {
    // Ops 0 and 1 are First and Last, 2 and 3 are single steps, and 4 and 5 are MoveBy with a
    // random distance.
    int op = static_cast<int>(rng() % 6);
    int moved = 0;
    int expectMoved = 0;
    if (op == 0) {
      f.ds.First();
      pos = 0;
      bof = true;
      eof = n == 0;
    } else if (op == 1) {
      f.ds.Last();
      pos = n - 1;
      eof = true;
      bof = n == 0;
    } else {
      // rng() % 13 gives 0..12, so k lies in -6..6. k can be 0, which moves nothing and changes no
      // flag.
      int k = op == 2 ? 1 : op == 3 ? -1 : static_cast<int>(rng() % 13) - 6;
      moved = f.ds.MoveBy(k);
      // Moving toward a side whose flag is already set moves nothing and returns 0. Otherwise both
      // flags clear and are set again only on clamping. For example, n=7, pos=5, k=4 targets 9,
      // clamps to 6, sets eof, and expects a move of 1.
      if ((k > 0 && !eof) || (k < 0 && !bof)) {
        bof = eof = false;
        int target = pos + k;
        if (target > n - 1) {
          target = n - 1;
          eof = true;
        }
        if (target < 0) {
          target = 0;
          bof = true;
        }
        expectMoved = target - pos;
        pos = target;
      }
    }
    ASSERT_EQ(moved, expectMoved) << "step " << step;
    ASSERT_EQ(f.ds.Bof(), bof) << "step " << step;
    ASSERT_EQ(f.ds.Eof(), eof) << "step " << step;
    // An empty dataset has no current id or ring to check, only IsEmpty and a RecNo of -1.
    if (n == 0) {
      ASSERT_TRUE(f.ds.IsEmpty());
      ASSERT_EQ(f.ds.RecNo(), -1);
      continue;
    }
    ASSERT_EQ(f.ds.CurrentId(), ids[static_cast<size_t>(pos)]) << "step " << step;
    // RecNo counts from 1, so it is always the model position plus one.
    ASSERT_EQ(f.ds.RecNo(), pos + 1);
    ExpectRingConsistent(f.ds, ids, pos);
    // The link's window holds the active record.
    ASSERT_GE(f.link.ActiveRecord(), 0);
    ASSERT_LT(f.link.ActiveRecord(), f.link.RecordCount());
    ASSERT_LE(f.link.RecordCount(), c.buffers);
  }
}

// The cases cover an empty dataset, one buffer, and buffer counts below, equal to and above the
// row count.
INSTANTIATE_TEST_SUITE_P(Sizes, NavigationTest,
                         ::testing::Values(NavCase{0, 1}, NavCase{1, 1}, NavCase{1, 4},
                                           NavCase{2, 3}, NavCase{7, 1}, NavCase{7, 3},
                                           NavCase{7, 7}, NavCase{7, 10}, NavCase{25, 4}));

// Record numbers outside 1..5 (6 above, 0 below) leave the position unchanged, with no error
// raised.
TEST(DataSetNavigation, SetRecNoMovesOnlyToExistingRecords) {
  Fixture f(5, 3);
  f.ds.Open();
  f.ds.Last();
  EXPECT_EQ(f.ds.RecNo(), 5);
  f.ds.SetRecNo(6);
  EXPECT_EQ(f.ds.RecNo(), 5);
  f.ds.SetRecNo(0);
  EXPECT_EQ(f.ds.RecNo(), 5);
  f.ds.SetRecNo(2);
  EXPECT_EQ(f.ds.RecNo(), 2);
  EXPECT_EQ(f.ds.CurrentId(), 2);
  // RecNo 2 is model index 1.
  ExpectRingConsistent(f.ds, f.ds.RowIds(), 1);
}

// A buffer count set through the link resizes the dataset's ring, and the same record stays
// current while the ring grows and shrinks.
TEST(DataSetNavigation, LinkBufferCountResizesRingKeepingActiveRecord) {
  Fixture f(20, 2);
  f.ds.Open();
  // From the first row (id 1), moving 9 records reaches id 10 at index 9.
  f.ds.MoveBy(9);
  ASSERT_EQ(f.ds.CurrentId(), 10);
  f.link.SetBufferCount(8);
  EXPECT_EQ(f.ds.BufferCount(), 8);
  EXPECT_EQ(f.ds.CurrentId(), 10);
  ExpectRingConsistent(f.ds, f.ds.RowIds(), 9);
  f.link.SetBufferCount(3);
  EXPECT_EQ(f.ds.BufferCount(), 3);
  EXPECT_EQ(f.ds.CurrentId(), 10);
  ExpectRingConsistent(f.ds, f.ds.RowIds(), 9);
  // After shrinking, moving on must still refill the smaller ring in row order.
  f.ds.Next();
  EXPECT_EQ(f.ds.CurrentId(), 11);
  ExpectRingConsistent(f.ds, f.ds.RowIds(), 10);
}

// --- editing placement ---------------------------------------------------------------

struct PlaceCase {
  int buffers;
  int recNo;  // position of the insert, from 1
};

class InsertPlacementTest : public ::testing::TestWithParam<PlaceCase> {};

// For each ring size and position, inserts the new row before the current one, while both Append
// and AppendRecord put it last.
TEST_P(InsertPlacementTest, InsertPutsNewRecordBeforeCurrentAndAppendAtEnd) {
  const PlaceCase c = GetParam();
  {
    Fixture f(5, c.buffers);
    f.ds.Open();
    f.ds.SetRecNo(c.recNo);
    f.ds.Insert();
    EXPECT_EQ(f.ds.State(), dsInsert);
    // While inserting, the new buffer sits between the records around it.
    {
      // While inserting, the active slot holds the blank new buffer; slots before it hold rows
      // first+i (ids first+i+1), and slots after it are shifted by the extra slot. For example,
      // recNo 3 with active 1 gives first 1: slot 0 holds id 2 and slot 2 holds id 3.
      int active = f.ds.ActiveRecord();
      int first = (c.recNo - 1) - active;
      ASSERT_GE(first, 0);
      for (int i = 0; i < f.ds.BufferRecordCount(); ++i) {
        if (i == active) continue;
        EXPECT_EQ(f.ds.BufferId(i), first + i + (i < active ? 1 : 0)) << "ring index " << i;
      }
    }
    f.ds.Post();
    std::vector<int> expected = {1, 2, 3, 4, 5};
    // The posted row carries id 6 and lands at index recNo-1, pushing the old current row and
    // those after it down by one.
    expected.insert(expected.begin() + (c.recNo - 1), 6);
    EXPECT_EQ(f.ds.RowIds(), expected);
    EXPECT_EQ(f.ds.CurrentId(), 6);
    EXPECT_EQ(f.ds.RecNo(), c.recNo);
    ExpectRingConsistent(f.ds, expected, c.recNo - 1);
  }
  {
    Fixture f(5, c.buffers);
    f.ds.Open();
    f.ds.SetRecNo(c.recNo);
    // InsertRecord inserts and posts in one call, so the dataset is back in browse mode straight
    // away.
    f.ds.InsertRecord({});
    EXPECT_EQ(f.ds.State(), dsBrowse);
    std::vector<int> expected = {1, 2, 3, 4, 5};
    expected.insert(expected.begin() + (c.recNo - 1), 6);
    EXPECT_EQ(f.ds.RowIds(), expected);
    EXPECT_EQ(f.ds.CurrentId(), 6);
    ExpectRingConsistent(f.ds, expected, c.recNo - 1);
  }
  // Both ways of appending ignore the current record number and finish on the new last row, id 6.
  for (bool withValues : {false, true}) {
    Fixture f(5, c.buffers);
    f.ds.Open();
    f.ds.SetRecNo(c.recNo);
    if (withValues) {
      f.ds.AppendRecord({});
    } else {
      f.ds.Append();
      f.ds.Post();
    }
    EXPECT_EQ(f.ds.RowIds(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(f.ds.CurrentId(), 6);
    EXPECT_EQ(f.ds.RecNo(), 6);
    ExpectRingConsistent(f.ds, f.ds.RowIds(), 5);
  }
}

// Cancelling an insert must remove the blank buffer and leave the ring and current record as they
// were before Insert.
TEST_P(InsertPlacementTest, CancelledInsertRestoresRing) {
  const PlaceCase c = GetParam();
  Fixture f(5, c.buffers);
  f.ds.Open();
  f.ds.SetRecNo(c.recNo);
  f.ds.Insert();
  f.ds.Cancel();
  EXPECT_EQ(f.ds.State(), dsBrowse);
  EXPECT_EQ(f.ds.RowIds(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(f.ds.CurrentId(), c.recNo);
  ExpectRingConsistent(f.ds, f.ds.RowIds(), c.recNo - 1);
  f.ds.Next();
  // At record 5 there is no next row, so Next stays on id 5.
  EXPECT_EQ(f.ds.CurrentId(), std::min(c.recNo + 1, 5));
}

// Ring sizes 1, 3 and 10 crossed with the first, middle and last record.
INSTANTIATE_TEST_SUITE_P(Rings, InsertPlacementTest,
                         ::testing::Values(PlaceCase{1, 1}, PlaceCase{1, 3}, PlaceCase{1, 5},
                                           PlaceCase{3, 1}, PlaceCase{3, 3}, PlaceCase{3, 5},
                                           PlaceCase{10, 1}, PlaceCase{10, 3}, PlaceCase{10, 5}));

// Insert and Append into an empty dataset both give a single row with id 1 that is current.
TEST(DataSetEditing, InsertIntoEmptyDataSet) {
  for (bool append : {false, true}) {
    Fixture f(0, 3);
    f.ds.Open();
    if (append) f.ds.Append(); else f.ds.Insert();
    f.ds.Post();
    EXPECT_EQ(f.ds.RowIds(), std::vector<int>{1});
    EXPECT_EQ(f.ds.CurrentId(), 1);
    EXPECT_FALSE(f.ds.IsEmpty());
  }
}

// Row count, record to delete, the id expected to be current afterwards, and the ring size.
struct DeleteCase {
  int rows;
  int recNo;
  int expectCurrent;  // -1: empty afterwards
  int buffers;
};

class DeleteTest : public ::testing::TestWithParam<DeleteCase> {};

// After a delete the cursor is expected on the following row, or on the new last row when the last
// one went.
TEST_P(DeleteTest, DeleteMovesToNextOrNewLast) {
  const DeleteCase c = GetParam();
  Fixture f(c.rows, c.buffers);
  f.ds.Open();
  f.ds.SetRecNo(c.recNo);
  f.ds.Delete();
  EXPECT_EQ(static_cast<int>(f.ds.Rows().size()), c.rows - 1);
  EXPECT_EQ(f.ds.CurrentId(), c.expectCurrent);
  if (c.expectCurrent < 0) {
    EXPECT_TRUE(f.ds.Bof());
    EXPECT_TRUE(f.ds.Eof());
    EXPECT_EQ(f.ds.RecNo(), -1);
    return;
  }
  std::vector<int> ids = f.ds.RowIds();
  // Model index of the expected current id among the remaining rows, used both for RecNo and for
  // the ring check.
  int pos = static_cast<int>(std::find(ids.begin(), ids.end(), c.expectCurrent) - ids.begin());
  EXPECT_EQ(f.ds.RecNo(), pos + 1);
  ExpectRingConsistent(f.ds, ids, pos);
}

// Cases: the first row moves to 2, a middle row to the next one, and the last row to the new last
// row across three ring sizes. Removing the only row empties the dataset, and the last case
// deletes row 6 of 8 with a two-slot ring.
INSTANTIATE_TEST_SUITE_P(Positions, DeleteTest,
                         ::testing::Values(DeleteCase{5, 1, 2, 3}, DeleteCase{5, 3, 4, 3},
                                           DeleteCase{5, 5, 4, 3}, DeleteCase{5, 5, 4, 1},
                                           DeleteCase{5, 5, 4, 10}, DeleteCase{1, 1, -1, 3},
                                           DeleteCase{8, 6, 7, 2}));

// --- bookmarks -------------------------------------------------------------------------

TEST(DataSetBookmarks, GotoCompareAndValidity) {
  // Bookmarks taken at records 4 and 8 are then used to jump, compare, and test for validity.
  Fixture f(10, 3);
  f.ds.Open();
  f.ds.SetRecNo(4);
  TBookmark b4 = f.ds.GetBookmark();
  // The fixture's bookmarks are 4 bytes long.
  ASSERT_EQ(b4.size(), 4u);
  f.ds.SetRecNo(8);
  TBookmark b8 = f.ds.GetBookmark();
  f.ds.First();
  f.ds.GotoBookmark(b4);
  EXPECT_EQ(f.ds.CurrentId(), 4);
  EXPECT_EQ(f.ds.RecNo(), 4);
  ExpectRingConsistent(f.ds, f.ds.RowIds(), 3);
  // Bookmarks of valid rows compare by row order: negative, positive, or 0 for the same row.
  EXPECT_LT(f.ds.CompareBookmarks(b4, b8), 0);
  EXPECT_GT(f.ds.CompareBookmarks(b8, b4), 0);
  EXPECT_EQ(f.ds.CompareBookmarks(b4, f.ds.GetBookmark()), 0);
  EXPECT_TRUE(f.ds.BookmarkValid(b8));

  // Deleting the record invalidates its bookmark; going there keeps the position.
  f.ds.GotoBookmark(b8);
  f.ds.Delete();
  EXPECT_FALSE(f.ds.BookmarkValid(b8));
  // Compared with a bookmark of a deleted row, the result is 2 instead of an order.
  EXPECT_EQ(f.ds.CompareBookmarks(b4, b8), 2);
  f.ds.SetRecNo(2);
  // Going to a deleted row's bookmark raises nothing and leaves the cursor on record 2.
  f.ds.GotoBookmark(b8);
  EXPECT_EQ(f.ds.CurrentId(), 2);
  // FreeBookmark clears the caller's bookmark in place.
  f.ds.FreeBookmark(b4);
  EXPECT_TRUE(b4.empty());
}

TEST(DataSetBookmarks, NoBookmarkWithoutCurrentRecord) {
  Fixture f(0, 2);
  f.ds.Open();
  // With no current record, the bookmark comes back empty.
  EXPECT_TRUE(f.ds.GetBookmark().empty());
  f.ds.Append();
  EXPECT_TRUE(f.ds.GetBookmark().empty());  // a new record has none yet
  // Leaves insert mode so the dataset is in browse when the fixture is destroyed.
  f.ds.Cancel();
}

// --- searching ---------------------------------------------------------------------------

TEST(DataSetFind, FindAppliesRecordFilterEvenWhenNotFiltered) {
  FieldFixture f;
  // Only the ID value is given, so NAME stays unset.
  for (int i = 1; i <= 9; ++i) f.ds.AppendRecord({rtl::Variant(i)});
  // The filter reads the record under test through the field (state dsFilter).
  f.ds.SetOnFilterRecord([](TDataSet* ds, bool& accept) {
    EXPECT_EQ(ds->State(), dsFilter);
    accept = ds->FieldByName(u"ID")->AsInteger() % 3 == 0;
  });
  // Filtering is off, yet the Find calls below still apply the callback.
  EXPECT_FALSE(f.ds.Filtered());
  // Each step names the search method to call, its expected result, and the ID expected
  // afterwards.
  struct Step {
    bool (TDataSet::*find)();
    bool found;
    int id;
  };
  // A failed search leaves the cursor where it was: FindNext after 9 stays on 9, and FindPrior
  // from 3 stays on 3, with Found false.
  std::vector<Step> steps = {
      {&TDataSet::FindFirst, true, 3}, {&TDataSet::FindNext, true, 6},
      {&TDataSet::FindNext, true, 9},  {&TDataSet::FindNext, false, 9},
      {&TDataSet::FindPrior, true, 6}, {&TDataSet::FindLast, true, 9},
      {&TDataSet::FindFirst, true, 3}, {&TDataSet::FindPrior, false, 3},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ((f.ds.*steps[i].find)(), steps[i].found) << "step " << i;
    EXPECT_EQ(f.ds.Found(), steps[i].found) << "step " << i;
    EXPECT_EQ(f.Id(), steps[i].id) << "step " << i;
  }
  // Unfiltered counting still sees every row; filtered, only the accepted ones.
  EXPECT_EQ(f.ds.RecordCount(), 9);
  // Turning filtering on repositions to the first accepted row (ID 3); only accepted rows are then
  // counted and visited.
  f.ds.SetFiltered(true);
  EXPECT_EQ(f.ds.RecordCount(), 3);
  EXPECT_EQ(f.Id(), 3);
  std::vector<int> seen;
  for (f.ds.First(); !f.ds.Eof(); f.ds.Next()) seen.push_back(f.Id());
  EXPECT_EQ(seen, (std::vector<int>{3, 6, 9}));
}

// --- data events ---------------------------------------------------------------------------

TEST(DataSetEvents, LinkHearsEventsInProtocolOrder) {
  // A single-buffer ring, so each Next scrolls the link's window by exactly one.
  Fixture f(3, 1);
  f.ds.Open();
  EXPECT_EQ(f.link.Log, (std::vector<std::string>{"active"}));
  f.link.Log.clear();
  f.ds.Next();
  // Before scrolling, links are asked to check browse mode; the scroll itself is reported with its
  // distance.
  EXPECT_EQ(f.link.Log, (std::vector<std::string>{"checkbrowse", "scroll 1"}));
  f.link.Log.clear();
  f.ds.Edit();
  // Entering edit announces the state change and then a whole-record change.
  EXPECT_EQ(f.link.Log, (std::vector<std::string>{"checkbrowse", "editing", "record"}));
  f.link.Log.clear();
  f.ds.Post();
  // Post first asks the link to push its data into the record ("update"). Then comes the browse
  // check, the return to browsing, and a dataset change.
  EXPECT_EQ(f.link.Log,
            (std::vector<std::string>{"update", "checkbrowse", "browsing", "change"}));
  f.link.Log.clear();
  f.ds.Close();
  // Closing reports only the link becoming inactive.
  EXPECT_EQ(f.link.Log, (std::vector<std::string>{"inactive"}));
}

TEST(DataSetEvents, DisabledControlsHearOneChangeAtTheEnd) {
  Fixture f(6, 2);
  f.ds.Open();
  f.link.Log.clear();
  f.ds.DisableControls();
  // The calls nest: controls come back only when every DisableControls call has a matching
  // EnableControls.
  f.ds.DisableControls();  // nested
  f.ds.Next();
  f.ds.Last();
  f.ds.Edit();
  f.ds.Cancel();
  EXPECT_TRUE(f.link.Log.empty());
  f.ds.EnableControls();
  // The first enable leaves one level still disabled, so nothing is delivered yet.
  EXPECT_TRUE(f.link.Log.empty());
  EXPECT_TRUE(f.ds.ControlsDisabled());
  f.ds.EnableControls();
  // The moves and the edit made while disabled produce no individual events; a single "change" is
  // delivered when controls come back.
  EXPECT_EQ(f.link.Log, (std::vector<std::string>{"change"}));
  EXPECT_FALSE(f.ds.ControlsDisabled());
  EXPECT_EQ(f.ds.CurrentId(), 6);
  // The link's window is rebuilt so that it still contains the now-current last record.
  EXPECT_LT(f.link.ActiveRecord(), f.link.RecordCount());
}

TEST(DataSetEvents, ClosingWhileDisabledTellsLinksAtEnable) {
  Fixture f(3, 1);
  f.ds.Open();
  f.link.Log.clear();
  {
    // The guard disables controls for its scope and enables them again when destroyed.
    TDisableControlsGuard guard(f.ds);
    f.ds.Close();
    EXPECT_TRUE(f.link.Log.empty());
    // While disabled, the link is not told about the close and still reports itself active.
    EXPECT_TRUE(f.link.Active());
  }
  // The deferred close reaches the link only when the guard enables controls again.
  EXPECT_EQ(f.link.Log, (std::vector<std::string>{"inactive"}));
  EXPECT_FALSE(f.link.Active());
}

TEST(DataSetEvents, BeforeAndAfterEventsInOrder) {
  Fixture f(3, 2);
  std::vector<std::string> log;
  // Makes a handler that appends the name to log. Log is captured by reference, and the name by
  // value as a pointer to a string literal.
  auto on = [&](const char* name) { return [&log, name](TDataSet*) { log.push_back(name); }; };
  TDataSet& ds = f.ds;
  ds.BeforeOpen = on("BeforeOpen");
  ds.AfterOpen = on("AfterOpen");
  ds.BeforeClose = on("BeforeClose");
  ds.AfterClose = on("AfterClose");
  ds.BeforeInsert = on("BeforeInsert");
  ds.AfterInsert = on("AfterInsert");
  ds.BeforeEdit = on("BeforeEdit");
  ds.AfterEdit = on("AfterEdit");
  ds.BeforePost = on("BeforePost");
  ds.AfterPost = on("AfterPost");
  ds.BeforeCancel = on("BeforeCancel");
  ds.AfterCancel = on("AfterCancel");
  ds.BeforeDelete = on("BeforeDelete");
  ds.AfterDelete = on("AfterDelete");
  ds.BeforeScroll = on("BeforeScroll");
  ds.AfterScroll = on("AfterScroll");
  ds.OnNewRecord = on("OnNewRecord");
  ds.BeforeRefresh = on("BeforeRefresh");
  ds.AfterRefresh = on("AfterRefresh");

  struct Step {
    std::function<void()> action;
    std::vector<std::string> expected;
  };
  // Opening also fires AfterScroll. Insert and Cancel scroll around the new buffer, and the scroll
  // events come after the Before event of the state change.
  std::vector<Step> steps = {
      {[&] { ds.Open(); }, {"BeforeOpen", "AfterOpen", "AfterScroll"}},
      {[&] { ds.Next(); }, {"BeforeScroll", "AfterScroll"}},
      {[&] { ds.Edit(); }, {"BeforeEdit", "AfterEdit"}},
      {[&] { ds.Post(); }, {"BeforePost", "AfterPost"}},
      {[&] { ds.Insert(); },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
      {[&] { ds.Cancel(); }, {"BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll"}},
      // Moving while editing posts first (the record was not modified: cancel).
      {[&] {
         // Edit's own events are cleared, so only the effects of Next are checked: the unmodified
         // record is cancelled, not posted, before the scroll.
         ds.Edit();
         log.clear();
         ds.Next();
       },
       {"BeforeCancel", "AfterCancel", "BeforeScroll", "AfterScroll"}},
      {[&] { ds.Delete(); }, {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
      {[&] { ds.Refresh(); }, {"BeforeRefresh", "AfterRefresh"}},
      {[&] { ds.Close(); }, {"BeforeClose", "AfterClose"}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    log.clear();
    steps[i].action();
    EXPECT_EQ(log, steps[i].expected) << "step " << i;
  }
}

TEST(DataSetStates, TempStateGuardRestoresOnExceptionAndHoldsEvents) {
  Fixture f(3, 1);
  f.ds.Open();
  f.link.Log.clear();
  try {
    // The guard switches the state to dsFilter and remembers the previous state for the destructor
    // to restore.
    TTempStateGuard guard(f.ds, dsFilter);
    EXPECT_EQ(f.ds.State(), dsFilter);
    EXPECT_EQ(guard.OldState(), dsBrowse);
    // Raised under the temporary state, this event does not reach the link, as the empty log after
    // the block shows.
    f.ds.DataEvent(deDataSetChange, 0);
    // Throwing makes the guard's destructor run during unwinding, which is where the state is
    // restored.
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(f.ds.State(), dsBrowse);
  EXPECT_TRUE(f.link.Log.empty());
  // Once back in browse mode, the same event reaches the link.
  f.ds.DataEvent(deDataSetChange, 0);
  EXPECT_EQ(f.link.Log, std::vector<std::string>{"change"});
}

TEST(DataSetStates, FailedOpenLeavesDataSetClosed) {
  TVectorDataSet ds;
  // An opening event is set, yet the failure must still leave the dataset inactive.
  ds.BeforeOpen = [](TDataSet*) {};
  ds.FieldDefs().Add(u"ID", ftInteger);
  // A persistent field naming a column the definitions lack fails binding.
  TField* stray = ds.FieldDefs().Items(0)->CreateField(nullptr, nullptr, u"ID");
  stray->SetFieldName(u"MISSING");
  std::string err = ErrorOf([&] { ds.Open(); });
  // The dataset has no name, so the message has no prefix.
  EXPECT_EQ(err, "Field 'MISSING' not found");
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.State(), dsInactive);
  // Restoring the name lets Open succeed, so the failed attempt left nothing behind that blocks
  // it.
  stray->SetFieldName(u"ID");
  ds.Open();
  EXPECT_TRUE(ds.Active());
  ds.Close();
  delete stray;
}

// --- errors ---------------------------------------------------------------------------------

TEST(DataSetErrors, MessagesCarryTheComponentName) {
  struct Case {
    const char* name;
    bool open;
    int rows;
    bool readOnly;
    std::function<void(TVectorDataSet&)> action;
    std::string expected;
  };
  // Errors from closed, empty and read-only datasets, from a wrong state or field name, and from
  // an unsupported Locate. Each message is prefixed with the dataset's name.
  std::vector<Case> cases = {
      {"VDS", false, 1, false, [](TVectorDataSet& d) { d.RecordCount(); },
       "VDS: Cannot perform this operation on a closed dataset"},
      {"VDS", false, 1, false, [](TVectorDataSet& d) { d.First(); },
       "VDS: Cannot perform this operation on a closed dataset"},
      {"VDS", true, 1, false, [](TVectorDataSet& d) { d.Post(); },
       "VDS: Dataset not in edit or insert mode"},
      {"VDS", true, 1, false, [](TVectorDataSet& d) { d.FieldByName(u"NOPE"); },
       "VDS: Field 'NOPE' not found"},
      {"VDS", true, 0, false, [](TVectorDataSet& d) { d.Delete(); },
       "VDS: Cannot perform this operation on an empty dataset"},
      {"VDS", true, 1, true, [](TVectorDataSet& d) { d.Edit(); },
       "VDS: Cannot modify a read-only dataset"},
      {"VDS", true, 1, true, [](TVectorDataSet& d) { d.Append(); },
       "VDS: Cannot modify a read-only dataset"},
      {"VDS", true, 1, false, [](TVectorDataSet& d) { d.Locate(u"ID", rtl::Variant(1), {}); },
       "VDS: Operation not supported"},
      {"", false, 1, false, [](TVectorDataSet& d) { d.RecordCount(); },
       "Cannot perform this operation on a closed dataset"},
  };
  for (const Case& c : cases) {
    TVectorDataSet ds;
    ds.SetName(rtl::FromUtf8(c.name));
    ds.AddRows(c.rows);
    ds.SetReadOnly(c.readOnly);
    if (c.open) ds.Open();
    EXPECT_EQ(ErrorOf([&] { c.action(ds); }), c.expected) << c.expected;
    // A refused action on an open dataset must leave it in browse mode.
    if (c.open) EXPECT_EQ(ds.State(), dsBrowse) << c.expected;
  }
}

TEST(DataSetErrors, OpenDataSetRefusesInactiveOnlyOperations) {
  TVectorDataSet ds;
  ds.SetName(u"T1");
  ds.Open();
  EXPECT_EQ(ErrorOf([&] { ds.CheckInactive(); }),
            "T1: Cannot perform this operation on an open dataset");
}

// --- fields through the fixture ------------------------------------------------------------

TEST(DataSetFields, DefaultFieldsEditPostAndCancel) {
  FieldFixture f;
  ASSERT_EQ(f.ds.FieldCount(), 2);
  // No persistent fields exist, so the fields in use are the automatic ones.
  EXPECT_TRUE(f.ds.DefaultFields());
  for (int i = 1; i <= 3; ++i) f.ds.AppendRecord({rtl::Variant(i * 10), rtl::Variant(u"n")});
  f.ds.First();
  EXPECT_EQ(f.Id(), 10);
  f.ds.Edit();
  // Setting a field in edit mode marks the record modified; Cancel then restores the posted value
  // (11).
  f.ds.FieldByName(u"ID")->SetAsInteger(11);
  EXPECT_TRUE(f.ds.Modified());
  f.ds.Post();
  EXPECT_EQ(f.Id(), 11);
  f.ds.Edit();
  f.ds.FieldByName(u"ID")->SetAsInteger(99);
  f.ds.Cancel();
  EXPECT_EQ(f.Id(), 11);
  // Moving with a modified record posts it.
  f.ds.Edit();
  // Field lookup ignores case, so "id" finds ID.
  f.ds.FieldByName(u"id")->SetAsInteger(12);
  // Moving off a modified record posts it, so returning with Prior shows 12.
  f.ds.Next();
  f.ds.Prior();
  EXPECT_EQ(f.Id(), 12);
  EXPECT_EQ(rtl::ToUtf8(f.ds.FieldValues(u"NAME").AsString()), "n");
  f.ds.Close();
  // The automatic fields are removed when the dataset closes.
  EXPECT_EQ(f.ds.FieldCount(), 0);  // automatic fields go with the cursor
}

TEST(DataSetFields, RequiredFieldAndPostErrorActions) {
  FieldFixture f;
  f.ds.FieldByName(u"NAME")->SetRequired(true);
  struct Case {
    TDataAction action;
    std::string expected;
    TDataSetState stateAfter;
  };
  // daFail rethrows the validation error and stays in insert. daAbort raises a different, silent
  // message and also stays. daRetry lets the handler fill NAME, so the second try posts and
  // returns to browse.
  std::vector<Case> cases = {
      {daFail, "VDS: Field 'NAME' must have a value", dsInsert},
      {daAbort, "Operation aborted", dsInsert},
      {daRetry, "<no error>", dsBrowse},
  };
  for (const Case& c : cases) {
    int calls = 0;
    // The handler is replaced on each pass and reads the current case through a reference; it is
    // called exactly once per Post.
    f.ds.OnPostError = [&](TDataSet* ds, EDatabaseError&, TDataAction& action) {
      ++calls;
      action = c.action;
      if (c.action == daRetry) ds->FieldByName(u"NAME")->SetAsString(u"fixed");
    };
    f.ds.Append();
    f.ds.FieldByName(u"ID")->SetAsInteger(1);
    EXPECT_EQ(ErrorOf([&] { f.ds.Post(); }), c.expected);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(f.ds.State(), c.stateAfter);
    // Clears a pending insert so the next pass starts its own Append from browse mode.
    if (f.ds.State() == dsInsert) f.ds.Cancel();
  }
  // Only the retry case posted a row.
  EXPECT_EQ(f.ds.Rows().size(), 1u);
}

TEST(DataSetFields, GetFieldListResolvesNamesInOrder) {
  FieldFixture f;
  std::vector<TField*> list;
  // Names are split at semicolons, trimmed, matched without regard to case, and returned in the
  // order of the text.
  f.ds.GetFieldList(list, u"name; ID");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], f.ds.FieldByName(u"NAME"));
  EXPECT_EQ(list[1], f.ds.FieldByName(u"ID"));
  list.clear();
  // One unknown name fails the whole call with the dataset's prefix.
  EXPECT_EQ(ErrorOf([&] { f.ds.GetFieldList(list, u"ID;X"); }), "VDS: Field 'X' not found");
}

TEST(DataSetFields, ExtractFieldNameSplitsAtSemicolons) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> names;
  };
  // Empty text yields no names because the loop never runs. A trailing semicolon adds no empty
  // name, but an empty name between two semicolons is kept.
  std::vector<Case> cases = {
      {u"", {}},
      {u"A", {u"A"}},
      {u"A;B", {u"A", u"B"}},
      {u" A ; B;", {u"A", u"B"}},
      {u"A;;B", {u"A", u"", u"B"}},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> got;
    size_t pos = 0;
    while (pos < c.text.size()) got.push_back(ExtractFieldName(c.text, pos));
    EXPECT_EQ(got, c.names) << rtl::ToUtf8(c.text);
  }
}

// --- master link ------------------------------------------------------------------------------

TEST(MasterDataLink, ResolvesFieldsAndSignalsMasterChanges) {
  FieldFixture master;
  // The master is filled and then closed, so the link is set up against an inactive master.
  for (int i = 1; i <= 3; ++i) master.ds.AppendRecord({rtl::Variant(i), rtl::Variant(u"m")});
  master.ds.First();
  master.ds.Close();

  TVectorDataSet detail;
  detail.Open();
  TDataSource source;
  source.SetDataSet(&master.ds);
  // The detail is open; the link's events are counted through the two callbacks.
  TMasterDataLink link(&detail);
  int changes = 0;
  int disables = 0;
  link.OnMasterChange = [&] { ++changes; };
  link.OnMasterDisable = [&] { ++disables; };
  link.SetDataSource(&source);
  // With the master closed, no field resolves, and OnMasterDisable has fired once.
  link.SetFieldNames(u"id");
  EXPECT_TRUE(link.Fields().empty());
  EXPECT_EQ(disables, 1);

  // Opening the master resolves "id" to the ID field and signals one master change.
  master.ds.Open();
  ASSERT_EQ(link.Fields().size(), 1u);
  EXPECT_EQ(link.Fields()[0], master.ds.FieldByName(u"ID"));
  EXPECT_EQ(changes, 1);

  master.ds.Next();
  EXPECT_EQ(changes, 2);
  // Entering edit and changing a non-master field signal nothing; changing ID does, and Cancel
  // signals again because the record reverts.
  master.ds.Edit();
  EXPECT_EQ(changes, 2);  // entering edit is no record change for the detail
  master.ds.FieldByName(u"NAME")->SetAsString(u"x");
  EXPECT_EQ(changes, 2);  // not a master field
  master.ds.FieldByName(u"ID")->SetAsInteger(7);
  EXPECT_EQ(changes, 3);
  master.ds.Cancel();
  EXPECT_EQ(changes, 4);

  // A list with one unknown name raises and leaves no fields resolved.
  EXPECT_EQ(ErrorOf([&] { link.SetFieldNames(u"ID;NOPE"); }), "VDS: Field 'NOPE' not found");
  EXPECT_TRUE(link.Fields().empty());
  link.SetFieldNames(u"ID");
  // Setting a valid list while the master is open resolves it and counts as a master change.
  EXPECT_EQ(changes, 5);
  master.ds.Close();
  // Closing the master signals a disable and clears the resolved fields.
  EXPECT_EQ(disables, 2);
  EXPECT_TRUE(link.Fields().empty());

  // A closed detail hears nothing, though the link resolves its fields.
  detail.Close();
  master.ds.Open();
  EXPECT_EQ(link.Fields().size(), 1u);
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(disables, 2);
}

// A detail dataset whose master source is fixed, for the circular-link check.
class TDetailVector : public TVectorDataSet {
 public:
  TDataSource* Master = nullptr;
  // Returns Master as this dataset's own data source, which lets the test build a loop.
  TDataSource* GetDataSource() override { return Master; }
};

TEST(DataSource, RefusesCircularLinks) {
  TDetailVector detail;
  TDataSource source;
  source.SetName(u"DS1");
  detail.Master = &source;
  // Pointing the source at a dataset whose own source is that same source would close a loop, so
  // it is refused and DataSet stays null.
  EXPECT_EQ(ErrorOf([&] { source.SetDataSet(&detail); }),
            "DS1: Circular datalinks are not allowed");
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_TRUE(detail.IsLinkedTo(&source) == false);
  TVectorDataSet other;
  source.SetDataSet(&other);
  // An ordinary dataset is accepted, and the source then counts as linked to it.
  EXPECT_TRUE(other.IsLinkedTo(&source));
}

TEST(DataSource, DataSetDestroyedFirstDetachesSourceAndLinks) {
  TDataSource source;
  TRecordingLink link;
  {
    TVectorDataSet ds;
    ds.AddRows(2);
    source.SetDataSet(&ds);
    link.SetDataSource(&source);
    ds.Open();
    EXPECT_TRUE(link.Active());
  }
  // Destroying the dataset detaches the source, makes the link inactive, and leaves the source's
  // state as inactive.
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(source.State(), dsInactive);
}

}  // namespace
