// A record's position in an index (TvynIndex::PositionOf), which index upkeep
// asks for on every edit and delete: in a sorted index it is found by the key
// descent on the record's own key prefix, falling back to the reference list's
// locator where the keys cannot tell (long runs of one prefix, a dirty index).
// Whatever the path, the answer must be the one position holding the pointer,
// checked here against a walk of the index through random appends, inserts,
// edits and deletes (leaf splits and merges included) on the index kinds whose
// prefixes tie differently: unique integers, integers with many nulls, collated
// texts with long runs, case-insensitive and descending texts.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "MemTableFixture.h"
#include "memtable/index/vynIndex.h"
#include "memtable/index/vynReferenceList.h"
#include "memtable/store/vynCommon.h"
#include "rtl/Utf.h"

namespace vyn {
namespace {

struct PositionCase {
  const char* Name;
  const char16_t* Fields;
  bool KeysTellApart;  // no two records share a key prefix: the locator is never needed
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.Name; }

const PositionCase kCases[] = {
    {"unique_integer", u"K", true},
    {"integer_with_nulls", u"N", false},
    {"collated_text", u"W", false},
    {"case_insensitive_text", u"W:C", false},
    {"descending_wide_text", u"V:D", false},
    {"two_fields", u"W;K", false},
};

class PositionOf : public testing::TestWithParam<PositionCase> {};

// Words: many distinct ones, a few frequent ones (runs longer than a leaf holds),
// case variants and words alike in their first eight sort-key bytes.
rtl::String Word(std::mt19937& rng) {
  static const char16_t* const kFrequent[] = {u"NOUN", u"noun", u"Noun", u"ABCDEFGHIJ1",
                                              u"ABCDEFGHIJ2", u"abcdefghij1"};
  if (rng() % 3 == 0) return kFrequent[rng() % std::size(kFrequent)];
  return rtl::FromUtf8("w" + std::to_string(rng() % 100000));
}

void SetRow(TvynMemTable& t, std::mt19937& rng, int key) {
  t.FieldByName(u"K")->SetAsInteger(key);
  if (rng() % 4 == 0) t.FieldByName(u"N")->Clear();
  else t.FieldByName(u"N")->SetAsInteger(static_cast<int>(rng() % 50000));
  if (rng() % 20 == 0) {
    t.FieldByName(u"W")->Clear();
  } else {
    const rtl::String w = Word(rng);
    t.FieldByName(u"W")->SetAsString(w);
    t.FieldByName(u"V")->SetAsString(w);
  }
}

// Every stored record's PositionOf in `index` against a walk of the index.
void ExpectPositionsAsTheWalk(TvynMemTable& t, const TvynIndex& index, const std::string& step) {
  std::map<PvynRecord, int> walk;
  for (int i = 0; i < index.Count(); ++i) walk[index.Reference(i)] = i;
  for (PvynRecord record : t.Common().RecordList()) {
    if (record == nullptr) continue;
    const auto it = walk.find(record);
    ASSERT_EQ(index.PositionOf(record), it == walk.end() ? -1 : it->second)
        << step << ", record " << record->RecordID << " of " << index.Count();
  }
}

// An open table with every field SetRow fills and the index "IX" on `fields`.
std::unique_ptr<TvynMemTable> MakeIndexedTable(const char16_t* fields) {
  auto t = memtest::MakeTable({{u"ID", db::ftInteger},
                               {u"K", db::ftInteger},
                               {u"N", db::ftInteger},
                               {u"W", db::ftString, 12},
                               {u"V", db::ftWideString, 12}},
                              false);
  t->SetPerformance(mtpfFast);
  t->Open();
  t->AddIndex(u"IX", fields, {});
  return t;
}

TEST_P(PositionOf, AgreesWithAWalkThroughEdits) {
  auto t = MakeIndexedTable(GetParam().Fields);
  TvynIndex* index = t->GetIndexByName(u"IX");
  ASSERT_NE(index, nullptr);
  std::mt19937 rng(23);
  int nextKey = 0;
  // Enough records for several levels of leaves; then random changes, each kind
  // a few hundred times, so leaves split and thin ones merge.
  for (int i = 0; i < 3000; ++i) {
    t->Append();
    t->FieldByName(u"ID")->SetAsInteger(i);
    SetRow(*t, rng, nextKey++ * 7919 % 100003);
    t->Post();
  }
  ExpectPositionsAsTheWalk(*t, *index, "after appends");
  for (int round = 0; round < 6; ++round) {
    for (int k = 0; k < 200; ++k) {
      const int recordCount = t->RecordCount();
      t->SetRecNo(1 + static_cast<int>(rng() % static_cast<unsigned>(recordCount)));
      switch (rng() % 4) {
        case 0:  // an edit of every field: the record moves in the index
          t->Edit();
          SetRow(*t, rng, nextKey++ * 7919 % 100003);
          t->Post();
          break;
        case 1:  // an edit that leaves the index's fields alone
          t->Edit();
          t->FieldByName(u"ID")->SetAsInteger(-k);
          t->Post();
          break;
        case 2:
          t->Insert();
          SetRow(*t, rng, nextKey++ * 7919 % 100003);
          t->Post();
          break;
        default:
          // Runs of deletes from one place thin its leaves until they merge.
          for (int d = 0; d < 8 && !t->Eof() && t->RecordCount() > 100; ++d) t->Delete();
          break;
      }
    }
    ExpectPositionsAsTheWalk(*t, *index, "round " + std::to_string(round));
  }
  // Every find went by key where keys tell the records apart.
  if (GetParam().KeysTellApart) {
    EXPECT_FALSE(index->References().LocatorOn());
  }
}

TEST_P(PositionOf, ARecordNotInTheIndexIsNotFoundByItsKey) {
  // A buffer holding the very values of a stored record is not a reference: the
  // stretch of its key must not answer for it.
  auto t = MakeIndexedTable(GetParam().Fields);
  TvynIndex* index = t->GetIndexByName(u"IX");
  std::mt19937 rng(5);
  for (int i = 0; i < 600; ++i) {
    t->Append();
    t->FieldByName(u"ID")->SetAsInteger(i);
    SetRow(*t, rng, i);
    t->Post();
  }
  TvynCommon& common = t->Common();
  PvynRecord copy = common._InternalAllocRecord();
  for (int i = 0; i < index->Count(); i += 37) {
    PvynRecord stored = index->Reference(i);
    for (const char16_t* name : {u"K", u"N", u"W", u"V"}) {
      db::TField* field = t->FieldByName(name);
      const size_t width =
          static_cast<size_t>(TvynCommon::GetFieldSize(field->DataType(), field->Size()));
      std::memcpy(common.GetFieldPointer(copy, field), common.GetFieldPointer(stored, field),
                  width);
    }
    EXPECT_EQ(index->PositionOf(copy), -1) << "position " << i;
    EXPECT_EQ(index->PositionOf(stored), i);
  }
  common._InternalFreeRecord(copy, false, false);
  EXPECT_EQ(index->PositionOf(nullptr), -1);
}

INSTANTIATE_TEST_SUITE_P(Indexes, PositionOf, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PositionCase>& info) {
                           return std::string(info.param.Name);
                         });

// The reference list's part: the stretch of a key is looked through only while
// short, and a record is found in it by pointer alone.
TEST(ReferenceListFindKeyed, StretchesShortLongAndMissing) {
  TvynReferenceList list;
  std::vector<TvynRecord> records(2000);
  std::vector<PvynRecord> refs;
  std::vector<uint64_t> keys;
  // Keys: 0..999 once each, then 1000 held by 1000 references (a run over leaves).
  for (size_t i = 0; i < records.size(); ++i) {
    refs.push_back(&records[i]);
    keys.push_back(i < 1000 ? i : 1000);
  }
  list.assign(refs, keys);
  for (size_t i = 0; i < 1000; i += 3)
    EXPECT_EQ(list.FindKeyed(i, refs[i], 32), static_cast<std::ptrdiff_t>(i));
  // Right key, other record; a key nobody holds; a key past every other.
  EXPECT_EQ(list.FindKeyed(5, refs[6], 32), TvynReferenceList::kNotInStretch);
  EXPECT_EQ(list.FindKeyed(5000, refs[6], 32), TvynReferenceList::kNotInStretch);
  EXPECT_EQ(list.FindKeyed(1000, refs[1500], 32), TvynReferenceList::kLongStretch);
  EXPECT_EQ(list.FindKeyed(1000, refs[1999], 1000), 1999);
  EXPECT_EQ(list.FindKeyed(1000, refs[1000], 1000), 1000);
  // A stretch that crosses a leaf boundary: ten equal keys around position 256.
  for (size_t i = 250; i < 260; ++i) keys[i] = 250;
  list.assign(refs, keys);
  for (size_t i = 250; i < 260; ++i)
    EXPECT_EQ(list.FindKeyed(250, refs[i], 32), static_cast<std::ptrdiff_t>(i)) << i;
  EXPECT_EQ(list.Find(refs[255]), 255);
  // The locator let go is made again by the next Find.
  list.ReleaseLocator();
  EXPECT_FALSE(list.LocatorOn());
  list.erase(0);
  EXPECT_EQ(list.Find(refs[255]), 254);
  EXPECT_TRUE(list.LocatorOn());
}

}  // namespace
}  // namespace vyn
