// Random-operation test of index upkeep: thousands of inserts, appends, edits
// and deletes at random positions, made through the dataset calls on a table
// with several indexes (unique, descending, case-insensitive, two-field, and an
// engine-made one), checked after every step against a plain vector model:
//  - the row-order index holds exactly the model's rows in the model's order;
//  - every other up-to-date index holds exactly the model's rows, each
//    neighbouring pair in order under that index's rules;
//  - RecordCount agrees, and after a post the cursor stands on the posted
//    record at its position in the current index;
//  - bookmarks taken earlier find their records, or are invalid once the
//    record is deleted;
//  - a post that would duplicate the unique key raises and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dataset/Field.h"
#include "memtable/compare/vynCollation.h"
#include "memtable/vynMemTable.h"
#include "tests/memtable/MemTableFixture.h"

namespace {

using namespace vyn;

struct Row {
  int id;
  std::optional<int> a;
  std::optional<std::string> s;
};

// Ascending compare with nulls after every value.
template <class T, class Cmp>
int CompareNullable(const std::optional<T>& x, const std::optional<T>& y, Cmp cmp) {
  if (!x && !y) return 0;
  if (!x) return 1;
  if (!y) return -1;
  return cmp(*x, *y);
}

int CompareInt(const std::optional<int>& x, const std::optional<int>& y) {
  return CompareNullable(x, y, [](int p, int q) { return (p > q) - (p < q); });
}

int CompareText(const std::optional<std::string>& x, const std::optional<std::string>& y,
                bool ignoreCase) {
  return CompareNullable(x, y, [&](const std::string& p, const std::string& q) {
    return CollateAnsi(1024, ignoreCase ? cfIgnoreCase : 0, p.data(), p.size(), q.data(), q.size());
  });
}

// An index of the table with the model's ordering rule on its primary fields.
struct IndexDecl {
  const char16_t* name;  // null: made through IndexFieldNames
  const char16_t* fields;
  db::TIndexOptions options;
  std::function<int(const Row&, const Row&)> compare;
};

const std::vector<IndexDecl>& IndexDecls() {
  static const std::vector<IndexDecl> decls = {
      {u"UQ_ID", u"ID", {db::ixUnique}, [](const Row& x, const Row& y) {
         return (x.id > y.id) - (x.id < y.id);
       }},
      {u"A_DESC", u"A", {db::ixDescending}, [](const Row& x, const Row& y) {
         return -CompareInt(x.a, y.a);
       }},
      {u"S_CI", u"S", {db::ixCaseInsensitive}, [](const Row& x, const Row& y) {
         return CompareText(x.s, y.s, true);
       }},
      {u"A_S", u"A;S", {}, [](const Row& x, const Row& y) {
         const int c = CompareInt(x.a, y.a);
         return c != 0 ? c : CompareText(x.s, y.s, false);
       }},
      {nullptr, u"S:D;A", {}, [](const Row& x, const Row& y) {
         const int c = -CompareText(x.s, y.s, false);
         return c != 0 ? c : CompareInt(x.a, y.a);
       }},
  };
  return decls;
}

class ModelRun {
 public:
  explicit ModelRun(unsigned seed) : rng(seed) {
    table = memtest::MakeTable(
        {{u"ID", db::ftInteger}, {u"A", db::ftInteger}, {u"S", db::ftString, 8}});
    table->SetAutoReposition(true);
    fID = table->FieldByName(u"ID");
    fA = table->FieldByName(u"A");
    fS = table->FieldByName(u"S");
    for (const IndexDecl& decl : IndexDecls())
      if (decl.name != nullptr) table->AddIndex(decl.name, decl.fields, decl.options);
  }

  void Run(int steps) {
    for (step = 0; step < steps; ++step) {
      Step();
      if (::testing::Test::HasFatalFailure() || failures > 10) return;
      Check(step % 25 == 0);
    }
    Check(true);
  }

 private:
  int Pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  std::optional<int> RandomA() {
    if (Pick(8) == 0) return std::nullopt;
    return Pick(12);
  }
  std::optional<std::string> RandomS() {
    static const char* const words[] = {"a", "A", "ab", "Ab", "AB", "b", "B", "ba", "c", "ca"};
    if (Pick(8) == 0) return std::nullopt;
    return std::string(words[Pick(10)]);
  }
  void WriteFields(const Row& r) {
    fID->SetAsInteger(r.id);
    if (r.a) fA->SetAsInteger(*r.a);
    else fA->Clear();
    if (r.s) fS->SetAsString(rtl::U(r.s->c_str()));
    else fS->Clear();
  }
  int IdAt(PvynRecord record) {
    const uint8_t* p = table->Common().GetFieldPointer(record, fID);
    int32_t v;
    std::memcpy(&v, p + 1, sizeof v);
    return v;
  }
  int ModelPos(int id) {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].id == id) return static_cast<int>(i);
    return -1;
  }
  // Position of the record with `id` in the current index, or -1.
  int CurrentPos(int id) {
    const TvynIndex* cur = table->CurIndex();
    for (int i = 0; i < cur->Count(); ++i)
      if (IdAt(cur->Reference(i)) == id) return i;
    return -1;
  }
  void GoTo(int recNo) {
    table->First();
    table->SetRecNo(recNo);
  }

  void Step() {
    const int n = static_cast<int>(rows.size());
    int op = Pick(100);
    if (n == 0 && op >= 30) op = Pick(30);
    if (n > 120 && op < 50) op = 70 + Pick(15);
    lastPosted = -1;
    lastOp = op < 30 ? "append" : op < 48 ? "insert" : op < 70 ? "edit" : op < 85 ? "delete"
             : op < 90 ? "switch" : op < 95 ? "bookmark" : op < 99 ? "duplicate" : "bulk";
    if (op < 30) Append();
    else if (op < 48) Insert();
    else if (op < 70) Edit();
    else if (op < 85) Delete();
    else if (op < 90) SwitchIndex();
    else if (op < 95) TakeBookmark();
    else if (op < 99) DuplicateAttempt();
    else Bulk();
  }

  void Append() {
    Row r{nextId++, RandomA(), RandomS()};
    table->Append();
    WriteFields(r);
    table->Post();
    rows.push_back(r);
    lastPosted = r.id;
  }

  void Insert() {
    Row r{nextId++, RandomA(), RandomS()};
    const int n = static_cast<int>(rows.size());
    int before = -1;  // model position the new row goes before (row order current)
    if (n > 0) {
      const int recNo = 1 + Pick(n);
      GoTo(recNo);
      before = ModelPos(fID->AsInteger());
    }
    table->Insert();
    WriteFields(r);
    table->Post();
    // In the row-order index a new record goes before the record that was
    // current; any other current index leaves the row order to an append.
    if (table->CurIndex()->IsRowOrder() && before >= 0)
      rows.insert(rows.begin() + before, r);
    else
      rows.push_back(r);
    lastPosted = r.id;
  }

  void Edit() {
    const int n = static_cast<int>(rows.size());
    GoTo(1 + Pick(n));
    const int pos = ModelPos(fID->AsInteger());
    ASSERT_GE(pos, 0);
    Row& r = rows[static_cast<size_t>(pos)];
    table->Edit();
    switch (Pick(3)) {
      case 0: r.a = RandomA(); break;
      case 1: r.s = RandomS(); break;
      default: r.a = RandomA(); r.s = RandomS(); break;
    }
    WriteFields(r);
    table->Post();
    lastPosted = r.id;
  }

  void Delete() {
    const int n = static_cast<int>(rows.size());
    GoTo(1 + Pick(n));
    const int pos = ModelPos(fID->AsInteger());
    ASSERT_GE(pos, 0);
    table->Delete();
    rows.erase(rows.begin() + pos);
  }

  void SwitchIndex() {
    const bool wasRowOrder = table->CurIndex()->IsRowOrder();
    const int which = Pick(static_cast<int>(IndexDecls().size()) + 1);
    if (which == static_cast<int>(IndexDecls().size())) {
      table->SetIndexName(u"");
    } else if (IndexDecls()[static_cast<size_t>(which)].name == nullptr) {
      table->SetIndexFieldNames(IndexDecls()[static_cast<size_t>(which)].fields);
    } else {
      table->SetIndexName(IndexDecls()[static_cast<size_t>(which)].name);
    }
    // Switching to the row-order index rebuilds it: back to store order.
    if (!wasRowOrder && table->CurIndex()->IsRowOrder()) AdoptRowOrder(true);
  }
  void TakeBookmark() {
    if (rows.empty()) return;
    GoTo(1 + Pick(static_cast<int>(rows.size())));
    if (bookmarks.size() >= 24) bookmarks.erase(bookmarks.begin());
    bookmarks.emplace_back(table->GetBookmark(), fID->AsInteger());
  }

  // A post that repeats an existing ID raises and leaves table and indexes as they were.
  void DuplicateAttempt() {
    if (rows.empty()) return;
    const Row& victim = rows[static_cast<size_t>(Pick(static_cast<int>(rows.size())))];
    const bool viaEdit = rows.size() > 1 && Pick(2) == 0;
    if (viaEdit) {
      GoTo(1 + Pick(static_cast<int>(rows.size())));
      if (fID->AsInteger() == victim.id) return;
      table->Edit();
    } else {
      table->Append();
    }
    Row r{victim.id, RandomA(), RandomS()};
    WriteFields(r);
    EXPECT_THROW(table->Post(), EMemTableDupKey) << "step " << step;
    table->Cancel();
  }

  // Upkeep off for a few appends, then one rebuild of every index. The rebuilt
  // row-order index is in store order, which the model adopts.
  void Bulk() {
    table->SetEnableIndexes(false);
    for (int i = 0; i < 3; ++i) {
      Row r{nextId++, RandomA(), RandomS()};
      table->Append();
      WriteFields(r);
      table->Post();
      rows.push_back(r);
    }
    for (int i = 0; i < table->Indexes().Count(); ++i)
      EXPECT_TRUE(table->Indexes().GetIndex(i)->IsDirty());
    table->SetEnableIndexes(true);
    table->UpdateIndexes();

    AdoptRowOrder(true);
  }

  // Takes the row-order index's order as the model's after a rebuild; the
  // rebuilt index must hold the same rows, in store (record ID) order.
  void AdoptRowOrder(bool storeOrder) {
    std::map<int, Row> byId;
    for (const Row& r : rows) byId[r.id] = r;
    std::vector<Row> adopted;
    const TvynIndex* rowOrder = table->Indexes().RowOrderIndex();
    for (int i = 0; i < rowOrder->Count(); ++i) {
      auto it = byId.find(IdAt(rowOrder->Reference(i)));
      ASSERT_NE(it, byId.end());
      adopted.push_back(it->second);
      byId.erase(it);
      if (storeOrder && i > 0 && rowOrder->Reference(i - 1)->RecordID >= rowOrder->Reference(i)->RecordID)
        Fail("rebuilt row order is not in store order");
    }
    EXPECT_TRUE(byId.empty()) << "records missing after the rebuild";
    rows = adopted;
  }

  void Fail(const std::string& what) {
    ADD_FAILURE() << "step " << step << " (" << lastOp << ", current index "
                  << rtl::ToUtf8(table->CurIndex()->Name()) << "): " << what;
    ++failures;
  }

  void Check(bool full) {
    const int n = static_cast<int>(rows.size());
    if (table->RecordCount() != n) Fail("RecordCount " + std::to_string(table->RecordCount()));

    std::map<int, const Row*> byId;
    for (const Row& r : rows) byId[r.id] = &r;

    // Row order is exact.
    const TvynIndex* rowOrder = table->Indexes().RowOrderIndex();
    std::vector<int> ids;
    for (int i = 0; i < rowOrder->Count(); ++i) ids.push_back(IdAt(rowOrder->Reference(i)));
    std::vector<int> expected;
    for (const Row& r : rows) expected.push_back(r.id);
    if (ids != expected) Fail("row order differs: " + ::testing::PrintToString(ids) + " vs model " +
                              ::testing::PrintToString(expected));

    // Every other index: the same rows, in order.
    std::vector<int> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    for (const IndexDecl& decl : IndexDecls()) {
      const TvynIndex* idx = decl.name != nullptr ? table->Indexes().Get(decl.name)
                                                  : table->Indexes().GetByFieldNames(decl.fields);
      if (idx == nullptr) continue;  // the engine-made index exists only once chosen
      const std::string name = rtl::ToUtf8(decl.fields);
      if (idx->IsDirty()) {
        Fail(name + " left dirty");
        continue;
      }
      std::vector<int> got;
      const Row* prev = nullptr;
      for (int i = 0; i < idx->Count(); ++i) {
        const int id = IdAt(idx->Reference(i));
        got.push_back(id);
        auto it = byId.find(id);
        if (it == byId.end()) {
          Fail(name + " holds a record the model lacks");
          break;
        }
        if (prev != nullptr && decl.compare(*prev, *it->second) > 0)
          Fail(name + " out of order at " + std::to_string(i));
        prev = it->second;
      }
      std::sort(got.begin(), got.end());
      if (got != sortedExpected) Fail(name + " holds other records than the model");
    }

    // The cursor stands on the record just posted, at its place in the current index.
    if (lastPosted >= 0) {
      if (fID->AsInteger() != lastPosted) Fail("cursor left the posted record");
      else if (table->RecNo() != CurrentPos(lastPosted) + 1) Fail("RecNo of the posted record");
    }

    if (full) {
      // The cursor walks exactly the current index.
      std::vector<int> walked;
      memtest::ForEachRecord(*table, [&] { walked.push_back(fID->AsInteger()); });
      std::vector<int> curIds;
      const TvynIndex* cur = table->CurIndex();
      for (int i = 0; i < cur->Count(); ++i) curIds.push_back(IdAt(cur->Reference(i)));
      if (walked != curIds) Fail("cursor walk differs from the current index");

      for (const auto& [bookmark, id] : bookmarks) {
        const bool alive = byId.count(id) != 0;
        if (table->BookmarkValid(bookmark) != alive) {
          Fail("bookmark of " + std::to_string(id) + (alive ? " invalid" : " still valid"));
          continue;
        }
        if (!alive) continue;
        table->GotoBookmark(bookmark);
        if (fID->AsInteger() != id) Fail("bookmark of " + std::to_string(id) + " lands elsewhere");
      }
    }
  }

  std::mt19937 rng;
  std::unique_ptr<TvynMemTable> table;
  db::TField* fID = nullptr;
  db::TField* fA = nullptr;
  db::TField* fS = nullptr;
  std::vector<Row> rows;
  std::vector<std::pair<db::TBookmark, int>> bookmarks;
  int nextId = 1;
  int lastPosted = -1;
  const char* lastOp = "";
  int step = 0;
  int failures = 0;
};

class IndexModelTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(IndexModelTest, RandomOperationsKeepEveryIndexInStepWithTheModel) {
  ModelRun run(GetParam());
  run.Run(2500);
}

INSTANTIATE_TEST_SUITE_P(Seeds, IndexModelTest, ::testing::Values(1u, 2u, 3u, 20261215u));

}  // namespace
