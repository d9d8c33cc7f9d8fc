// Sorted indexes keep a key prefix of their first field beside each reference and
// compare prefixes before records. The order and every search answer must stay
// exactly those of the full comparison: checked here against a plain model (the
// live records sorted with the full comparison) for each kind of first field and
// option set, with many values that tie on their first eight key bytes, nulls,
// and upkeep through appends, inserts, edits and deletes with the index current.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>

#include "MemTableFixture.h"
#include "memtable/compare/vynKeyPrefix.h"
#include "memtable/index/vynIndex.h"
#include "memtable/store/vynCommon.h"

namespace {

using vyn::PvynRecord;

struct Case {
  const char* Name;
  db::TFieldType Type;
  int Size;
  const char16_t* Fields;  // index fields with options
};

const Case kCases[] = {
    {"ansi collated", db::ftString, 24, u"V"},
    {"ansi collated descending", db::ftString, 24, u"V:D"},
    {"ansi collated case-insensitive", db::ftString, 24, u"V:C"},
    {"ansi ordinal", db::ftString, 24, u"V:L"},
    {"ansi ordinal case-insensitive descending", db::ftString, 24, u"V:LCD"},
    {"ansi then a second field", db::ftString, 24, u"V;ID:D"},
    {"wide collated", db::ftWideString, 24, u"V"},
    {"wide case-insensitive descending", db::ftWideString, 24, u"V:CD"},
    {"wide ignoring symbols and accents", db::ftWideString, 24, u"V:IS"},
    {"wide ignore-locale", db::ftWideString, 24, u"V:L"},
    {"integer", db::ftInteger, 0, u"V"},
    {"integer descending", db::ftInteger, 0, u"V:D"},
    {"smallint", db::ftSmallint, 0, u"V"},
    {"word", db::ftWord, 0, u"V"},
    {"largeint", db::ftLargeint, 0, u"V"},
    {"boolean", db::ftBoolean, 0, u"V"},
    {"float (compared in full)", db::ftFloat, 0, u"V"},
};

// Texts sharing long heads (ties on any 8-byte prefix), case and accent
// variants, digits, punctuation, CJK, and the empty text.
const char16_t* const kHeads[] = {
    u"abcdefghij", u"ABCDEFGHIJ", u"abcdefgh", u"abcdefghi", u"AbCdEfGh", u"1234567890",
    u"123456789",  u"12345678",   u"zz",       u"",          u"Zebra",    u"\u4E2D\u6587\u5B57\u7B26\u4E32\u6D4B",
    u"\u4E2D\u6587\u5B57", u"\u00E9clair", u"eclair", u"Eclair", u"a-b-c-d-e", u"abcd efgh",
};
const char16_t* const kTails[] = {u"", u"a", u"B", u"1", u"\u4E2D", u"x9", u"-", u"A"};

rtl::Variant RandomValue(db::TFieldType type, std::mt19937& rng) {
  if (rng() % 10 == 0) return rtl::Variant::Null();
  switch (type) {
    case db::ftString:
    case db::ftWideString: {
      rtl::String s = kHeads[rng() % std::size(kHeads)];
      s += kTails[rng() % std::size(kTails)];
      if (rng() % 2) s += kTails[rng() % std::size(kTails)];
      return rtl::Variant(s);
    }
    case db::ftInteger: {
      const int extremes[] = {INT_MIN, INT_MAX, -1, 0, 1};
      if (rng() % 8 == 0) return extremes[rng() % 5];
      return static_cast<int>(rng() % 200) - 100;
    }
    case db::ftSmallint: {
      const int extremes[] = {-32768, 32767, -1, 0};
      if (rng() % 8 == 0) return extremes[rng() % 4];
      return static_cast<int>(rng() % 200) - 100;
    }
    case db::ftWord: return static_cast<int>(rng() % 65536 / (rng() % 2 ? 1 : 500));
    case db::ftLargeint: {
      const long long extremes[] = {LLONG_MIN, LLONG_MAX, -1, 0, 1LL << 40};
      if (rng() % 8 == 0) return extremes[rng() % 5];
      return static_cast<long long>(rng() % 200) - 100;
    }
    case db::ftBoolean: return rng() % 2 == 0;
    default: return static_cast<double>(static_cast<int>(rng() % 200) - 100) / 4;
  }
}

void SetRow(vyn::TvynCustomMemTable& t, int id, const rtl::Variant& v) {
  t.FieldByName(u"ID")->SetAsInteger(id);
  t.FieldByName(u"V")->SetAsVariant(v);
  t.Post();
}

// The index holds exactly the live records, in the order of the model.
void ExpectModelOrder(vyn::TvynMemTable& t, vyn::TvynIndex& index) {
  vyn::TvynCommon& common = t.Common();
  const vyn::TvynFieldList& list = index.IndexFieldList();
  std::vector<PvynRecord> model;
  for (PvynRecord r : common.RecordList())
    if (r != nullptr) model.push_back(r);
  std::stable_sort(model.begin(), model.end(), [&](PvynRecord a, PvynRecord b) {
    return common.CompareRecords(list, 0, a, b, false, false) < 0;
  });
  ASSERT_EQ(static_cast<size_t>(index.Count()), model.size());
  std::vector<PvynRecord> held;
  for (int i = 0; i < index.Count(); ++i) {
    held.push_back(index.Reference(i));
    ASSERT_EQ(common.CompareRecords(list, 0, index.Reference(i), model[static_cast<size_t>(i)],
                                    false, false),
              0)
        << "position " << i;
  }
  std::sort(held.begin(), held.end());
  std::sort(model.begin(), model.end());
  EXPECT_EQ(held, model);
}

// FindKey lands on the first record of each key's run, FindNearest on the last
// (the key: the values of every index field of a record).
void ExpectSearches(vyn::TvynMemTable& t, vyn::TvynIndex& index) {
  vyn::TvynCommon& common = t.Common();
  const vyn::TvynFieldList& list = index.IndexFieldList();
  auto same = [&](int i, int j) {
    return common.CompareRecords(list, 0, index.Reference(i), index.Reference(j), false, false) ==
           0;
  };
  for (int i = 0; i < index.Count(); i += 7) {
    t.First();
    t.MoveBy(i);
    const rtl::Variant value = t.FieldByName(u"V")->AsVariant();
    if (value.IsNull()) continue;
    std::vector<rtl::Variant> key;
    for (int f = 0; f < list.Count(); ++f) key.push_back(list.Fields(f)->AsVariant());
    int first = i;
    while (first > 0 && same(first - 1, i)) --first;
    int last = i;
    while (last + 1 < index.Count() && same(last + 1, i)) ++last;
    SCOPED_TRACE(i);
    ASSERT_TRUE(t.FindKey(key));
    EXPECT_EQ(t.CursorRecNo(), first);
    ASSERT_TRUE(t.FindNearest(key));
    EXPECT_EQ(t.CursorRecNo(), last);
  }
}

class KeyPrefixTest : public ::testing::TestWithParam<Case> {};

TEST_P(KeyPrefixTest, OrderAndSearchesMatchTheFullComparison) {
  const Case& c = GetParam();
  auto t = memtest::MakeTable({{u"ID", db::ftInteger}, {u"V", c.Type, c.Size}});
  std::mt19937 rng(7);
  int nextID = 0;
  // Over two leaves of references, so that splits and several leaves are involved.
  for (int i = 0; i < 700; ++i) {
    t->Append();
    SetRow(*t, nextID++, RandomValue(c.Type, rng));
  }
  t->AddIndex(u"IX", c.Fields, {});
  vyn::TvynIndex* index = t->GetIndexByName(u"IX");
  ASSERT_NE(index, nullptr);
  {
    SCOPED_TRACE("built by a sort");
    ExpectModelOrder(*t, *index);
  }

  // Upkeep with the index current: each record is placed by a key search.
  t->SetIndexName(u"IX");
  for (int i = 0; i < 300; ++i) {
    if (i % 2 == 0) {
      t->Append();
    } else {
      t->First();
      t->MoveBy(static_cast<int>(rng() % static_cast<unsigned>(t->RecordCount())));
      t->Insert();
    }
    SetRow(*t, nextID++, RandomValue(c.Type, rng));
  }
  for (int i = 0; i < 150; ++i) {
    // An ID that was deleted or never stored leaves the cursor where it was.
    t->Locate(u"ID", static_cast<int>(rng() % static_cast<unsigned>(nextID)), {});
    t->Edit();
    t->FieldByName(u"V")->SetAsVariant(RandomValue(c.Type, rng));
    t->Post();
  }
  for (int i = 0; i < 60; ++i) {
    t->First();
    t->MoveBy(static_cast<int>(rng() % static_cast<unsigned>(t->RecordCount())));
    t->Delete();
  }
  {
    SCOPED_TRACE("after appends, inserts, edits and deletes");
    ExpectModelOrder(*t, *index);
    ExpectSearches(*t, *index);
  }

  // A second build over the edited records agrees as well.
  t->AddIndex(u"IX2", c.Fields, {});
  {
    SCOPED_TRACE("rebuilt");
    ExpectModelOrder(*t, *t->GetIndexByName(u"IX2"));
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, KeyPrefixTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.Name; *p != 0; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// A search settles a tie of prefixes without comparing when the prefix is
// exact (integers) or both records hold the same stored value. Neither may
// ever say so for values the comparison tells apart (a 64-bit integer's largest
// value shares the null's prefix; case and accent variants, texts tying on
// their first eight key bytes); and both must say so where they are meant to,
// or the searches would only look right by comparing.
TEST_P(KeyPrefixTest, TiesSettledWithoutComparingAreEqualInTheComparison) {
  const Case& c = GetParam();
  auto t = memtest::MakeTable({{u"ID", db::ftInteger}, {u"V", c.Type, c.Size}});
  std::mt19937 rng(11);
  for (int i = 0; i < 160; ++i) {
    t->Append();
    SetRow(*t, i, RandomValue(c.Type, rng));
  }
  if (c.Type == db::ftLargeint) {
    t->Append();
    SetRow(*t, 1000, rtl::Variant(LLONG_MAX));
    t->Append();
    SetRow(*t, 1001, rtl::Variant::Null());
  }
  vyn::TvynCommon& common = t->Common();
  vyn::TvynFieldList list;
  list.Build(t.get(), c.Fields);
  vyn::TvynKeyPrefix prefix;
  prefix.Setup(common, list);
  if (!prefix.Usable()) GTEST_SKIP() << "compared in full";
  std::vector<PvynRecord> records;
  for (PvynRecord r : common.RecordList())
    if (r != nullptr) records.push_back(r);
  int same = 0;
  int exact = 0;
  for (PvynRecord a : records) {
    const uint64_t pa = prefix.Of(common, a);
    EXPECT_TRUE(prefix.SameValue(common, a, a));
    for (PvynRecord b : records) {
      if (a == b) continue;
      const bool sameValue = prefix.SameValue(common, a, b);
      const bool exactTie = prefix.Exact(pa) && pa == prefix.Of(common, b);
      if (!sameValue && !exactTie) continue;
      same += sameValue;
      exact += exactTie;
      ASSERT_EQ(common.CompareRecords(list, 1, a, b, false, false), 0)
          << "IDs " << a->RecordID << " and " << b->RecordID;
    }
  }
  EXPECT_GT(same, 0);
  const bool integral = c.Type != db::ftString && c.Type != db::ftWideString;
  EXPECT_EQ(exact > 0, integral);
}

// An index sets its key prefix up once and only checks, on each search, that
// nothing Setup reads has changed (SetUpFor). Each change below alters the
// summary Setup gives; SetUpFor must then say no, or prefixes made for the old
// summary would stand in for comparisons they no longer match. A handler
// assigned and then removed again leaves the inputs as they were.
TEST(KeyPrefixSetUp, EveryChangeOfTheSummarySetUpDependsOnIsSeen) {
  using Step = std::function<void(vyn::TvynMemTable&, vyn::TvynFieldList&)>;
  auto option = [](vyn::TvynifoOption o) {
    return [o](vyn::TvynMemTable&, vyn::TvynFieldList& list) {
      list.SetOptions(0, list.Options(0).Include(o));
    };
  };
  struct Change {
    const char* Name;
    Step Apply;
    bool Differs;  // the summary Setup now gives is another one
  };
  const Change changes[] = {
      {"nothing", [](auto&, auto&) {}, false},
      {"case-insensitive", option(vyn::mtifoCaseInsensitive), true},
      {"descending", option(vyn::mtifoDescending), true},
      {"ignore locale", option(vyn::mtifoIgnoreLocale), true},
      {"partial", option(vyn::mtifoPartial), true},
      {"locale", [](auto& t, auto&) { t.SetLocaleID(0x041D); }, true},
      {"compare handler",
       [](auto& t, auto&) {
         t.OnCompareFields = [](vyn::TvynCustomMemTable*, db::TField*, const uint8_t*,
                                const uint8_t*, db::TFieldType, vyn::TvynifoOptions, bool&,
                                int&) {};
       },
       true},
      {"decompress handler",
       [](auto& t, auto&) {
         t.OnDecompressField = [](vyn::TvynCustomMemTable*, db::TField*, const uint8_t*, int&,
                                  const uint8_t*&) {};
       },
       true},
      {"compare handler assigned and removed",
       [](auto& t, auto&) {
         t.OnCompareFields = [](vyn::TvynCustomMemTable*, db::TField*, const uint8_t*,
                                const uint8_t*, db::TFieldType, vyn::TvynifoOptions, bool&,
                                int&) {};
         t.OnCompareFields = nullptr;
       },
       false},
      {"another field", [](auto& t, auto& list) { list.Build(&t, u"W"); }, true},
      {"another field of the same type",
       [](auto& t, auto& list) { list.Build(&t, u"V2"); }, true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.Name);
    auto t = memtest::MakeTable({{u"V", db::ftString, 24},
                                 {u"W", db::ftWideString, 24},
                                 {u"V2", db::ftString, 24}});
    vyn::TvynFieldList list;
    list.Build(t.get(), u"V");
    vyn::TvynKeyPrefix prefix;
    EXPECT_FALSE(prefix.SetUpFor(t->Common(), list));  // never set up
    prefix.Setup(t->Common(), list);
    ASSERT_TRUE(prefix.Usable());
    EXPECT_TRUE(prefix.SetUpFor(t->Common(), list));
    c.Apply(*t, list);
    vyn::TvynKeyPrefix fresh;
    fresh.Setup(t->Common(), list);
    EXPECT_EQ(!(fresh == prefix), c.Differs);
    EXPECT_EQ(prefix.SetUpFor(t->Common(), list), !c.Differs);
    // Set up again, it holds until the next change.
    prefix.Setup(t->Common(), list);
    EXPECT_TRUE(prefix.SetUpFor(t->Common(), list));
  }
}

}  // namespace
