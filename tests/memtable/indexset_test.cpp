// The index set of a table and the table-level index operations: lookups,
// AddIndex / DeleteIndex / UpdateIndexes, IndexFieldNames and IndexName,
// uniqueness on post, upkeep with EnableIndexes off, versioned deletes, key
// searches through the set and the insert/append placement rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dataset/Field.h"
#include "dataset/IndexDefs.h"
#include "memtable/vynMemTable.h"
#include "tests/memtable/MemTableFixture.h"

namespace {

using namespace vyn;
using memtest::ColumnInts;
using memtest::ColumnText;
using memtest::ErrorText;

std::unique_ptr<TvynMemTable> NumbersTable() {
  auto t = memtest::MakeTable({{u"K", db::ftInteger}, {u"S", db::ftString, 10}});
  memtest::AppendRows(*t, {{30, "c"}, {10, "a"}, {20, "b"}, {10, "d"}, {40, "e"}});
  return t;
}

// Names of the indexes of the set, in set order.
std::vector<std::string> IndexNames(TvynCustomMemTable& t) {
  std::vector<std::string> out;
  for (int i = 0; i < t.Indexes().Count(); ++i) out.push_back(rtl::ToUtf8(t.Indexes().GetIndex(i)->Name()));
  return out;
}

// --- lookups ----------------------------------------------------------------------------------

TEST(IndexSetTest, LookupsIgnoreCase) {
  auto t = NumbersTable();
  TvynIndex* byK = t->AddIndex(u"ByK", u"K", {});
  TvynIndex* byS = t->AddIndex(u"ByS", u"S;K", {});
  TvynIndexes& set = t->Indexes();
  EXPECT_EQ(set.Get(u"byk"), byK);
  EXPECT_EQ(set.Get(u"BYS"), byS);
  EXPECT_EQ(set.Get(u"__mt__roworder_"), set.RowOrderIndex());
  EXPECT_EQ(set.Get(u"nothing"), nullptr);
  EXPECT_EQ(set.GetByFieldNames(u"s;k"), byS);
  EXPECT_EQ(set.GetByFieldNames(u"S"), nullptr);  // the text must match exactly
  EXPECT_EQ(set.GetByFieldNames(u"S; K"), nullptr);
  EXPECT_EQ(set.GetIndex(-1), nullptr);
  EXPECT_EQ(set.GetIndex(set.Count()), nullptr);
  EXPECT_EQ(t->GetIndexByName(u"BYK"), byK);
}

TEST(IndexSetTest, AddFromDefinitionWithoutFieldsRaises) {
  auto t = NumbersTable();
  db::TIndexDefs defs;
  db::TIndexDef* def = defs.Add(u"E", u"", {});
  EXPECT_EQ(ErrorText<EMemTableError>([&] { t->Indexes().Add(*def); }),
            "Missing Name or FieldNames in IndexDef!");
}

TEST(IndexSetTest, ClearKeepsOnlyTheRowOrderIndex) {
  auto t = NumbersTable();
  t->AddIndex(u"A", u"K", {});
  t->AddIndex(u"B", u"S", {});
  t->Indexes().Clear();
  EXPECT_EQ(IndexNames(*t), (std::vector<std::string>{"__MT__ROWORDER_"}));
  EXPECT_TRUE(t->Indexes().RowOrderIndex()->IsDirty());
  EXPECT_EQ(t->Indexes().RowOrderIndex()->Count(), 0);
}

TEST(IndexSetTest, RebuildOfUnknownIndexRaises) {
  auto t = NumbersTable();
  EXPECT_THROW(t->Indexes().ReBuild(u"NOPE"), EMemTableError);
}

// --- AddIndex / DeleteIndex -------------------------------------------------------------------

TEST(IndexSetTest, AddIndexBuildsTheIndexAndItsDefinition) {
  auto t = NumbersTable();
  TvynIndex* idx = t->AddIndex(u"IDX", u"K", {db::ixDescending});
  ASSERT_NE(idx, nullptr);
  EXPECT_EQ(t->IndexDefs().Count(), 1);
  EXPECT_FALSE(idx->IsDirty());
  EXPECT_TRUE(idx->IsOrdered());
  EXPECT_EQ(idx->Count(), 5);
  t->SetIndexName(u"idx");
  EXPECT_EQ(t->CurIndex(), idx);
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{40, 30, 20, 10, 10}));
  EXPECT_TRUE(t->GetIsIndexField(t->FieldByName(u"K")));
  EXPECT_FALSE(t->GetIsIndexField(t->FieldByName(u"S")));
  EXPECT_EQ(t->IndexFieldCount(), 1);
  EXPECT_EQ(t->GetIndexField(0), t->FieldByName(u"K"));
  EXPECT_EQ(t->GetIndexField(1), nullptr);

  t->DeleteIndex(u"IDX");
  EXPECT_EQ(t->IndexDefs().Count(), 0);
  EXPECT_EQ(t->Indexes().Get(u"IDX"), nullptr);
  EXPECT_EQ(t->CurIndex(), t->Indexes().RowOrderIndex());
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{30, 10, 20, 10, 40}));
}

TEST(IndexSetTest, FailingAddIndexLeavesNothingBehind) {
  auto t = memtest::MakeTable({{u"K", db::ftInteger}, {u"B", db::ftBlob}, {u"G", db::ftGraphic}});
  memtest::AppendRows(*t, {{1}, {1}});
  struct Case {
    const char16_t* fields;
    db::TIndexOptions options;
    std::string message;
  };
  const Case cases[] = {
      {u"B", {}, "Can't index on field B"},
      {u"K;G", {}, "Can't index on field G"},
      {u"K", {db::ixUnique}, "IDX : Duplicate index value. Operation aborted."},
  };
  for (const Case& c : cases) {
    const int before = t->Indexes().Count();
    EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { t->AddIndex(u"IDX", c.fields, c.options); }),
              c.message);
    EXPECT_EQ(t->IndexDefs().Count(), 0);
    EXPECT_EQ(t->Indexes().Count(), before);
    EXPECT_EQ(t->Indexes().Get(u"IDX"), nullptr);
    EXPECT_EQ(t->Indexes().RowOrderIndex()->DependantIndexes().Count(), before - 1);
  }
}

TEST(IndexSetTest, AddIndexWithTakenNameKeepsTheExistingIndex) {
  auto t = NumbersTable();
  TvynIndex* first = t->AddIndex(u"IDX", u"K", {});
  EXPECT_THROW(t->AddIndex(u"idx", u"S", {}), db::EDatabaseError);
  EXPECT_EQ(t->Indexes().Get(u"IDX"), first);
  EXPECT_EQ(t->IndexDefs().Count(), 1);
}

TEST(IndexSetTest, FilteredIndexTakesOnlyAcceptedRecords) {
  auto t = NumbersTable();
  db::TField* k = t->FieldByName(u"K");
  TvynIndex* idx = t->AddFilteredIndex(u"F", u"K", {}, u"", {},
                                       [k](TvynCustomMemTable*, TvynIndex*, bool& accept) {
                                         accept = k->AsInteger() >= 20;
                                       });
  EXPECT_TRUE(idx->IsFiltered());
  t->SetIndexName(u"F");
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{20, 30, 40}));
  memtest::AppendRow(*t, {5, "x"});
  memtest::AppendRow(*t, {25, "y"});
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{20, 25, 30, 40}));
  // A filter text the parser refuses leaves neither index nor definition behind.
  EXPECT_THROW(t->AddFilteredIndex(u"G", u"K", {}, u"K >", {}, nullptr), db::EDatabaseError);
  EXPECT_EQ(t->Indexes().Get(u"G"), nullptr);
  EXPECT_EQ(t->IndexDefs().Count(), 1);
}

// --- IndexFieldNames and IndexName ------------------------------------------------------------

TEST(IndexSetTest, IndexFieldNamesReusesOrMakesDefaultIndexes) {
  auto t = NumbersTable();
  const int base = t->Indexes().Count();
  t->SetIndexFieldNames(u"K");
  TvynIndex* first = t->CurIndex();
  EXPECT_EQ(rtl::ToUtf8(first->Name()), "__MT__DEFAULT_");
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{10, 10, 20, 30, 40}));
  t->SetIndexFieldNames(u"K");
  EXPECT_EQ(t->CurIndex(), first);
  EXPECT_EQ(t->Indexes().Count(), base + 1);

  t->SetIndexFieldNames(u"S:D");
  EXPECT_EQ(t->Indexes().Count(), base + 2);
  EXPECT_EQ(rtl::ToUtf8(t->CurIndex()->Name()), "__MT__DEFAULT_");
  EXPECT_NE(t->CurIndex(), first);
  EXPECT_EQ(ColumnText(*t, u"S"), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
  EXPECT_EQ(rtl::ToUtf8(t->IndexFieldNames()), "S:D");

  t->SetIndexFieldNames(u"");
  EXPECT_EQ(t->CurIndex(), t->Indexes().RowOrderIndex());
  EXPECT_TRUE(t->IndexName().empty());
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{30, 10, 20, 10, 40}));
}

TEST(IndexSetTest, SwitchingKeepsTheCursorOnItsRecord) {
  auto t = NumbersTable();
  t->First();
  t->Next();
  t->Next();  // K = 20, S = "b"
  t->SetIndexFieldNames(u"S:D");
  EXPECT_EQ(rtl::ToUtf8(t->FieldByName(u"S")->AsString()), "b");
  EXPECT_EQ(t->RecNo(), 4);
  t->SetIndexFieldNames(u"");
  EXPECT_EQ(rtl::ToUtf8(t->FieldByName(u"S")->AsString()), "b");
  EXPECT_EQ(t->RecNo(), 3);
}

TEST(IndexSetTest, UnknownIndexNameKeepsTheCurrentIndex) {
  auto t = NumbersTable();
  TvynIndex* idx = t->AddIndex(u"IDX", u"K", {});
  t->SetIndexName(u"IDX");
  ASSERT_EQ(t->CurIndex(), idx);
  t->SetIndexName(u"MISSING");
  EXPECT_EQ(t->CurIndex(), idx);
  EXPECT_EQ(rtl::ToUtf8(t->IndexName()), "IDX");
  t->SetIndexName(u"");
  EXPECT_EQ(t->CurIndex(), t->Indexes().RowOrderIndex());
}

TEST(IndexSetTest, StoredOrderingIsAppliedOnOpen) {
  auto t = memtest::MakeTable({{u"K", db::ftInteger}}, false);
  t->IndexDefs().Add(u"DESC", u"K", {db::ixDescending});
  t->SetIndexName(u"DESC");
  t->Open();
  memtest::AppendRows(*t, {{2}, {3}, {1}});
  EXPECT_EQ(rtl::ToUtf8(t->CurIndex()->Name()), "DESC");
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{3, 2, 1}));
  // Switching on an open table also stored the field text.
  EXPECT_EQ(rtl::ToUtf8(t->IndexFieldNames()), "K");
  t->Close();
  t->SetIndexFieldNames(u"");
  t->SetIndexName(u"");
  t->Open();
  memtest::AppendRows(*t, {{2}, {3}, {1}});
  EXPECT_EQ(t->CurIndex(), t->Indexes().RowOrderIndex());
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{2, 3, 1}));
  t->Close();
  t->SetIndexFieldNames(u"K:D");
  t->Open();
  memtest::AppendRows(*t, {{2}, {3}, {1}});
  EXPECT_EQ(rtl::ToUtf8(t->CurIndex()->Name()), "__MT__DEFAULT_");
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{3, 2, 1}));
}

TEST(IndexSetTest, ReapplyingDefinitionsDropsEngineIndexes) {
  auto t = NumbersTable();
  t->SetIndexFieldNames(u"S");
  ASSERT_EQ(rtl::ToUtf8(t->CurIndex()->Name()), "__MT__DEFAULT_");
  t->AddIndex(u"IDX", u"K", {});
  EXPECT_EQ(IndexNames(*t), (std::vector<std::string>{"__MT__ROWORDER_", "IDX"}));
  EXPECT_EQ(t->CurIndex(), t->Indexes().RowOrderIndex());
  EXPECT_TRUE(t->IndexFieldNames().empty());
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{30, 10, 20, 10, 40}));
}

// Re-applying the definitions refreshes the table only when the current index
// went away or was rebuilt.
TEST(IndexSetTest, ReapplyingDefinitionsRefreshesOnlyWhenTheCurrentIndexChanges) {
  struct Case {
    const char* name;
    const char16_t* fieldNames;  // ordering set before the change ("" = row order)
    bool deleteInstead;          // DeleteIndex("IDX") instead of AddIndex("NEW")
    int refreshes;
    bool rowOrderAfter;
  };
  const Case cases[] = {
      {"engine index current, add", u"S", false, 1, true},
      {"row order current, add", u"", false, 0, true},
      {"definition current, delete another", u"K", true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = NumbersTable();
    t->AddIndex(u"IDX", u"S;K", {});
    t->AddIndex(u"KEEP", u"K", {});
    if (c.deleteInstead) t->SetIndexName(u"KEEP");
    else t->SetIndexFieldNames(c.fieldNames);
    int refreshes = 0;
    t->AfterRefresh = [&](db::TDataSet*) { ++refreshes; };
    if (c.deleteInstead) t->DeleteIndex(u"IDX");
    else t->AddIndex(u"NEW", u"S", {});
    EXPECT_EQ(refreshes, c.refreshes);
    EXPECT_EQ(t->CurIndex() == t->Indexes().RowOrderIndex(), c.rowOrderAfter);
  }
}

// --- uniqueness -------------------------------------------------------------------------------

TEST(IndexSetTest, UniqueIndexRefusesDuplicatesOnPost) {
  auto t = NumbersTable();
  t->AddIndex(u"UQ", u"S", {db::ixUnique});
  EXPECT_EQ(ErrorText<EMemTableDupKey>([&] { memtest::AppendRow(*t, {50, "c"}); }),
            "UQ : Duplicate index value. Operation aborted.");
  t->Cancel();
  EXPECT_EQ(t->RecordCount(), 5);
  EXPECT_EQ(t->Indexes().Get(u"UQ")->Count(), 5);

  // Editing a record without changing its unique key is fine.
  t->First();
  t->Edit();
  t->FieldByName(u"K")->SetAsInteger(99);
  EXPECT_NO_THROW(t->Post());
  // Changing it to another record's key is not.
  t->Edit();
  t->FieldByName(u"S")->SetAsString(u"a");
  EXPECT_THROW(t->Post(), EMemTableDupKey);
  t->Cancel();
  EXPECT_EQ(rtl::ToUtf8(t->FieldByName(u"S")->AsString()), "c");
}

TEST(IndexSetTest, UniqueIndexTreatsNullsAsEqualOnPostButNotOnBuild) {
  auto t = memtest::MakeTable({{u"K", db::ftInteger}, {u"S", db::ftString, 10}});
  memtest::AppendRows(*t, {{1, rtl::Variant::Null()}, {2, rtl::Variant::Null()}});
  EXPECT_NO_THROW(t->AddIndex(u"UQ", u"S", {db::ixUnique}));
  t->DeleteIndex(u"UQ");
  t->First();
  t->Delete();
  t->AddIndex(u"UQ", u"S", {db::ixUnique});
  EXPECT_THROW(memtest::AppendRow(*t, {3, rtl::Variant::Null()}), EMemTableDupKey);
  t->Cancel();
  EXPECT_EQ(t->RecordCount(), 1);
}

TEST(IndexSetTest, DisabledUpkeepSkipsTheUniquenessCheck) {
  auto t = NumbersTable();
  t->AddIndex(u"UQ", u"K;S", {db::ixUnique});
  t->SetEnableIndexes(false);
  EXPECT_NO_THROW(memtest::AppendRow(*t, {10, "a"}));
}

// Upkeep switched off and on again leaves the unique index dirty; it still refuses
// a duplicate of any record it would hold, old or added while upkeep was off.
TEST(IndexSetTest, DirtyUniqueIndexStillRefusesDuplicates) {
  auto t = NumbersTable();
  TvynIndex* uq = t->AddIndex(u"UQ", u"S", {db::ixUnique});
  t->SetEnableIndexes(false);
  memtest::AppendRow(*t, {60, "z"});
  t->SetEnableIndexes(true);
  ASSERT_TRUE(uq->IsDirty());
  for (const char* s : {"a", "z"}) {
    SCOPED_TRACE(s);
    EXPECT_THROW(memtest::AppendRow(*t, {70, s}), EMemTableDupKey);
    t->Cancel();
  }
  EXPECT_NO_THROW(memtest::AppendRow(*t, {80, "y"}));
  // Editing a record without changing its key is no duplicate of itself.
  t->Edit();
  t->FieldByName(u"K")->SetAsInteger(81);
  EXPECT_NO_THROW(t->Post());
  t->UpdateIndexes();
  EXPECT_EQ(uq->Count(), 7);
}

// --- upkeep -----------------------------------------------------------------------------------

TEST(IndexSetTest, DisabledUpkeepMarksDirtyButDeleteKeepsCursorValid) {
  auto t = NumbersTable();
  TvynIndex* idx = t->AddIndex(u"IDX", u"K", {});
  TvynIndex* other = t->AddIndex(u"OTHER", u"S", {});
  t->SetIndexName(u"IDX");
  t->SetEnableIndexes(false);

  memtest::AppendRow(*t, {25, "f"});
  for (TvynIndex* i : {t->Indexes().RowOrderIndex(), idx, other}) {
    EXPECT_TRUE(i->IsDirty()) << rtl::ToUtf8(i->Name());
    EXPECT_FALSE(i->IsOrdered());
  }

  // Delete 20 (the third record in K order): the current index still loses it.
  t->First();
  t->Next();
  t->Next();
  ASSERT_EQ(t->FieldByName(u"K")->AsInteger(), 20);
  t->Delete();
  EXPECT_EQ(idx->Count(), 4);
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{10, 10, 30, 40}));

  t->SetEnableIndexes(true);
  t->UpdateIndexes();
  EXPECT_FALSE(idx->IsDirty());
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{10, 10, 25, 30, 40}));
  t->SetIndexName(u"OTHER");
  EXPECT_EQ(ColumnText(*t, u"S"), (std::vector<std::string>{"a", "c", "d", "e", "f"}));
}

TEST(IndexSetTest, EditWithUnchangedKeyStaysInPlace) {
  auto t = NumbersTable();
  TvynIndex* idx = t->AddIndex(u"IDX", u"K", {});
  t->SetIndexName(u"IDX");
  // K order: 10(a) 10(d) 20 30 40 -- edit the second 10 without touching K.
  t->First();
  t->Next();
  PvynRecord before = idx->Reference(1);
  t->Edit();
  t->FieldByName(u"S")->SetAsString(u"z");
  t->Post();
  EXPECT_EQ(idx->Reference(1), before);
  // Changing the key moves it.
  t->Edit();
  t->FieldByName(u"K")->SetAsInteger(35);
  t->Post();
  EXPECT_EQ(idx->Reference(3), before);
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{10, 20, 30, 35, 40}));
}

TEST(IndexSetTest, AppendWithEqualKeyTakesThePlaceOfTheLastEqualRecord) {
  auto t = memtest::MakeTable({{u"K", db::ftInteger}, {u"N", db::ftInteger}});
  memtest::AppendRows(*t, {{1, 0}, {2, 1}, {2, 2}, {3, 3}});
  TvynIndex* idx = t->AddIndex(u"IDX", u"K", {});
  t->SetIndexName(u"IDX");
  std::vector<int> before = ColumnInts(*t, u"N");
  ASSERT_EQ(before[0], 0);
  ASSERT_EQ(before[3], 3);
  memtest::AppendRow(*t, {2, 9});
  // At the position of the last 2, pushing it one further.
  EXPECT_EQ(ColumnInts(*t, u"N"), (std::vector<int>{0, before[1], 9, before[2], 3}));
  memtest::AppendRow(*t, {3, 8});  // the last equal record is the last one: at the end
  EXPECT_EQ(ColumnInts(*t, u"N").back(), 8);
  EXPECT_EQ(idx->Count(), 6);
}

TEST(IndexSetTest, InsertInRowOrderGoesBeforeTheCurrentRecord) {
  auto t = memtest::MakeTable({{u"K", db::ftInteger}});
  memtest::AppendRows(*t, {{1}, {2}, {3}, {4}, {5}});
  t->SetRecNo(3);
  t->Insert();
  t->FieldByName(u"K")->SetAsInteger(99);
  t->Post();
  EXPECT_EQ(t->RecNo(), 3);
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{1, 2, 99, 3, 4, 5}));
}

TEST(IndexSetTest, VersionedDeleteEntersAnIndexOfDeletedRecords) {
  auto t = memtest::MakeTable({{u"K", db::ftInteger}}, false);
  t->SetEnableVersioning(true);
  t->Open();
  memtest::AppendRows(*t, {{1}, {2}, {3}});
  TvynIndex* gone = t->AddIndex(u"GONE", u"K", {}, db::TUpdateStatusSet{db::usDeleted});
  TvynIndex* live = t->AddIndex(u"LIVE", u"K", {});
  EXPECT_EQ(gone->Count(), 0);
  t->First();
  t->Next();
  t->Delete();
  ASSERT_EQ(gone->Count(), 1);
  EXPECT_EQ(gone->Reference(0)->UpdateStatus, db::usDeleted);
  EXPECT_EQ(live->Count(), 2);
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{1, 3}));
  t->SetIndexName(u"GONE");
  EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{2}));
}

// Random appends, inserts, edits and deletes through the cursor, with the
// current index changing between them: after every change each index holds
// exactly the live records in key order, and a post leaves the cursor on the
// posted record.
TEST(IndexSetTest, UpkeepMatchesAModelUnderRandomChanges) {
  auto t = memtest::MakeTable({{u"K", db::ftInteger}, {u"S", db::ftString, 10}});
  t->SetAutoReposition(true);  // a post leaves the cursor on the posted record
  db::TField* K = t->FieldByName(u"K");
  TvynIndex* up = t->AddIndex(u"UP", u"K", {});
  TvynIndex* down = t->AddIndex(u"DOWN", u"K", {db::ixDescending});
  TvynIndex* rows = t->Indexes().RowOrderIndex();
  auto keyOf = [&](PvynRecord r) {
    const uint8_t* p = t->Common().GetFieldPointer(r, K);
    int32_t v = 0;
    std::memcpy(&v, p + 1, 4);
    return v;
  };
  auto check = [&](int step) {
    std::vector<PvynRecord> live;
    for (PvynRecord r : t->Common().RecordList())
      if (r != nullptr) live.push_back(r);
    std::sort(live.begin(), live.end());
    for (TvynIndex* idx : {rows, up, down}) {
      SCOPED_TRACE(testing::Message() << "step " << step << " index " << rtl::ToUtf8(idx->Name()));
      std::vector<PvynRecord> refs = idx->References();
      for (int i = 1; idx != rows && i < static_cast<int>(refs.size()); ++i) {
        const int a = keyOf(refs[static_cast<size_t>(i - 1)]);
        const int b = keyOf(refs[static_cast<size_t>(i)]);
        ASSERT_TRUE(idx == up ? a <= b : a >= b) << a << " before " << b << " at " << i;
      }
      std::sort(refs.begin(), refs.end());
      ASSERT_EQ(refs, live);
    }
  };

  std::mt19937 rng(11);
  for (int step = 0; step < 400; ++step) {
    switch (rng() % 4) {
      case 0:
        t->SwitchToIndex(std::vector<TvynIndex*>{rows, up, down}[rng() % 3]);
        break;
      case 1: {
        const int k = static_cast<int>(rng() % 25);
        if (t->RecordCount() > 0 && rng() % 2 == 0) {
          t->SetRecNo(1 + static_cast<int>(rng() % static_cast<unsigned>(t->RecordCount())));
          t->Insert();
        } else {
          t->Append();
        }
        K->SetAsInteger(k);
        t->Post();
        ASSERT_EQ(K->AsInteger(), k) << "step " << step;
        break;
      }
      case 2: {
        if (t->RecordCount() == 0) break;
        const int k = static_cast<int>(rng() % 25);
        t->SetRecNo(1 + static_cast<int>(rng() % static_cast<unsigned>(t->RecordCount())));
        t->Edit();
        K->SetAsInteger(k);
        t->Post();
        ASSERT_EQ(K->AsInteger(), k) << "step " << step;
        break;
      }
      default:
        if (t->RecordCount() == 0 || rng() % 3 != 0) break;
        t->SetRecNo(1 + static_cast<int>(rng() % static_cast<unsigned>(t->RecordCount())));
        t->Delete();
        break;
    }
    check(step);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// Random appends and edits under a unique index: a post raises exactly when
// another live record already holds the key, and a refused post changes no index.
TEST(IndexSetTest, UniqueCheckMatchesAModelUnderRandomPosts) {
  auto t = memtest::MakeTable({{u"K", db::ftInteger}});
  db::TField* K = t->FieldByName(u"K");
  TvynIndex* uq = t->AddIndex(u"UQ", u"K", {db::ixUnique});
  std::multiset<int> model;
  std::mt19937 rng(5);
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(step);
    const int k = static_cast<int>(rng() % 15);
    const bool edit = t->RecordCount() > 0 && rng() % 2 == 0;
    int old = -1;
    if (edit) {
      t->SetRecNo(1 + static_cast<int>(rng() % static_cast<unsigned>(t->RecordCount())));
      old = K->AsInteger();
      t->Edit();
    } else {
      t->Append();
    }
    K->SetAsInteger(k);
    const bool clash = model.count(k) > (edit && old == k ? 1u : 0u);
    if (clash) {
      EXPECT_THROW(t->Post(), EMemTableDupKey);
      t->Cancel();
    } else {
      EXPECT_NO_THROW(t->Post());
      if (edit) model.erase(model.find(old));
      model.insert(k);
    }
    std::vector<int> keys;
    for (PvynRecord r : uq->References()) {
      int32_t v = 0;
      std::memcpy(&v, t->Common().GetFieldPointer(r, K) + 1, 4);
      keys.push_back(v);
    }
    ASSERT_EQ(keys, std::vector<int>(model.begin(), model.end()));
  }
}

// A versioning table: random appends, edits and deletes keep an index of
// deleted records and an index of the others each equal to the store's records
// of those statuses, in key order.
TEST(IndexSetTest, VersionedUpkeepMatchesTheStoreUnderRandomChanges) {
  auto t = memtest::MakeTable({{u"K", db::ftInteger}}, false);
  t->SetEnableVersioning(true);
  t->Open();
  db::TField* K = t->FieldByName(u"K");
  TvynIndex* gone = t->AddIndex(u"GONE", u"K", {}, db::TUpdateStatusSet{db::usDeleted});
  TvynIndex* live = t->AddIndex(u"LIVE", u"K", {});
  auto keyOf = [&](PvynRecord r) {
    int32_t v = 0;
    std::memcpy(&v, t->Common().GetFieldPointer(r, K) + 1, 4);
    return v;
  };
  std::mt19937 rng(23);
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(step);
    const unsigned op = rng() % 3;
    if (op == 0 || t->RecordCount() == 0) {
      t->Append();
      K->SetAsInteger(static_cast<int>(rng() % 20));
      t->Post();
    } else {
      t->SetRecNo(1 + static_cast<int>(rng() % static_cast<unsigned>(t->RecordCount())));
      if (op == 1) {
        t->Edit();
        K->SetAsInteger(static_cast<int>(rng() % 20));
        t->Post();
      } else {
        t->Delete();
      }
    }
    for (TvynIndex* idx : {gone, live}) {
      SCOPED_TRACE(rtl::ToUtf8(idx->Name()));
      std::vector<std::pair<int, PvynRecord>> expected;
      for (PvynRecord r : t->Common().RecordList())
        if (r != nullptr && (r->UpdateStatus == db::usDeleted) == (idx == gone))
          expected.emplace_back(keyOf(r), r);
      std::vector<std::pair<int, PvynRecord>> got;
      for (PvynRecord r : idx->References()) got.emplace_back(keyOf(r), r);
      for (size_t i = 1; i < got.size(); ++i) ASSERT_LE(got[i - 1].first, got[i].first) << i;
      std::sort(expected.begin(), expected.end());
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, expected);
    }
  }
}

// A post places a new record where its uniqueness check found the key's place,
// unless someone could watch the placing search (then it searches again). Two
// tables run the same random posts, one with nothing watching and one whose
// progress handler hears searches: every post must succeed or fail alike and
// every index must hold the same records in the same order, with the cursor on
// the same record. Keys repeat (refused posts), are sometimes null, go in by
// append, insert at the cursor, InsertRecord and AppendRecord; a blob rides
// along; one run keeps versions.
class PlacementTest : public testing::TestWithParam<bool> {};

TEST_P(PlacementTest, FastAndGeneralPlacementAgree) {
  const bool versioning = GetParam();
  auto make = [&](bool watched, int& searches) {
    auto t = memtest::MakeTable({{u"SEQ", db::ftInteger},
                                 {u"K", db::ftString, 8},
                                 {u"G", db::ftInteger},
                                 {u"N", db::ftInteger},
                                 {u"B", db::ftBlob}},
                                false);
    t->SetEnableVersioning(versioning);
    t->SetAutoReposition(true);
    t->Open();
    t->AddIndex(u"UK", u"K", {db::ixUnique});
    t->AddIndex(u"UGN", u"G;N", {db::ixUnique, db::ixDescending});
    t->AddIndex(u"UKI", u"K", {db::ixUnique, db::ixCaseInsensitive});
    t->AddIndex(u"G", u"G", {});
    if (watched) {
      t->SetProgressFlags({mtpcSearch});
      t->OnProgress = [&searches](TvynCustomMemTable*, int pct, TvynProgressCode) {
        if (pct == 0) ++searches;
      };
    }
    return t;
  };
  int fastSearches = 0;
  int generalSearches = 0;
  auto fast = make(false, fastSearches);
  auto general = make(true, generalSearches);

  // The records of each index as SEQ values, and the cursor's SEQ.
  auto shape = [](TvynCustomMemTable& t) {
    std::vector<std::vector<int>> out;
    db::TField* seq = t.FieldByName(u"SEQ");
    for (int i = 0; i < t.Indexes().Count(); ++i) {
      std::vector<int> order;
      for (PvynRecord r : t.Indexes().GetIndex(i)->References()) {
        const uint8_t* p = t.Common().GetFieldPointer(r, seq);
        int32_t v = 0;
        std::memcpy(&v, p + 1, 4);
        order.push_back(v);
      }
      out.push_back(order);
    }
    out.push_back({t.RecNo(), t.IsEmpty() ? -1 : seq->AsInteger()});
    return out;
  };

  std::mt19937 rng(versioning ? 71 : 17);
  static const char* kKeys[] = {"a", "A", "b", "bb", "B", "c", "10", "9", "\xE9", "e"};
  for (int step = 0; step < 500; ++step) {
    SCOPED_TRACE(step);
    const unsigned op = rng() % 10;
    const unsigned where = rng();
    rtl::Variant k = rng() % 12 == 0 ? rtl::Variant::Null()
                                     : rtl::Variant(rtl::FromUtf8(std::string(kKeys[rng() % 10]) +
                                                                  std::to_string(rng() % 40)));
    const int g = static_cast<int>(rng() % 4);
    const int n = static_cast<int>(rng() % 200);
    const std::vector<uint8_t> blob(rng() % 3 * 50, static_cast<uint8_t>(step));
    std::string outcome[2];
    int side = 0;
    for (TvynCustomMemTable* t : {fast.get(), general.get()}) {
      auto set = [&] {
        t->FieldByName(u"SEQ")->SetAsInteger(step);
        t->FieldByName(u"K")->SetAsVariant(k);
        t->FieldByName(u"G")->SetAsInteger(g);
        t->FieldByName(u"N")->SetAsInteger(n);
        if (!blob.empty()) t->FieldByName(u"B")->SetAsBytes(blob);
      };
      if (t->RecordCount() > 0) {
        t->SwitchToIndex(t->Indexes().GetIndex(static_cast<int>(where % 5)));
        t->SetRecNo(1 + static_cast<int>(where % static_cast<unsigned>(t->RecordCount())));
      }
      try {
        if (op < 4) {
          t->Append();
          set();
          t->Post();
        } else if (op < 7) {
          t->Insert();
          set();
          t->Post();
        } else if (op == 7) {
          t->InsertRecord({rtl::Variant(step), k, rtl::Variant(g), rtl::Variant(n)});
        } else if (op == 8) {
          t->AppendRecord({rtl::Variant(step), k, rtl::Variant(g), rtl::Variant(n)});
        } else if (!t->IsEmpty()) {
          t->Delete();
        }
        outcome[side] = "ok";
      } catch (const std::exception& e) {
        outcome[side] = e.what();
        if (t->State() != db::dsBrowse) t->Cancel();
      }
      ++side;
    }
    ASSERT_EQ(outcome[0], outcome[1]);
    ASSERT_EQ(shape(*fast), shape(*general));
  }
  EXPECT_EQ(fastSearches, 0);
  EXPECT_GT(generalSearches, 0);
  // Some posts were refused, most went in.
  EXPECT_GT(fast->RecordCount(), 100);
}

INSTANTIATE_TEST_SUITE_P(Versions, PlacementTest, testing::Bool());

// --- key search through the set ---------------------------------------------------------------

// A key record holding K = value, owned by the table's store allocator.
struct KeyRecord {
  TvynCustomMemTable& table;
  PvynRecord record;
  KeyRecord(TvynCustomMemTable& t, int value) : table(t), record(t.Common()._InternalAllocRecord()) {
    uint8_t* p = t.Common().GetFieldPointer(record, t.FieldByName(u"K"));
    p[0] = 1;
    std::memcpy(p + 1, &value, 4);
  }
  ~KeyRecord() { table.Common()._InternalFreeRecord(record, true, false); }
};

// Writes S = text into a key record.
void SetS(TvynCustomMemTable& t, PvynRecord record, const char* text) {
  uint8_t* p = t.Common().GetFieldPointer(record, t.FieldByName(u"S"));
  p[0] = 1;
  std::memcpy(p + 1, text, std::strlen(text) + 1);
}

TEST(IndexSetTest, KeySearchChoosesAnOrderedIndexOrScans) {
  auto t = NumbersTable();  // rows: 30c 10a 20b 10d 40e
  TvynFieldList byK;
  byK.Build(t.get(), u"K");
  TvynFieldList byS;
  byS.Build(t.get(), u"S");
  KeyRecord k20(*t, 20);
  KeyRecord sE(*t, 0);
  SetS(*t, sE.record, "e");
  int index = -1;
  bool found = false;

  // Row-order current: a linear scan of the row-order index even with BYS
  // present, and no automatic index.
  t->AddIndex(u"BYS", u"S", {});
  EXPECT_EQ(t->Indexes().Search(byK, k20.record, mtstFirst, false, false, true, index, found), 0);
  EXPECT_TRUE(found);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(t->Indexes().Get(u"__MT__AUTO_K"), nullptr);

  // An ordered current index: BYS answers; the position is in the current index.
  t->SetIndexFieldNames(u"K:D");  // 40e 30c 20b 10 10
  t->Indexes().Search(byS, sE.record, mtstFirst, false, false, false, index, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(t->Indexes().Get(u"__MT__AUTO_S"), nullptr);

  // No index starts with K apart from the current one, which is ordered.
  t->Indexes().Search(byK, k20.record, mtstFirst, false, false, false, index, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(index, 2);

  // Without a suitable index, AutoAddIdx makes one over the current index.
  t->DeleteIndex(u"BYS");
  t->SetIndexFieldNames(u"K:D");
  const int count = t->Indexes().Count();
  t->Indexes().Search(byS, sE.record, mtstFirst, false, false, true, index, found);
  TvynIndex* autoIdx = t->Indexes().Get(u"__MT__AUTO_S");
  ASSERT_NE(autoIdx, nullptr);
  EXPECT_EQ(t->Indexes().Count(), count + 1);
  EXPECT_TRUE(autoIdx->IsOrdered());
  EXPECT_EQ(autoIdx->Base(), t->CurIndex());
  EXPECT_TRUE(found);
  EXPECT_EQ(index, 0);
  // The next search reuses it.
  t->Indexes().Search(byS, sE.record, mtstFirst, false, false, true, index, found);
  EXPECT_EQ(t->Indexes().Count(), count + 1);
}

// With the row order current, an ordered index on the searched field answers; the
// answer is the position the row order shows: the first or last of equal keys in it.
TEST(IndexSetTest, KeySearchUnderRowOrderUsesAnOrderedIndexAndRowPositions) {
  auto t = NumbersTable();  // rows: 30c 10a 20b 10d 40e
  memtest::AppendRows(*t, {{10, "f"}, {20, "g"}});
  TvynFieldList byK;
  byK.Build(t.get(), u"K");
  t->AddIndex(u"BYK", u"K;S:D", {});  // equal keys ordered against the row order
  ASSERT_TRUE(t->CurIndex()->IsRowOrder());
  struct Case {
    int key;
    TvynSearchType type;
    int index;
    bool found;
  };
  const Case cases[] = {
      {10, mtstFirst, 1, true}, {10, mtstLast, 5, true}, {20, mtstFirst, 2, true},
      {20, mtstLast, 6, true},  {40, mtstLast, 4, true}, {25, mtstFirst, 6, false},
      {25, mtstLast, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << int(c.type));
    KeyRecord key(*t, c.key);
    int index = -7;
    bool found = !c.found;
    t->Indexes().Search(byK, key.record, c.type, false, false, false, index, found);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(index, c.index);
  }
}

// --- rebuilding indexes that show deleted records -----------------------------------------------

// A rebuild must give an index the records upkeep gave it: an index that admits
// deleted records keeps them through ReBuild, ReBuildAll and the store's rebuild.
TEST(IndexSetTest, RebuildKeepsTheDeletedRecordsUpkeepPlaced) {
  const db::TUpdateStatusSet all{db::usUnmodified, db::usModified, db::usInserted, db::usDeleted};
  struct Case {
    const char* what;
    db::TUpdateStatusSet statuses;
    std::vector<int> keys;  // in index order after deleting 20 and 40
  };
  const Case cases[] = {
      {"deleted only", db::TUpdateStatusSet{db::usDeleted}, {20, 40}},
      {"every status", all, {10, 20, 30, 40, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = memtest::MakeTable({{u"K", db::ftInteger}}, false);
    t->SetEnableVersioning(true);
    t->Open();
    memtest::AppendRows(*t, {{30}, {50}, {20}, {10}, {40}});
    TvynIndex* idx = t->AddIndex(u"SHOWN", u"K", {}, c.statuses);
    for (int key : {20, 40}) {
      // Walked to, not located: a key search may pick SHOWN, which need not hold it.
      for (t->First(); !t->Eof() && t->FieldByName(u"K")->AsInteger() != key;) t->Next();
      ASSERT_FALSE(t->Eof());
      t->Delete();
    }
    auto keys = [&] {
      std::vector<int> out;
      for (PvynRecord r : idx->References()) out.push_back(memtest::StoredInt(*t, r, u"K"));
      return out;
    };
    ASSERT_EQ(keys(), c.keys) << "upkeep";
    t->Indexes().ReBuild(u"SHOWN");
    EXPECT_EQ(keys(), c.keys) << "ReBuild";
    t->Indexes().ReBuildAll();
    EXPECT_EQ(keys(), c.keys) << "ReBuildAll";
    t->Common().RebuildIndexes();
    EXPECT_EQ(keys(), c.keys) << "store rebuild";
    // The live view is unchanged by it.
    EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{30, 50, 10}));
  }
}

// --- IndexFieldNames and existing indexes on the same fields -----------------------------------

// IndexFieldNames "K" orders ascending on K with every record, whatever other
// indexes on K exist; an existing index is reused only when it shows exactly that.
TEST(IndexSetTest, IndexFieldNamesReusesOnlyAPlainIndexOnTheFields) {
  struct Case {
    const char* what;
    std::function<void(TvynCustomMemTable&)> add;
    bool reused;
  };
  const Case cases[] = {
      {"plain definition", [](TvynCustomMemTable& t) { t.AddIndex(u"MINE", u"K", {}); }, true},
      {"descending definition",
       [](TvynCustomMemTable& t) { t.AddIndex(u"MINE", u"K", db::TIndexOptions{db::ixDescending}); },
       false},
      {"descending sort",
       [](TvynCustomMemTable& t) {
         t.SortOn(u"K", TvynMemTableCompareOptions{mtcoDescending});
         t.SetIndexName(u"");
       },
       false},
      {"filtered index",
       [](TvynCustomMemTable& t) { t.AddFilteredIndex(u"MINE", u"K", {}, u"K > 15", {}, nullptr); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = NumbersTable();  // rows: 30c 10a 20b 10d 40e
    c.add(*t);
    t->SetIndexFieldNames(u"K");
    EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{10, 10, 20, 30, 40}));
    EXPECT_EQ(t->CurIndex()->Name() != kDefaultIndexName, c.reused)
        << rtl::ToUtf8(t->CurIndex()->Name());
    // Asking again finds the same index.
    TvynIndex* first = t->CurIndex();
    t->SetIndexFieldNames(u"");
    t->SetIndexFieldNames(u"K");
    EXPECT_EQ(t->CurIndex(), first);
  }
}

}  // namespace
