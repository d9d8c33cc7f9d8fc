// TListBinding over an in-memory dataset: header and item rows, refilling at
// open / change / close, reading every record without moving the dataset,
// and following the current record both ways.
#include <gtest/gtest.h>

#include <QListView>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ListRows.h"
#include "app/ListBinding.h"
#include "app/MessageBox.h"
#include "dataset/VectorDataSet.h"
#include "rtl/Utf.h"

namespace {

using apptest::CurrentItemText;
using apptest::FindItem;
using apptest::ItemsOf;
using apptest::RowsOf;
using Rows = std::vector<std::string>;

// A link that records the events it hears.
class TCountingLink : public db::TDataLink {
 public:
  // Each counter goes up once per event; the filling test expects both to stay at zero while the
  // binding rebuilds its rows.
  int Changes = 0;
  int Scrolls = 0;

 protected:
  void DataSetChanged() override { ++Changes; }
  void DataSetScrolled(int) override { ++Scrolls; }
};

struct Record {
  std::string dno;
  // A nullopt becomes rtl::Null() in the fixture, so PHRASE is stored as a null field rather than
  // an empty string.
  std::optional<std::string> phrase;  // nullopt = null
};

// A dataset with DNO and PHRASE, a binding source, a list and a binding.
struct Fixture {
  dbtest::TVectorDataSet ds;
  app::TBindSourceDB source;
  QListView list;
  app::TListBinding binding;

  // The records are appended and then the dataset is closed again. Each test therefore starts from
  // a closed dataset that still holds its data, and its own Open() is what fills the list.
  // `follow` is set before the binding gets its source and view.
  explicit Fixture(const std::vector<Record>& records, bool follow = true) {
    ds.SetName(u"VDS");
    ds.FieldDefs().Add(u"DNO", db::ftString, 10);
    ds.FieldDefs().Add(u"PHRASE", db::ftString, 30);
    ds.Open();
    for (const Record& r : records)
      ds.AppendRecord({rtl::Variant(rtl::FromUtf8(r.dno)),
                       r.phrase ? rtl::Variant(rtl::FromUtf8(*r.phrase)) : rtl::Null()});
    ds.Close();
    source.SetDataSet(&ds);
    binding.SetFollowRecord(follow);
    binding.SetDataSource(&source);
    binding.SetListView(&list);
  }
  ~Fixture() { binding.SetListView(nullptr); }

  // This reads the dataset's current record, not the list's, so tests can compare the two sides.
  std::string CurrentDno() { return rtl::ToUtf8(ds.FieldByName(u"DNO")->AsString()); }
};

// All records share one phrase, so the list holds a single header followed by items. For example,
// Numbered(3) gives H:same, I:r1, I:r2, I:r3.
std::vector<Record> Numbered(int count, const char* phrase = "same") {
  std::vector<Record> records;
  for (int i = 1; i <= count; ++i) records.push_back({"r" + std::to_string(i), phrase});
  return records;
}

// A header comes before a record whenever its PHRASE differs from the previous record's. The walk
// starts from the empty text, and a null counts the same as empty. So a, "", "" gives H:a I:1 H:
// I:2 I:3, while a leading "" or null gets no header at all.
TEST(ListBinding, HeaderRowsFollowChangesOfThePhraseText) {
  struct Case {
    const char* name;
    std::vector<Record> records;
    Rows rows;
  };
  const Case cases[] = {
      {"no records", {}, {}},
      {"one run", {{"1", "a"}, {"2", "a"}, {"3", "a"}}, {"H:a", "I:1", "I:2", "I:3"}},
      {"all differ", {{"1", "a"}, {"2", "b"}, {"3", "c"}},
       {"H:a", "I:1", "H:b", "I:2", "H:c", "I:3"}},
      {"text reappears after another", {{"1", "a"}, {"2", "b"}, {"3", "a"}},
       {"H:a", "I:1", "H:b", "I:2", "H:a", "I:3"}},
      {"case matters", {{"1", "Luck"}, {"2", "luck"}}, {"H:Luck", "I:1", "H:luck", "I:2"}},
      {"blanks matter", {{"1", "a"}, {"2", "a "}}, {"H:a", "I:1", "H:a ", "I:2"}},
      {"empty first text has no header", {{"1", ""}, {"2", "b"}}, {"I:1", "H:b", "I:2"}},
      {"null first text has no header", {{"1", std::nullopt}, {"2", ""}}, {"I:1", "I:2"}},
      {"empty after a text gets a header", {{"1", "a"}, {"2", ""}, {"3", ""}},
       {"H:a", "I:1", "H:", "I:2", "I:3"}},
      {"chinese", {{"1", "一帆風順"}, {"2", "一帆風順"}, {"3", "萬事如意"}},
       {"H:一帆風順", "I:1", "I:2", "H:萬事如意", "I:3"}},
  };
  for (const Case& c : cases) {
    Fixture f(c.records);
    EXPECT_EQ(RowsOf(f.list), Rows{}) << c.name << ": closed dataset";
    f.ds.Open();
    EXPECT_EQ(RowsOf(f.list), c.rows) << c.name;
    // Header rows must be bold and not selectable. Item rows must be selectable and not bold.
    for (int i = 0; i < apptest::Count(f.list); ++i) {
      const QModelIndex row = apptest::Row(f.list, i);
      bool header = apptest::IsHeader(row);
      EXPECT_EQ(row.flags().testFlag(Qt::ItemIsSelectable), !header) << c.name;
      EXPECT_EQ(apptest::IsBold(row), header) << c.name;
    }
  }
}

TEST(ListBinding, RefillsAtOpenChangeAndClose) {
  Fixture f({{"1", "a"}, {"2", "b"}, {"3", "b"}, {"4", "c"}});
  f.ds.Open();
  EXPECT_EQ(ItemsOf(f.list), (Rows{"1", "2", "3", "4"}));

  // A filter switched on reports a change of contents.
  f.ds.SetOnFilterRecord([](db::TDataSet* ds, bool& accept) {
    accept = ds->FieldByName(u"PHRASE")->AsString() == u"b";
  });
  f.ds.SetFiltered(true);
  EXPECT_EQ(RowsOf(f.list), (Rows{"H:b", "I:2", "I:3"}));
  f.ds.SetFiltered(false);
  EXPECT_EQ(ItemsOf(f.list), (Rows{"1", "2", "3", "4"}));

  f.ds.Close();
  EXPECT_EQ(apptest::Count(f.list), 0);
  f.ds.Open();
  EXPECT_EQ(ItemsOf(f.list), (Rows{"1", "2", "3", "4"}));

  // A source without dataset shows nothing.
  f.source.SetDataSet(nullptr);
  EXPECT_EQ(apptest::Count(f.list), 0);
}

TEST(ListBinding, ShowsEveryRecordBeyondTheFirstWindow) {
  // The counts fall on both sides of 64, plus one far beyond it. Every count must list r1..rN in
  // order.
  for (int count : {63, 64, 65, 200}) {
    Fixture f(Numbered(count));
    f.ds.Open();
    Rows expected;
    for (int i = 1; i <= count; ++i) expected.push_back("r" + std::to_string(i));
    EXPECT_EQ(ItemsOf(f.list), expected) << count << " records";
  }
}

// Rebuilding reads all 150 records, yet it must leave RecNo at 121. The other link on the same
// source must see no change and no scroll events.
TEST(ListBinding, FillingDoesNotMoveTheDatasetNorTellOtherLinks) {
  Fixture f(Numbered(150));
  f.ds.Open();
  // Moving 120 from r1 lands on r121.
  f.ds.MoveBy(120);  // beyond the first window
  ASSERT_EQ(f.CurrentDno(), "r121");
  TCountingLink other;
  other.SetDataSource(&f.source);
  f.binding.Rebuild();
  EXPECT_EQ(f.CurrentDno(), "r121");
  EXPECT_EQ(f.ds.RecNo(), 121);
  EXPECT_EQ(other.Changes, 0);
  EXPECT_EQ(other.Scrolls, 0);
  EXPECT_EQ(ItemsOf(f.list).size(), 150u);
  EXPECT_EQ(CurrentItemText(f.list), "r121");
  // The dataset still moves normally from there.
  f.ds.Next();
  EXPECT_EQ(f.CurrentDno(), "r122");
  other.SetDataSource(nullptr);
}

TEST(ListBinding, AListBesideAWiderLinkShowsTheRecordsBeforeTheCurrentOne) {
  // Another link keeps a ring of 256 records; the list gets its widget once
  // the dataset stands on record 90, so its window starts there at first.
  Fixture f(Numbered(100));
  TCountingLink wide;
  wide.SetDataSource(&f.source);
  wide.SetBufferCount(256);
  // Detaching the view before Open means the list only attaches once the dataset stands on r90
  // (MoveBy(89) from r1). It must still show r1..r100 and select r90.
  f.binding.SetListView(nullptr);
  f.ds.Open();
  f.ds.MoveBy(89);
  ASSERT_EQ(f.CurrentDno(), "r90");
  f.binding.SetListView(&f.list);
  Rows expected;
  for (int i = 1; i <= 100; ++i) expected.push_back("r" + std::to_string(i));
  EXPECT_EQ(ItemsOf(f.list), expected);
  EXPECT_EQ(CurrentItemText(f.list), "r90");
  EXPECT_EQ(f.CurrentDno(), "r90");
  // The user's pick still moves the dataset to the picked record.
  f.list.setCurrentIndex(FindItem(f.list, "r3"));
  EXPECT_EQ(f.CurrentDno(), "r3");
  wide.SetDataSource(nullptr);
}

TEST(ListBinding, SelectionFollowsTheCurrentRecordBothWays) {
  Fixture f({{"1", "a"}, {"2", "a"}, {"3", "b"}, {"4", "c"}, {"5", "c"}});
  f.ds.Open();
  EXPECT_EQ(CurrentItemText(f.list), "1");
  f.ds.Last();
  EXPECT_EQ(CurrentItemText(f.list), "5");
  // Two Priors from r5 land on r3, and the selection must follow.
  f.ds.Prior();
  f.ds.Prior();
  EXPECT_EQ(CurrentItemText(f.list), "3");

  // The user picks rows: the dataset moves to their records.
  for (const char* dno : {"2", "5", "1", "4"}) {
    f.list.setCurrentIndex(FindItem(f.list, dno));
    EXPECT_EQ(f.CurrentDno(), dno);
    EXPECT_EQ(CurrentItemText(f.list), dno);
    // Picking a row only moves the selection; the rows are not rebuilt.
    EXPECT_EQ(ItemsOf(f.list).size(), 5u) << "the list keeps its rows";
  }
}

// With follow false, the two sides are independent. Picking row 3 leaves the dataset on record 1,
// and the Next that follows leaves the user's row selected.
TEST(ListBinding, AFillOnlyListDoesNotMoveTheDataset) {
  Fixture f({{"1", "a"}, {"2", "a"}, {"3", "b"}}, /*follow=*/false);
  f.ds.Open();
  f.list.setCurrentIndex(FindItem(f.list, "3"));
  EXPECT_EQ(f.CurrentDno(), "1");
  f.ds.Next();
  EXPECT_EQ(CurrentItemText(f.list), "3") << "the list keeps the user's row";
}

TEST(ListBinding, AnEditKeepsTheRowsAndPostingShowsTheNewRecord) {
  Fixture f({{"1", "a"}, {"2", "b"}});
  f.ds.Open();
  f.ds.Append();
  // Append alone adds no row; the list changes only when the record is posted.
  EXPECT_EQ(RowsOf(f.list), (Rows{"H:a", "I:1", "H:b", "I:2"})) << "while inserting";
  f.ds.FieldByName(u"DNO")->SetAsString(u"3");
  f.ds.FieldByName(u"PHRASE")->SetAsString(u"b");
  f.ds.Post();
  // The posted record has PHRASE b, which equals the previous record's, so it joins the existing b
  // header with no new one. The new record becomes current.
  EXPECT_EQ(RowsOf(f.list), (Rows{"H:a", "I:1", "H:b", "I:2", "I:3"}));
  EXPECT_EQ(CurrentItemText(f.list), "3");
}

TEST(ListBinding, FieldNamesCanBeChanged) {
  Fixture f({{"1", "a"}, {"2", "b"}});
  f.ds.Open();
  f.binding.SetItemFieldName(u"PHRASE");
  f.binding.SetHeaderFieldName(u"DNO");
  EXPECT_EQ(RowsOf(f.list), (Rows{"H:1", "I:a", "H:2", "I:b"}));
  // A field the dataset does not have shows as empty text.
  f.binding.SetHeaderFieldName(u"MISSING");
  EXPECT_EQ(RowsOf(f.list), (Rows{"I:a", "I:b"}));
}

TEST(ListBinding, AnUpdateScopeFillsEachListOnceWhenItEnds) {
  Fixture f({{"1", "a"}, {"2", "b"}, {"3", "b"}, {"4", "c"}});
  int resets = 0;
  QObject::connect(f.list.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  std::vector<Rows> underBox;
  app::TBoxOverride boxes([&](const rtl::String&) { underBox.push_back(ItemsOf(f.list)); },
                          [&](const rtl::String&) { underBox.push_back(ItemsOf(f.list)); });
  {
    // The scopes nest, and only the end of the outermost one triggers a fill.
    app::TListUpdateScope outer;
    f.ds.Open();
    {
      app::TListUpdateScope inner;
      f.ds.SetOnFilterRecord([](db::TDataSet* ds, bool& accept) {
        accept = ds->FieldByName(u"PHRASE")->AsString() == u"b";
      });
      f.ds.SetFiltered(true);
      f.ds.First();
    }
    EXPECT_EQ(resets, 0) << "held back until the outermost scope ends";
    EXPECT_EQ(apptest::Count(f.list), 0);
    // A box shows the rows as the dataset is now.
    app::ShowMessage(u"shown");
    // A box shown inside a scope fills the list at once, with the rows as the dataset stands then:
    // the filtered 2 and 3. The error box then sees all four records.
    EXPECT_EQ(resets, 1);
    f.ds.Last();
    f.ds.SetFiltered(false);
    app::ShowErrorBox(u"shown");
    f.ds.Close();
    f.ds.Open();
  }
  EXPECT_EQ(underBox, (std::vector<Rows>{{"2", "3"}, {"1", "2", "3", "4"}}));
  // Three resets in total: one per box, plus one at the end of the outer scope for the Close/Open
  // that was held back.
  EXPECT_EQ(resets, 3);
  EXPECT_EQ(ItemsOf(f.list), (Rows{"1", "2", "3", "4"}));
  // The list is filled after Open, which puts the dataset on record 1, so record 1 is selected.
  EXPECT_EQ(CurrentItemText(f.list), "1") << "the current record is selected when the list fills";
  // Without a scope, each change fills at once.
  f.ds.SetFiltered(true);
  EXPECT_EQ(resets, 4);
  EXPECT_EQ(ItemsOf(f.list), (Rows{"2", "3"}));
}

TEST(ListBinding, ABindingGoneBeforeTheScopeEndsIsNotFilled) {
  auto f = std::make_unique<Fixture>(std::vector<Record>{{"1", "a"}});
  // The scope outlives the fixture. The test passes if ending the scope does not touch the
  // destroyed binding.
  app::TListUpdateScope scope;
  f->ds.Open();
  f.reset();  // the scope's end must not reach the destroyed binding
}

TEST(ListBinding, AClosedDatasetKeepsNoWindowForTheList) {
  Fixture f(Numbered(200));
  f.ds.Open();
  // While the dataset is open, the binding's buffer count exceeds the 200 records. After Close it
  // drops back to 1.
  EXPECT_GT(f.binding.BufferCount(), 200);
  f.ds.Close();
  EXPECT_EQ(f.binding.BufferCount(), 1) << "a copy opening the dataset next walks a short ring";
  f.ds.Open();
  EXPECT_EQ(ItemsOf(f.list).size(), 200u);
}

}  // namespace
