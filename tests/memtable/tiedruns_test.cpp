// Appends to an index with few distinct keys place each new record by the
// bounds of its run of equal keys; key prefixes bound those runs where they
// can. Keys include words that tie on their first eight sort key bytes without
// being equal, case variants (equal under a case-insensitive index) and nulls,
// so a run's bounds are sometimes those of the tied stretch and sometimes
// inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "MemTableFixture.h"
#include "memtable/compare/vynCompare.h"
#include "memtable/index/vynIndex.h"
#include "memtable/store/vynCommon.h"
#include "rtl/Utf.h"

namespace vyn {
namespace {

struct RunCase {
  const char* Name;
  db::TFieldType Type;
  const char16_t* Fields;
};

const RunCase kRunCases[] = {
    {"ansi collated", db::ftString, u"W"},
    {"ansi collated case-insensitive", db::ftString, u"W:C"},
    {"wide collated descending", db::ftWideString, u"W:D"},
};

const char16_t* const kWords[] = {u"NOUN",        u"VERB",        u"ADJ",         u"noun",
                                  u"Noun",        u"ABCDEFGHIJ1", u"ABCDEFGHIJ2", u"ABCDEFGHIJ",
                                  u"abcdefghij1", u"ABCDEFGHIJ 1"};

class TiedRuns : public testing::TestWithParam<RunCase> {};

// The records' IDs in the order of the index "IX".
std::vector<int> IndexOrder(TvynMemTable& t) {
  TvynIndex* index = t.GetIndexByName(u"IX");
  db::TField* idField = t.FieldByName(u"ID");
  std::vector<int> ids;
  for (int i = 0; i < index->Count(); ++i) {
    t.SetOverrideActiveRecordBuffer(index->Reference(i));
    ids.push_back(idField->AsInteger());
    t.SetOverrideActiveRecordBuffer(nullptr);
  }
  return ids;
}

TEST_P(TiedRuns, AppendsAreOrderedAsWithoutKeyPrefixes) {
  // The same appends into two tables: one as it is (key prefixes bound the runs),
  // one whose comparisons go through an OnCompareFields handler that answers what
  // the engine's own comparison answers (no key prefixes: every probe compares
  // records).
  const RunCase& c = GetParam();
  std::unique_ptr<TvynMemTable> tables[2];
  for (auto& t : tables) {
    t = memtest::MakeTable({{u"ID", db::ftInteger}, {u"W", c.Type, 12}}, false);
    t->SetPerformance(mtpfFast);
    t->Open();
    ASSERT_FALSE(t->Common().IsVarLengthField(t->FieldByName(u"W")));
    t->AddIndex(u"IX", c.Fields, {});
    t->SetIndexName(u"IX");
  }
  const int32_t locale = tables[1]->Common().LocaleID();
  tables[1]->OnCompareFields = [locale](TvynCustomMemTable*, db::TField* field, const uint8_t* key,
                                        const uint8_t* record, db::TFieldType type,
                                        TvynifoOptions options, bool& full, int& result) {
    const auto width = static_cast<uint32_t>(TvynCommon::GetFieldSize(type, field->Size()));
    result = CompareFieldValues(TvynValueRef{key, width}, TvynValueRef{record, width}, type, locale,
                                options, full);
  };
  std::mt19937 rng(11);
  for (int id = 0; id < 1200; ++id) {
    const bool null = rng() % 15 == 0;
    const char16_t* word = kWords[rng() % std::size(kWords)];
    for (auto& t : tables) {
      t->Append();
      t->FieldByName(u"ID")->SetAsInteger(id);
      if (!null) t->FieldByName(u"W")->SetAsString(word);
      t->Post();
    }
  }
  const std::vector<int> withPrefixes = IndexOrder(*tables[0]);
  ASSERT_EQ(withPrefixes.size(), 1200u);
  EXPECT_EQ(withPrefixes, IndexOrder(*tables[1]));
  // Key searches land on the same records too (the first of a run, or the
  // nearest after a missing key).
  for (const char16_t* word : {u"NOUN", u"noun", u"ABCDEFGHIJ1", u"ABCDEFGHIJ", u"ABCDEFGHIJ0",
                               u"NOUNS", u"A"}) {
    int at[2];
    bool found[2];
    for (int k = 0; k < 2; ++k) {
      tables[k]->SetKey();
      tables[k]->FieldByName(u"W")->SetAsString(word);
      found[k] = tables[k]->GotoKey();
      tables[k]->SetKey();
      tables[k]->FieldByName(u"W")->SetAsString(word);
      tables[k]->GotoNearest();
      at[k] = tables[k]->RecNo();
    }
    EXPECT_EQ(found[0], found[1]) << rtl::ToUtf8(word);
    EXPECT_EQ(at[0], at[1]) << rtl::ToUtf8(word);
  }
}

INSTANTIATE_TEST_SUITE_P(Indexes, TiedRuns, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) {
                           std::string name = info.param.Name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace vyn
