// The window: its components and layout, and the handlers of routes 1 and 2
// and of the create button, driven by clicks on the real widgets over a phrase
// database in a temporary drive root.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "FormFixture.h"
#include "ListRows.h"
#include "app/Unit1.h"
#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "dataset/Fields.h"
#include "phrasedb/FDConnection.h"
#include "phrasedb/FDQuery.h"
#include "phrasedb/FDTable.h"
#include "phrasedb/FDWaitCursor.h"

namespace {

using apptest::CurrentItemText;
using apptest::FindItem;
using apptest::ItemsOf;
using apptest::RowsOf;
using Rows = std::vector<std::string>;
using Texts = std::vector<std::string>;

// AllRows and JRows come from the fixture helpers in the "H:"/"I:" row form that RowsOf produces.
// AllRows is every record of the small phrase set and JRows only those whose DTYPE is exactly J.
// Tests compare whole lists, so both order and header rows count.
const Rows& AllRows = apptest::SmallAllRows();
const Rows& JRows = apptest::SmallJRows();

// The fixture with the small phrase set already written and the window created. TableDno reads the
// DNO of FDTable1's current record as UTF-8, so tests can check where the table cursor sits after
// a click.
class Form : public apptest::SmallPhrasesForm {
 protected:
  std::string TableDno() { return rtl::ToUtf8(form->FDTable1DNO->AsString()); }
};

// The SQL texts are pinned as exact strings. The create statement must be 141 code units long, and
// each bracketed column name must be followed directly by its own padding and type. For example
// "[NUM]" must be followed by ten spaces, "FLOAT," and "[PICT1]", so a change of spacing, type or
// column order fails here.
TEST(Texts, CreateStatementIsExact) {
  EXPECT_EQ(app::SCreatePhraseTable.size(), 141u);
  const std::u16string_view gaps[][2] = {
      {u"[DTYPE]", u"        TEXT,"}, {u"[DNO]", u"          TEXT,"},
      {u"[PHRASE]", u"       TEXT,"}, {u"[NUM]", u"          FLOAT,[PICT1]"},
      {u"[PICT1]", u"        BLOB)"}};
  // Each gap joins a column name with the exact text after it. The streamed name tells which
  // column was not found.
  for (const auto& gap : gaps) {
    std::u16string expected = std::u16string(gap[0]) + std::u16string(gap[1]);
    EXPECT_NE(app::SCreatePhraseTable.find(expected), std::u16string_view::npos)
        << rtl::ToUtf8(rtl::String(gap[0]));
  }
  EXPECT_EQ(app::SSelectJ, u"select * from PHRASE where DTYPE='J' ");
  EXPECT_EQ(app::SFilterJ, u"DTYPE= 'J' ");
}

// The form must own exactly these 26 components in this order. A missing, added or reordered
// component fails the final comparison, and each must have finished loading by the time the
// fixture hands the form over.
TEST_F(Form, ComponentsAreOwnedInTheDeclaredOrderAndLoaded) {
  const Texts expected = {
      "FDConnection1",  "FDTable1",       "FDGUIxWaitCursor1",       "FDTable1DTYPE",
      "FDTable1DNO",    "FDTable1PHRASE", "FDTable1PICT1",           "BindSourceDB1",
      "BindingsList1",  "FDQuery1",       "FDQuery1DTYPE",           "FDQuery1DNO",
      "FDQuery1PHRASE", "FDQuery1PICT1",  "BindSourceDB2",           "LinkFillControlToField2",
      "vynMemTable1",   "vynMemTable1DTYPE", "vynMemTable1DNO",      "vynMemTable1PHRASE",
      "vynMemTable1PICT1", "BindSourceDB3", "vynBinaryStreamFormat1", "LinkListControlToField1",
      "FDConnection2",  "LinkListControlToField2"};
  Texts names;
  // Components(i) walks the owner's list by index, so the collected names keep the ownership
  // order.
  for (int i = 0; i < form->ComponentCount(); ++i) {
    names.push_back(rtl::ToUtf8(form->Components(i)->Name()));
    EXPECT_FALSE(form->Components(i)->Loading()) << names.back();
  }
  EXPECT_EQ(names, expected);
}

// Each control has a fixed place and size. A width of 0 marks the check boxes, whose size is not
// checked, and a null text marks the lists and status labels, whose text is not compared.
TEST_F(Form, ControlsHaveTheStoredPlacesAndTexts) {
  struct Control {
    const char* name;
    int left, top, width, height;
    const char* text;
  };
  const Control controls[] = {
      {"Label1", 8, 16, 177, 17, "使用 FDTalbe + filter 過濾"},
      {"CheckBox1", 8, 32, 0, 0, "filtered=True"},
      {"Button1", 8, 56, 177, 41, "open firedac TFDTable"},
      {"ListView1", 8, 112, 177, 321, nullptr},
      {"Label2", 224, 16, 193, 17, "使用FDQuery + 指定SQL.Text 過濾"},
      {"CheckBox2", 224, 32, 0, 0, "filtered=True"},
      {"Button2", 224, 56, 177, 41, "open firedac TFDQuery"},
      {"ListView2", 224, 112, 177, 321, nullptr},
      {"Label3", 464, 16, 193, 17, "使用TvynMemTable + filter 過濾"},
      {"CheckBox3", 464, 32, 0, 0, "filtered=True"},
      {"Button3", 464, 56, 177, 41, "open vyn TVynMemTable"},
      {"ListView3", 464, 112, 177, 321, nullptr},
      {"CornerButton1", 680, 56, 113, 41, "建立SQLITE 資料庫"},
      {"StatusLabel1", 8, 437, 177, 17, nullptr},
      {"StatusLabel2", 224, 437, 177, 17, nullptr},
      {"StatusLabel3", 464, 437, 177, 17, nullptr},
  };
  QWidget* window = form->Window();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Form1"));
  EXPECT_EQ(window->size(), QSize(807, 480));
  for (const Control& c : controls) {
    // Controls are found by object name. ASSERT ends the test on a miss because the checks below
    // would dereference a null widget.
    auto* widget = window->findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(widget, nullptr) << c.name;
    EXPECT_EQ(widget->parentWidget(), window) << c.name;
    EXPECT_EQ(widget->pos(), QPoint(c.left, c.top)) << c.name;
    if (c.width > 0) {
      EXPECT_EQ(widget->size(), QSize(c.width, c.height)) << c.name;
    }
    QString text;
    // Only labels and buttons yield a text; QAbstractButton also covers the check boxes. Any other
    // widget leaves the text empty.
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    if (c.text != nullptr) {
      EXPECT_EQ(text.toStdString(), c.text) << c.name;
    }
  }
  // The create button's rounded corners come from its style sheet, which is checked by substring
  // only.
  EXPECT_NE(form->CornerButton1->styleSheet().indexOf(QStringLiteral("border-radius: 3px")), -1);
  const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
  // The font is only checked where the CJK family is installed, so the test also passes on
  // machines without it.
  if (QFontDatabase::families().contains(cjk)) {
    EXPECT_EQ(form->Label2->font().family(), cjk) << "the Chinese texts need a CJK font";
  }

  // Keyboard focus goes through the controls in the stored tab order.
  const char* order[] = {"Button2",   "Button3",   "Button1",   "CheckBox2", "CheckBox3",
                         "ListView2", "CheckBox1", "ListView1", "ListView3", "CornerButton1"};
  // Starting from each name, the test walks the focus chain and skips widgets with Qt::NoFocus,
  // such as labels, so only focusable controls are compared. The first entry is only ever a
  // starting point, never checked as a successor.
  for (size_t i = 1; i < std::size(order); ++i) {
    QWidget* from = window->findChild<QWidget*>(QString::fromLatin1(order[i - 1]));
    QWidget* next = from->nextInFocusChain();
    while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    EXPECT_EQ(next->objectName().toStdString(), order[i]) << "after " << order[i - 1];
  }
}

// Right after construction no box has been shown. The phrase file is connected under the rooted
// \test path, the second connection is open, and both datasets, all boxes and all lists are off or
// empty.
TEST_F(Form, StartsWithThePhraseFileConnectedAndEverythingClosed) {
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(form->FDConnection1->Connected());
  EXPECT_EQ(form->FDConnection1->DatabasePath(), rtl::RootedPath(u"\\test\\PHRASE.SDB"));
  EXPECT_TRUE(form->FDConnection2->Connected());
  EXPECT_EQ(form->FDConnection2->DatabasePath(), u"");  // private in-memory database
  EXPECT_FALSE(form->FDTable1->Active());
  EXPECT_FALSE(form->FDQuery1->Active());
  for (QCheckBox* box : {form->CheckBox1, form->CheckBox2, form->CheckBox3})
    EXPECT_FALSE(box->isChecked());
  for (QListView* list : {form->ListView1, form->ListView2, form->ListView3})
    EXPECT_EQ(apptest::Count(*list), 0);
}

// While the form exists, ApplicationHandleException returns true and the message lands in the
// error box. After form.reset() it returns false and nothing more is recorded.
TEST_F(Form, IsTheApplicationExceptionHandlerWhileItExists) {
  EXPECT_TRUE(rtl::ApplicationHandleException(
      std::make_exception_ptr(rtl::Exception(rtl::U("from a lower layer")))));
  EXPECT_EQ(errors, Texts{"from a lower layer"});
  form.reset();
  EXPECT_FALSE(rtl::ApplicationHandleException(
      std::make_exception_ptr(rtl::Exception(rtl::U("after the window")))));
  EXPECT_EQ(errors.size(), 1u);
}

// Button1 opens FDTable1 unfiltered and fills only ListView1. Ticking CheckBox1 sets the filter
// text and Filtered, narrows the list to JRows and moves the table to the first visible record.
// Unticking turns Filtered off and restores every row.
TEST_F(Form, Route1OpensAndFiltersTheTable) {
  Click(form->Button1);
  EXPECT_TRUE(form->FDTable1->Active());
  EXPECT_FALSE(form->FDTable1->Filtered());
  EXPECT_EQ(RowsOf(*form->ListView1), AllRows);
  EXPECT_EQ(apptest::Count(*form->ListView2), 0) << "route 2 unchanged";

  Click(form->CheckBox1);
  ASSERT_TRUE(form->CheckBox1->isChecked());
  EXPECT_EQ(form->FDTable1->Filter(), rtl::String(app::SFilterJ));
  EXPECT_TRUE(form->FDTable1->Filtered());
  EXPECT_EQ(RowsOf(*form->ListView1), JRows);
  EXPECT_EQ(TableDno(), "J1") << "on the first visible record";

  Click(form->CheckBox1);
  EXPECT_FALSE(form->FDTable1->Filtered());
  EXPECT_EQ(RowsOf(*form->ListView1), AllRows);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(messages.empty());
}

// Each status label follows its own dataset: 9 records for the whole small set and 4 after
// filtering to J. Closing FDTable1 directly, not through a click, empties StatusLabel1, so the
// label tracks the dataset's state rather than the buttons.
TEST_F(Form, StatusLinesCountTheRecordsEachListShows) {
  auto status = [](QLabel* label) { return label->text().toStdString(); };
  for (QLabel* label : {form->StatusLabel1, form->StatusLabel2, form->StatusLabel3})
    EXPECT_EQ(status(label), "") << "closed datasets show no count";
  Click(form->Button1);
  EXPECT_EQ(status(form->StatusLabel1), "9 records");
  Click(form->CheckBox1);
  EXPECT_EQ(status(form->StatusLabel1), "4 records");
  Click(form->Button2);
  Click(form->CheckBox2);
  EXPECT_EQ(status(form->StatusLabel2), "4 records");
  EXPECT_EQ(status(form->StatusLabel1), "4 records") << "each list its own";
  form->FDTable1->Close();
  EXPECT_EQ(status(form->StatusLabel1), "");
  EXPECT_EQ(status(form->StatusLabel3), "");
}

// The CheckBox1 handler opens a closed table itself, so ticking alone yields the filtered list.
TEST_F(Form, TickingCheckBox1OnAClosedTableOpensItFiltered) {
  Click(form->CheckBox1);
  EXPECT_TRUE(form->FDTable1->Active());
  EXPECT_TRUE(form->FDTable1->Filtered());
  EXPECT_EQ(RowsOf(*form->ListView1), JRows);
}

// Button1 clears a ticked CheckBox1 before reopening. The filter text is emptied as well as
// Filtered turned off, and the table ends active with every row.
TEST_F(Form, Button1WhileCheckBox1IsTickedClearsTheBoxAndTheFilter) {
  Click(form->CheckBox1);
  ASSERT_EQ(RowsOf(*form->ListView1), JRows);
  Click(form->Button1);
  EXPECT_FALSE(form->CheckBox1->isChecked());
  EXPECT_TRUE(form->FDTable1->Active());
  EXPECT_FALSE(form->FDTable1->Filtered());
  EXPECT_EQ(form->FDTable1->Filter(), u"");
  EXPECT_EQ(RowsOf(*form->ListView1), AllRows);
  EXPECT_TRUE(errors.empty());
}

// Route 2 filters by replacing the query's SQL text rather than by setting Filtered. Only the
// leading part of the text is compared, so whatever follows the select clause is not checked.
TEST_F(Form, Route2SwapsTheQueryText) {
  Click(form->Button2);
  EXPECT_TRUE(form->FDQuery1->Active());
  EXPECT_EQ(form->FDQuery1->SQL().Text().substr(0, app::SSelectAll.size()), app::SSelectAll);
  EXPECT_EQ(RowsOf(*form->ListView2), AllRows);
  EXPECT_EQ(apptest::Count(*form->ListView1), 0) << "route 1 unchanged";

  Click(form->CheckBox2);
  EXPECT_TRUE(form->FDQuery1->Active());
  EXPECT_EQ(form->FDQuery1->SQL().Text().substr(0, app::SSelectJ.size()), app::SSelectJ);
  // Only the select clause changes between the two states, and the database's DTYPE comparison is
  // exact.
  EXPECT_EQ(RowsOf(*form->ListView2), JRows) << "j, \" J\", \"J \" and NULL are not J";

  // Button2 while the box is ticked: the box clears and the query is unfiltered.
  Click(form->Button2);
  EXPECT_FALSE(form->CheckBox2->isChecked());
  EXPECT_EQ(RowsOf(*form->ListView2), AllRows);
  EXPECT_TRUE(errors.empty());
}

// HasPictureRole is true only for records whose picture is readable: J1 and J2 have one, while K1,
// j1 and N1 do not. Every item row still returns a non-null icon, so texts line up whether or not
// a picture exists.
TEST_F(Form, ItemRowsShowReadablePicturesOnly) {
  Click(form->Button1);
  struct Case {
    const char* dno;
    bool icon;
  };
  for (const Case& c : {Case{"J1", true}, Case{"J2", true}, Case{"K1", false}, Case{"j1", false},
                        Case{"N1", false}}) {
    QModelIndex item = FindItem(*form->ListView1, c.dno);
    ASSERT_TRUE(item.isValid()) << c.dno;
    EXPECT_EQ(item.data(app::HasPictureRole).toBool(), c.icon) << c.dno;
    EXPECT_FALSE(apptest::IconOf(item).isNull()) << c.dno << ": every item row keeps the icon place";
  }
}

// ListView1 is bound both ways: clicking an item moves FDTable1, and moving the table with Last
// moves the list's current item to J4. ListView2 is only filled, so clicking N1 leaves FDQuery1 on
// J1.
TEST_F(Form, List1FollowsTheTableBothWaysList2OnlyFills) {
  Click(form->Button1);
  EXPECT_EQ(CurrentItemText(*form->ListView1), "J1");
  ClickItem(form->ListView1, "J3");
  EXPECT_EQ(TableDno(), "J3");
  ClickItem(form->ListView1, "K1");
  EXPECT_EQ(TableDno(), "K1");
  form->FDTable1->Last();
  EXPECT_EQ(CurrentItemText(*form->ListView1), "J4");

  Click(form->Button2);
  ClickItem(form->ListView2, "N1");
  EXPECT_EQ(rtl::ToUtf8(form->FDQuery1DNO->AsString()), "J1") << "the query stays";
  EXPECT_TRUE(errors.empty());
}

// The first press creates newPhrase.sdb, shows one message and connects FDConnection2 to the file
// with StringFormat set to unicode. The second press finds the file, shows the other text and
// leaves FDConnection2 disconnected. The file is then inspected with SQLite directly.
TEST_F(Form, CreateButtonTwice) {
  const rtl::String path = rtl::RootedPath(u"\\test\\newPhrase.sdb");
  Click(form->CornerButton1);
  EXPECT_EQ(messages, Texts{"建立成功"});
  EXPECT_TRUE(form->FDConnection2->Connected());
  EXPECT_EQ(form->FDConnection2->DatabasePath(), path);
  EXPECT_EQ(form->FDConnection2->Params().Values(u"StringFormat"), u"unicode");

  Click(form->CornerButton1);
  EXPECT_EQ(messages, (Texts{"建立成功", "檔案已存在"}));
  EXPECT_FALSE(form->FDConnection2->Connected());
  EXPECT_TRUE(errors.empty());

  // The new database holds the empty PHRASE table with its five columns.
  sqlite3* db = nullptr;
  // The file is opened read-only, so inspecting it cannot alter what the press wrote.
  ASSERT_EQ(sqlite3_open_v2(rtl::ToUtf8(path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "select name, type from pragma_table_info('PHRASE')", -1,
                               &stmt, nullptr),
            SQLITE_OK);
  Texts columns;
  while (sqlite3_step(stmt) == SQLITE_ROW)
    columns.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) +
                      " " + reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
  sqlite3_finalize(stmt);
  // A count of 0 shows the table is created without rows.
  ASSERT_EQ(sqlite3_prepare_v2(db, "select count(*) from PHRASE", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  EXPECT_EQ(columns, (Texts{"DTYPE TEXT", "DNO TEXT", "PHRASE TEXT", "NUM FLOAT", "PICT1 BLOB"}));
}

// A file written beforehand must survive the press. The handler only shows the existing-file text
// and stays disconnected, and the row count read back equals phrases.size().
TEST_F(Form, CreateButtonLeavesAnExistingFileAlone) {
  const rtl::String path = rtl::RootedPath(u"\\test\\newPhrase.sdb");
  app::WritePhraseDatabase(path, apptest::ToRows(phrases));
  Click(form->CornerButton1);
  EXPECT_EQ(messages, Texts{"檔案已存在"});
  EXPECT_FALSE(form->FDConnection2->Connected());
  // Still the rows written before.
  form->FDConnection2->Params().SetValues(u"Database", u"\\test\\newPhrase.sdb");
  phrasedb::TFDQuery query;
  query.SetConnection(form->FDConnection2);
  query.SQL().SetText(u"select count(*) from PHRASE");
  query.Open();
  EXPECT_EQ(query.Fields()[0]->AsInteger(), static_cast<int>(phrases.size()));
}

TEST_F(Form, TheWaitCursorShowsWhileDataAccessIsBusy) {
  // What the cursor is right after each report of the data-access layer.
  std::vector<std::string> log;
  // The form's own hook is kept and called first, so its cursor handling still runs before the
  // cursor shape is logged.
  auto hook = form->FDGUIxWaitCursor1->OnWaitCursor;
  ASSERT_TRUE(hook);
  // The log must alternate busy:wait and idle:normal starting with busy, which means every busy
  // report set the wait cursor and every idle report removed it. No override cursor may remain
  // afterwards.
  form->FDGUIxWaitCursor1->OnWaitCursor = [&](bool busy) {
    hook(busy);
    const QCursor* cursor = QApplication::overrideCursor();
    bool wait = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
    log.push_back(std::string(busy ? "busy:" : "idle:") + (wait ? "wait" : "normal"));
  };
  Click(form->Button1);
  ASSERT_FALSE(log.empty()) << "opening the table reports no work";
  for (size_t i = 0; i < log.size(); ++i)
    EXPECT_EQ(log[i], i % 2 == 0 ? "busy:wait" : "idle:normal") << i;
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A PHRASE table without rows: both routes open, filter and unfilter quietly,
// and every list stays empty.
class EmptyPhraseTable : public apptest::FormFixture {};

// With a PHRASE table of zero rows, each of the six clicks, including unticking both boxes, must
// leave both lists empty. Both datasets end active, and no box of either kind appears.
TEST_F(EmptyPhraseTable, RoutesOpenAndFilterToEmptyLists) {
  const std::vector<apptest::Phrase> none;
  MakeDatabase(&none);
  CreateForm();
  form->Show();
  for (QWidget* control : std::initializer_list<QWidget*>{
           form->Button1, form->CheckBox1, form->Button2, form->CheckBox2, form->CheckBox1,
           form->CheckBox2}) {
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_EQ(apptest::Count(*form->ListView1), 0) << control->objectName().toStdString();
    EXPECT_EQ(apptest::Count(*form->ListView2), 0) << control->objectName().toStdString();
  }
  EXPECT_TRUE(form->FDTable1->Active());
  EXPECT_TRUE(form->FDQuery1->Active());
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(messages.empty());
}

// --- the sample database of ./run.sh ----------------------------------------------

class SampleDatabase : public apptest::FormFixture {
 protected:
  // The sample rows are written into \test\PHRASE.SDB before the form is created, so connecting at
  // creation finds a filled file. The window must be exposed before clicks can reach it.
  void SetUp() override {
    ASSERT_TRUE(rtl::ForceDirectories(rtl::RootedPath(u"\\test")));
    rows = app::SamplePhraseRows();
    app::WritePhraseDatabase(rtl::RootedPath(u"\\test\\PHRASE.SDB"), rows);
    CreateForm();
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Window()));
  }
  void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

  // DNO of the rows whose DTYPE is exactly J (or of all rows), in table order.
  Rows Dnos(bool onlyJ) const {
    Rows dnos;
    // The comparison with u"J" is exact, so lower-case or padded types do not count, and the rows
    // keep their table order.
    for (const app::TPhraseRow& row : rows)
      if (!onlyJ || row.DTYPE == rtl::String(u"J")) dnos.push_back(rtl::ToUtf8(*row.DNO));
    return dnos;
  }

  // The rows the database was written from, so the expected lists come from the same data as the
  // file.
  std::vector<app::TPhraseRow> rows;
};

// At least 30 rows are required. Both routes must match Dnos before and after filtering. The
// strict less-than proves the sample also has non-J rows, so the filter really removes some.
TEST_F(SampleDatabase, BothRoutesShowEveryRecordAndFilterToTypeJ) {
  ASSERT_GE(rows.size(), 30u);
  Click(form->Button1);
  Click(form->Button2);
  EXPECT_EQ(ItemsOf(*form->ListView1), Dnos(false));
  EXPECT_EQ(ItemsOf(*form->ListView2), Dnos(false));
  Click(form->CheckBox1);
  Click(form->CheckBox2);
  EXPECT_EQ(ItemsOf(*form->ListView1), Dnos(true));
  EXPECT_EQ(ItemsOf(*form->ListView2), Dnos(true));
  EXPECT_LT(Dnos(true).size(), rows.size());
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(messages.empty());
}

TEST_F(SampleDatabase, Screenshot) {
  // Route 3 first: its load closes the table object that route 1 then opens.
  Click(form->Button3);
  Click(form->CheckBox3);
  Click(form->Button1);
  Click(form->CheckBox1);
  Click(form->Button2);
  Click(form->CheckBox2);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(messages.empty());
  // The grab is in device pixels: an 807x480 window on a screen with ratio 2 gives a 1614x960
  // image.
  QImage shot = form->Window()->grab().toImage();
  EXPECT_EQ(shot.size(), QSize(807, 480) * form->Window()->devicePixelRatio());
  // The image is saved beside the test executable.
  const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/window.png");
  EXPECT_TRUE(shot.save(file)) << file.toStdString();
}

// --- failures ---------------------------------------------------------------------

class BrokenDatabase : public apptest::FormFixture {
 protected:
  void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
};

TEST_F(BrokenDatabase, AMissingFolderReachesTheErrorBoxAtStartAndTheWindowGoesOn) {
  CreateForm();  // no "\test" folder: connecting fails in FormCreate
  // Exactly one error is shown with a non-empty text, and the form still exists. The in-memory
  // second connection still connects.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_FALSE(errors[0].empty());
  EXPECT_FALSE(form->FDConnection1->Connected());
  EXPECT_TRUE(form->FDConnection2->Connected());
  EXPECT_NE(form->Window(), nullptr);
}

TEST_F(BrokenDatabase, WithoutThePhraseTableRoutesReportTheirErrors) {
  MakeDatabase(nullptr);  // connecting creates an empty file
  CreateForm();
  ASSERT_TRUE(errors.empty());
  form->Show();

  // Route 1 open: nothing catches, the error box shows SQLite's text.
  Click(form->Button1);
  ASSERT_EQ(errors.size(), 1u);
  // The shown text comes from SQLite's own error, so it contains "no such table".
  EXPECT_NE(errors[0].find("no such table"), std::string::npos) << errors[0];
  EXPECT_FALSE(form->FDTable1->Active());
  EXPECT_TRUE(messages.empty());

  // Route 1 filter: its own guard closes the table and shows the message box;
  // the box keeps the state the user gave it.
  Click(form->CheckBox1);
  EXPECT_TRUE(form->CheckBox1->isChecked());
  ASSERT_EQ(messages.size(), 1u);
  // The message box shows the same text as the earlier error, since the same missing table fails.
  EXPECT_EQ(messages[0], errors[0]);
  EXPECT_FALSE(form->FDTable1->Active());
  EXPECT_EQ(errors.size(), 1u);

  // Button1 with the box ticked: the change handler runs inside the clearing
  // (second message), then opening fails (second error).
  Click(form->Button1);
  EXPECT_FALSE(form->CheckBox1->isChecked());
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(errors.size(), 2u);

  // Route 2 has no guard at all.
  Click(form->CheckBox2);
  // The route 2 failure goes to the error box, the box stays ticked and ListView2 stays empty.
  EXPECT_EQ(errors.size(), 3u);
  EXPECT_TRUE(form->CheckBox2->isChecked());
  EXPECT_EQ(apptest::Count(*form->ListView2), 0);
}

// SetIsChecked runs the box's change handler during the write, and only when the value changes.
// CheckBox2's failure leaves the call as an exception, while CheckBox1's handler turns its failure
// into a message.
TEST_F(BrokenDatabase, WritingABoxRunsItsHandlerInsideTheWriteOnlyOnAChange) {
  MakeDatabase(nullptr);
  CreateForm();
  ASSERT_TRUE(errors.empty());
  // CheckBox2Change fails (no PHRASE table) inside the write, and its exception
  // leaves the write instead of reaching the error box.
  EXPECT_THROW(form->SetIsChecked(form->CheckBox2, true), rtl::Exception);
  // The new value is stored before the handler fails, so the box stays checked.
  EXPECT_TRUE(form->CheckBox2->isChecked());
  EXPECT_TRUE(errors.empty());
  // The same value again fires nothing.
  EXPECT_NO_THROW(form->SetIsChecked(form->CheckBox2, true));
  // CheckBox1Change catches its own failures: the message box, no exception.
  EXPECT_NO_THROW(form->SetIsChecked(form->CheckBox1, true));
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_NO_THROW(form->SetIsChecked(form->CheckBox1, true));
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
