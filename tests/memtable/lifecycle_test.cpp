// The memory table's lifecycle: creation defaults, opening and closing with and
// without persistent fields, the flat definition list, form loading, table
// structure operations, progress, the store lock held across calls and the
// data events it filters.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "MemTableFixture.h"
#include "dataset/DataLink.h"
#include "dataset/FieldClasses.h"
#include "memtable/vynMemTable.h"

namespace {

using memtest::ErrorText;
using memtest::MakeTable;
using rtl::String;
using vyn::TvynMemTable;

// --- creation ------------------------------------------------------------------------

TEST(MemTableCreate, DefaultsOfANewTable) {
  // Created with no owner and not opened. The Load and Save limits and counts start at -1.
  TvynMemTable t(nullptr);
  EXPECT_FALSE(t.Active());
  EXPECT_TRUE(t.DesignActivation());
  EXPECT_TRUE(t.AttachedAutoRefresh());
  EXPECT_FALSE(t.AutoReposition());
  EXPECT_TRUE(t.RecalcOnFetch());
  EXPECT_FALSE(t.RecalcOnIndex());
  EXPECT_TRUE(t.RangeIgnoreNullKeyValues());
  EXPECT_TRUE(t.EnableIndexes());
  EXPECT_FALSE(t.AutoAddIndexes());
  EXPECT_FALSE(t.StoreDataOnForm());
  EXPECT_FALSE(t.Persistent());
  EXPECT_FALSE(t.AutoUpdateFieldVariables());
  EXPECT_EQ(t.LoadLimit(), -1);
  EXPECT_EQ(t.SaveLimit(), -1);
  EXPECT_EQ(t.LoadCount(), -1);
  EXPECT_EQ(t.SaveCount(), -1);
  EXPECT_FALSE(t.LoadedCompletely());
  EXPECT_FALSE(t.SavedCompletely());
  // Load, save and copy progress are reported by default, and the other codes are not (see the
  // progress test).
  EXPECT_EQ(t.ProgressFlags(), (vyn::TvynProgressCodes{vyn::mtpcLoad, vyn::mtpcSave, vyn::mtpcCopy}));
  EXPECT_EQ(t.TableState(), vyn::mtstBrowse);
  // Store settings.
  EXPECT_EQ(t.Performance(), vyn::mtpfFast);
  EXPECT_EQ(t.AttachMaxCount(), 1);
  EXPECT_EQ(t.AttachCount(), 1);
  EXPECT_EQ(t.LocaleID(), 1024);
  EXPECT_FALSE(t.EnableVersioning());
  EXPECT_FALSE(t.Standalone());
  // Identity: slot 0 of its own store, which it owns.
  EXPECT_EQ(t.TableID(), 0);
  EXPECT_EQ(t.Common().Owner(), &t);
  EXPECT_EQ(t.Common().AttachedTables(0), &t);
  EXPECT_EQ(t.AttachedTo(), nullptr);
}

// Before any index is chosen, the current index is the built-in row-order index: non-sorted and
// with no fields.
TEST(MemTableCreate, RowOrderIndexIsCurrent) {
  TvynMemTable t(nullptr);
  vyn::TvynIndex* rowOrder = t.Indexes().RowOrderIndex();
  ASSERT_NE(rowOrder, nullptr);
  EXPECT_EQ(t.CurIndex(), rowOrder);
  EXPECT_TRUE(rowOrder->IsRowOrder());
  EXPECT_EQ(rowOrder->Name(), String(u"__MT__ROWORDER_"));
  EXPECT_EQ(rowOrder->IndexType(), vyn::mtitNonSorted);
  EXPECT_EQ(rowOrder->IndexFieldList().Count(), 0);
}

TEST(MemTableCreate, VersionTextIsFixed) {
  TvynMemTable t(nullptr);
  // The setter is ignored, so the version text never changes.
  EXPECT_EQ(rtl::ToUtf8(t.Version()), "7.64.00 Tarnel Edition");
  t.SetVersion(u"1.0");
  EXPECT_EQ(rtl::ToUtf8(t.Version()), "7.64.00 Tarnel Edition");
}

// --- opening and closing ---------------------------------------------------------------

TEST(MemTableOpen, WithoutFieldsFailsAndStaysClosed) {
  // The false leaves the table closed: Open is called afterwards, and the closed-table error below
  // relies on it.
  auto t = MakeTable({}, false);
  std::string msg = ErrorText<vyn::EMemTableError>([&] { t->Open(); });
  EXPECT_EQ(msg, "There must be at least one field");
  EXPECT_FALSE(t->Active());
  EXPECT_EQ(t->FieldCount(), 0);
  // The failed attempt leaves nothing behind: with a definition it opens.
  t->FieldDefs().Add(u"N", db::ftInteger);
  t->Open();
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(t->FieldCount(), 1);
}

TEST(MemTableOpen, OpenSetsBookmarkSizeCursorAndAutoIncCounter) {
  auto t = MakeTable({{u"ID", db::ftAutoInc}, {u"NAME", db::ftString, 10}}, false);
  t->SetAutoIncMinValue(10);
  t->Open();
  // The 12 bytes match one bookmark slot of the record layout.
  EXPECT_EQ(t->BookmarkSize(), 12);
  EXPECT_EQ(t->CursorRecNo(), -1);
  EXPECT_EQ(t->ReposRecNo(), -1);
  EXPECT_EQ(t->CurIndex(), t->Indexes().RowOrderIndex());
  // ResetAutoInc: the counter restarts below the minimum; the first ftAutoInc
  // field is the auto-increment field.
  EXPECT_EQ(t->AutoIncValue(), 9);
  ASSERT_NE(t->AutoIncField(), nullptr);
  EXPECT_EQ(t->AutoIncField()->FieldName(), String(u"ID"));
}

// Without persistent fields, Open makes one field per definition in definition order and Close
// removes them again.
TEST(MemTableOpen, DefaultFieldsFollowDefinitionsAndGoAtClose) {
  auto t = MakeTable({{u"A", db::ftString, 5}, {u"B", db::ftInteger}, {u"C", db::ftFloat}}, false);
  t->Open();
  ASSERT_EQ(t->FieldCount(), 3);
  EXPECT_TRUE(t->DefaultFields());
  const char16_t* names[] = {u"A", u"B", u"C"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t->Fields().Fields(i)->FieldName(), String(names[i]));
  t->Close();
  EXPECT_EQ(t->FieldCount(), 0);
  EXPECT_EQ(t->FieldDefs().Count(), 3);
}

// Persistent fields made by the developer: the definitions are rebuilt from
// them (name, type, size, required, read-only), and they survive the close.
TEST(MemTableOpen, PersistentFieldsDefineTheTable) {
  // The table and its fields are owned by the form, so the fields are persistent and Open builds
  // the definitions from them.
  rtl::TComponent form(nullptr);
  auto* t = new TvynMemTable(&form);
  t->SetName(u"vynMemTable1");
  auto* code = new db::TStringField(&form);
  code->SetFieldName(u"CODE");
  code->SetSize(8);
  code->SetRequired(true);
  code->SetDataSet(t);
  auto* qty = new db::TIntegerField(&form);
  qty->SetFieldName(u"QTY");
  qty->SetReadOnly(true);
  qty->SetDataSet(t);
  // A stale definition is replaced, not kept.
  t->FieldDefs().Add(u"OLD", db::ftFloat);

  t->Open();
  ASSERT_EQ(t->FieldDefs().Count(), 2);
  db::TFieldDef* d0 = t->FieldDefs().Items(0);
  db::TFieldDef* d1 = t->FieldDefs().Items(1);
  EXPECT_EQ(d0->Name(), String(u"CODE"));
  EXPECT_EQ(d0->DataType(), db::ftString);
  EXPECT_EQ(d0->Size(), 8);
  // Required and read-only come from the fields: CODE is required but not read-only, and QTY's
  // ReadOnly becomes the faReadonly attribute.
  EXPECT_TRUE(d0->Required());
  EXPECT_FALSE(d0->Attributes().Contains(db::faReadonly));
  EXPECT_EQ(d1->Name(), String(u"QTY"));
  EXPECT_EQ(d1->DataType(), db::ftInteger);
  EXPECT_TRUE(d1->Attributes().Contains(db::faReadonly));
  EXPECT_FALSE(t->DefaultFields());
  EXPECT_EQ(t->FieldByName(u"CODE"), code);

  t->Close();
  EXPECT_EQ(t->FieldCount(), 2);  // persistent fields stay
  t->Open();
  EXPECT_EQ(t->FieldByName(u"QTY"), qty);
  t->Close();  // the form deletes the fields first; they may leave a closed table only
}

struct FlatCase {
  const char* label;
  std::function<void(db::TFieldDefs&)> define;
  std::vector<std::string> flat;
};

// FieldDefList flattens the nested definitions. An array's single child definition becomes one
// entry per element (A[0]..A[2]), and ADT members are named parent.child.
TEST(MemTableOpen, FlatDefinitionListNamesNestedEntries) {
  const std::vector<FlatCase> cases = {
      {"plain",
       [](db::TFieldDefs& d) {
         d.Add(u"X", db::ftInteger);
         d.Add(u"Y", db::ftString, 4);
       },
       {"X", "Y"}},
      {"array of 3",
       [](db::TFieldDefs& d) {
         d.Add(u"ID", db::ftInteger);
         db::TFieldDef* a = d.Add(u"A", db::ftArray, 3);
         a->ChildDefs().Add(u"A", db::ftInteger);
       },
       {"ID", "A", "A[0]", "A[1]", "A[2]"}},
      {"ADT",
       [](db::TFieldDefs& d) {
         db::TFieldDef* adt = d.Add(u"ADDR", db::ftADT);
         adt->ChildDefs().Add(u"CITY", db::ftString, 10);
         adt->ChildDefs().Add(u"ZIP", db::ftInteger);
         d.Add(u"Z", db::ftInteger);
       },
       {"ADDR", "ADDR.CITY", "ADDR.ZIP", "Z"}},
  };
  for (const FlatCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto t = MakeTable({}, false);
    c.define(t->FieldDefs());
    t->Open();
    std::vector<std::string> flat;
    for (int i = 0; i < t->FieldDefList().Count(); ++i)
      flat.push_back(rtl::ToUtf8(t->FieldDefList().Strings(i)));
    EXPECT_EQ(flat, c.flat);
  }
}

// Close frees every record, returns to the row-order index and resets the cursor, so reopening
// finds an empty table.
TEST(MemTableClose, EmptiesTheStoreAndTheIndexes) {
  auto t = MakeTable({{u"N", db::ftInteger}});
  memtest::AppendRows(*t, {{1}, {2}, {3}});
  ASSERT_EQ(t->RecordCount(), 3);
  t->Close();
  EXPECT_EQ(t->Common().RecordCount(), 0);
  EXPECT_EQ(t->CurIndex(), t->Indexes().RowOrderIndex());
  EXPECT_EQ(t->CurIndex()->Count(), 0);
  EXPECT_EQ(t->CursorRecNo(), -1);
  t->Open();
  EXPECT_EQ(t->RecordCount(), 0);
}

// The pending Append is cancelled before BeforeClose runs, and each open and close event fires
// once.
TEST(MemTableClose, EventsRunOnceAndAPendingInsertIsCancelled) {
  auto t = MakeTable({{u"N", db::ftInteger}}, false);
  std::vector<std::string> log;
  t->BeforeOpen = [&](db::TDataSet*) { log.push_back("BeforeOpen"); };
  t->AfterOpen = [&](db::TDataSet*) { log.push_back("AfterOpen"); };
  t->BeforeClose = [&](db::TDataSet*) { log.push_back("BeforeClose"); };
  t->AfterClose = [&](db::TDataSet*) { log.push_back("AfterClose"); };
  t->BeforeCancel = [&](db::TDataSet*) { log.push_back("BeforeCancel"); };
  t->Open();
  t->Append();
  t->FieldByName(u"N")->SetAsInteger(5);
  t->Close();
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "BeforeCancel",
                                           "BeforeClose", "AfterClose"}));
  EXPECT_EQ(t->State(), db::dsInactive);
}

// The error text starts with the table's name.
TEST(MemTableClose, RecordCountOnAClosedTableNamesTheTable) {
  auto t = MakeTable({{u"N", db::ftInteger}}, false);
  std::string msg = ErrorText<db::EDatabaseError>([&] { t->RecordCount(); });
  EXPECT_EQ(msg, "vynMemTable1: Cannot perform this operation on a closed dataset");
}

// Under the default Fast mode the memo is stored out of line, so the posted row holds a live
// block. The pending Append holds another in its edit buffer, and Close must free both.
TEST(MemTableClose, AnEditedOutOfLineValueIsReleasedWithItsBuffer) {
  auto t = MakeTable({{u"N", db::ftInteger}, {u"M", db::ftMemo}});
  memtest::AppendRow(*t, {1, String(u"stored memo")});
  ASSERT_GT(t->Common().Blocks().LiveCount(), 0u);
  t->Append();
  t->FieldByName(u"M")->SetAsString(u"pending memo, never posted");
  t->Close();
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
}

// --- what the opening re-applies ------------------------------------------------------------

TEST(MemTableAfterOpen, OrderingSurvivesCloseAndOpen) {
  // The ordering is chosen while the table is closed and must be re-applied at each Open, the
  // second time on an empty table.
  struct Case {
    const char* label;
    std::function<void(TvynMemTable&)> choose;
  };
  const std::vector<Case> cases = {
      {"IndexFieldNames", [](TvynMemTable& t) { t.SetIndexFieldNames(u"K"); }},
      {"IndexName", [](TvynMemTable& t) { t.SetIndexName(u"BYK"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto t = MakeTable({{u"K", db::ftInteger}}, false);
    t->IndexDefs().Add(u"BYK", u"K", {});
    c.choose(*t);  // chosen while closed
    t->Open();
    memtest::AppendRows(*t, {{3}, {1}, {2}});
    EXPECT_EQ(memtest::ColumnInts(*t, u"K"), (std::vector<int>{1, 2, 3}));
    EXPECT_NE(t->CurIndex(), t->Indexes().RowOrderIndex());
    t->Close();
    t->Open();
    memtest::AppendRows(*t, {{9}, {7}, {8}});
    EXPECT_EQ(memtest::ColumnInts(*t, u"K"), (std::vector<int>{7, 8, 9}));
  }
}

// Records the filter switches the opening makes.
class FilterLogTable : public TvynMemTable {
 public:
  using TvynMemTable::TvynMemTable;
  // Each value passed to SetFiltered, in call order.
  std::vector<bool> switches;
  void SetFiltered(bool value) override {
    switches.push_back(value);
    TvynMemTable::SetFiltered(value);
  }
};

// A filtered table is switched off and on again while opening (false, then true), which rebuilds
// its filter. An unfiltered one is not touched. The list is cleared after the test's own
// SetFiltered call.
TEST(MemTableAfterOpen, AFilteredTableRebuildsItsFilter) {
  for (bool filtered : {false, true}) {
    SCOPED_TRACE(filtered);
    FilterLogTable t(nullptr);
    t.FieldDefs().Add(u"N", db::ftInteger);
    t.SetFiltered(filtered);
    t.switches.clear();
    t.Open();
    const std::vector<bool> expected = filtered ? std::vector<bool>{false, true} : std::vector<bool>{};
    EXPECT_EQ(t.switches, expected);
    EXPECT_EQ(t.Filtered(), filtered);
  }
}

// With AutoUpdateFieldVariables, each field gets the table name plus its field name and moves to
// the table's owner. A field whose name is already taken there stays with the table, unnamed.
TEST(MemTableAfterOpen, FieldVariablesMoveToTheOwner) {
  rtl::TComponent form(nullptr);
  auto* t = new TvynMemTable(&form);
  t->SetName(u"vynMemTable1");
  t->FieldDefs().Add(u"CODE", db::ftString, 4);
  t->FieldDefs().Add(u"QTY", db::ftInteger);
  // The owner already holds a component with the name QTY would get.
  auto* taken = new rtl::TComponent(&form);
  taken->SetName(u"vynMemTable1QTY");
  t->SetAutoUpdateFieldVariables(true);
  t->Open();
  db::TField* code = t->FieldByName(u"CODE");
  db::TField* qty = t->FieldByName(u"QTY");
  EXPECT_EQ(code->Name(), String(u"vynMemTable1CODE"));
  EXPECT_EQ(code->Owner(), &form);
  EXPECT_EQ(form.FindComponent(u"vynMemTable1CODE"), code);
  EXPECT_EQ(qty->Owner(), t);  // name taken: stays with the table
  EXPECT_TRUE(qty->Name().empty());
  t->Close();
}

// --- loading from a form -------------------------------------------------------------------

TEST(MemTableLoad, StoredActiveIsHonouredOnlyWithDesignActivation) {
  // SetActive during loading only records the request. Loaded opens the table only when
  // DesignActivation is set.
  struct Case {
    bool designActivation;
    bool activeAfterLoad;
  };
  for (Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.designActivation);
    auto t = MakeTable({{u"N", db::ftInteger}}, false);
    t->SetLoading(true);
    t->SetDesignActivation(c.designActivation);
    t->SetActive(true);  // the stored setting, read while loading
    EXPECT_FALSE(t->Active());
    t->Loaded();
    EXPECT_EQ(t->Active(), c.activeAfterLoad);
    // Once loaded, activation works as usual.
    t->SetActive(true);
    EXPECT_TRUE(t->Active());
  }
}

// --- structure operations ----------------------------------------------------------------

TEST(MemTableStructure, CreateTableMakesFieldsAndLayoutWithoutOpening) {
  // CreateTable makes automatic fields and a record layout but leaves the table closed. A total
  // size above the bare header shows the layout was done.
  auto t = MakeTable({{u"A", db::ftInteger}, {u"B", db::ftString, 12}}, false);
  t->CreateTable();
  EXPECT_FALSE(t->Active());
  ASSERT_EQ(t->FieldCount(), 2);
  EXPECT_EQ(t->Fields().Fields(1)->FieldName(), String(u"B"));
  EXPECT_EQ(t->Fields().Fields(0)->LifeCycle(), db::lcAutomatic);
  EXPECT_GT(t->Common().TotalRecordSize(), static_cast<int>(sizeof(vyn::TvynRecord)));
  t->Open();
  memtest::AppendRow(*t, {7, "seven"});
  EXPECT_EQ(memtest::ColumnText(*t, u"B"), (std::vector<std::string>{"seven"}));
}

// The layout CreateTable makes belongs to the fields it makes: nothing is taken
// over from an earlier opening, even one whose close stopped half-way.
TEST(MemTableStructure, CreateTableLaysOutItsOwnFieldsOnly) {
  // C is calculated here, so the first Open reserves a calculated area the size of CalcFieldsSize.
  rtl::TComponent form(nullptr);
  auto* t = new TvynMemTable(&form);
  t->SetName(u"vynMemTable1");
  auto* key = new db::TIntegerField(&form);
  key->SetFieldName(u"K");
  key->SetDataSet(t);
  auto* calc = new db::TStringField(&form);
  calc->SetFieldName(u"C");
  calc->SetSize(30);
  calc->SetFieldKind(db::fkCalculated);
  calc->SetDataSet(t);
  t->Open();
  ASSERT_EQ(t->Common().CalcRecordSize(), t->CalcFieldsSize());
  ASSERT_GT(t->CalcFieldsSize(), 0);
  // A progress handler that refuses stops the close before the fields are unbound.
  vyn::TvynProgressCodes flags = t->ProgressFlags();
  // mtpcEmpty is not reported by default, so it is added to make the throwing handler run during
  // Close.
  flags.Include(vyn::mtpcEmpty);
  t->SetProgressFlags(flags);
  t->OnProgress = [](vyn::TvynCustomMemTable*, int, vyn::TvynProgressCode) {
    throw vyn::EMemTableError("refused");
  };
  EXPECT_THROW(t->Close(), vyn::EMemTableError);
  t->OnProgress = nullptr;
  // CreateTable after the interrupted close turns C into a data field and lays out afresh. No
  // calculated area is left, so bookmarks start at StartCalculated.
  t->CreateTable();
  ASSERT_EQ(t->FieldCount(), 2);  // K and C, both data fields now
  EXPECT_EQ(t->Common().CalcRecordSize(), 0);
  EXPECT_EQ(t->Common().StartBookmarks(), t->Common().StartCalculated());
}

// With no definitions, CreateTable builds them from the persistent data fields: name and type.
TEST(MemTableStructure, CreateTableWithoutDefinitionsTakesThemFromDataFields) {
  rtl::TComponent form(nullptr);
  auto* t = new TvynMemTable(&form);
  auto* f = new db::TIntegerField(&form);
  f->SetFieldName(u"K");
  f->SetDataSet(t);
  t->CreateTable();
  ASSERT_EQ(t->FieldDefs().Count(), 1);
  EXPECT_EQ(t->FieldDefs().Items(0)->Name(), String(u"K"));
  EXPECT_EQ(t->FieldDefs().Items(0)->DataType(), db::ftInteger);
}

// CreateTable on an open table closes it, and the rows are gone when it reopens.
TEST(MemTableStructure, CreateTableClosesTheTable) {
  auto t = MakeTable({{u"A", db::ftInteger}});
  memtest::AppendRow(*t, {1});
  t->CreateTable();
  EXPECT_FALSE(t->Active());
  t->Open();
  EXPECT_EQ(t->RecordCount(), 0);
}

// DeleteTable drops fields and data but keeps definitions. Reset also clears definitions, index
// definitions, the filter and the index choice, back to row order.
TEST(MemTableStructure, DeleteTableAndReset) {
  auto t = MakeTable({{u"A", db::ftInteger}});
  t->IndexDefs().Add(u"IA", u"A", {});
  t->DeleteTable();
  EXPECT_FALSE(t->Active());
  EXPECT_EQ(t->FieldCount(), 0);
  EXPECT_EQ(t->FieldDefs().Count(), 1);  // DeleteTable keeps the definitions

  t->Open();
  t->SetFiltered(true);
  t->Reset();
  EXPECT_FALSE(t->Active());
  EXPECT_FALSE(t->Filtered());
  EXPECT_EQ(t->FieldDefs().Count(), 0);
  EXPECT_EQ(t->IndexDefs().Count(), 0);
  EXPECT_EQ(t->FieldCount(), 0);
  EXPECT_TRUE(t->IndexFieldNames().empty());
  EXPECT_TRUE(t->IndexName().empty());
  EXPECT_EQ(t->CurIndex(), t->Indexes().RowOrderIndex());
}

// --- settings ------------------------------------------------------------------------------

TEST(MemTableSettings, StandaloneOnlyWhileClosed) {
  // Changing Standalone needs a closed table. Setting the current value returns before that check,
  // so it passes while open.
  auto t = MakeTable({{u"A", db::ftInteger}});
  std::string msg = ErrorText<vyn::EMemTableError>([&] { t->SetStandalone(true); });
  EXPECT_EQ(msg, "Table must be closed for this operation.");
  EXPECT_FALSE(t->Standalone());
  t->SetStandalone(false);  // unchanged value: no check at all
  t->Close();
  t->SetStandalone(true);
  EXPECT_TRUE(t->Standalone());
  t->Open();
  memtest::AppendRows(*t, {{1}, {2}});
  EXPECT_EQ(t->RecordCount(), 2);
}

// Progress calls the handler only for codes in ProgressFlags, with the given percentage and code.
// SetProgressFlags replaces the whole set, so Load stops being reported.
TEST(MemTableProgress, ReportsOnlyFlaggedCodes) {
  auto t = MakeTable({{u"A", db::ftInteger}}, false);
  std::vector<std::pair<int, vyn::TvynProgressCode>> seen;
  t->OnProgress = [&](vyn::TvynCustomMemTable* ds, int pct, vyn::TvynProgressCode code) {
    EXPECT_EQ(ds, t.get());
    seen.emplace_back(pct, code);
  };
  struct Case {
    vyn::TvynProgressCode code;
    bool reported;
  };
  const Case cases[] = {{vyn::mtpcLoad, true},  {vyn::mtpcSave, true},  {vyn::mtpcCopy, true},
                        {vyn::mtpcEmpty, false}, {vyn::mtpcPack, false}, {vyn::mtpcSort, false},
                        {vyn::mtpcSearch, false}};
  for (const Case& c : cases) {
    seen.clear();
    t->Progress(40, c.code);
    EXPECT_EQ(seen.size(), c.reported ? 1u : 0u) << int(c.code);
    if (c.reported && !seen.empty()) {
      EXPECT_EQ(seen[0], std::make_pair(40, c.code));
    }
  }
  t->SetProgressFlags({vyn::mtpcSort});
  seen.clear();
  t->Progress(100, vyn::mtpcSort);
  t->Progress(100, vyn::mtpcLoad);
  EXPECT_EQ(seen.size(), 1u);
  // Without a handler nothing happens.
  t->OnProgress = nullptr;
  t->Progress(1, vyn::mtpcSort);
}

// A positive size enters dsBlockRead. A negative size is stored as 0 and returns to dsBrowse,
// re-reading the cursor's record, here the second row.
TEST(MemTableSettings, BlockReadSizeSwitchesBlockReadingAndBack) {
  auto t = MakeTable({{u"N", db::ftInteger}});
  memtest::AppendRows(*t, {{1}, {2}, {3}, {4}});
  t->First();
  t->Next();
  t->SetBlockReadSize(2);
  EXPECT_EQ(t->BlockReadSize(), 2);
  EXPECT_EQ(t->State(), db::dsBlockRead);
  t->SetBlockReadSize(2);  // same value: nothing
  EXPECT_EQ(t->State(), db::dsBlockRead);
  t->SetBlockReadSize(-1);
  EXPECT_EQ(t->BlockReadSize(), 0);
  EXPECT_EQ(t->State(), db::dsBrowse);
  // The position is re-read from the cursor and the dataset still works.
  EXPECT_EQ(t->FieldByName(u"N")->AsInteger(), 2);
  EXPECT_EQ(memtest::ColumnInts(*t, u"N"), (std::vector<int>{1, 2, 3, 4}));
}

// Removing the table from its owner closes it. The form no longer frees it, so it is deleted here.
TEST(MemTableSettings, RemovingTheTableFromItsOwnerClosesIt) {
  rtl::TComponent form(nullptr);
  auto* t = new TvynMemTable(&form);
  t->FieldDefs().Add(u"N", db::ftInteger);
  t->Open();
  form.RemoveComponent(t);
  EXPECT_FALSE(t->Active());
  delete t;
}

// --- Lock / Unlock ---------------------------------------------------------------------------

// Counts what reaches a data-aware control.
class RecordingLink : public db::TDataLink {
 public:
  // Counts of whole-dataset changes, scrolls and record changes, kept apart and summed by Total.
  int changes = 0;
  int scrolls = 0;
  int records = 0;
  void Reset() { changes = scrolls = records = 0; }
  int Total() const { return changes + scrolls + records; }

 protected:
  void DataSetChanged() override { ++changes; }
  void DataSetScrolled(int) override { ++scrolls; }
  void RecordChanged(db::TField*) override { ++records; }
};

// While locked, the table sends no notification to data links: scrolling, editing and posting
// reach the link zero times. Field changes still mark the dataset Modified, and the posted value
// is there after Unlock.
TEST(MemTableLock, WhileLockedControlsHearNothingButFieldChangesStillCount) {
  auto t = MakeTable({{u"N", db::ftInteger}});
  memtest::AppendRows(*t, {{1}, {2}, {3}});
  db::TDataSource source(nullptr);
  source.SetDataSet(t.get());
  RecordingLink link;
  link.SetDataSource(&source);
  t->First();

  link.Reset();
  t->Next();
  EXPECT_GT(link.Total(), 0);  // unlocked: the scroll reaches the link

  t->Lock();
  EXPECT_TRUE(t->Common().ThreadProtected());
  link.Reset();
  t->Next();
  EXPECT_EQ(t->FieldByName(u"N")->AsInteger(), 3);
  t->Edit();
  t->FieldByName(u"N")->SetAsInteger(30);
  EXPECT_TRUE(t->Modified());  // the field change did its dataset-side work
  t->Post();
  t->First();
  EXPECT_EQ(link.Total(), 0);
  t->Unlock();
  EXPECT_FALSE(t->Common().ThreadProtected());

  link.Reset();
  t->Next();
  EXPECT_GT(link.Total(), 0);
  EXPECT_EQ(memtest::ColumnInts(*t, u"N"), (std::vector<int>{1, 2, 30}));
  link.SetDataSource(nullptr);
}

// Lock counts: two Lock calls on one thread need two Unlock calls before the store's Guard can be
// taken on another thread.
TEST(MemTableLock, LockIsReentrantAndHeldAgainstOtherThreads) {
  auto t = MakeTable({{u"N", db::ftInteger}});
  std::mutex logMutex;
  std::vector<std::string> log;
  auto note = [&](const char* what) {
    std::lock_guard<std::mutex> g(logMutex);
    log.push_back(what);
  };
  t->Lock();
  t->Lock();  // the same thread may take it again
  std::thread other([&] {
    // The guard is held until the lambda returns.
    auto g = t->Common().Guard();  // blocks until the table lets go
    note("other acquired");
  });
  note("first unlock");
  t->Unlock();
  note("second unlock");
  t->Unlock();
  other.join();
  EXPECT_EQ(log, (std::vector<std::string>{"first unlock", "second unlock", "other acquired"}));
}

}  // namespace
