// TvynReferenceList against a plain std::vector model: random inserts, erases and
// lookups (by position and by record) at sizes that split leaves and inner nodes
// several levels deep, bulk assignment, and in-place algorithms through its
// iterators.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "memtable/index/vynReferenceList.h"

using namespace vyn;

namespace {

// Distinct fake record pointers; never dereferenced.
PvynRecord Fake(size_t i) { return reinterpret_cast<PvynRecord>((i + 1) * 16); }
// The key kept beside a fake record: any function of the record will do.
uint64_t KeyOf(PvynRecord r) { return reinterpret_cast<uintptr_t>(r) * 0x9E3779B97F4A7C15ull; }

void ExpectSame(const TvynReferenceList& list, const std::vector<PvynRecord>& model) {
  ASSERT_EQ(list.size(), model.size());
  ASSERT_EQ(list.ToVector(), model);
  size_t i = 0;
  for (PvynRecord r : list) ASSERT_EQ(r, model[i++]);
  // Walking backwards through the cache and random probes through the tree.
  for (size_t k = model.size(); k-- > 0;) ASSERT_EQ(list[k], model[k]) << k;
  for (size_t k = 0; k < model.size(); k += 97) ASSERT_EQ(list[k], model[k]) << k;
  // Every record is found where it is, through the locator kept since the last check.
  for (size_t k = 0; k < model.size(); ++k)
    ASSERT_EQ(list.Find(model[k]), static_cast<std::ptrdiff_t>(k)) << k;
  ASSERT_EQ(list.Find(Fake(size_t{1} << 40)), -1);
  // Keys moved with their references through every split, merge and shift.
  if (list.KeysValid()) {
    for (size_t k = 0; k < model.size(); ++k) {
      uint64_t key = 0;
      ASSERT_EQ(list.At(k, key), model[k]) << k;
      ASSERT_EQ(key, KeyOf(model[k])) << k;
    }
  }
}

struct Shape {
  int operations;
  int insertPercent;  // the rest erases
  int frontPercent;   // share of operations at position 0
};

class ReferenceListModel : public testing::TestWithParam<Shape> {};

TEST_P(ReferenceListModel, MatchesVectorUnderRandomEdits) {
  const Shape shape = GetParam();
  std::mt19937 rng(7);
  TvynReferenceList list;
  std::vector<PvynRecord> model;
  size_t next = 0;
  for (int op = 0; op < shape.operations; ++op) {
    const bool front = static_cast<int>(rng() % 100) < shape.frontPercent;
    const bool add = model.empty() || static_cast<int>(rng() % 100) < shape.insertPercent;
    if (add) {
      const size_t pos = front ? 0 : rng() % (model.size() + 1);
      list.insert(pos, Fake(next), KeyOf(Fake(next)));
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(pos), Fake(next));
      ++next;
    } else {
      const size_t pos = front ? 0 : rng() % model.size();
      list.erase(pos);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    if (op % 4999 == 0) ExpectSame(list, model);
  }
  EXPECT_TRUE(list.KeysValid());
  ExpectSame(list, model);
  // A reference inserted without its key leaves the keys unknown until they are remade.
  list.insert(model.size() / 2, Fake(next));
  model.insert(model.begin() + static_cast<std::ptrdiff_t>(model.size() / 2), Fake(next));
  ++next;
  EXPECT_FALSE(list.KeysValid());
  list.ComputeKeys(KeyOf);
  EXPECT_TRUE(list.KeysValid());
  ExpectSame(list, model);
  // Emptied completely, the list is usable again.
  while (!model.empty()) {
    const size_t pos = rng() % model.size();
    list.erase(pos);
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(pos));
  }
  ExpectSame(list, model);
  list.push_back(Fake(1));
  EXPECT_EQ(list[0], Fake(1));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReferenceListModel,
                         testing::Values(Shape{60000, 70, 0},    // grows three levels deep
                                         Shape{40000, 55, 0},    // churn around a middle size
                                         Shape{40000, 60, 50},   // heavy traffic at the front
                                         Shape{3000, 50, 0}));   // within a few leaves

TEST(ReferenceList, AssignBuildsEveryLevelAndAppendsAfterwards) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{256}, size_t{257}, size_t{16384}, size_t{16385},
                   size_t{70000}}) {
    std::vector<PvynRecord> model;
    for (size_t i = 0; i < n; ++i) model.push_back(Fake(i));
    TvynReferenceList list;
    list.assign(model);
    ExpectSame(list, model);
    list.push_back(Fake(n));
    list.insert(0, Fake(n + 1));
    model.push_back(Fake(n));
    model.insert(model.begin(), Fake(n + 1));
    ExpectSame(list, model);
  }
}

TEST(ReferenceList, IteratorsSortReverseAndShuffleInPlace) {
  std::mt19937 rng(3);
  std::vector<PvynRecord> model;
  for (size_t i = 0; i < 5000; ++i) model.push_back(Fake(i));
  std::shuffle(model.begin(), model.end(), rng);
  TvynReferenceList list;
  list.assign(model);
  ASSERT_EQ(list.Find(model[10]), 10);  // the locator is on before the slots are rewritten
  std::sort(list.begin(), list.end());
  std::sort(model.begin(), model.end());
  ExpectSame(list, model);
  std::reverse(list.begin(), list.end());
  std::reverse(model.begin(), model.end());
  ExpectSame(list, model);
  EXPECT_EQ(list.end() - list.begin(), 5000);
  EXPECT_EQ(*(list.begin() + 4321), model[4321]);
  EXPECT_EQ(*(list.end() - 1), model.back());
  EXPECT_EQ(std::find(list.begin(), list.end(), model[777]) - list.begin(), 777);
  EXPECT_EQ(list.IndexOf(model[777]), 777);
  EXPECT_EQ(list.IndexOf(model[777], 778), -1);
  EXPECT_EQ(list.IndexOf(Fake(99999)), -1);
}

}  // namespace
