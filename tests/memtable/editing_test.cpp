// Editing the memory table: where inserted, appended and copied records land,
// auto-increment values, posting edits (with versions), cancelling, deleting
// with and without versioning, record tags, the bulk operations, and that no
// out-of-line block outlives its record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MemTableFixture.h"
#include "dataset/FieldClasses.h"
#include "memtable/vynMemTable.h"
#include "rtl/CodePage.h"

namespace {

using memtest::ColumnInts;
using memtest::ColumnText;
using memtest::ErrorText;
using memtest::MakeTable;
using rtl::Variant;
using vyn::PvynRecord;

// Tests editing in the memory table: where new, appended, moved and copied records land,
// auto-increment and default values, posting with and without versions, cancelling, deleting, tags
// and read-only refusal. KeyTable builds a table whose string S is stored out of line under
// mtpfSmall. The count of live blocks in the shared store therefore shows whether an edit, cancel,
// delete or close leaked or freed a value. StoreRecord maps the cursor's buffer to its store
// record, from which tests follow PrevRecordVersion to older versions. Ints turns a braced list
// into the vector the column helpers return.
std::vector<int> Ints(std::initializer_list<int> v) { return v; }

// A table of K (integer) and S (a string that goes out of line in mtpfSmall).
std::unique_ptr<vyn::TvynMemTable> KeyTable(int rows, bool versioning = false,
                                            vyn::TvynVersioningMode mode = vyn::mtvm1SinceCheckPoint) {
  // Performance, versioning and mode are set before the explicit Open, and rows are appended after
  // it, so with versioning on every row starts as inserted.
  auto t = MakeTable({{u"K", db::ftInteger}, {u"S", db::ftString, 40}}, false);
  t->SetPerformance(vyn::mtpfSmall);
  t->SetEnableVersioning(versioning);
  t->SetVersioningMode(mode);
  t->Open();
  // Row k gets S = "s" plus one digit, so k=3 gives "s3"; a single digit holds only for k up to 9.
  for (int k = 1; k <= rows; ++k) memtest::AppendRow(*t, {k, rtl::String(u"s") + rtl::String(1, char16_t(u'0' + k))});
  return t;
}

// The store record behind the cursor.
PvynRecord StoreRecord(vyn::TvynCustomMemTable& t) {
  PvynRecord buffer = t.CurrentRecordBuffer();
  // Looks the record up by both IDs; the result is the version whose PrevRecordVersion leads to
  // the older ones.
  return t.Common().ResolveStoreRecord(buffer->RecordID, buffer->UniqueRecordID);
}

using memtest::ChainLength;

// Reads K from any version passed in, not only the one the cursor shows.
int StoredK(vyn::TvynCustomMemTable& t, PvynRecord r) { return memtest::StoredInt(t, r, u"K"); }

// Moves to the first record whose integer field holds value.
void GoTo(vyn::TvynCustomMemTable& t, rtl::StringView field, int value) {
  // Scans linearly in the current order; with no match the ASSERT ends only this helper.
  t.First();
  while (!t.Eof() && t.FieldByName(field)->AsInteger() != value) t.Next();
  ASSERT_FALSE(t.Eof()) << "no record with " << value;
}

class EditingTest : public ::testing::Test {
 protected:
  // The ANSI code page is set before each test.
  void SetUp() override { rtl::SetAnsiCodePage("windows-1252"); }
};

// --- placement ------------------------------------------------------------------------------

TEST_F(EditingTest, InsertGoesBeforeTheRecordThatWasCurrent) {
  struct Case {
    int at;  // record number when the insert begins
    std::vector<int> expected;
  };
  // Starting at record 3, 99 lands between 2 and 3; starting at 1 it becomes first; starting at 5
  // it goes before the last record.
  for (const Case& c : {Case{3, Ints({1, 2, 99, 3, 4, 5})}, Case{1, Ints({99, 1, 2, 3, 4, 5})},
                        Case{5, Ints({1, 2, 3, 4, 99, 5})}}) {
    SCOPED_TRACE(c.at);
    // Both paths, Insert with Post and InsertRecord, must give the same order.
    for (bool withValues : {false, true}) {
      auto t = KeyTable(5);
      t->SetRecNo(c.at);
      if (withValues) {
        t->InsertRecord({99});
      } else {
        t->Insert();
        t->FieldByName(u"K")->SetAsInteger(99);
        t->Post();
      }
      // The cursor stays on the new record, at the number where the insert began.
      EXPECT_EQ(t->RecNo(), c.at);
      EXPECT_EQ(t->FieldByName(u"K")->AsInteger(), 99);
      EXPECT_EQ(ColumnInts(*t, u"K"), c.expected);
    }
  }
}

TEST_F(EditingTest, InsertIntoAnEmptyTable) {
  auto t = KeyTable(0);
  t->Insert();
  t->FieldByName(u"K")->SetAsInteger(7);
  t->Post();
  // The cursor is on 7, so 6 goes before it.
  t->InsertRecord({6});
  EXPECT_EQ(ColumnInts(*t, u"K"), Ints({6, 7}));
}

TEST_F(EditingTest, AppendGoesToTheEndWhereverTheCursorIs) {
  for (int at : {1, 3, 5}) {
    auto t = KeyTable(5);
    t->SetRecNo(at);
    t->Append();
    t->FieldByName(u"K")->SetAsInteger(99);
    t->Post();
    t->SetRecNo(at);
    // The cursor is moved back first so that the second append also starts away from the end.
    t->AppendRecord({100});
    EXPECT_EQ(ColumnInts(*t, u"K"), Ints({1, 2, 3, 4, 5, 99, 100}));
  }
}

// --- auto-increment ---------------------------------------------------------------------------

TEST_F(EditingTest, AutoIncrementCountsFromTheMinimumAndFollowsPostedValues) {
  // Trace: three nulls give 1, 2 and 3. Editing the last to 10 makes the next null 11. A typed 20
  // makes the next null 21. A typed 5 leaves the counter alone, so the next null gives 22.
  auto t = MakeTable({{u"ID", db::ftAutoInc}, {u"N", db::ftInteger}}, false);
  t->SetAutoIncMinValue(1);
  t->Open();
  memtest::AppendRows(*t, {{Variant(), 1}, {Variant(), 2}, {Variant(), 3}});
  EXPECT_EQ(ColumnInts(*t, u"ID"), Ints({1, 2, 3}));
  EXPECT_EQ(t->AutoIncValue(), 3);

  t->Last();
  t->Edit();
  t->FieldByName(u"ID")->SetAsInteger(10);
  t->Post();
  memtest::AppendRow(*t, {Variant(), 4});
  // A value typed into a new record moves the counter too.
  memtest::AppendRow(*t, {20, 5});
  memtest::AppendRow(*t, {Variant(), 6});
  EXPECT_EQ(ColumnInts(*t, u"ID"), Ints({1, 2, 10, 11, 20, 21}));
  // A lower value does not move it back.
  memtest::AppendRow(*t, {5, 7});
  memtest::AppendRow(*t, {Variant(), 8});
  EXPECT_EQ(t->AutoIncValue(), 22);
}

TEST_F(EditingTest, IgnoreAutoIncPopulationLeavesTheFieldNull) {
  auto t = MakeTable({{u"ID", db::ftAutoInc}, {u"N", db::ftInteger}});
  t->SetIgnoreAutoIncPopulation(true);
  memtest::AppendRows(*t, {{Variant(), 1}, {Variant(), 2}});
  // Both IDs stay null and read through ColumnInts as INT32_MIN.
  EXPECT_EQ(ColumnInts(*t, u"ID"), Ints({INT32_MIN, INT32_MIN}));
}

TEST_F(EditingTest, DefaultExpressionsAndOnNewRecordFillNewRecords) {
  auto t = MakeTable({{u"ID", db::ftAutoInc}, {u"S", db::ftString, 10}, {u"L", db::ftLargeint}});
  // S has "dflt" before OnNewRecord runs.
  t->FieldByName(u"S")->SetDefaultExpression(u"dflt");
  t->FieldByName(u"L")->SetDefaultExpression(u"12");
  std::vector<std::string> seen;
  t->OnNewRecord = [&](db::TDataSet* ds) {
    // The handler runs after the defaults and before the auto-increment value.
    seen.push_back(rtl::ToUtf8(ds->FieldByName(u"S")->AsString()));
    seen.push_back(ds->FieldByName(u"ID")->IsNull() ? "null" : "set");
  };
  t->Append();
  // The handler saw the default already in S and no ID yet; the ID is filled after it.
  EXPECT_EQ(seen, (std::vector<std::string>{"dflt", "null"}));
  EXPECT_FALSE(t->FieldByName(u"ID")->IsNull());
  EXPECT_TRUE(t->FieldByName(u"L")->IsNull());  // large integers get no default
  t->Post();
  EXPECT_EQ(ColumnText(*t, u"S"), (std::vector<std::string>{"dflt"}));
}

// --- posting edits and versions --------------------------------------------------------------

TEST_F(EditingTest, VersionsKeptPerPostDependOnTheMode) {
  // Chain lengths after three edits: 1 without versioning, 2 when only the checkpoint version is
  // kept, and 4 when every prior version is kept (three plus the current one).
  struct Case {
    bool versioning;
    vyn::TvynVersioningMode mode;
    int chainAfterThreeEdits;
  };
  for (const Case& c : {Case{false, vyn::mtvm1SinceCheckPoint, 1},
                        Case{true, vyn::mtvm1SinceCheckPoint, 2},
                        Case{true, vyn::mtvmAllSinceCheckPoint, 4}}) {
    SCOPED_TRACE(testing::Message() << c.versioning << int(c.mode));
    auto t = KeyTable(2, c.versioning, c.mode);
    t->First();
    // With versioning on, rows appended after it was enabled read as inserted.
    EXPECT_EQ(t->UpdateStatus(), c.versioning ? db::usInserted : db::usUnmodified);
    for (int v : {10, 20, 30}) {
      t->Edit();
      t->FieldByName(u"K")->SetAsInteger(v);
      t->FieldByName(u"S")->SetAsString(u"edited");
      t->Post();
    }
    PvynRecord r = StoreRecord(*t);
    EXPECT_EQ(ChainLength(r), c.chainAfterThreeEdits);
    EXPECT_EQ(StoredK(*t, r), 30);
    EXPECT_EQ(t->UpdateStatus(), db::usModified);
    if (c.versioning) {
      // The oldest version is the record as it was before the first edit.
      PvynRecord oldest = r;
      while (oldest->PrevRecordVersion) oldest = oldest->PrevRecordVersion;
      // The oldest version keeps K=1 and the status inserted, its state at the checkpoint.
      EXPECT_EQ(StoredK(*t, oldest), 1);
      EXPECT_EQ(oldest->UpdateStatus, db::usInserted);
      // OldValue reads the checkpoint value, not the value from the previous post.
      EXPECT_EQ(t->FieldByName(u"S")->OldValue().AsString(), u"s1");
    }
    EXPECT_EQ(ColumnInts(*t, u"K"), Ints({30, 2}));
    t->Close();
    // Closing frees the blocks of the current and the older versions alike.
    EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
  }
}

TEST_F(EditingTest, PostingWithoutChangesKeepsTheStatus) {
  // Edit then Post with no change keeps the status inserted and adds no version, even in the mode
  // that keeps every version.
  auto t = KeyTable(1, true, vyn::mtvmAllSinceCheckPoint);
  t->First();
  t->Edit();
  t->Post();
  EXPECT_EQ(t->UpdateStatus(), db::usInserted);
  EXPECT_EQ(ChainLength(StoreRecord(*t)), 1);
}

TEST_F(EditingTest, CancelLeavesTheStoreAsItWas) {
  auto t = KeyTable(2);
  vyn::TvynBlocks& blocks = t->Common().Blocks();
  // One block per row, for S.
  ASSERT_EQ(blocks.LiveCount(), 2u);
  t->First();
  t->Edit();
  t->FieldByName(u"S")->SetAsString(u"changed");
  t->FieldByName(u"K")->SetAsInteger(50);
  EXPECT_EQ(blocks.LiveCount(), 3u);  // the edit buffer's own block
  t->Cancel();
  EXPECT_EQ(blocks.LiveCount(), 2u);
  // No field is left flagged as modified after Cancel.
  EXPECT_FALSE(t->GetModifiedFlags(0));
  EXPECT_EQ(ColumnText(*t, u"S"), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(ColumnInts(*t, u"K"), Ints({1, 2}));

  // An appended record's block goes with it on Cancel, and the record count is unchanged.
  t->Append();
  t->FieldByName(u"S")->SetAsString(u"new");
  t->Cancel();
  EXPECT_EQ(blocks.LiveCount(), 2u);
  EXPECT_EQ(t->RecordCount(), 2);
}

TEST_F(EditingTest, SettingAValueToNullReleasesTheStoredBlock) {
  auto t = KeyTable(1);
  t->First();
  t->Edit();
  // Clearing S frees the row's only block on Post.
  t->FieldByName(u"S")->Clear();
  t->Post();
  EXPECT_TRUE(t->FieldByName(u"S")->IsNull());
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
}

TEST_F(EditingTest, ADuplicateKeyStoresNothing) {
  auto t = KeyTable(3);
  // A unique index on K makes 2 and 3 duplicates.
  t->AddIndex(u"UQ", u"K", {db::ixUnique});
  const size_t blocks = t->Common().Blocks().LiveCount();
  EXPECT_THROW(memtest::AppendRow(*t, {2, u"dup"}), vyn::EMemTableDupKey);
  // Cancel ends the append state that the failed post left behind, before the next attempt.
  t->Cancel();
  EXPECT_THROW(t->InsertRecord({3, u"dup"}), vyn::EMemTableDupKey);
  // Neither the view nor the store gained a record, and no block leaked.
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_EQ(t->Common().RecordCount(), 3);
  EXPECT_EQ(t->Common().Blocks().LiveCount(), blocks);
}

// --- all-or-nothing posts ---------------------------------------------------------------------

// The references of every index of the table, in order.
std::vector<std::vector<PvynRecord>> IndexContents(vyn::TvynCustomMemTable& t) {
  // Snapshot of each index's record pointers in order, compared after a refused post.
  std::vector<std::vector<PvynRecord>> out;
  for (int n = 0; n < t.Indexes().Count(); ++n) {
    const vyn::TvynIndex* index = t.Indexes().GetIndex(n);
    std::vector<PvynRecord>& refs = out.emplace_back();
    for (int i = 0; i < index->Count(); ++i) refs.push_back(index->Reference(i));
  }
  return out;
}

TEST_F(EditingTest, APostAFilterFunctionRefusesPartWayChangesNothing) {
  // Each change is made to fail inside its post by a filtered index's function, after other work
  // in that post has been done.
  struct Case {
    const char* name;
    bool deleteFirst;  // a free store entry is taken by the new record
    bool versioning;   // an edit then keeps a version, which must go again
    std::function<void(vyn::TvynCustomMemTable&)> change;
  };
  const std::vector<Case> cases = {
      {"append", false, false, [](auto& t) { memtest::AppendRow(t, {9, u"new"}); }},
      {"append into a free entry", true, false, [](auto& t) { memtest::AppendRow(t, {9, u"new"}); }},
      {"insert", false, false,
       [](auto& t) {
         GoTo(t, u"K", 2);
         t.Insert();
         t.FieldByName(u"K")->SetAsInteger(9);
         t.Post();
       }},
      {"insert with values", false, false, [](auto& t) { t.InsertRecord({9, u"new"}); }},
      {"edit", false, true,
       [](auto& t) {
         GoTo(t, u"K", 2);
         t.Edit();
         t.FieldByName(u"K")->SetAsInteger(9);  // moves in BYK before F refuses
         t.FieldByName(u"S")->SetAsString(u"changed");
         t.Post();
       }},
      {"copy", false, false, [](auto& t) { EXPECT_TRUE(t.CopyRecord(1, -1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = KeyTable(4, c.versioning);
    t->AddIndex(u"BYK", u"K", {});
    bool refuse = false;
    // The filter function throws while refuse is set, failing the post part way through.
    t->AddFilteredIndex(u"F", u"K", {}, u"", {},
                        [&](vyn::TvynCustomMemTable*, vyn::TvynIndex*, bool&) {
                          if (refuse) throw vyn::EMemTableError("refused");
                        });
    // Deleting row 3 first leaves a free store entry for the new record to take.
    if (c.deleteFirst) {
      GoTo(*t, u"K", 3);
      t->Delete();
    }
    // Snapshots of the indexes, the store list, the free entries and the live blocks, taken before
    // the refused change.
    const auto indexes = IndexContents(*t);
    const std::vector<PvynRecord> store = t->Common().RecordList();
    const int freeEntries = t->Common().DeletedRecordCount();
    const size_t blocks = t->Common().Blocks().LiveCount();

    refuse = true;
    EXPECT_EQ(ErrorText<vyn::EMemTableError>([&] { c.change(*t); }), "refused");
    EXPECT_EQ(IndexContents(*t), indexes);
    EXPECT_EQ(t->Common().RecordList(), store);
    EXPECT_EQ(t->Common().DeletedRecordCount(), freeEntries);
    refuse = false;
    // A change whose failure leaves the table browsing has no buffer left to post, so the rows and
    // the block count must match the state before it.
    if (t->State() == db::dsBrowse) {
      EXPECT_EQ(ColumnInts(*t, u"K"), c.deleteFirst ? Ints({1, 2, 4}) : Ints({1, 2, 3, 4}));
      EXPECT_EQ(t->Common().Blocks().LiveCount(), blocks);
      continue;
    }
    // The buffer keeps the new values: once the filter admits them, the post succeeds.
    t->Post();
    EXPECT_EQ(t->FieldByName(u"K")->AsInteger(), 9);
    // The out-of-line value too (a new record takes the buffer's blocks).
    const char16_t* kept = std::string(c.name).rfind("append", 0) == 0 ? u"new"
                           : std::string(c.name) == "edit"              ? u"changed"
                                                                        : u"";
    EXPECT_EQ(t->FieldByName(u"S")->AsString(), kept);
    // F holds every record once the filter admits them all.
    EXPECT_EQ(t->Indexes().Get(u"F")->Count(), t->RecordCount());
    if (c.versioning) {
      // There is one version behind the current one after the successful edit, in KeyTable's
      // default keep-one mode.
      EXPECT_EQ(ChainLength(StoreRecord(*t)), 2);
    }
  }
}

TEST_F(EditingTest, AnExhaustedBookmarkCounterStoresNothing) {
  auto t = KeyTable(2);
  // The unique-ID counter is set one below INT32_MAX, so the next new record fails with a fatal
  // error.
  t->Common().SetUniqueRecordID(0x7FFFFFFE);
  EXPECT_THROW(memtest::AppendRow(*t, {3, u"s3"}), vyn::EMemTableFatalError);
  // Cancel ends the failed append before the insert is tried.
  t->Cancel();
  EXPECT_THROW(t->InsertRecord({4, u"s4"}), vyn::EMemTableFatalError);
  EXPECT_EQ(t->Common().RecordCount(), 2);
  t->Common().RebuildIndexes();  // a record left in the store would turn up here
  EXPECT_EQ(ColumnInts(*t, u"K"), Ints({1, 2}));
}

TEST_F(EditingTest, AutoRepositionFollowsAnEditedRecordInASortedIndex) {
  // With either setting, the edited record ends up last in K order.
  for (bool reposition : {false, true}) {
    auto t = KeyTable(5);
    t->SetIndexFieldNames(u"K");
    t->SetAutoReposition(reposition);
    t->SetRecNo(2);
    t->Edit();
    t->FieldByName(u"K")->SetAsInteger(9);
    t->Post();
    EXPECT_EQ(ColumnInts(*t, u"K"), Ints({1, 3, 4, 5, 9}));
  }
  auto t = KeyTable(5);
  t->SetIndexFieldNames(u"K");
  t->SetAutoReposition(true);
  t->SetRecNo(2);
  t->Edit();
  t->FieldByName(u"K")->SetAsInteger(9);
  t->Post();
  EXPECT_EQ(t->FieldByName(u"K")->AsInteger(), 9);
  // With AutoReposition on, the cursor follows the record to its new position, 5.
  EXPECT_EQ(t->RecNo(), 5);
}

// --- deleting -------------------------------------------------------------------------------

TEST_F(EditingTest, UnversionedDeleteFreesTheRecordAndReusesItsID) {
  auto t = KeyTable(3);
  t->SetRecNo(2);
  // The store slot of record 2, checked after the delete and expected again for the next append.
  const int32_t id = t->CurrentRecordBuffer()->RecordID;
  t->Delete();
  EXPECT_EQ(ColumnInts(*t, u"K"), Ints({1, 3}));
  // Without versioning the slot is emptied and the row's block freed, leaving 2.
  EXPECT_EQ(t->Common().Records(id), nullptr);
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 2u);
  EXPECT_TRUE(t->IsDataModified());

  // The append takes the freed slot, so the store count is back to 3.
  memtest::AppendRow(*t, {4, u"s4"});
  t->Last();
  EXPECT_EQ(t->CurrentRecordBuffer()->RecordID, id);
  EXPECT_EQ(t->Common().RecordCount(), 3);
}

TEST_F(EditingTest, VersionedDeleteKeepsTheRecordAsDeleted) {
  auto t = KeyTable(3, true);
  t->SetRecNo(2);
  const int32_t id = t->CurrentRecordBuffer()->RecordID;
  t->Delete();
  EXPECT_EQ(ColumnInts(*t, u"K"), Ints({1, 3}));
  EXPECT_EQ(t->RecordCount(), 2);
  PvynRecord kept = t->Common().Records(id);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->UpdateStatus, db::usDeleted);
  // The chain holds the deleted entry plus the version before it, which keeps K=2 and the status
  // inserted.
  EXPECT_EQ(ChainLength(kept), 2);
  EXPECT_EQ(kept->PrevRecordVersion->UpdateStatus, db::usInserted);
  EXPECT_EQ(StoredK(*t, kept->PrevRecordVersion), 2);
  // DeletedCount counts the deleted record kept in the store.
  EXPECT_EQ(t->Common().DeletedCount(), 1);
  // The deleted record keeps its slot: a new record gets a new ID.
  memtest::AppendRow(*t, {4, u"s4"});
  // The deleted record keeps its slot, so the store now holds 4.
  EXPECT_EQ(t->Common().RecordCount(), 4);
  t->Close();
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
}

TEST_F(EditingTest, DeleteRecordsDeletesEveryVisibleRecord) {
  auto t = KeyTable(4);
  // Returns how many records it deleted: 4, then 0 on the empty table.
  EXPECT_EQ(t->DeleteRecords(), 4);
  EXPECT_EQ(t->RecordCount(), 0);
  EXPECT_EQ(t->DeleteRecords(), 0);
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
}

TEST_F(EditingTest, EmptyTableReportsProgressAndFreesEverything) {
  auto t = KeyTable(4, true);
  // Only the empty operation reports progress.
  t->SetProgressFlags(vyn::TvynProgressCodes{vyn::mtpcEmpty});
  std::vector<int> progress;
  t->OnProgress = [&](vyn::TvynCustomMemTable*, int pct, vyn::TvynProgressCode code) {
    EXPECT_EQ(code, vyn::mtpcEmpty);
    progress.push_back(pct);
  };
  t->First();
  // The edit leaves a version, so EmptyTable must free versions too.
  t->Edit();
  t->FieldByName(u"K")->SetAsInteger(40);
  t->Post();
  t->EmptyTable();
  // Progress is reported at the start and at the end.
  EXPECT_EQ(progress, Ints({0, 100}));
  EXPECT_EQ(t->RecordCount(), 0);
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
  // The table stays usable after emptying.
  memtest::AppendRow(*t, {1, u"again"});
  EXPECT_EQ(ColumnInts(*t, u"K"), Ints({1}));
  t->OnProgress = nullptr;  // closing empties the table again; `progress` dies first
}

// --- reordering and copying -------------------------------------------------------------------

TEST_F(EditingTest, MoveRecordReordersTheRowOrderOnly) {
  struct Case {
    int source, destination;
    bool moved;
    std::vector<int> expected;
  };
  // Positions are 1-based. The same position, source 0, and destination 6 with five rows all
  // return false and leave the order unchanged.
  const std::vector<Case> cases = {
      {5, 1, true, Ints({5, 1, 2, 3, 4})}, {1, 5, true, Ints({2, 3, 4, 5, 1})},
      {2, 4, true, Ints({1, 3, 4, 2, 5})}, {3, 3, false, Ints({1, 2, 3, 4, 5})},
      {0, 2, false, Ints({1, 2, 3, 4, 5})}, {2, 6, false, Ints({1, 2, 3, 4, 5})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << "->" << c.destination);
    auto t = KeyTable(5);
    EXPECT_EQ(t->MoveRecord(c.source, c.destination), c.moved);
    EXPECT_EQ(ColumnInts(*t, u"K"), c.expected);
  }
  auto t = KeyTable(5);
  t->SetIndexFieldNames(u"K");
  // A sorted index refuses moves.
  EXPECT_FALSE(t->MoveRecord(5, 1));
  EXPECT_EQ(ColumnInts(*t, u"K"), Ints({1, 2, 3, 4, 5}));

  auto u = KeyTable(5);
  u->SetRecNo(4);
  // Moves the current record, 4, to position 1.
  EXPECT_TRUE(u->MoveCurRecord(1));
  EXPECT_EQ(ColumnInts(*u, u"K"), Ints({4, 1, 2, 3, 5}));
}

TEST_F(EditingTest, CopyRecordAddsACopyWithItsOwnValuesAndNewAutoInc) {
  struct Case {
    int source, destination;
    bool copied;
    std::vector<int> ids;
  };
  // Destination -1 appends; otherwise the copy lands at that position, so copying row 3 to 1 gives
  // 4,1,2,3. With three rows, the same position, source 4, destination 4 and destination -2 are
  // refused.
  const std::vector<Case> cases = {
      {2, -1, true, Ints({1, 2, 3, 4})}, {3, 1, true, Ints({4, 1, 2, 3})},
      {1, 3, true, Ints({1, 2, 4, 3})},  {2, 2, false, Ints({1, 2, 3})},
      {4, -1, false, Ints({1, 2, 3})},   {1, 4, false, Ints({1, 2, 3})},
      {1, -2, false, Ints({1, 2, 3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << "->" << c.destination);
    auto t = MakeTable({{u"ID", db::ftAutoInc}, {u"S", db::ftString, 40}}, false);
    t->SetPerformance(vyn::mtpfSmall);
    t->SetAutoIncMinValue(1);
    t->Open();
    memtest::AppendRows(*t, {{Variant(), u"a"}, {Variant(), u"b"}, {Variant(), u"c"}});
    // Cleared so that IsDataModified reflects only the copy.
    t->ClearModified();
    EXPECT_EQ(t->CopyRecord(c.source, c.destination), c.copied);
    EXPECT_EQ(ColumnInts(*t, u"ID"), c.ids);
    EXPECT_EQ(t->IsDataModified(), c.copied);
    if (c.copied) {
      // The copy took the next value, 4.
      EXPECT_EQ(t->AutoIncValue(), 4);
      // The copy owns its block: changing the original leaves it alone.
      GoTo(*t, u"ID", c.source);
      t->Edit();
      t->FieldByName(u"S")->SetAsString(u"changed");
      t->Post();
      GoTo(*t, u"ID", 4);
      EXPECT_EQ(t->FieldByName(u"S")->AsString(), c.source == 1 ? u"a" : (c.source == 2 ? u"b" : u"c"));
    }
    t->Close();
    EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
  }
  auto t = KeyTable(3);
  t->SetIndexFieldNames(u"K");
  // A sorted index refuses copies.
  EXPECT_FALSE(t->CopyRecord(1, -1));
  EXPECT_EQ(t->RecordCount(), 3);
}

// --- permissions, tags, status ---------------------------------------------------------------

TEST_F(EditingTest, ReadOnlyTableRefusesEveryChangeUnlessIgnored) {
  auto t = KeyTable(2);
  t->SetReadOnly(true);
  EXPECT_FALSE(t->CanModify());
  // The framework's error text, which names the table.
  const std::string refused = "vynMemTable1: Cannot modify a read-only dataset";
  EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { t->Edit(); }), refused);
  EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { t->Append(); }), refused);
  EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { t->InsertRecord({3}); }), refused);
  EXPECT_EQ(t->RecordCount(), 2);
  // IgnoreReadOnly lets changes through while ReadOnly stays set.
  t->SetIgnoreReadOnly(true);
  EXPECT_TRUE(t->CanModify());
  memtest::AppendRow(*t, {3, u"s3"});
  EXPECT_EQ(t->RecordCount(), 3);
}

TEST_F(EditingTest, RecordTagIsKeptWithTheStoredRecord) {
  auto t = KeyTable(0);
  // With no records, reading or setting a tag raises.
  EXPECT_EQ(ErrorText<vyn::EMemTableError>([&] { t->RecordTag(); }), "No current record.");
  EXPECT_EQ(ErrorText<vyn::EMemTableError>([&] { t->SetRecordTag(1); }), "No current record.");
  memtest::AppendRows(*t, {{1}, {2}});
  t->First();
  t->SetRecordTag(77);
  EXPECT_EQ(t->RecordTag(), 77);
  t->Next();
  // Tags are per record, so the second record has 0.
  EXPECT_EQ(t->RecordTag(), 0);
  t->First();
  EXPECT_EQ(t->RecordTag(), 77);
  // An edit keeps the tag.
  t->Edit();
  t->FieldByName(u"K")->SetAsInteger(5);
  t->Post();
  // The tag survives an edit and a Refresh.
  t->Refresh();
  EXPECT_EQ(t->RecordTag(), 77);
  // A new record has none yet in the store.
  t->Append();
  // A record being appended is not in the store yet, so setting its tag raises.
  EXPECT_EQ(ErrorText<vyn::EMemTableError>([&] { t->SetRecordTag(3); }), "No current record.");
  t->Cancel();
}

TEST_F(EditingTest, EveryBlockIsReleasedAfterAMixedSession) {
  // S and B each take a block per row under mtpfSmall, and every version is kept.
  auto t = MakeTable({{u"K", db::ftInteger}, {u"S", db::ftString, 40}, {u"B", db::ftBlob}}, false);
  t->SetPerformance(vyn::mtpfSmall);
  t->SetEnableVersioning(true);
  t->SetVersioningMode(vyn::mtvmAllSinceCheckPoint);
  t->Open();
  auto* blob = static_cast<db::TBlobField*>(t->FieldByName(u"B"));
  for (int k = 1; k <= 6; ++k) {
    t->Append();
    t->FieldByName(u"K")->SetAsInteger(k);
    t->FieldByName(u"S")->SetAsString(u"text");
    blob->SetBlobBytes(std::string(static_cast<size_t>(k) * 10, 'b'));
    t->Post();
  }
  // Six rows, each with S and B, make 12 blocks.
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 12u);
  t->First();
  t->Edit();
  blob->SetBlobBytes("new");
  t->Post();  // one version with its own 2 blocks; the new blob replaced the old
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 14u);
  t->Next();
  t->Delete();  // a version with 2 blocks is kept
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 16u);
  EXPECT_TRUE(t->CopyRecord(1, -1));
  // The copy has its own two blocks.
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 18u);
  t->Last();
  t->Edit();
  t->FieldByName(u"S")->SetAsString(u"pending");
  t->Cancel();
  // Cancel frees the edit buffer's block.
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 18u);
  t->Close();
  // Close frees every block, including those of kept versions.
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
}

}  // namespace
