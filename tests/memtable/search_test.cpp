// Locate, Lookup, the key-buffer searches and ranges, checked against a plain
// model (a vector of rows in insertion order) over random data: row-order and
// sorted current index, partial and case-insensitive options, and filtered
// tables that must never land on a hidden record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "MemTableFixture.h"

using memtest::ColumnInts;
using ::testing::HasSubstr;

namespace {

struct Row {
  int ID;
  int K;          // 0..9
  std::string S;  // short ASCII texts with case variants
};

const char* const kTexts[] = {"ab", "AB", "abc", "Abd", "b", "ba", "B", "abx", "c"};

struct Model {
  std::vector<Row> Rows;
};

// ID, K, S in the table; the same rows in the model.
std::unique_ptr<vyn::TvynMemTable> RandomTable(Model& model, unsigned seed, int count) {
  auto t = memtest::MakeTable({{u"ID", db::ftInteger}, {u"K", db::ftInteger}, {u"S", db::ftString, 10}});
  std::mt19937 rng(seed);
  for (int i = 0; i < count; ++i) {
    Row r{i, static_cast<int>(rng() % 10), kTexts[rng() % std::size(kTexts)]};
    model.Rows.push_back(r);
    memtest::AppendRow(*t, {r.ID, r.K, rtl::Variant(r.S.c_str())});
  }
  return t;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool Matches(const std::string& stored, const std::string& key, bool ci, bool partial) {
  const std::string a = ci ? Upper(stored) : stored;
  const std::string b = ci ? Upper(key) : key;
  return partial ? a.compare(0, b.size(), b) == 0 : a == b;
}

int CurrentID(vyn::TvynCustomMemTable& t) { return t.FieldByName(u"ID")->AsInteger(); }

}  // namespace

TEST(SearchTest, LocateFindsTheFirstVisibleMatchInCursorOrder) {
  Model model;
  auto t = RandomTable(model, 7, 60);
  const std::vector<std::string> keys = {"ab", "AB", "a", "A", "b", "zz", "abc"};
  for (const char16_t* order : {u"", u"S", u"K"}) {
    for (bool filtered : {false, true}) {
      t->SetFiltered(false);
      t->SetFilter(u"K >= 4");
      t->SetFiltered(filtered);
      t->SetIndexFieldNames(order);
      const std::vector<int> walk = ColumnInts(*t, u"ID");  // cursor order, visible only
      for (const std::string& key : keys) {
        for (int opt = 0; opt < 4; ++opt) {
          const bool ci = opt & 1, partial = opt & 2;
          SCOPED_TRACE(testing::Message() << "order=" << rtl::ToUtf8(order) << " filtered="
                                          << filtered << " key=" << key << " ci=" << ci
                                          << " partial=" << partial);
          db::TLocateOptions options;
          if (ci) options.Include(db::loCaseInsensitive);
          if (partial) options.Include(db::loPartialKey);
          int expected = -1;
          for (int id : walk) {
            if (Matches(model.Rows[static_cast<size_t>(id)].S, key, ci, partial)) {
              expected = id;
              break;
            }
          }
          t->First();
          t->Next();
          const int before = CurrentID(*t);
          const bool found = t->Locate(u"S", rtl::Variant(key.c_str()), options);
          EXPECT_EQ(found, expected >= 0);
          // With K current another index ordered on S answers, and still the
          // match the cursor order shows first.
          EXPECT_EQ(CurrentID(*t), found ? expected : before);
        }
      }
    }
  }
}

// A key search may answer through another ordered index on the searched field
// only when that index holds every record the cursor shows: an index of deleted
// records, a filtered index or a range would hide matches.
TEST(SearchTest, LocateIgnoresIndexesThatHoldFewerRecords) {
  Model model;
  auto t = RandomTable(model, 11, 80);
  t->AddIndex(u"DELETED_K", u"K", db::TIndexOptions{}, db::TUpdateStatusSet{db::usDeleted});
  t->AddFilteredIndex(u"HIGH_K", u"K", db::TIndexOptions{}, u"K > 5", db::TFilterOptions{},
                      nullptr);
  t->AddFilteredIndex(u"K_BY_EVENT", u"K", db::TIndexOptions{}, u"", db::TFilterOptions{},
                      [](vyn::TvynCustomMemTable* table, vyn::TvynIndex*, bool& accept) {
                        accept = table->FieldByName(u"S")->AsString() == u"ab";
                      });
  for (const char16_t* order : {u"", u"S"}) {
    t->SetIndexFieldNames(order);
    const std::vector<int> walk = ColumnInts(*t, u"ID");
    for (int k = 0; k < 10; ++k) {
      SCOPED_TRACE(testing::Message() << "order=" << rtl::ToUtf8(order) << " k=" << k);
      int expected = -1;
      for (int id : walk) {
        if (model.Rows[static_cast<size_t>(id)].K == k) {
          expected = id;
          break;
        }
      }
      ASSERT_GE(expected, 0);
      t->Last();
      ASSERT_TRUE(t->Locate(u"K", k, db::TLocateOptions{}));
      EXPECT_EQ(CurrentID(*t), expected);
    }
  }
}

TEST(SearchTest, LocateOnTwoFieldsAndLookup) {
  Model model;
  auto t = RandomTable(model, 11, 40);
  const Row& target = model.Rows[17];
  int expected = -1;
  for (const Row& r : model.Rows)
    if (r.K == target.K && r.S == target.S) {
      expected = r.ID;
      break;
    }
  ASSERT_TRUE(t->Locate(u"K;S", rtl::VarArrayOf({target.K, rtl::Variant(target.S.c_str())}), {}));
  EXPECT_EQ(CurrentID(*t), expected);

  t->First();
  EXPECT_EQ(t->Lookup(u"K;S", rtl::VarArrayOf({target.K, rtl::Variant(target.S.c_str())}), u"ID")
                .AsInteger(),
            expected);
  EXPECT_TRUE(t->Lookup(u"S", rtl::Variant("nothing"), u"ID").IsNull());
  EXPECT_EQ(CurrentID(*t), 0);  // Lookup never moves the cursor

  rtl::Variant twoDims = rtl::VarArrayCreate({0, 1, 0, 1}, rtl::varVariant);
  EXPECT_THAT(memtest::ErrorText<vyn::EMemTableError>([&] { t->Locate(u"K", twoDims, {}); }),
              HasSubstr("Values variant array has invalid dimension count"));
}

TEST(SearchTest, LookupByIndex) {
  Model model;
  auto t = RandomTable(model, 5, 30);
  t->AddIndex(u"BYK", u"K", db::TIndexOptions{});
  const Row& target = model.Rows[9];
  const rtl::Variant ids = t->LookupByIndex(u"BYK", target.K, u"K;S", false);
  ASSERT_TRUE(ids.IsArray());
  EXPECT_EQ(ids.GetElement(0).AsInteger(), target.K);
  EXPECT_TRUE(t->LookupByIndex(u"NOSUCH", 1, u"ID", false).IsNull());
  EXPECT_TRUE(t->LookupByIndex(u"BYK", 99, u"ID", false).IsNull());
}

TEST(SearchTest, KeyBufferSearches) {
  Model model;
  auto t = RandomTable(model, 3, 50);
  EXPECT_FALSE(t->GotoKey());  // no key was ever set
  EXPECT_THAT(memtest::ErrorText<vyn::EMemTableError>([&] { t->FindKey({1}); }),
              HasSubstr("There must be at least one field"));

  t->SetIndexFieldNames(u"K");
  const std::vector<int> walk = ColumnInts(*t, u"ID");
  auto kOf = [&](int id) { return model.Rows[static_cast<size_t>(id)].K; };
  for (int k = -1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    // FindKey: the first record with K = k in index order.
    int first = -1, lastEqual = -1, firstAfter = -1;
    for (int id : walk) {
      if (kOf(id) == k) {
        if (first < 0) first = id;
        lastEqual = id;
      }
      if (kOf(id) > k && firstAfter < 0) firstAfter = id;
    }
    t->First();
    EXPECT_EQ(t->FindKey({k, 12345}), first >= 0);  // extra values are ignored
    if (first >= 0) {
      EXPECT_EQ(CurrentID(*t), first);
    }

    // SetKey / GotoKey reach the same record.
    t->SetKey();
    t->FieldByName(u"K")->SetAsInteger(k);
    EXPECT_EQ(t->GotoKey(), first >= 0);
    EXPECT_EQ(t->State(), db::dsBrowse);

    // FindNearest: the last equal record, else the first one after.
    const int nearest = lastEqual >= 0 ? lastEqual : firstAfter;
    const bool moved = t->FindNearest({k});
    if (nearest >= 0) {
      EXPECT_TRUE(moved);
      EXPECT_EQ(CurrentID(*t), nearest);
    }
  }
}

TEST(SearchTest, RangesShowTheRecordsWithinTheBounds) {
  Model model;
  auto t = RandomTable(model, 9, 80);
  t->SetIndexFieldNames(u"K");
  auto expectedIDs = [&](int lo, int hi, bool filtered) {
    std::vector<int> ids;
    for (const Row& r : model.Rows)
      if (r.K >= lo && r.K <= hi && (!filtered || r.S == "ab")) ids.push_back(r.ID);
    return ids;
  };
  auto sorted = [](std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  for (int lo = 0; lo < 10; lo += 3) {
    for (int hi = lo; hi < 11; hi += 4) {
      SCOPED_TRACE(testing::Message() << lo << ".." << hi);
      t->SetRange({lo}, {hi});
      EXPECT_TRUE(t->RangeActive());
      EXPECT_EQ(sorted(ColumnInts(*t, u"ID")), expectedIDs(lo, hi, false));
      t->SetRange(u"K", {lo}, {hi});
      EXPECT_EQ(sorted(ColumnInts(*t, u"ID")), expectedIDs(lo, hi, false));
    }
  }
  t->CancelRange();
  EXPECT_FALSE(t->RangeActive());

  // Only a start key: from that key to the end.
  t->SetRangeStart();
  t->FieldByName(u"K")->SetAsInteger(6);
  t->ApplyRange();
  EXPECT_EQ(sorted(ColumnInts(*t, u"ID")), expectedIDs(6, 99, false));

  // CancelRange returns to the record that was active.
  t->First();
  t->Next();
  const int active = CurrentID(*t);
  t->CancelRange();
  EXPECT_EQ(CurrentID(*t), active);
  EXPECT_FALSE(t->RangeActive());
  EXPECT_EQ(t->IndexFieldNames(), u"K");

  // A range under a filter: what the filter hides stays hidden.
  t->SetFilter(u"S = 'ab'");
  t->SetFiltered(true);
  t->SetRange({2}, {5});
  EXPECT_EQ(sorted(ColumnInts(*t, u"ID")), expectedIDs(2, 5, true));
  t->CancelRange();
}

TEST(SearchTest, DeleteRangeRemovesExactlyTheVisibleRecordsWithinTheBounds) {
  Model model;
  auto t = RandomTable(model, 13, 70);
  t->SetFilter(u"S <> 'b'");
  t->SetFiltered(true);
  std::vector<int> kept;
  int removed = 0;
  for (const Row& r : model.Rows) {
    if (r.K >= 3 && r.K <= 6 && r.S != "b")
      ++removed;
    else
      kept.push_back(r.ID);
  }
  EXPECT_EQ(t->DeleteRange(u"K", {3}, {6}), removed);
  EXPECT_FALSE(t->RangeActive());
  t->SetFiltered(false);
  EXPECT_EQ(ColumnInts(*t, u"ID"), kept);
}
