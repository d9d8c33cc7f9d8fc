// Tables that share one record store: attaching and leaving, the slot list,
// freeing stores and tables, and how a change made through one table reaches
// the others.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MemTableFixture.h"
#include "memtable/vynMemTable.h"

namespace {

using memtest::AppendRows;
using memtest::ColumnInts;
using memtest::ErrorText;
using vyn::TvynMemTable;

// An owning table with ID/NAME; open, it holds three records (an owner's
// records live only while it is open).
std::unique_ptr<TvynMemTable> MakeOwner(const char16_t* name, bool open) {
  auto t = memtest::MakeTable({{u"ID", db::ftInteger}, {u"NAME", db::ftString, 10}}, open);
  t->SetName(name);
  if (open) AppendRows(*t, {{1, u"a"}, {2, u"b"}, {3, u"c"}});
  return t;
}

void Fill(TvynMemTable& owner) {
  owner.Open();
  AppendRows(owner, {{1, u"a"}, {2, u"b"}, {3, u"c"}});
}

std::unique_ptr<TvynMemTable> MakeBare(const char16_t* name) {
  auto t = std::make_unique<TvynMemTable>(nullptr);
  t->SetName(name);
  return t;
}

// True when t sits on a store of its own, in slot 0, attached to nothing.
void ExpectOwnStore(TvynMemTable& t) {
  EXPECT_EQ(t.AttachedTo(), nullptr);
  EXPECT_EQ(t.Common().Owner(), &t);
  EXPECT_EQ(t.TableID(), 0);
  EXPECT_EQ(t.Common().AttachedTables(0), &t);
  EXPECT_EQ(t.AttachCount(), 1);
}

// --- attaching and the slot list ---------------------------------------------------------------

TEST(AttachTable, JoiningAFullStoreAddsASlotWhileEverythingIsClosed) {
  auto a = MakeOwner(u"A", false);
  auto b = MakeBare(u"B");
  b->SetAttachedTo(a.get());
  EXPECT_EQ(b->AttachedTo(), a.get());
  EXPECT_EQ(&b->Common(), &a->Common());
  EXPECT_EQ(a->AttachMaxCount(), 2);
  EXPECT_EQ(b->TableID(), 1);
  EXPECT_EQ(a->AttachCount(), 2);
  EXPECT_EQ(b->AttachCount(), 2);
  // The structure came with the attachment.
  ASSERT_EQ(b->FieldDefs().Count(), 2);
  EXPECT_EQ(b->FieldDefs().Items(1)->Name(), u"NAME");
  EXPECT_EQ(b->FieldDefs().Items(1)->Size(), 10);

  // The same attach with the owner open fails and leaves the table on its own.
  a->Open();
  AppendRows(*a, {{7, u"x"}});
  auto c = MakeBare(u"C");
  EXPECT_EQ(ErrorText<vyn::EMemTableError>([&] { c->SetAttachedTo(a.get()); }),
            "Table must be closed for this operation.");
  ExpectOwnStore(*c);
  EXPECT_FALSE(c->Active());
  EXPECT_EQ(a->AttachMaxCount(), 2);
  EXPECT_EQ(a->AttachCount(), 2);
  EXPECT_EQ(a->RecordCount(), 1) << "the owner's records are untouched";
}

TEST(AttachTable, DetachingLeavesASlotTheNextTableTakes) {
  auto a = MakeOwner(u"A", false);
  auto b = MakeBare(u"B");
  auto c = MakeBare(u"C");
  b->SetAttachedTo(a.get());
  c->SetAttachedTo(a.get());
  ASSERT_EQ(c->TableID(), 2);

  b->SetAttachedTo(nullptr);
  ExpectOwnStore(*b);
  EXPECT_EQ(a->AttachMaxCount(), 3) << "leaving keeps the slot";
  EXPECT_EQ(a->AttachCount(), 2);
  EXPECT_EQ(a->Common().AttachedTables(1), nullptr);

  auto d = MakeBare(u"D");
  d->SetAttachedTo(a.get());
  EXPECT_EQ(d->TableID(), 1);
  EXPECT_EQ(a->Common().AttachedTables(1), d.get());
  EXPECT_EQ(a->AttachMaxCount(), 3);

  // A free slot is taken even while the owner is open.
  d->SetAttachedTo(nullptr);
  a->Open();
  b->SetAttachedTo(a.get());
  EXPECT_EQ(b->TableID(), 1);
  b->Open();
  AppendRows(*b, {{4, u"d"}});
  EXPECT_EQ(ColumnInts(*a, u"ID"), std::vector<int>{4});
}

TEST(AttachTable, RefusedAttachments) {
  auto a = MakeOwner(u"A", false);
  auto b = MakeBare(u"B");
  b->SetAttachedTo(a.get());
  auto c = MakeBare(u"C");

  struct Case {
    const char* what;
    std::function<void()> call;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"itself", [&] { a->SetAttachedTo(a.get()); }, "Cant attach memorytable to it self."},
      {"to an attachment", [&] { c->SetAttachedTo(b.get()); },
       "Cant attach to another table which itself is an attachment."},
      {"standalone of an attached table", [&] { b->SetStandalone(true); },
       "Table is attached to another table."},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ErrorText<vyn::EMemTableError>(k.call), k.message) << k.what;
  }
  ExpectOwnStore(*c);
  EXPECT_EQ(a->AttachCount(), 2);
  EXPECT_EQ(b->AttachedTo(), a.get());
}

TEST(AttachTable, AttachedTableThatAttachesElsewhereLeavesItsStoreFirst) {
  auto a = MakeOwner(u"A", false);
  auto x = MakeOwner(u"X", false);
  auto b = MakeBare(u"B");
  auto c = MakeBare(u"C");
  b->SetAttachedTo(a.get());
  c->SetAttachedTo(x.get());
  // B moves from A to an attachment: it has left A when the error comes.
  EXPECT_THROW(b->SetAttachedTo(c.get()), vyn::EMemTableError);
  ExpectOwnStore(*b);
  EXPECT_EQ(a->AttachCount(), 1);
  // And from A to X directly.
  b->SetAttachedTo(a.get());
  b->SetAttachedTo(x.get());
  EXPECT_EQ(a->AttachCount(), 1);
  EXPECT_EQ(x->AttachCount(), 3);
  EXPECT_EQ(&b->Common(), &x->Common());
}

TEST(AttachTable, AttachMaxCountRulesThroughTheTable) {
  auto a = MakeOwner(u"A", true);
  for (int bad : {0, -1}) {
    EXPECT_EQ(ErrorText<rtl::ERangeError>([&] { a->SetAttachMaxCount(bad); }), "Invalid argument.")
        << bad;
  }
  a->SetAttachMaxCount(1);  // unchanged: no check
  EXPECT_EQ(ErrorText<vyn::EMemTableError>([&] { a->SetAttachMaxCount(3); }),
            "Table must be closed for this operation.");
  a->Close();
  a->SetAttachMaxCount(3);
  EXPECT_EQ(a->AttachMaxCount(), 3);
  EXPECT_EQ(a->AttachCount(), 1);
  // Every record now carries three bookmark slots; the attached tables use 1 and 2.
  auto b = MakeBare(u"B");
  auto c = MakeBare(u"C");
  b->SetAttachedTo(a.get());
  c->SetAttachedTo(a.get());
  EXPECT_EQ(c->TableID(), 2);
  Fill(*a);
  b->Open();
  c->Open();
  c->Last();
  b->First();
  a->First();
  a->Next();
  EXPECT_EQ(c->FieldByName(u"ID")->AsInteger(), 3);
  EXPECT_EQ(b->FieldByName(u"ID")->AsInteger(), 1);
  EXPECT_EQ(a->FieldByName(u"ID")->AsInteger(), 2);
}

TEST(AttachTable, FieldsOfAnOpenOwnerAreCopiedOutsideDesignTime) {
  auto a = MakeOwner(u"A", false);
  a->SetAttachMaxCount(3);
  Fill(*a);
  a->FieldByName(u"NAME")->SetDisplayLabel(u"Name label");
  auto b = MakeBare(u"B");
  b->SetAttachedTo(a.get());  // a free slot: the owner may stay open
  ASSERT_NE(b->FindField(u"NAME"), nullptr);
  EXPECT_EQ(b->FieldByName(u"NAME")->DisplayLabel(), u"Name label");
  EXPECT_EQ(b->FieldCount(), 2);
  b->Open();
  EXPECT_EQ(memtest::ColumnText(*b, u"NAME"), (std::vector<std::string>{"a", "b", "c"}));

  auto c = MakeBare(u"C");
  c->SetDesigning(true);
  c->SetAttachedTo(a.get());
  EXPECT_EQ(c->FieldCount(), 0) << "at design time only the definitions come";
  EXPECT_EQ(c->FieldDefs().Count(), 2);
}

// --- the owner's store going away ---------------------------------------------------------------

TEST(AttachTable, AttachingATableWithAttachmentsSendsThemAway) {
  auto a = MakeOwner(u"A", false);
  auto b = MakeOwner(u"B", false);
  auto c = MakeBare(u"C");
  c->SetAttachedTo(b.get());
  c->Open();  // opens B too
  ASSERT_TRUE(b->Active());

  b->SetAttachedTo(a.get());
  EXPECT_FALSE(c->Active());
  ExpectOwnStore(*c);
  EXPECT_EQ(b->AttachedTo(), a.get());
  // C keeps its structure and opens on an empty store of its own.
  c->Open();
  EXPECT_EQ(c->RecordCount(), 0);
  AppendRows(*c, {{9, u"z"}});
  EXPECT_EQ(ColumnInts(*c, u"ID"), std::vector<int>{9});
  Fill(*a);
  b->Open();
  EXPECT_EQ(ColumnInts(*b, u"ID"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(c->RecordCount(), 1);
}

TEST(AttachTable, DestroyingTheOwnerGivesAttachedTablesStoresOfTheirOwn) {
  auto a = MakeOwner(u"A", true);
  auto b = MakeBare(u"B");
  auto c = MakeBare(u"C");
  a->Close();
  b->SetAttachedTo(a.get());
  c->SetAttachedTo(a.get());
  b->Open();
  c->Open();
  EXPECT_EQ(c->RecordCount(), 0);  // the owner was emptied when it closed
  AppendRows(*b, {{5, u"e"}});
  EXPECT_EQ(ColumnInts(*c, u"ID"), std::vector<int>{5});

  a.reset();
  for (TvynMemTable* t : {b.get(), c.get()}) {
    EXPECT_FALSE(t->Active());
    ExpectOwnStore(*t);
    t->Open();
    EXPECT_EQ(t->RecordCount(), 0);
  }
  AppendRows(*b, {{6, u"f"}});
  EXPECT_EQ(c->RecordCount(), 0) << "the two no longer share records";
}

TEST(AttachTable, DestroyingAnAttachedTableEmptiesItsSlot) {
  auto a = MakeOwner(u"A", false);
  auto b = MakeBare(u"B");
  b->SetAttachedTo(a.get());
  Fill(*a);
  b->Open();
  b->Next();
  b.reset();
  EXPECT_EQ(a->AttachCount(), 1);
  EXPECT_EQ(a->Common().AttachedTables(1), nullptr);
  EXPECT_EQ(ColumnInts(*a, u"ID"), (std::vector<int>{1, 2, 3}));
}

TEST(AttachTable, StoreDeAttachAllTablesSendsAttachmentsAway) {
  auto a = MakeOwner(u"A", false);
  auto b = MakeBare(u"B");
  b->SetAttachedTo(a.get());
  a->Open();
  b->Open();
  a->Common().DeAttachAllTables(a.get());
  EXPECT_TRUE(a->Active());
  EXPECT_FALSE(b->Active());
  ExpectOwnStore(*b);
  EXPECT_EQ(a->AttachCount(), 1);
}

// --- changes seen through the other tables --------------------------------------------------------

// A is on the second record; B, attached, changes or deletes that record.
struct SharedPair {
  std::unique_ptr<TvynMemTable> a = MakeOwner(u"A", false);
  std::unique_ptr<TvynMemTable> b = MakeBare(u"B");
  SharedPair(bool autoRefresh) {
    b->SetAttachedTo(a.get());
    b->SetAttachedAutoRefresh(autoRefresh);
    Fill(*a);
    b->Open();
    a->First();
    a->Next();
    b->Next();
  }
  std::string ShownByA() { return rtl::ToUtf8(a->FieldByName(u"NAME")->AsString()); }
};

TEST(AttachTable, AutoRefreshShowsAPostInTheOtherTables) {
  for (bool autoRefresh : {true, false}) {
    SharedPair p(autoRefresh);
    p.b->Edit();
    p.b->FieldByName(u"NAME")->SetAsString(u"B2");
    p.b->Post();
    EXPECT_EQ(p.ShownByA(), autoRefresh ? "B2" : "b") << autoRefresh;
    p.a->Refresh();
    EXPECT_EQ(p.ShownByA(), "B2") << autoRefresh;

    p.b->Delete();
    EXPECT_EQ(p.ShownByA(), autoRefresh ? "c" : "B2") << autoRefresh;
    p.a->Refresh();
    EXPECT_EQ(p.a->RecordCount(), 2);
    EXPECT_EQ(ColumnInts(*p.a, u"ID"), (std::vector<int>{1, 3})) << autoRefresh;
  }
}

TEST(AttachTable, AutoRefreshSkipsATableThatIsEditing) {
  SharedPair p(true);
  p.a->Edit();
  p.a->FieldByName(u"NAME")->SetAsString(u"mine");
  p.b->Last();
  p.b->Edit();
  p.b->FieldByName(u"NAME")->SetAsString(u"theirs");
  p.b->Post();
  EXPECT_EQ(p.a->State(), db::dsEdit);
  EXPECT_EQ(p.ShownByA(), "mine");
  p.a->Post();
  EXPECT_EQ(memtest::ColumnText(*p.b, u"NAME"), (std::vector<std::string>{"a", "mine", "theirs"}));
}

}  // namespace
