// The component model: ownership, names, notifications and states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Component.h"
#include "rtl/Exception.h"
#include "rtl/Utf.h"

using namespace rtl;

namespace {

// Records what happens to it in a shared journal.
struct TJournal {
  std::vector<std::string> lines;
};

std::string Utf8(const String& s) { return ToUtf8(s); }

class TProbe : public TComponent {
 public:
  TProbe(TComponent* owner, const char* name, TJournal* journal = nullptr)
      : TComponent(owner), FJournal(journal) {
    SetName(FromUtf8(name));
  }
  ~TProbe() override {
    if (FJournal) {
      FJournal->lines.push_back("destroy " + Utf8(Name()) +
                                (IsDestroying() ? " (destroying)" : ""));
    }
  }
  void Notification(TComponent* AComponent, TOperation Operation) override {
    if (FJournal) {
      FJournal->lines.push_back(Utf8(Name()) + (Operation == opInsert ? " +" : " -") +
                                Utf8(AComponent->Name()));
    }
    if (Operation == opRemove && AComponent == Partner) Partner = nullptr;
    TComponent::Notification(AComponent, Operation);
  }
  void Loaded() override {
    LoadingSeenByLoaded = Loading();
    TComponent::Loaded();
  }

  TComponent* Partner = nullptr;  // a reference that must not dangle
  bool LoadingSeenByLoaded = false;

 private:
  TJournal* FJournal;
};

}  // namespace

TEST(Component, OwnerDeletesWhatItOwnsLastInsertedFirst) {
  TJournal j;
  auto* owner = new TProbe(nullptr, "Owner", &j);
  new TProbe(owner, "A", &j);
  auto* b = new TProbe(owner, "B", &j);
  new TProbe(b, "B1", &j);
  new TProbe(owner, "C", &j);
  EXPECT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(b->Owner(), owner);
  EXPECT_EQ(b->ComponentIndex(), 1);
  j.lines.clear();
  delete owner;
  // The owner's own override is gone by the time its base part tears down the
  // children, so the owner itself logs nothing; every child hears of each
  // removal (the default Notification passes it on, last child first, down
  // the whole tree).
  const std::vector<std::string> expected = {
      "destroy Owner",
      "C -C", "B -C", "B1 -C", "A -C",  // B passes it on to what it owns
      "destroy C (destroying)",
      "B -B", "B1 -B", "A -B",
      "destroy B (destroying)",
      "B1 -B1", "destroy B1 (destroying)",
      "A -A", "destroy A (destroying)",
  };
  EXPECT_EQ(j.lines, expected);
}

TEST(Component, OwnerIsToldOfInsertAndRemove) {
  TJournal j;
  TProbe owner(nullptr, "Owner", &j);
  auto* a = new TProbe(&owner, "", &j);  // inserted before its name is set
  a->SetName(u"A");
  TProbe other(nullptr, "Other", &j);
  other.InsertComponent(a);  // moves: removed from the first owner first
  EXPECT_EQ(owner.ComponentCount(), 0);
  EXPECT_EQ(other.ComponentCount(), 1);
  EXPECT_EQ(a->Owner(), &other);
  other.RemoveComponent(a);
  EXPECT_EQ(a->Owner(), nullptr);
  const std::vector<std::string> expected = {"Owner +",  "Owner -A", "A -A", "Other +A",
                                             "A +A",     "Other -A", "A -A"};
  EXPECT_EQ(j.lines, expected);
  delete a;
}

TEST(Component, DeletingAnOwnedComponentTakesItOutOfItsOwner) {
  TComponent owner;
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  delete a;
  ASSERT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0), b);
  EXPECT_EQ(b->ComponentIndex(), 0);
}

TEST(Component, FreeNotificationClearsReferencesAcrossOwners) {
  TProbe formA(nullptr, "FormA");
  TProbe formB(nullptr, "FormB");
  auto* table = new TProbe(&formA, "Table");
  auto* format = new TProbe(&formB, "Format");
  table->Partner = format;
  format->FreeNotification(table);
  EXPECT_TRUE(format->ComponentState().Contains(csFreeNotification));
  delete format;
  EXPECT_EQ(table->Partner, nullptr);

  // The other way round: the subscriber goes first, then the watched one; the
  // watched one must not call into the dead subscriber.
  auto* watcher = new TProbe(nullptr, "Watcher");
  auto* watched = new TProbe(nullptr, "Watched");
  watched->FreeNotification(watcher);
  delete watcher;
  delete watched;  // would touch freed memory if the link were left behind

  // RemoveFreeNotification cuts the link.
  auto* keeper = new TProbe(nullptr, "Keeper");
  auto* kept = new TProbe(nullptr, "Kept");
  keeper->Partner = kept;
  kept->FreeNotification(keeper);
  kept->RemoveFreeNotification(keeper);
  delete kept;
  EXPECT_NE(keeper->Partner, nullptr);  // not told, as asked
  delete keeper;
}

TEST(Component, SiblingsForgetASiblingThatGoes) {
  TProbe form(nullptr, "Form");
  auto* table = new TProbe(&form, "Table");
  auto* source = new TProbe(&form, "Source");
  source->Partner = table;
  delete table;
  EXPECT_EQ(source->Partner, nullptr);
}

TEST(Component, NamesMustBeIdentifiers) {
  struct TCase {
    const char16_t* name;
    bool valid;
  };
  const std::vector<TCase> cases = {
      {u"Button1", true}, {u"_x", true},  {u"a_1_b", true}, {u"", true},
      {u"1abc", false},   {u"a b", false}, {u"a-b", false}, {u"\u00E9t\u00E9", false},
      {u"a.b", false},
  };
  for (const TCase& c : cases) {
    TComponent comp;
    if (c.valid) {
      EXPECT_NO_THROW(comp.SetName(c.name)) << ToUtf8(c.name);
      EXPECT_EQ(comp.Name(), c.name);
    } else {
      try {
        comp.SetName(c.name);
        ADD_FAILURE() << "accepted " << ToUtf8(c.name);
      } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), u"'" + String(c.name) + u"' is not a valid component name");
        EXPECT_EQ(comp.Name(), u"");
      }
    }
  }
}

TEST(Component, DuplicateNamesAmongOneOwnersComponentsAreRefused) {
  TComponent owner;
  auto* a = new TComponent(&owner);
  a->SetName(u"Table1");
  auto* b = new TComponent(&owner);
  try {
    b->SetName(u"TABLE1");
    FAIL() << "duplicate accepted";
  } catch (const EComponentError& e) {
    EXPECT_STREQ(e.what(), "A component named TABLE1 already exists");
  }
  EXPECT_EQ(b->Name(), u"");
  a->SetName(u"TABLE1");  // a case change of its own name is no duplicate
  EXPECT_EQ(a->Name(), u"TABLE1");
  b->SetName(u"Table2");

  // Components of different owners may share a name, but joining an owner
  // that already has one fails and leaves the component where it was.
  TComponent other;
  auto* c = new TComponent(&other);
  c->SetName(u"table2");
  EXPECT_THROW(owner.InsertComponent(c), EComponentError);
  EXPECT_EQ(c->Owner(), &other);
  EXPECT_EQ(owner.ComponentCount(), 2);
}

TEST(Component, FindComponentIgnoresCase) {
  TComponent owner;
  auto* a = new TComponent(&owner);
  a->SetName(u"FDTable1");
  auto* b = new TComponent(&owner);
  b->SetName(u"vynMemTable1");
  EXPECT_EQ(owner.FindComponent(u"fdtable1"), a);
  EXPECT_EQ(owner.FindComponent(u"VYNMEMTABLE1"), b);
  EXPECT_EQ(owner.FindComponent(u"Table"), nullptr);
  EXPECT_EQ(owner.FindComponent(u""), nullptr);
}

TEST(Component, IndexErrorsAndOwnershipCycles) {
  TComponent owner;
  new TComponent(&owner);
  EXPECT_THROW(owner.Components(1), EListError);
  try {
    owner.Components(-1);
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (-1)");
  }
  TComponent* child = owner.Components(0);
  EXPECT_THROW(owner.InsertComponent(&owner), EInvalidOperation);
  EXPECT_THROW(child->InsertComponent(&owner), EInvalidOperation);
  EXPECT_EQ(child->Owner(), &owner);
}

TEST(Component, LoadingStateEndsWithLoaded) {
  TProbe form(nullptr, "Form");
  auto* a = new TProbe(&form, "A");
  auto* b = new TProbe(&form, "B");
  for (TComponent* c : {static_cast<TComponent*>(a), static_cast<TComponent*>(b)}) c->SetLoading(true);
  EXPECT_TRUE(a->Loading());
  EXPECT_TRUE(a->ComponentState().Contains(csLoading));
  EXPECT_FALSE(form.Loading());  // only the components it was set on
  for (int i = 0; i < form.ComponentCount(); ++i) form.Components(i)->Loaded();
  EXPECT_TRUE(a->LoadingSeenByLoaded);  // an override still sees the state...
  EXPECT_FALSE(a->Loading());           // ...which the base Loaded clears
  EXPECT_FALSE(b->Loading());
}

TEST(Component, DesigningReachesOwnedComponentsAndNewcomers) {
  TComponent form;
  auto* a = new TComponent(&form);
  auto* a1 = new TComponent(a);
  form.SetDesigning(true);
  EXPECT_TRUE(a1->Designing());
  auto* late = new TComponent(&form);
  EXPECT_TRUE(late->Designing());
  form.SetDesigning(false);
  EXPECT_FALSE(a->Designing());
  EXPECT_FALSE(late->Designing());
  a->SetDesigning(true, false);
  EXPECT_TRUE(a->Designing());
  EXPECT_FALSE(a1->Designing());
}

TEST(Component, TagAndUpdatingState) {
  TComponent c;
  EXPECT_EQ(c.Tag(), 0);
  c.SetTag(-7);
  EXPECT_EQ(c.Tag(), -7);
  c.Updating();
  EXPECT_TRUE(c.ComponentState().Contains(csUpdating));
  c.Updated();
  EXPECT_TRUE(c.ComponentState().Empty());
}
