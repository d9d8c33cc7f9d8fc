// The index set remembers which index answered a key search for a field list
// and keeps it while nothing the choice reads has changed. Each case below
// searches once (so a choice is remembered), changes one thing the choice
// depends on, then searches with the same list object again, often for a
// record added after the change that the formerly chosen index no longer
// holds: every answer must be the walk of the current index, which is what
// a choice made afresh gives. A remembered choice that outlived its change
// answers "not found" (or a position in the wrong order, or reads a freed
// index) instead.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MemTableFixture.h"
#include "memtable/index/vynIndex.h"
#include "memtable/index/vynIndexes.h"
#include "memtable/store/vynCommon.h"

namespace {

using vyn::PvynRecord;

struct TChoiceFixture {
  std::unique_ptr<vyn::TvynMemTable> Table;
  vyn::TvynFieldList List;  // the searched list: one object throughout
  std::vector<rtl::Variant> Keys;  // values of the list's first field
};

// K: mostly unique short texts (some twice, so runs of matches occur); N: a
// number. Indexes IK on K and IN on N; the row order is current.
TChoiceFixture MakeFixture() {
  TChoiceFixture f;
  f.Table = memtest::MakeTable({{u"K", db::ftString, 12}, {u"N", db::ftInteger}});
  for (int i = 0; i < 60; ++i) {
    const int k = (i * 37) % 50;  // 0..49, ten of them twice
    const std::string text = "k" + std::to_string(k);
    memtest::AppendRow(*f.Table, {rtl::Variant(rtl::String(text.begin(), text.end())),
                                  rtl::Variant(100 - i)});
  }
  f.Table->AddIndex(u"IK", u"K", {});
  f.Table->AddIndex(u"IN", u"N", {});
  f.Table->SetIndexName(u"");
  f.List.Build(f.Table.get(), u"K");
  for (const char16_t* k : {u"k0", u"k7", u"k13", u"k49", u"k50", u"kNEW", u"a", u"zz"})
    f.Keys.emplace_back(rtl::String(k));
  return f;
}

// Searches every key (first and last match) with the fixture's list and checks
// each answer against the walk of the current index. Returns the hits.
int ExpectWalkAnswers(TChoiceFixture& f, const char* when) {
  vyn::TvynMemTable& t = *f.Table;
  vyn::TvynCommon& common = t.Common();
  int hits = 0;
  for (const rtl::Variant& value : f.Keys) {
    PvynRecord key = common._InternalAllocRecord();
    t.PopulateRecord(key, f.List.Fields(0)->FieldName(), value);
    for (vyn::TvynSearchType type : {vyn::mtstFirst, vyn::mtstLast}) {
      SCOPED_TRACE(testing::Message() << when << ", key " << rtl::ToUtf8(value.AsString()) << ", type "
                                      << static_cast<int>(type));
      vyn::TvynIndex* current = t.CurIndex();
      int want = -1;
      bool wantFound = false;
      {
        auto g = common.Guard();
        current->SequentialSearch(f.List, 0, current->Count() - 1, key, type, false, false, false,
                                  want, wantFound);
      }
      int position = -7;
      bool found = false;
      t.Indexes().Search(f.List, key, type, false, false, false, position, found);
      EXPECT_EQ(found, wantFound);
      if (found && wantFound) {
        EXPECT_EQ(position, want);
      }
      hits += found;
    }
    common._InternalFreeRecord(key, true, false);
  }
  return hits;
}

struct TChange {
  const char* Name;
  std::function<void(TChoiceFixture&)> Make;
};

void AppendNew(vyn::TvynMemTable& t) { memtest::AppendRow(t, {rtl::Variant(rtl::String(u"kNEW")), rtl::Variant(7)}); }

TEST(IndexChoice, ARememberedChoiceNeverOutlivesAChangeItDependsOn) {
  const TChange changes[] = {
      {"nothing (the remembered choice answers)", [](TChoiceFixture&) {}},
      {"a record appended (the chosen index keeps up)",
       [](TChoiceFixture& f) { AppendNew(*f.Table); }},
      {"upkeep of IK switched off, then an append (IK dirty)",
       [](TChoiceFixture& f) {
         f.Table->GetIndexByName(u"IK")->SetEnabled(false);
         AppendNew(*f.Table);
       }},
      {"a filter function on IK that refuses the next append",
       [](TChoiceFixture& f) {
         f.Table->GetIndexByName(u"IK")->SetFilterFunc(
             [](vyn::TvynCustomMemTable* t, vyn::TvynIndex*, bool& accept) {
               accept = t->FieldByName(u"K")->AsString() != u"kNEW";
             });
         AppendNew(*f.Table);
       }},
      {"IK admits unmodified records only, then an append",
       [](TChoiceFixture& f) {
         f.Table->GetIndexByName(u"IK")->SetUpdateStatus(db::TUpdateStatusSet{db::usUnmodified});
         AppendNew(*f.Table);
       }},
      {"a range on IK that ends before the next append",
       [](TChoiceFixture& f) {
         vyn::TvynCommon& common = f.Table->Common();
         PvynRecord end = common._InternalAllocRecord();
         f.Table->PopulateRecord(end, u"K", rtl::Variant(rtl::String(u"k9")));
         f.Table->GetIndexByName(u"IK")->SetRangeEndKey(end);
         common._InternalFreeRecord(end, true, false);
         AppendNew(*f.Table);
       }},
      {"the table's OnFilterIndex event refuses the next append in IK",
       [](TChoiceFixture& f) {
         f.Table->OnFilterIndex = [](vyn::TvynCustomMemTable* t, vyn::TvynIndex* index,
                                     bool& accept) {
           accept = index->Name() != u"IK" || t->FieldByName(u"K")->AsString() != u"kNEW";
         };
         AppendNew(*f.Table);
       }},
      {"IK deleted", [](TChoiceFixture& f) { f.Table->DeleteIndex(u"IK"); }},
      {"IK deleted and another index made on K",
       [](TChoiceFixture& f) {
         f.Table->DeleteIndex(u"IK");
         f.Table->AddIndex(u"IK2", u"K", db::TIndexOptions{db::ixDescending});
         f.Table->SetIndexName(u"");
       }},
      {"the searched list rebuilt on N",
       [](TChoiceFixture& f) {
         f.List.Build(f.Table.get(), u"N");
         f.Keys.clear();
         for (int n : {41, 100, 7, 0, 55}) f.Keys.emplace_back(n);
       }},
      {"the searched list made case-insensitive, keys in capitals",
       [](TChoiceFixture& f) {
         f.List.SetOptions(0, f.List.Options(0).Include(vyn::mtifoCaseInsensitive));
         f.Keys.clear();
         for (const char16_t* k : {u"K7", u"K13", u"k49", u"KNEW"}) f.Keys.emplace_back(rtl::String(k));
       }},
      {"IK made current", [](TChoiceFixture& f) { f.Table->SetIndexName(u"IK"); }},
      {"IN made current", [](TChoiceFixture& f) { f.Table->SetIndexName(u"IN"); }},
  };
  for (const TChange& c : changes) {
    SCOPED_TRACE(c.Name);
    TChoiceFixture f = MakeFixture();
    const int before = ExpectWalkAnswers(f, "before");
    EXPECT_EQ(before, 8);  // k0, k7, k13, k49, first and last
    c.Make(f);
    ExpectWalkAnswers(f, "after");
    // Once more: a choice remembered after the change answers alike.
    ExpectWalkAnswers(f, "again");
  }
}

}  // namespace
