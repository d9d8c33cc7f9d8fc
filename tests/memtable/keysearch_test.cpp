// Key searches of a sorted index find the stretch of references whose key
// prefix ties with the key by a descent directed by the prefixes (each inner
// node keeps its children's first keys), and compare records only inside it.
// Every answer must stay that of the plain binary search by position with the
// full comparison. Checked at two levels:
//  - the reference list's KeyRange against lower/upper bounds of a sorted
//    vector of keys, through inserts and erases that split and merge leaves and
//    inner nodes, a bulk assignment and a remaking of all keys;
//  - TvynIndex::Search (every search type; the index's own field list and lists
//    with partial and case-insensitive options) against a model that runs the
//    plain positional binary search with full comparisons over the same
//    references, on texts and integers with many ties and many values equal in
//    their first eight bytes, through appends, inserts, edits and deletes, and
//    on mostly unique keys, where ties are settled without comparing and the
//    index set's search through the index must answer as the row order's walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "MemTableFixture.h"
#include "memtable/compare/vynCompare.h"
#include "memtable/index/vynIndex.h"
#include "memtable/index/vynReferenceList.h"
#include "memtable/store/vynCommon.h"
#include "memtable/store/vynSlabMemory.h"
#include "rtl/StrUtils.h"

namespace {

using vyn::PvynRecord;
using vyn::TvynReferenceList;

// --- the reference list -----------------------------------------------------------------------

PvynRecord Fake(size_t i) { return reinterpret_cast<PvynRecord>((i + 1) * 16); }

struct Entry {
  uint64_t key;
  PvynRecord record;
};

// KeyRange for every key held, the keys around each of them and the extremes,
// against the bounds of the model; the references of each stretch are read back.
void ExpectKeyRanges(const TvynReferenceList& list, const std::vector<Entry>& model) {
  ASSERT_EQ(list.size(), model.size());
  ASSERT_TRUE(list.KeysValid());
  std::vector<uint64_t> keys;
  for (const Entry& e : model) keys.push_back(e.key);
  std::vector<uint64_t> probes = {0, 1, ~uint64_t(0), ~uint64_t(0) - 1};
  for (size_t i = 0; i < keys.size(); i += 1 + keys.size() / 2000) {
    probes.push_back(keys[i]);
    probes.push_back(keys[i] - 1);
    probes.push_back(keys[i] + 1);
  }
  for (uint64_t key : probes) {
    size_t lo = 99;
    size_t hi = 99;
    list.KeyRange(key, lo, hi);
    const size_t wantLo =
        static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
    const size_t wantHi =
        static_cast<size_t>(std::upper_bound(keys.begin(), keys.end(), key) - keys.begin());
    ASSERT_EQ(lo, wantLo) << "key " << key;
    ASSERT_EQ(hi, wantHi) << "key " << key;
    for (size_t p = lo; p < hi && p < lo + 3; ++p) ASSERT_EQ(list[p], model[p].record) << p;
    if (hi < model.size()) {
      ASSERT_EQ(list[hi], model[hi].record);
    }
    if (lo > 0) {
      ASSERT_EQ(list[lo - 1], model[lo - 1].record);
    }
  }
}

struct KeyShape {
  const char* Name;
  uint64_t DistinctKeys;  // keys drawn from 0 .. DistinctKeys-1, spread over 64 bits
  int Operations;
  int InsertPercent;
  int FrontPercent;  // operations at the front of the list
};

class KeyRangeModel : public testing::TestWithParam<KeyShape> {};

TEST_P(KeyRangeModel, MatchesBoundsOfASortedVector) {
  const KeyShape shape = GetParam();
  std::mt19937_64 rng(11);
  TvynReferenceList list;
  std::vector<Entry> model;
  size_t next = 0;
  // Spread over the whole range (high bits differ), with neighbours one apart too.
  auto drawKey = [&] {
    const uint64_t k = rng() % shape.DistinctKeys;
    return (k * 0x9E3779B97F4A7C15ull) & ~uint64_t(1);
  };
  auto keyLess = [](const Entry& e, uint64_t k) { return e.key < k; };
  auto lessKey = [](uint64_t k, const Entry& e) { return k < e.key; };
  // Growth with a shrinking phase behind it, so leaves and inner nodes split and
  // then thin out, merge and leave the tree.
  for (int phase = 0; phase < 2; ++phase) {
    const int insertPercent = phase == 0 ? shape.InsertPercent : 100 - shape.InsertPercent;
    for (int op = 0; op < shape.Operations; ++op) {
      const bool front = static_cast<int>(rng() % 100) < shape.FrontPercent;
      const bool add = model.empty() || static_cast<int>(rng() % 100) < insertPercent;
      if (add) {
        // A front insert often brings a new smallest key, so first keys change up the tree.
        uint64_t key = drawKey();
        if (front && !model.empty())
          key = model.front().key >= 2 ? model.front().key - 2 * (rng() % 2) : model.front().key;
        // Anywhere in the run of equal keys: the list keeps whatever order it is given.
        const size_t lo = static_cast<size_t>(
            std::lower_bound(model.begin(), model.end(), key, keyLess) - model.begin());
        const size_t hi = static_cast<size_t>(
            std::upper_bound(model.begin(), model.end(), key, lessKey) - model.begin());
        const size_t pos = front ? lo : lo + rng() % (hi - lo + 1);
        list.insert(pos, Fake(next), key);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(pos), Entry{key, Fake(next)});
        ++next;
      } else {
        const size_t pos = front ? 0 : rng() % model.size();
        list.erase(pos);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(pos));
      }
      if (op % 3001 == 0) ExpectKeyRanges(list, model);
    }
    SCOPED_TRACE(phase);
    ExpectKeyRanges(list, model);
  }

  // A bulk assignment with keys, then a keyless insert and all keys remade.
  for (int i = 0; i < 5000; ++i) {
    const uint64_t key = drawKey();
    model.push_back(Entry{key, Fake(next++)});
  }
  std::stable_sort(model.begin(), model.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
  std::vector<PvynRecord> records;
  std::vector<uint64_t> keys;
  for (const Entry& e : model) {
    records.push_back(e.record);
    keys.push_back(e.key);
  }
  list.assign(records, keys);
  {
    SCOPED_TRACE("assigned");
    ExpectKeyRanges(list, model);
  }
  const size_t mid = model.size() / 2;
  list.insert(mid, Fake(next));
  model.insert(model.begin() + static_cast<std::ptrdiff_t>(mid), Entry{model[mid].key, Fake(next)});
  ASSERT_FALSE(list.KeysValid());
  std::vector<uint64_t> keyOf(next + 2);
  for (const Entry& e : model) keyOf[reinterpret_cast<uintptr_t>(e.record) / 16 - 1] = e.key;
  list.ComputeKeys([&](PvynRecord r) { return keyOf[reinterpret_cast<uintptr_t>(r) / 16 - 1]; });
  SCOPED_TRACE("keys remade");
  ExpectKeyRanges(list, model);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, KeyRangeModel,
    testing::Values(KeyShape{"few keys, long runs across leaves", 7, 40000, 75, 5},
                    KeyShape{"runs of a few", 3000, 40000, 75, 5},
                    KeyShape{"nearly unique", uint64_t(1) << 40, 40000, 75, 5},
                    KeyShape{"front-heavy", 500, 30000, 70, 60}),
    [](const testing::TestParamInfo<KeyShape>& info) {
      std::string name = info.param.Name;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Large lists: their nodes come from slabs once they hold 2 MB. Several lists
// grow side by side past that (by appends of ascending keys, by an assignment
// with keys, or by an assignment without keys whose keys are made afterwards,
// so that leaves with their keys beside them and leaves with a separate key
// block mix), take edits in the middle, shrink to nothing (every slab goes back)
// and grow again.
enum class Growth { Appends, AssignWithKeys, AssignThenComputeKeys };

class KeyRangeLargeLists : public testing::TestWithParam<Growth> {};

TEST_P(KeyRangeLargeLists, SlabNodesKeepEveryBoundThroughGrowthEditsAndShrink) {
  constexpr size_t kLists = 3;
  // > 2 MB of nodes in every case (leaves without their keys take half the bytes).
  const size_t kEach = GetParam() == Growth::AssignThenComputeKeys ? 300000 : 150000;
  std::mt19937_64 rng(17);
  const size_t chunksBefore = vyn::SlabMemoryChunks();
  std::vector<std::unique_ptr<TvynReferenceList>> lists;
  std::vector<std::vector<Entry>> models(kLists);
  size_t next = 0;
  // Runs of up to four equal keys, spread over the whole range.
  auto keyOf = [](size_t i) { return (i / 4) * 0x9E3779B1ull; };
  auto keyOfRecord = [](PvynRecord r) { return (reinterpret_cast<uintptr_t>(r) / 16 - 1) / 4 * 0x9E3779B1ull; };
  for (size_t l = 0; l < kLists; ++l) lists.push_back(std::make_unique<TvynReferenceList>());
  auto grow = [&] {
    if (GetParam() == Growth::Appends) {
      // Interleaved, so the lists' nodes alternate in memory.
      for (size_t i = 0; i < kEach; ++i)
        for (size_t l = 0; l < kLists; ++l) {
          const uint64_t key = keyOf(next);
          lists[l]->insert(lists[l]->size(), Fake(next), key);
          models[l].push_back(Entry{key, Fake(next)});
          ++next;
        }
      return;
    }
    for (size_t l = 0; l < kLists; ++l) {
      std::vector<PvynRecord> records;
      std::vector<uint64_t> keys;
      for (size_t i = 0; i < kEach; ++i, ++next) {
        records.push_back(Fake(next));
        keys.push_back(keyOf(next));
        models[l].push_back(Entry{keys.back(), records.back()});
      }
      if (GetParam() == Growth::AssignWithKeys) {
        lists[l]->assign(records, keys);
      } else {
        lists[l]->assign(records);
        lists[l]->ComputeKeys(keyOfRecord);
      }
    }
  };
  grow();
  for (size_t l = 0; l < kLists; ++l) {
    SCOPED_TRACE(l);
    EXPECT_GT(lists[l]->NodeSlabs(), 0u);
    ExpectKeyRanges(*lists[l], models[l]);
  }
  // Edits in the middle: inserts at their key's place (splits), erases (merges).
  for (int op = 0; op < 600; ++op) {
    for (size_t l = 0; l < kLists; ++l) {
      std::vector<Entry>& model = models[l];
      const size_t pos = rng() % model.size();
      if (op % 3 == 0) {
        lists[l]->erase(pos);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(pos));
      } else {
        lists[l]->insert(pos, Fake(next), model[pos].key);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(pos), Entry{model[pos].key, Fake(next)});
        ++next;
      }
    }
  }
  for (size_t l = 0; l < kLists; ++l) {
    SCOPED_TRACE(l);
    ExpectKeyRanges(*lists[l], models[l]);
  }
  // Shrink to nothing, from both ends (the middle was edited above).
  for (size_t l = 0; l < kLists; ++l) {
    std::vector<Entry>& model = models[l];
    const size_t quarter = model.size() / 4;
    for (size_t k = 0; k < quarter; ++k) {
      lists[l]->erase(0);
      lists[l]->erase(lists[l]->size() - 1);
    }
    model.erase(model.end() - static_cast<std::ptrdiff_t>(quarter), model.end());
    model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(quarter));
    SCOPED_TRACE(l);
    ExpectKeyRanges(*lists[l], model);
    while (!lists[l]->empty()) lists[l]->erase(lists[l]->size() - 1);
    model.clear();
    EXPECT_EQ(lists[l]->NodeSlabs(), 0u);
    EXPECT_LT(lists[l]->NodeBytes(), size_t{8192});  // one empty leaf
  }
  EXPECT_EQ(vyn::SlabMemoryChunks(), chunksBefore);
  // Grown again, the lists take slabs again and answer as before.
  grow();
  for (size_t l = 0; l < kLists; ++l) {
    SCOPED_TRACE(l);
    EXPECT_GT(lists[l]->NodeSlabs(), 0u);
    ExpectKeyRanges(*lists[l], models[l]);
  }
  lists.clear();
  EXPECT_EQ(vyn::SlabMemoryChunks(), chunksBefore);
}

INSTANTIATE_TEST_SUITE_P(Growths, KeyRangeLargeLists,
                         testing::Values(Growth::Appends, Growth::AssignWithKeys,
                                         Growth::AssignThenComputeKeys));

// --- the index ----------------------------------------------------------------------------------

int Sign(int v) { return (v > 0) - (v < 0); }

// The plain binary search by position with full comparisons: the probes, the
// stepping out over a run of equal keys and the walk of the run, as the index's
// search is defined; no filter.
struct TAnswer {
  int Index;
  bool Found;
  int Sign;
};

TAnswer ModelSearch(vyn::TvynIndex& index, const vyn::TvynFieldList& list, PvynRecord key,
                    vyn::TvynSearchType type) {
  auto compare = [&](int position, bool partial) {
    return index.IndexCompareRecords(list, key, index.Reference(position), true, false, partial,
                                     false);
  };
  int L = 0;
  int R = index.Count() - 1;
  int result = 0;
  bool equal = false;
  while (L <= R) {
    const int M = (L + R) / 2;
    result = compare(M, false);
    if (result < 0) {
      R = M - 1;
    } else if (result > 0) {
      L = M + 1;
    } else {
      if (type == vyn::mtstFirst || type == vyn::mtstNearestBefore) {
        L = M;
        while (L > 0 && compare(L - 1, false) == 0) --L;
      } else {
        R = M;
        while (R + 1 < index.Count() && compare(R + 1, false) == 0) ++R;
      }
      equal = true;
      break;
    }
  }
  if (!equal) return TAnswer{L, false, Sign(result)};
  // Every record of the run compares equal, so the walk of the run stops at once.
  const bool walkDown = type == vyn::mtstLast || type == vyn::mtstNearestAfter;
  const int at = walkDown ? R : L;
  const bool nearest = type == vyn::mtstNearestBefore || type == vyn::mtstNearestAfter;
  return TAnswer{at, true, Sign(compare(at, nearest))};
}

struct IndexCase {
  const char* Name;
  db::TFieldType Type;  // of V
  const char16_t* Fields;
};

// Under collation that tells case apart the texts a partial key matches are not
// one run ("ab", "Ab", "abc"): the search steps out from the match it meets.
const IndexCase kIndexCases[] = {
    {"ansi collated", db::ftString, u"V"},
    {"ansi collated case-insensitive", db::ftString, u"V:C"},
    {"ansi collated descending, second field", db::ftString, u"V:D;N"},
    {"ansi ordinal", db::ftString, u"V:L"},
    {"ansi ordinal case-insensitive descending", db::ftString, u"V:LCD"},
    {"wide collated case-insensitive", db::ftWideString, u"V:C"},
    {"wide collated", db::ftWideString, u"V"},
    {"integer with long runs", db::ftString, u"N"},
};

// Texts tying on their first eight bytes (and beyond), case variants, and a
// few heads: many records share each value.
const char16_t* const kTextHeads[] = {u"abcdefgh", u"ABCDEFGH", u"abcdefghij", u"AbCdEfGhIj",
                                      u"12345678", u"1234567", u"zzzzzzzzzz", u"Zzzzzzzz",
                                      u"b", u""};
const char16_t* const kTextTails[] = {u"", u"a", u"A", u"b", u"1", u" ", u"ab"};

rtl::Variant RandomText(std::mt19937& rng) {
  if (rng() % 12 == 0) return rtl::Variant::Null();
  rtl::String s = kTextHeads[rng() % std::size(kTextHeads)];
  s += kTextTails[rng() % std::size(kTextTails)];
  return rtl::Variant(s);
}

rtl::Variant RandomNumber(std::mt19937& rng) {
  if (rng() % 20 == 0) return rtl::Variant::Null();
  return static_cast<int>(rng() % 40) - 20;
}

class KeySearchModel : public testing::TestWithParam<IndexCase> {};

TEST_P(KeySearchModel, EverySearchTypeMatchesThePlainBinarySearch) {
  const IndexCase& c = GetParam();
  auto t = memtest::MakeTable({{u"ID", db::ftInteger}, {u"V", c.Type, 24}, {u"N", db::ftInteger}});
  std::mt19937 rng(3);
  int nextID = 0;
  auto setRow = [&] {
    t->FieldByName(u"ID")->SetAsInteger(nextID++);
    t->FieldByName(u"V")->SetAsVariant(RandomText(rng));
    t->FieldByName(u"N")->SetAsVariant(RandomNumber(rng));
    t->Post();
  };
  for (int i = 0; i < 1500; ++i) {
    t->Append();
    setRow();
  }
  t->AddIndex(u"IX", c.Fields, {});
  t->SetIndexName(u"IX");
  vyn::TvynIndex* index = t->GetIndexByName(u"IX");
  ASSERT_NE(index, nullptr);
  // Upkeep with the index current: records placed by key searches, leaves split
  // by inserts and thinned out and merged by deletes.
  for (int i = 0; i < 1500; ++i) {
    const unsigned kind = rng() % 10;
    if (kind < 4) {
      t->Append();
      setRow();
    } else if (kind < 6 && t->RecordCount() > 0) {
      t->First();
      t->MoveBy(static_cast<int>(rng() % static_cast<unsigned>(t->RecordCount())));
      t->Insert();
      setRow();
    } else if (kind < 7 && t->RecordCount() > 0) {
      t->First();
      t->MoveBy(static_cast<int>(rng() % static_cast<unsigned>(t->RecordCount())));
      t->Edit();
      t->FieldByName(u"V")->SetAsVariant(RandomText(rng));
      t->FieldByName(u"N")->SetAsVariant(RandomNumber(rng));
      t->Post();
    } else if (t->RecordCount() > 0) {
      // Deletes in a stretch: a few leaves thin out.
      t->First();
      t->MoveBy(static_cast<int>(rng() % static_cast<unsigned>(t->RecordCount() / 4 + 1)));
      t->Delete();
    }
  }
  ASSERT_GT(index->Count(), 600);

  // Search keys: every kind of stored value (present keys, their runs) and values
  // held by no record.
  const rtl::String keyField = c.Fields[0] == u'N' ? u"N" : u"V";
  std::vector<rtl::Variant> keys;
  for (int i = 0; i < 60; ++i) keys.push_back(keyField == u"N" ? RandomNumber(rng) : RandomText(rng));
  for (const char16_t* absent : {u"abcdefgh0", u"aaaaaaaa", u"\u4E2D", u"ABCDEFGHZZ", u"0"})
    keys.push_back(keyField == u"N" ? rtl::Variant(static_cast<int>(absent[0]) - 40)
                                    : rtl::Variant(rtl::String(absent)));
  keys.push_back(keyField == u"N" ? rtl::Variant(1000) : rtl::Variant(rtl::String(u"~~~~~~~~~~")));
  keys.push_back(keyField == u"N" ? rtl::Variant(-1000) : rtl::Variant(rtl::String(u" ")));

  // The index's own list (case-insensitive where the index is) and the list with the
  // partial option on the searched field (compared in full: prefixes do not stand in
  // for partial keys).
  vyn::TvynFieldList lists[2];
  for (auto& list : lists) index->IndexFieldList().AssignTo(list);
  lists[1].SetOptions(0, lists[1].Options(0).Include(vyn::mtifoPartial));
  const size_t listCount = 2;

  vyn::TvynCommon& common = t->Common();
  int found = 0;
  for (const rtl::Variant& value : keys) {
    PvynRecord key = common._InternalAllocRecord();
    t->PopulateRecord(key, keyField, value);
    for (size_t l = 0; l < listCount; ++l) {
      for (vyn::TvynSearchType type : {vyn::mtstFirst, vyn::mtstLast, vyn::mtstNearestBefore,
                                       vyn::mtstNearestAfter}) {
        SCOPED_TRACE(testing::Message() << "key " << rtl::ToUtf8(value.AsString()) << ", list "
                                        << l << ", type " << static_cast<int>(type));
        const TAnswer want = ModelSearch(*index, lists[l], key, type);
        int position = -7;
        bool hit = false;
        const int result = index->Search(&lists[l], key, type, true, false, position, hit);
        EXPECT_EQ(position, want.Index);
        EXPECT_EQ(hit, want.Found);
        EXPECT_EQ(Sign(result), want.Sign);
        found += hit;
      }
    }
    common._InternalFreeRecord(key, true, false);
  }
  // The keys are mostly held: the runs, not only the gaps, were searched.
  EXPECT_GT(found, static_cast<int>(keys.size()));
}

INSTANTIATE_TEST_SUITE_P(Indexes, KeySearchModel, testing::ValuesIn(kIndexCases),
                         [](const testing::TestParamInfo<IndexCase>& info) {
                           std::string name = info.param.Name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Mostly unique keys: a stretch of one reference (answered without probes),
// ties the prefix or the stored bytes settle without comparing (unique texts
// sharing their first eight bytes, case variants that do or do not compare
// equal, nulls, a second field that must still be compared), and the run-end
// test of a search through the index with the row order current. Answers:
// the plain binary search's for the index, the row order's walk for the set.
TEST_P(KeySearchModel, UniqueKeysMatchThePlainSearchAndTheWalkOfTheRowOrder) {
  const IndexCase& c = GetParam();
  auto t = memtest::MakeTable({{u"ID", db::ftInteger}, {u"V", c.Type, 24}, {u"N", db::ftInteger}});
  std::vector<rtl::Variant> texts;
  std::vector<rtl::Variant> numbers;
  for (int i = 0; i < 240; ++i) {
    rtl::String text = kTextHeads[i % std::size(kTextHeads)];
    text += rtl::IntToStr(i / 3);
    if (i == 100) text = u"qrstuvwxyz";  // the only text that begins so
    texts.push_back(i % 60 == 7 ? rtl::Variant::Null() : rtl::Variant(text));
    numbers.push_back(i % 80 == 5 ? rtl::Variant::Null() : rtl::Variant(i * 7 - 800));
  }
  std::mt19937 rng(17);
  std::vector<int> order(texts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::shuffle(order.begin(), order.end(), rng);
  for (int i : order) {
    t->Append();
    t->FieldByName(u"ID")->SetAsInteger(i);
    t->FieldByName(u"V")->SetAsVariant(texts[static_cast<size_t>(i)]);
    // The second field ties in pairs, so that a list of both fields has to compare it.
    t->FieldByName(u"N")->SetAsVariant(numbers[static_cast<size_t>(i / 2 * 2)]);
    t->Post();
  }
  t->AddIndex(u"IX", c.Fields, {});
  t->SetIndexName(u"");
  vyn::TvynIndex* index = t->GetIndexByName(u"IX");
  vyn::TvynIndex* rowOrder = t->CurIndex();
  ASSERT_NE(index, nullptr);
  ASSERT_TRUE(rowOrder->IsRowOrder());

  const bool byNumber = c.Fields[0] == u'N';
  std::vector<rtl::Variant> keys = byNumber ? numbers : texts;
  // Texts that tie with "qrstuvwxyz" alone on the prefix: a stretch of one
  // reference holding another text (or, without case, an equal one).
  for (const char16_t* other : {u"ABCDEFGH12", u"abcdefgh12", u"AbCdEfGhIj3", u"abcdefgh",
                                u"12345678", u"zzzzzzzzzz79", u"~", u"qrstuvwxyq",
                                u"QRSTUVWXYZ", u"qrstuvwxyzz"})
    keys.push_back(byNumber ? rtl::Variant(static_cast<int>(other[1]) * 7 - 800)
                            : rtl::Variant(rtl::String(other)));
  vyn::TvynFieldList list;
  index->IndexFieldList().AssignTo(list);
  vyn::TvynCommon& common = t->Common();
  int found = 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    const rtl::Variant& value = keys[k];
    PvynRecord key = common._InternalAllocRecord();
    t->PopulateRecord(key, byNumber ? u"N" : u"V", value);
    // The second field as the record holding the first one has it.
    if (list.Count() > 1) t->PopulateRecord(key, u"N", numbers[k < numbers.size() ? k / 2 * 2 : 0]);
    for (vyn::TvynSearchType type : {vyn::mtstFirst, vyn::mtstLast, vyn::mtstNearestBefore,
                                     vyn::mtstNearestAfter}) {
      SCOPED_TRACE(testing::Message() << "key " << rtl::ToUtf8(value.AsString()) << ", type "
                                      << static_cast<int>(type));
      const TAnswer want = ModelSearch(*index, list, key, type);
      int position = -7;
      bool hit = false;
      const int result = index->Search(&list, key, type, true, false, position, hit);
      EXPECT_EQ(position, want.Index);
      EXPECT_EQ(hit, want.Found);
      EXPECT_EQ(Sign(result), want.Sign);
      found += hit;
      if (type != vyn::mtstFirst && type != vyn::mtstLast) continue;
      int walked = -1;
      bool walkFound = false;
      {
        auto g = common.Guard();
        rowOrder->SequentialSearch(list, 0, rowOrder->Count() - 1, key, type, true, false, false,
                                   walked, walkFound);
      }
      position = -7;
      t->Indexes().Search(list, key, type, true, false, false, position, hit);
      ASSERT_EQ(hit, walkFound);
      if (hit) {
        EXPECT_EQ(position, walked);
      }
    }
    common._InternalFreeRecord(key, true, false);
  }
  EXPECT_GT(found, static_cast<int>(keys.size()));
}

// The key's prefix asks for the collator before anything is compared, so an
// unknown locale raises on every search, as the comparison itself would; the
// valid locale back, the answers are the plain search's again.
TEST(KeyPrefixSetUp, AnUnknownLocaleRaisesOnEverySearch) {
  auto t = memtest::MakeTable({{u"V", db::ftString, 24}});
  std::mt19937 rng(9);
  for (int i = 0; i < 300; ++i) memtest::AppendRow(*t, {RandomText(rng)});
  memtest::AppendRow(*t, {rtl::Variant(rtl::String(u"abcdefgha"))});
  t->AddIndex(u"IX", u"V", {});
  vyn::TvynIndex* index = t->GetIndexByName(u"IX");
  ASSERT_NE(index, nullptr);
  vyn::TvynCommon& common = t->Common();
  PvynRecord key = common._InternalAllocRecord();
  t->PopulateRecord(key, u"V", rtl::Variant(rtl::String(u"abcdefgha")));
  int position = -1;
  bool hit = false;
  ASSERT_NO_THROW(index->Search(nullptr, key, vyn::mtstFirst, true, false, position, hit));
  const int32_t locale = t->LocaleID();
  t->SetLocaleID(999999);
  for (int i = 0; i < 2; ++i)
    EXPECT_THROW(index->Search(nullptr, key, vyn::mtstFirst, true, false, position, hit),
                 vyn::EMemTableInvalidLocale);
  t->SetLocaleID(locale);
  const TAnswer want = ModelSearch(*index, index->IndexFieldList(), key, vyn::mtstFirst);
  index->Search(nullptr, key, vyn::mtstFirst, true, false, position, hit);
  EXPECT_EQ(position, want.Index);
  EXPECT_EQ(hit, want.Found);
  EXPECT_TRUE(hit);
  common._InternalFreeRecord(key, true, false);
}

// With the row order current, the index set answers an exact search through a
// sorted index on the field as a walk of the row order would. Partial keys on a
// case-sensitive collated text match records that are not one run in that index
// ("ab", "abc" and "abd" around "Ab" and "AB"): the answer is still the walk's.
TEST(IndexSetSearch, PartialKeysAnswerAsTheWalkOfTheRowOrder) {
  auto t = memtest::MakeTable({{u"V", db::ftString, 10}});
  memtest::AppendRows(*t, {{"AB"}, {"x"}, {"abd"}, {"Ab"}, {"abc"}, {"ab"}, {"AB"}, {"a"}});
  t->AddIndex(u"IX", u"V", {});
  t->SetIndexName(u"");
  vyn::TvynIndex* rowOrder = t->CurIndex();
  ASSERT_TRUE(rowOrder->IsRowOrder());
  vyn::TvynFieldList lists[2];
  for (auto& list : lists) list.Build(t.get(), u"V");
  lists[1].SetOptions(0, lists[1].Options(0).Include(vyn::mtifoPartial));
  vyn::TvynCommon& common = t->Common();
  int hits = 0;
  for (const char16_t* value : {u"ab", u"AB", u"Ab", u"a", u"abc", u"abd", u"x", u"b", u"A"}) {
    PvynRecord key = common._InternalAllocRecord();
    t->PopulateRecord(key, u"V", rtl::Variant(rtl::String(value)));
    for (const vyn::TvynFieldList& list : lists) {
      for (vyn::TvynSearchType type : {vyn::mtstFirst, vyn::mtstLast}) {
        SCOPED_TRACE(testing::Message() << rtl::ToUtf8(value) << ", partial "
                                        << list.Options(0).Contains(vyn::mtifoPartial)
                                        << ", type " << static_cast<int>(type));
        int want = -1;
        bool wantFound = false;
        {
          auto g = common.Guard();
          rowOrder->SequentialSearch(list, 0, rowOrder->Count() - 1, key, type, true, false,
                                     false, want, wantFound);
        }
        int position = -1;
        bool found = false;
        t->Indexes().Search(list, key, type, true, false, false, position, found);
        ASSERT_EQ(found, wantFound);
        if (found) {
          EXPECT_EQ(position, want);
        }
        hits += found;
      }
    }
    common._InternalFreeRecord(key, true, false);
  }
  EXPECT_GT(hits, 20);
}

// An index checks on every search whether what its key prefixes were made
// for still holds. A change made between two searches, with no rebuild, is
// seen by the second: its answers are the plain binary search's under the new
// comparison. Both changes keep the index sorted (case-insensitive order is
// coarser than the case-sensitive one it was built in); a search that kept
// the old prefixes answers by case-sensitive order outside the tied stretch.
TEST(KeyPrefixSetUp, ASearchSeesAChangeMadeSinceTheLastOne) {
  using Apply = std::function<void(vyn::TvynMemTable&, vyn::TvynIndex&)>;
  struct Change {
    const char* Name;
    Apply Make;
  };
  const Change changes[] = {
      {"case-insensitive option on the index's list",
       [](vyn::TvynMemTable&, vyn::TvynIndex& index) {
         vyn::TvynFieldList& list = index.IndexFieldList();
         list.SetOptions(0, list.Options(0).Include(vyn::mtifoCaseInsensitive));
       }},
      {"compare handler comparing without case",
       [](vyn::TvynMemTable& t, vyn::TvynIndex&) {
         const int32_t locale = t.Common().LocaleID();
         t.OnCompareFields = [locale](vyn::TvynCustomMemTable*, db::TField* field,
                                      const uint8_t* key, const uint8_t* rec,
                                      db::TFieldType type, vyn::TvynifoOptions options,
                                      bool& full, int& result) {
           const auto width = static_cast<uint32_t>(field->Size() + 1);
           result = vyn::CompareFieldValues(vyn::TvynValueRef{key, width},
                                            vyn::TvynValueRef{rec, width}, type, locale,
                                            options.Include(vyn::mtifoCaseInsensitive), full);
         };
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.Name);
    auto t = memtest::MakeTable({{u"V", db::ftString, 24}});
    std::mt19937 rng(5);
    for (int i = 0; i < 1200; ++i) memtest::AppendRow(*t, {RandomText(rng)});
    t->AddIndex(u"IX", u"V", {});
    vyn::TvynIndex* index = t->GetIndexByName(u"IX");
    ASSERT_NE(index, nullptr);
    vyn::TvynCommon& common = t->Common();
    std::vector<PvynRecord> keys;
    for (const char16_t* value : {u"abcdefgh", u"ABCDEFGH", u"AbCdEfGhIj", u"abcdefghija",
                                  u"ZZZZZZZZ", u"b", u"B", u"12345678"}) {
      keys.push_back(common._InternalAllocRecord());
      t->PopulateRecord(keys.back(), u"V", rtl::Variant(rtl::String(value)));
    }
    auto expectModel = [&](const char* when) {
      for (PvynRecord key : keys) {
        for (vyn::TvynSearchType type : {vyn::mtstFirst, vyn::mtstLast, vyn::mtstNearestBefore,
                                         vyn::mtstNearestAfter}) {
          SCOPED_TRACE(testing::Message() << when << ", key " << (&key - keys.data())
                                          << ", type " << static_cast<int>(type));
          const TAnswer want = ModelSearch(*index, index->IndexFieldList(), key, type);
          int position = -7;
          bool hit = false;
          const int result = index->Search(nullptr, key, type, true, false, position, hit);
          EXPECT_EQ(position, want.Index);
          EXPECT_EQ(hit, want.Found);
          EXPECT_EQ(Sign(result), want.Sign);
        }
      }
    };
    expectModel("before");
    c.Make(*t, *index);
    expectModel("after");
    for (PvynRecord key : keys) common._InternalFreeRecord(key, true, false);
  }
}

}  // namespace
