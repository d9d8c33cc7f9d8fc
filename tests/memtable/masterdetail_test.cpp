// Master/detail: a memory table following the current record of a master
// dataset (another memory table, or any dataset) through a data source.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "MemTableFixture.h"
#include "dataset/DataLink.h"
#include "dataset/VectorDataSet.h"
#include "memtable/vynMemTable.h"

namespace {

using memtest::AppendRows;
using memtest::ColumnInts;
using memtest::ErrorText;
using rtl::Null;
using rtl::Variant;
using vyn::TvynMemTable;

// Master M (MID, MKIND, MNAME) and detail D (DID, MID, KIND, TXT).
struct MasterDetail {
  std::unique_ptr<TvynMemTable> m = memtest::MakeTable(
      {{u"MID", db::ftInteger}, {u"MKIND", db::ftInteger}, {u"MNAME", db::ftString, 10}});
  std::unique_ptr<TvynMemTable> d = memtest::MakeTable(
      {{u"DID", db::ftInteger}, {u"MID", db::ftInteger}, {u"KIND", db::ftInteger},
       {u"TXT", db::ftString, 10}});
  db::TDataSource source;

  // Rows go in before any link exists, so no appended record is checked against a range. The
  // master ends on its first record (MID 1), so a Link made next starts from that record: on MID
  // it shows details 1 and 2.
  MasterDetail() {
    m->SetName(u"M");
    d->SetName(u"D");
    AppendRows(*m, {{1, 10, u"one"}, {2, 10, u"two"}, {3, 10, u"three"}});
    // Detail 6 has a null MID. No master MID of 1 to 3 matches it, so it shows only when the key
    // leaves MID unmatched or null.
    AppendRows(*d, {{1, 1, 10, u"a"},
                    {2, 1, 20, u"b"},
                    {3, 2, 10, u"c"},
                    {4, 2, 10, u"d"},
                    {5, 3, 20, u"e"},
                    {6, Null(), 10, u"n"}});
    m->First();
    source.SetDataSet(m.get());
  }
  // Detail and master field names are both set before the source is attached, and the source is
  // attached last.
  void Link(const char16_t* masterFields, const char16_t* detailFields) {
    d->SetDetailFields(detailFields);
    d->SetMasterFields(masterFields);
    d->SetMasterSource(&source);
  }
  int DetailId() { return d->FieldByName(u"DID")->AsInteger(); }
  // The detail records shown for each master record, in master order (each
  // set ascending: records with equal keys keep no particular order).
  std::vector<std::vector<int>> Walk() {
    // Leaves the master at Eof. A test that checks the detail afterwards must move the master back
    // first.
    std::vector<std::vector<int>> out;
    m->First();
    while (!m->Eof()) {
      out.push_back(Shown());
      m->Next();
    }
    return out;
  }
  std::vector<int> Shown() {
    std::vector<int> ids = ColumnInts(*d, u"DID");
    // Sorted because records with equal keys come out in no fixed order.
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

using Shown = std::vector<std::vector<int>>;

TEST(MasterDetail, DetailFollowsTheMasterRecord) {
  struct Case {
    const char16_t* masterFields;
    const char16_t* detailFields;
    const char16_t* indexFieldNames;
    Shown shown;
  };
  // Trace of the second case: master 1 (MKIND 10) matches MID 1 with KIND 10, which is detail 1
  // only. Master 3 (MKIND 10) finds only detail 5, whose KIND is 20, so its set is empty.
  const std::vector<Case> cases = {
      {u"MID", u"MID", u"", {{1, 2}, {3, 4}, {5}}},
      {u"MID;MKIND", u"MID;KIND", u"", {{1}, {3, 4}, {}}},
      // More master fields than key fields: the extra ones are ignored.
      {u"MID;MKIND", u"MID", u"", {{1, 2}, {3, 4}, {5}}},
      // Fewer: the remaining key fields are null and match any value.
      {u"MID", u"MID;KIND", u"", {{1, 2}, {3, 4}, {5}}},
      // No detail fields: the current index's fields are the key.
      {u"MID", u"", u"MID", {{1, 2}, {3, 4}, {5}}},
      {u"MKIND", u"", u"KIND", {{1, 3, 4, 6}, {1, 3, 4, 6}, {1, 3, 4, 6}}},
      // The null key field may follow a matched one.
      {u"MKIND", u"KIND;MID", u"", {{1, 3, 4, 6}, {1, 3, 4, 6}, {1, 3, 4, 6}}},
  };
  for (const Case& c : cases) {
    MasterDetail f;
    // An empty index field list leaves the detail fields as the key. Only the cases without detail
    // fields use this list as the key.
    f.d->SetIndexFieldNames(c.indexFieldNames);
    f.Link(c.masterFields, c.detailFields);
    EXPECT_TRUE(f.d->IsMasterDetailActive());
    EXPECT_EQ(f.Walk(), c.shown) << rtl::ToUtf8(c.masterFields) << " / "
                                 << rtl::ToUtf8(c.detailFields);
  }
}

TEST(MasterDetail, NullMasterKeyMatchesEveryDetailRecord) {
  MasterDetail f;
  AppendRows(*f.m, {{Null(), 10, u"none"}});
  f.Link(u"MID", u"MID");
  // The appended fourth master record has the null MID, so the detail shows all six records,
  // detail 6 with its null MID among them.
  f.m->Last();
  EXPECT_EQ(f.Shown(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(MasterDetail, NoMasterFieldsOrNoKeyFieldsShowEverything) {
  MasterDetail f;
  f.Link(u"", u"MID");
  EXPECT_FALSE(f.d->IsMasterDetailActive());
  EXPECT_EQ(f.d->DetailIndex(), nullptr);
  EXPECT_EQ(f.d->RecordCount(), 6);

  MasterDetail g;
  // With no detail fields and no index fields there is no key, so no detail index is made and the
  // link stays inactive.
  g.Link(u"MID", u"");  // and no current index fields
  EXPECT_FALSE(g.d->IsMasterDetailActive());
  EXPECT_EQ(g.d->DetailIndex(), nullptr);
  EXPECT_EQ(g.d->RecordCount(), 6);
  // Setting detail fields on the linked table builds the index at once. The master stands on MID
  // 1, which leaves details 1 and 2.
  g.d->SetDetailFields(u"MID");
  EXPECT_NE(g.d->DetailIndex(), nullptr);
  EXPECT_EQ(g.d->RecordCount(), 2);
}

TEST(MasterDetail, EditingOnlyAMasterFieldMovesTheDetail) {
  MasterDetail f;
  f.Link(u"MID", u"MID");
  f.d->Next();
  ASSERT_EQ(f.DetailId(), 2);
  // The master stays in edit mode from here on. The change of MID below moves the detail before
  // any Post, and Cancel brings MID 1 back.
  f.m->Edit();
  f.m->FieldByName(u"MNAME")->SetAsString(u"ONE");
  EXPECT_EQ(f.DetailId(), 2) << "not a master field";
  EXPECT_EQ(f.d->RecordCount(), 2);
  f.m->FieldByName(u"MID")->SetAsInteger(2);
  EXPECT_EQ(f.Shown(), (std::vector<int>{3, 4}));
  f.m->Cancel();
  EXPECT_EQ(f.Shown(), (std::vector<int>{1, 2}));
}

TEST(MasterDetail, ClosingTheMasterKeepsTheLastRange) {
  MasterDetail f;
  f.Link(u"MID", u"MID");
  f.m->Next();
  f.d->Last();
  ASSERT_EQ(f.DetailId(), 4);
  // The master stands on MID 2 and the detail on record 4. After Close the detail keeps the MID 2
  // range, and its cursor goes to that range's first record.
  f.m->Close();
  EXPECT_EQ(f.DetailId(), 3) << "moved to the first record";
  EXPECT_EQ(f.Shown(), (std::vector<int>{3, 4}));
}

TEST(MasterDetail, OpeningTheDetailOrTheMasterLaterAppliesTheRange) {
  MasterDetail f;
  // While the detail is closed, linking builds no detail index.
  f.d->Close();
  f.Link(u"MKIND", u"KIND");
  EXPECT_EQ(f.d->DetailIndex(), nullptr);
  f.d->Open();
  // After reopening, the table holds only these two rows. Row 1 has KIND 10 and row 2 has KIND 20,
  // and the master has MKIND 10.
  AppendRows(*f.d, {{1, 1, 10, u"a"}, {2, 1, 20, u"b"}});
  // A table opens once with the master at its first record (MKIND 10); an
  // appended record shows only while it matches.
  EXPECT_EQ(ColumnInts(*f.d, u"DID"), std::vector<int>{1});
}

TEST(MasterDetail, NewDetailRecordTakesTheMasterValues) {
  struct Case {
    const char16_t* masterFields;
    const char16_t* detailFields;
    Variant mid, kind;
  };
  const std::vector<Case> cases = {
      {u"MID", u"MID", Variant(2), Null()},
      {u"MID;MKIND", u"MID;KIND", Variant(2), Variant(10)},
      {u"MID", u"MID;KIND", Variant(2), Null()},
      {u"MKIND", u"KIND", Null(), Variant(10)},
  };
  for (const Case& c : cases) {
    MasterDetail f;
    f.Link(c.masterFields, c.detailFields);
    // Each case moves the master to MID 2, MKIND 10. Append fills each detail key field that has a
    // master field with that field's value. A key field with no master field stays null, such as
    // KIND in the third case.
    f.m->Next();
    f.d->Append();
    db::TField* mid = f.d->FieldByName(u"MID");
    db::TField* kind = f.d->FieldByName(u"KIND");
    EXPECT_EQ(mid->IsNull() ? Null() : mid->AsVariant(), c.mid) << rtl::ToUtf8(c.detailFields);
    EXPECT_EQ(kind->IsNull() ? Null() : kind->AsVariant(), c.kind) << rtl::ToUtf8(c.detailFields);
    f.d->FieldByName(u"DID")->SetAsInteger(7);
    f.d->Post();
    // The posted record matches the range, so the cursor stays on it.
    EXPECT_EQ(f.DetailId(), 7);
  }
  MasterDetail f;
  f.Link(u"MID", u"MID");
  // The master stands on MID 3, so record 8 takes MID 3 and joins record 5.
  f.m->Last();
  f.d->Append();
  f.d->FieldByName(u"DID")->SetAsInteger(8);
  f.d->Post();
  EXPECT_EQ(f.Shown(), (std::vector<int>{5, 8}));
  f.m->First();
  EXPECT_EQ(f.Shown(), (std::vector<int>{1, 2}));
}

TEST(MasterDetail, SortingKeepsTheDetailRange) {
  MasterDetail f;
  f.Link(u"MID", u"MID");
  f.m->Next();
  vyn::TvynMemTableCompareOptions descending;
  descending.Include(vyn::mtcoDescending);
  // The sort applies inside the detail range. Later master moves keep the descending DID order in
  // each new range.
  f.d->SortOn(u"DID", descending);
  EXPECT_EQ(ColumnInts(*f.d, u"DID"), (std::vector<int>{4, 3}));
  f.m->First();
  EXPECT_EQ(ColumnInts(*f.d, u"DID"), (std::vector<int>{2, 1}));
  f.m->Last();
  EXPECT_EQ(ColumnInts(*f.d, u"DID"), (std::vector<int>{5}));
}

TEST(MasterDetail, ChangingTheKeyFieldsRebuildsTheDetailIndex) {
  MasterDetail f;
  f.Link(u"MKIND", u"KIND");
  vyn::TvynIndex* first = f.d->DetailIndex();
  ASSERT_NE(first, nullptr);
  f.m->Next();
  // Moving the master reuses the same index object. Only a change of the key fields replaces it.
  EXPECT_EQ(f.d->DetailIndex(), first) << "a master move keeps the index";
  f.d->SetDetailFields(u"MID");
  f.d->SetMasterFields(u"MID");
  EXPECT_EQ(f.d->DetailIndex()->IndexFields(), u"MID");
  EXPECT_EQ(f.Shown(), (std::vector<int>{3, 4}));
  // The master moves from MID 2 to MID 3, which leaves only detail 5.
  f.m->Next();
  EXPECT_EQ(ColumnInts(*f.d, u"DID"), std::vector<int>{5});
}

TEST(MasterDetail, SelfReferencingSourcesAreRefused) {
  MasterDetail f;
  db::TDataSource own;
  // This source shows D itself, so D cannot take it as its master.
  own.SetDataSet(f.d.get());
  EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { f.d->SetMasterSource(&own); }),
            "D: Selfreferencing master/detail relations not allowed.");
  EXPECT_EQ(f.d->MasterSource(), nullptr);
  // A cycle through another table is refused as well.
  f.Link(u"MID", u"MID");
  // M would take D as its master while D follows M. The cycle is refused, and M keeps no master
  // source.
  EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { f.m->SetMasterSource(&own); }),
            "M: Selfreferencing master/detail relations not allowed.");
  EXPECT_EQ(f.m->MasterSource(), nullptr);
}

TEST(MasterDetail, ASourceThatGoesAwayIsForgotten) {
  MasterDetail f;
  auto source = std::make_unique<db::TDataSource>();
  source->SetDataSet(f.m.get());
  // The source is attached only after the fields are set, so the relation starts with the master
  // on MID 1.
  f.d->SetMasterFields(u"MID");
  f.d->SetDetailFields(u"MID");
  f.d->SetMasterSource(source.get());
  EXPECT_EQ(f.d->RecordCount(), 2);
  // Destroying the source detaches it from the detail.
  source.reset();
  EXPECT_EQ(f.d->MasterSource(), nullptr);
  EXPECT_FALSE(f.d->IsMasterDetailActive());
  f.m->Next();  // reaches the detail no longer
  EXPECT_EQ(f.Shown(), (std::vector<int>{1, 2}));
}

TEST(MasterDetail, MasterLinkUsedSwitchesTheActiveFlagOnly) {
  MasterDetail f;
  // The flag is true before any link exists. It turns the active state on or off only while a link
  // is set.
  EXPECT_TRUE(f.d->MasterLinkUsed());
  EXPECT_FALSE(f.d->IsMasterDetailActive());
  f.Link(u"MID", u"MID");
  EXPECT_TRUE(f.d->IsMasterDetailActive());
  EXPECT_TRUE(f.d->DetailIndexCurrent());
  f.d->SetMasterLinkUsed(false);
  EXPECT_FALSE(f.d->IsMasterDetailActive());
  f.d->SetMasterLinkUsed(true);
  EXPECT_TRUE(f.d->IsMasterDetailActive());
}

TEST(MasterDetail, APlainDatasetCanBeTheMaster) {
  dbtest::TVectorDataSet v;
  v.SetName(u"V");
  v.FieldDefs().Add(u"K", db::ftInteger);
  v.Open();
  // The master holds K values 2 and 3. Each is matched against the detail's MID.
  for (int k : {2, 3}) v.AppendRecord({Variant(k)});
  MasterDetail f;
  db::TDataSource source;
  source.SetDataSet(&v);
  f.d->SetDetailFields(u"MID");
  f.d->SetMasterFields(u"K");
  f.d->SetMasterSource(&source);
  v.First();
  EXPECT_EQ(f.Shown(), (std::vector<int>{3, 4}));
  v.Next();
  EXPECT_EQ(ColumnInts(*f.d, u"DID"), std::vector<int>{5});
  // As with a memory master, closing keeps the last range (MID 3).
  v.Close();
  EXPECT_EQ(ColumnInts(*f.d, u"DID"), std::vector<int>{5});
}

TEST(MasterDetail, ResetForgetsTheMaster) {
  MasterDetail f;
  f.Link(u"MID", u"MID");
  // Reset clears the master source and the master field names.
  f.d->Reset();
  EXPECT_EQ(f.d->MasterSource(), nullptr);
  EXPECT_TRUE(f.d->MasterFields().empty());
}

// Clearing MasterFields ends the relation at once: the detail shows every
// record, and master moves no longer narrow it.
TEST(MasterDetail, ClearingTheMasterFieldsDropsTheDetailRange) {
  MasterDetail f;
  f.Link(u"MID", u"MID");
  ASSERT_EQ(f.Shown(), (std::vector<int>{1, 2}));
  f.d->SetMasterFields(u"");
  EXPECT_EQ(f.d->DetailIndex(), nullptr);
  EXPECT_FALSE(f.d->IsMasterDetailActive());
  EXPECT_EQ(f.Shown(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // Without the link, moving to MID 2 would have narrowed the detail to 3 and 4.
  f.m->Next();
  EXPECT_EQ(f.Shown(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // Setting them again follows the master once more.
  f.d->SetMasterFields(u"MID");
  f.m->First();
  EXPECT_EQ(f.Shown(), (std::vector<int>{1, 2}));
}

// An empty master puts null into the key, and a null key matches every detail
// record, as a master record with a null key does.
TEST(MasterDetail, EmptyMasterShowsEveryDetailRecord) {
  MasterDetail f;
  // The master is emptied before the link, so the first range is built from an empty master.
  f.m->EmptyTable();
  f.Link(u"MID", u"MID");
  EXPECT_EQ(f.Shown(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
