// The row order of a table that only appended holds the record numbered i at
// position i, and answers a record's position from its ID without a descent
// (TvynIndex::RecordIDsInOrder). Every other change of the row order must end
// that, or positions come out wrong. Checked against a walk of the row order:
// the position of every stored record (SearchRecordID), and the position the
// index set's key search answers (row order current, the search going through
// an index on the key), through random appends, inserts at the cursor,
// deletes (the last record and others), edits, moved and copied records,
// rebuilds of the row order and emptying the table; and deletes at the front.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "MemTableFixture.h"
#include "memtable/compare/vynFieldList.h"
#include "memtable/index/vynIndex.h"
#include "memtable/index/vynIndexes.h"
#include "memtable/store/vynCommon.h"

namespace {

using vyn::PvynRecord;
using vyn::TvynIndex;

// The position of the record numbered `id` in `rows`, by walking it; -1 if absent.
int WalkPosition(const TvynIndex& rows, int32_t id) {
  for (int i = 0; i < rows.Count(); ++i)
    if (rows.Reference(i)->RecordID == id) return i;
  return -1;
}

// The first position of `rows` whose record has K == key, by walking it; -1 if none.
int WalkKey(vyn::TvynCustomMemTable& t, const TvynIndex& rows, int32_t key) {
  db::TField* k = t.FieldByName(u"K");
  for (int i = 0; i < rows.Count(); ++i) {
    const uint8_t* p = t.Common().GetFieldPointer(rows.Reference(i), k);
    int32_t value = 0;
    std::memcpy(&value, p + 1, sizeof value);
    if (p[0] != 0 && value == key) return i;
  }
  return -1;
}

void ExpectPositionsAsTheWalk(vyn::TvynCustomMemTable& t, const char* step) {
  const TvynIndex& rows = *t.Indexes().RowOrderIndex();
  int32_t highest = -1;
  for (PvynRecord record : t.Common().RecordList()) {
    if (record == nullptr) continue;
    highest = std::max(highest, record->RecordID);
    int index = -2;
    const_cast<TvynIndex&>(rows).SearchRecordID(record->RecordID, index);
    ASSERT_EQ(index, WalkPosition(rows, record->RecordID))
        << step << ", record " << record->RecordID << " of " << rows.Count();
  }
  // An ID no record holds.
  int index = -2;
  const_cast<TvynIndex&>(rows).SearchRecordID(std::max(highest, rows.Count()) + 5, index);
  EXPECT_EQ(index, -1) << step;
}

void ExpectKeySearchesAsTheWalk(vyn::TvynCustomMemTable& t, const vyn::TvynFieldList& list,
                                PvynRecord key, const char* step) {
  const TvynIndex& rows = *t.Indexes().RowOrderIndex();
  uint8_t* p = t.Common().GetFieldPointer(key, t.FieldByName(u"K"));
  for (int32_t value = 0; value < 40; value += 3) {
    p[0] = 1;
    std::memcpy(p + 1, &value, sizeof value);
    int index = -2;
    bool found = false;
    t.Indexes().Search(list, key, vyn::mtstFirst, false, false, false, index, found);
    const int want = WalkKey(t, rows, value);
    ASSERT_EQ(found, want >= 0) << step << ", key " << value;
    if (found) {
      ASSERT_EQ(index, want) << step << ", key " << value;
    }
  }
}

TEST(RowOrderRecordIDs, PositionsFromIDsAsTheWalkFindsThem) {
  auto t = memtest::MakeTable({{u"K", db::ftInteger}, {u"S", db::ftString, 12}});
  // Few distinct keys: the search through the index must answer the match that
  // comes first in row order.
  t->AddIndex(u"BYK", u"K", {});
  vyn::TvynFieldList list;
  list.Build(t.get(), u"K");
  PvynRecord key = t->Common()._InternalAllocRecord();
  const TvynIndex* rows = t->Indexes().RowOrderIndex();

  std::mt19937 rng(11);
  auto randomKey = [&] { return static_cast<int>(rng() % 60); };
  auto append = [&] { memtest::AppendRow(*t, {randomKey(), "x"}); };

  for (int i = 0; i < 300; ++i) append();
  EXPECT_TRUE(rows->RecordIDsInOrder());
  ExpectPositionsAsTheWalk(*t, "appends");
  ExpectKeySearchesAsTheWalk(*t, list, key, "appends");

  const char* names[] = {"append", "insert", "delete last", "delete", "edit",
                         "move",   "copy",   "rebuild",     "empty"};
  int kept = 0;  // checks made while the row order still held IDs in order
  for (int round = 0; round < 400; ++round) {
    const int count = t->RecordCount();
    int op = static_cast<int>(rng() % 100);
    op = op < 40 ? 0 : op < 50 ? 1 : op < 60 ? 2 : op < 68 ? 3 : op < 78 ? 4 : op < 86 ? 5
       : op < 92 ? 6 : op < 99 ? 7 : 8;
    if (count == 0 && op >= 2 && op <= 6) op = 0;
    const int at = count > 0 ? 1 + static_cast<int>(rng() % static_cast<unsigned>(count)) : 1;
    switch (op) {
      case 0:
        append();
        break;
      case 1:
        if (count > 0) t->SetRecNo(at);
        t->Insert();
        t->FieldByName(u"K")->SetAsInteger(randomKey());
        t->Post();
        break;
      case 2:
        t->Last();
        t->Delete();
        break;
      case 3:
        t->SetRecNo(at);
        t->Delete();
        break;
      case 4:
        t->SetRecNo(at);
        t->Edit();
        t->FieldByName(u"K")->SetAsInteger(randomKey());
        t->Post();
        break;
      case 5:
        t->MoveRecord(at, 1 + static_cast<int>(rng() % static_cast<unsigned>(count)));
        break;
      case 6:
        t->CopyRecord(at, rng() % 2 ? -1 : 1 + static_cast<int>(rng() % static_cast<unsigned>(count)));
        break;
      case 7:
        t->Indexes().RowOrderIndex()->Rebuild();
        break;
      case 8:
        t->EmptyTable();
        break;
    }
    kept += rows->RecordIDsInOrder() ? 1 : 0;
    ExpectPositionsAsTheWalk(*t, names[op]);
    ExpectKeySearchesAsTheWalk(*t, list, key, names[op]);
    if (HasFatalFailure()) return;
  }
  // Both kinds of row order were met: rebuilds, emptying and deletes of the last
  // record bring the fact back, other changes end it.
  EXPECT_GT(kept, 20);
  EXPECT_LT(kept, 380);
  t->Common()._InternalFreeRecord(key, true, false);
}

// Deletes at the front leave IDs that run on from the first record's; a delete
// in the middle leaves a gap after which that guess misses and the search must
// still find every record.
TEST(RowOrderRecordIDs, PositionsAfterDeletesAtTheFront) {
  auto t = memtest::MakeTable({{u"K", db::ftInteger}, {u"S", db::ftString, 12}});
  for (int i = 0; i < 120; ++i) memtest::AppendRow(*t, {i, "x"});
  for (int i = 0; i < 30; ++i) {
    t->First();
    t->Delete();
    ExpectPositionsAsTheWalk(*t, "delete first");
    if (i == 12) {
      t->SetRecNo(40);
      t->Delete();
      ExpectPositionsAsTheWalk(*t, "delete in the middle");
    }
    if (HasFatalFailure()) return;
  }
}

}  // namespace
