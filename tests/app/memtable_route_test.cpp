// Route 3 of the window: the memory table's stored settings, Button3 (load,
// snapshot, first record) and CheckBox3 (the in-memory filter), driven by
// clicks on the real widgets over a phrase database in a temporary drive root.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "FormFixture.h"
#include "ListRows.h"
#include "app/ListBinding.h"
#include "app/MemTableRoute.h"
#include "memtable/vynMemTable.h"
#include "phrasedb/FDTable.h"
#include "rtl/FileStream.h"
#include "rtl/Files.h"
#include "streamformats/vynMemBinaryStreamFormat.h"

namespace {

using apptest::CurrentItemText;
using apptest::FindItem;
using apptest::RowsOf;
using Rows = std::vector<std::string>;
using Texts = std::vector<std::string>;

// The exact text the memory table raises when used closed. Route 3 tests expect the CheckBox3
// handler to show it in the message box.
const char* const ClosedMessage = "vynMemTable1: Cannot perform this operation on a closed dataset";

const Rows& AllRows = apptest::SmallAllRows();
const Rows& JRows = apptest::SmallJRows();

// --- stored settings -------------------------------------------------------------

TEST(MemTableRouteSettings, TheTableHasItsStoredStructureAndProperties) {
  // A table without an owner gets the same settings as the form's table, so the settings function
  // can be checked outside the form.
  vyn::TvynMemTable table(nullptr);
  app::SetPhraseMemTableSettings(table);
  struct Def {
    const char* name;
    db::TFieldType type;
    int size;
  };
  // Four fields with sizes 20, 10 and 30, and 0 for the graphic field. There is no NUM column,
  // unlike the SQLite table.
  const Def defs[] = {{"DTYPE", db::ftString, 20},
                      {"DNO", db::ftString, 10},
                      {"PHRASE", db::ftString, 30},
                      {"PICT1", db::ftGraphic, 0}};
  ASSERT_EQ(table.FieldDefs().Count(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(defs[i].name);
    EXPECT_EQ(rtl::ToUtf8(table.FieldDefs()[i]->Name()), defs[i].name);
    EXPECT_EQ(table.FieldDefs()[i]->DataType(), defs[i].type);
    EXPECT_EQ(table.FieldDefs()[i]->Size(), defs[i].size);
  }
  // The stored properties: design-time activation, auto refresh with at most one attachment, no
  // indexes or sort options, and progress codes for load, save and copy with no handler set.
  EXPECT_TRUE(table.DesignActivation());
  EXPECT_TRUE(table.AttachedAutoRefresh());
  EXPECT_EQ(table.AttachMaxCount(), 1);
  EXPECT_EQ(table.IndexDefs().Count(), 0);
  EXPECT_TRUE(table.SortOptions().Empty());
  EXPECT_FALSE(table.PersistentBackup());
  EXPECT_EQ(table.ProgressFlags(),
            (vyn::TvynProgressCodes{vyn::mtpcLoad, vyn::mtpcSave, vyn::mtpcCopy}));
  EXPECT_FALSE(table.OnProgress);
  EXPECT_FALSE(table.LoadedCompletely());
  EXPECT_FALSE(table.SavedCompletely());
  EXPECT_TRUE(table.FilterOptions().Empty());
  EXPECT_EQ(table.LanguageID(), 0);
  EXPECT_EQ(table.SortID(), 0);
  EXPECT_EQ(table.SubLanguageID(), 1);
  EXPECT_EQ(table.LocaleID(), 1024);
  // The stored filter text differs from SFilterJ by a space. Ticking CheckBox3 replaces it with
  // SFilterJ, but the table starts unfiltered.
  EXPECT_EQ(table.Filter(), u"DTYPE='J'");
  EXPECT_FALSE(table.Filtered());
  EXPECT_EQ(table.Version(), u"7.64.00 Tarnel Edition");
  EXPECT_FALSE(table.Active());
}

TEST(MemTableRouteSettings, TheFormatHasItsStoredFlags) {
  using namespace vyn;
  TvynBinaryStreamFormat format;
  // Start from the opposite of every stored set, so that each setting shows.
  format.SetsfCalculated({sfSaveCalculated});
  format.SetsfDeltas({sfSaveDeltas, sfLoadDeltas});
  format.SetsfAppend({sfSaveAppend});
  format.SetsfFiltered({});
  format.SetsfDataTypeHeader({});
  format.SetBufferSize(65536);
  app::SetPhraseBinaryFormatSettings(format);
  EXPECT_EQ(format.Version(), u"3.00");
  EXPECT_EQ(format.sfUsingIndex(), TvynStreamFlagUsingIndexs{sfSaveUsingIndex});
  EXPECT_EQ(format.sfData(), (TvynStreamFlagsData{sfSaveData, sfLoadData}));
  EXPECT_TRUE(format.sfCalculated().Empty());
  EXPECT_TRUE(format.sfLookup().Empty());
  EXPECT_EQ(format.sfNonVisible(), (TvynStreamFlagsNonVisible{sfSaveNonVisible, sfLoadNonVisible}));
  EXPECT_EQ(format.sfBlobs(), (TvynStreamFlagsBlobs{sfSaveBlobs, sfLoadBlobs}));
  EXPECT_EQ(format.sfDef(), (TvynStreamFlagsDef{sfSaveDef, sfLoadDef}));
  EXPECT_EQ(format.sfIndexDef(), (TvynStreamFlagsIndexDef{sfSaveIndexDef, sfLoadIndexDef}));
  EXPECT_EQ(format.sfFiltered(), TvynStreamFlagsFiltered{sfSaveFiltered});
  EXPECT_EQ(format.sfIgnoreRange(), TvynStreamFlagsIgnoreRange{sfSaveIgnoreRange});
  EXPECT_EQ(format.sfIgnoreMasterDetail(),
            TvynStreamFlagsIgnoreMasterDetail{sfSaveIgnoreMasterDetail});
  EXPECT_TRUE(format.sfDeltas().Empty());
  EXPECT_TRUE(format.sfDontFilterDeltas().Empty());
  EXPECT_TRUE(format.sfAppend().Empty());
  EXPECT_EQ(format.sfFieldKind(), TvynStreamFlagsFieldKind{sfSaveFieldKind});
  EXPECT_EQ(format.sfFromStart(), TvynStreamFlagsFromStart{sfLoadFromStart});
  EXPECT_EQ(format.sfDataTypeHeader(),
            (TvynStreamFlagDataTypeHeaders{sfSaveDataTypeHeader, sfLoadDataTypeHeader}));
  EXPECT_TRUE(format.sfDisplayWidth().Empty());
  // The buffer size starts at 65536 and must be reset to 16384.
  EXPECT_EQ(format.BufferSize(), 16384);
}

TEST(MemTableRouteSettings, TheToolsFieldListSpellsTheSameStructure) {
  // The field list uses name:type:size, with no size for the graphic field.
  EXPECT_EQ(rtl::ToUtf8(app::PhraseMemFieldsText()),
            "DTYPE:String:20;DNO:String:10;PHRASE:String:30;PICT1:Graphic");
}

// --- the form ---------------------------------------------------------------------

class Route3 : public apptest::SmallPhrasesForm {
 protected:
  std::string MemDno() { return rtl::ToUtf8(form->vynMemTable1DNO->AsString()); }
  // The rooted path of the file that Button3 writes the loaded records to.
  rtl::String Snapshot() { return rtl::RootedPath(app::SPhraseSnapshot); }
  // The number of records in the snapshot, read back through the format.
  int SnapshotRecords() {
    // A fresh table with the same settings loads the file through the same format settings, so the
    // count reflects the file's contents, not the form's table.
    vyn::TvynMemTable copy(nullptr);
    app::SetPhraseMemTableSettings(copy);
    vyn::TvynBinaryStreamFormat format;
    app::SetPhraseBinaryFormatSettings(format);
    copy.LoadFromFileViaFormat(Snapshot(), &format);
    return copy.RecordCount();
  }
  // Inserts a row straight into PHRASE.SDB, outside the form, so only a fresh load can show it.
  // NUM and PICT1 stay NULL. SQLITE_STATIC is used because the argument strings outlive the
  // statement.
  void AddRow(const char* dtype, const char* dno, const char* phrase) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(rtl::ToUtf8(rtl::RootedPath(u"\\test\\PHRASE.SDB")).c_str(), &db),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "insert into PHRASE (DTYPE, DNO, PHRASE) values (?, ?, ?)",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(stmt, 1, dtype, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, dno, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 3, phrase, -1, SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
};

// The four fields are persistent: each belongs to the memory table in declaration order, has its
// stored class, type and size, and is owned by the form. ListView3 is bound through
// LinkListControlToField1 with record following on.
TEST_F(Route3, TheComponentsHaveTheirStoredSettings) {
  vyn::TvynMemTable* table = form->vynMemTable1;
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(table->Active());
  EXPECT_FALSE(table->Loading());
  EXPECT_EQ(table->FieldDefs().Count(), 4);
  EXPECT_EQ(table->FindField(u"NUM"), nullptr);
  struct Persistent {
    db::TField* field;
    const char* fieldName;
    const char* className;
    db::TFieldType type;
    int size;
  };
  const Persistent fields[] = {
      {form->vynMemTable1DTYPE, "DTYPE", "TStringField", db::ftString, 20},
      {form->vynMemTable1DNO, "DNO", "TStringField", db::ftString, 10},
      {form->vynMemTable1PHRASE, "PHRASE", "TStringField", db::ftString, 30},
      {form->vynMemTable1PICT1, "PICT1", "TGraphicField", db::ftGraphic, 0},
  };
  ASSERT_EQ(table->Fields().Count(), 4);
  for (int i = 0; i < 4; ++i) {
    const Persistent& p = fields[i];
    SCOPED_TRACE(p.fieldName);
    EXPECT_EQ(table->Fields()[i], p.field);
    EXPECT_EQ(rtl::ToUtf8(p.field->FieldName()), p.fieldName);
    EXPECT_EQ(rtl::ToUtf8(p.field->ClassName()), p.className);
    EXPECT_EQ(p.field->DataType(), p.type);
    EXPECT_EQ(p.field->Size(), p.size);
    EXPECT_EQ(p.field->DataSet(), table);
    EXPECT_EQ(p.field->Owner(), form.get());
  }
  EXPECT_EQ(form->BindSourceDB3->DataSet(), table);
  EXPECT_EQ(form->LinkListControlToField1->ListView(), form->ListView3);
  EXPECT_TRUE(form->LinkListControlToField1->FollowRecord());
  EXPECT_EQ(form->vynBinaryStreamFormat1->BufferSize(), 16384);
  EXPECT_EQ(form->vynBinaryStreamFormat1->Owner(), form.get());
}

// Before the press no snapshot exists. After it the memory table is active and unfiltered with 9
// records at RecNo 1, and FDTable1 is closed again. ListView3 shows every row with J1 current, the
// status reads 9 records, and the snapshot file holds 9 records. Lists 1 and 2 stay empty.
TEST_F(Route3, Button3LoadsWritesTheSnapshotAndShowsEveryRecordFromTheFirst) {
  ASSERT_FALSE(rtl::FileExists(Snapshot()));
  Click(form->Button3);
  EXPECT_TRUE(errors.empty()) << errors[0];
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(form->vynMemTable1->Active());
  EXPECT_FALSE(form->vynMemTable1->Filtered());
  EXPECT_EQ(form->vynMemTable1->RecordCount(), 9);
  EXPECT_EQ(form->vynMemTable1->RecNo(), 1);
  EXPECT_FALSE(form->CheckBox3->isChecked());
  EXPECT_FALSE(form->FDTable1->Active()) << "the copy closes the table object again";
  EXPECT_EQ(RowsOf(*form->ListView3), AllRows);
  EXPECT_EQ(CurrentItemText(*form->ListView3), "J1");
  EXPECT_EQ(form->StatusLabel3->text().toStdString(), "9 records");
  ASSERT_TRUE(rtl::FileExists(Snapshot()));
  EXPECT_EQ(SnapshotRecords(), 9);
  EXPECT_EQ(apptest::Count(*form->ListView1), 0);
  EXPECT_EQ(apptest::Count(*form->ListView2), 0) << "route 2 unchanged";
}

TEST_F(Route3, TheFilterKeepsExactlyTypeJAndClearingShowsAll) {
  Click(form->Button3);
  // Moving to the last record first makes the later check meaningful: filtering must bring the
  // table back to J1.
  form->vynMemTable1->Last();
  Click(form->CheckBox3);
  ASSERT_TRUE(form->CheckBox3->isChecked());
  EXPECT_EQ(form->vynMemTable1->Filter(), rtl::String(app::SFilterJ));
  EXPECT_TRUE(form->vynMemTable1->Filtered());
  // j, " J", "J " and NULL are not J: an exact, case-sensitive comparison.
  EXPECT_EQ(RowsOf(*form->ListView3), JRows);
  EXPECT_EQ(MemDno(), "J1") << "on the first visible record";
  EXPECT_EQ(CurrentItemText(*form->ListView3), "J1");
  EXPECT_EQ(form->StatusLabel3->text().toStdString(), "4 records");

  // Unticking only turns Filtered off; the filter text stays SFilterJ, and the table stays on J1.
  Click(form->CheckBox3);
  EXPECT_FALSE(form->vynMemTable1->Filtered());
  EXPECT_EQ(form->vynMemTable1->Filter(), rtl::String(app::SFilterJ));
  EXPECT_EQ(RowsOf(*form->ListView3), AllRows);
  EXPECT_EQ(MemDno(), "J1");
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(form->FDTable1->Active()) << "filtering never touches the table object";
}

// A press with the box ticked closes the table and clears the box. Clearing runs the CheckBox3
// handler, which meets the closed table and shows ClosedMessage once, and then the load finishes
// unfiltered on J1.
TEST_F(Route3, Button3WhileTheBoxIsTickedShowsTheClosedMessageOnceAndLoadsUnfiltered) {
  Click(form->Button3);
  Click(form->CheckBox3);
  ASSERT_EQ(RowsOf(*form->ListView3), JRows);
  // The message box sees the table closed and the box already clear.
  bool closedWhenShown = false;
  bool clearWhenShown = false;
  int rowsWhenShown = -1;
  // Replaces the fixture's recorders for the rest of the test. It still collects into the same
  // vectors, and also records the table, box and list state at the moment the message shows.
  app::TBoxOverride watch(
      [&](const rtl::String& text) {
        messages.push_back(rtl::ToUtf8(text));
        closedWhenShown = !form->vynMemTable1->Active();
        clearWhenShown = !form->CheckBox3->isChecked();
        rowsWhenShown = apptest::Count(*form->ListView3);
      },
      [&](const rtl::String& text) { errors.push_back(rtl::ToUtf8(text)); });
  Click(form->Button3);
  EXPECT_EQ(messages, Texts{ClosedMessage});
  EXPECT_TRUE(closedWhenShown);
  EXPECT_TRUE(clearWhenShown);
  EXPECT_EQ(rowsWhenShown, 0) << "the list under the box shows the closed table";
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(form->CheckBox3->isChecked());
  EXPECT_TRUE(form->vynMemTable1->Active());
  EXPECT_FALSE(form->vynMemTable1->Filtered());
  EXPECT_EQ(RowsOf(*form->ListView3), AllRows);
  EXPECT_EQ(CurrentItemText(*form->ListView3), "J1");
}

// Before any load the handler meets a closed table: it shows the message, the box stays ticked,
// the list stays empty and no snapshot is written.
TEST_F(Route3, TickingTheBoxBeforeAnyLoadShowsTheMessageAndKeepsTheBoxTicked) {
  Click(form->CheckBox3);
  EXPECT_EQ(messages, Texts{ClosedMessage});
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(form->CheckBox3->isChecked());
  EXPECT_FALSE(form->vynMemTable1->Active());
  EXPECT_EQ(apptest::Count(*form->ListView3), 0);
  EXPECT_FALSE(rtl::FileExists(Snapshot()));

  // The load then clears the box, whose handler meets the closed table once more.
  Click(form->Button3);
  EXPECT_EQ(messages, (Texts{ClosedMessage, ClosedMessage}));
  EXPECT_FALSE(form->CheckBox3->isChecked());
  EXPECT_EQ(RowsOf(*form->ListView3), AllRows);
  EXPECT_TRUE(errors.empty());
}

// The copy in Button3 leaves FDTable1 closed, so ListView1 empties and StatusLabel1 goes blank.
// Ticking CheckBox1 reopens the table filtered, while ListView3 keeps all rows.
TEST_F(Route3, Button3EmptiesList1AndTickingCheckBox1OpensItAgain) {
  Click(form->Button1);
  ASSERT_EQ(RowsOf(*form->ListView1), AllRows);
  Click(form->Button3);
  EXPECT_FALSE(form->FDTable1->Active());
  EXPECT_EQ(apptest::Count(*form->ListView1), 0);
  EXPECT_EQ(form->StatusLabel1->text().toStdString(), "");
  EXPECT_EQ(RowsOf(*form->ListView3), AllRows);

  Click(form->CheckBox1);
  EXPECT_TRUE(form->FDTable1->Active());
  EXPECT_EQ(RowsOf(*form->ListView1), JRows);
  EXPECT_EQ(RowsOf(*form->ListView3), AllRows) << "the memory table keeps its copy";
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(messages.empty());
}

// After the first load, J5 is added with phrase 新的一年 and a stale 100000-byte snapshot replaces the
// file. The second press must empty the table, load 10 records, and truncate and rewrite the
// snapshot with 10 records. Only one closed message shows, from the box ticked at the press.
TEST_F(Route3, ASecondPressReloadsFromScratchAndRewritesTheSnapshot) {
  Click(form->Button3);
  ASSERT_EQ(SnapshotRecords(), 9);
  Click(form->CheckBox3);
  AddRow("J", "J5", "新的一年");
  // A stale file of another size: the press must replace it, not append to it.
  {
    rtl::TFileStream stale(Snapshot(), rtl::fmCreate);
    const std::string junk(100000, 'x');
    stale.WriteBuffer(junk.data(), static_cast<int64_t>(junk.size()));
  }
  Click(form->Button3);
  Rows expected = AllRows;
  expected.insert(expected.end(), {"H:新的一年", "I:J5"});
  EXPECT_EQ(RowsOf(*form->ListView3), expected) << "emptied first: no record twice";
  EXPECT_EQ(form->vynMemTable1->RecordCount(), 10);
  EXPECT_EQ(SnapshotRecords(), 10);
  // A size under 100000 bytes shows the stale content was replaced, not kept or appended to.
  EXPECT_LT(std::filesystem::file_size(rtl::ToUtf8(Snapshot())), 100000u);
  EXPECT_FALSE(form->CheckBox3->isChecked());
  EXPECT_EQ(messages, Texts{ClosedMessage}) << "the box was ticked at the press";
  EXPECT_TRUE(errors.empty());
}

// Clicks move the memory table, and table moves (Last, then First followed by Next, which lands on
// J2) move ListView3's current item. After filtering, list rows map onto the visible records only.
TEST_F(Route3, List3FollowsTheMemoryTableBothWays) {
  Click(form->Button3);
  EXPECT_EQ(CurrentItemText(*form->ListView3), "J1");
  ClickItem(form->ListView3, "J3");
  EXPECT_EQ(MemDno(), "J3");
  ClickItem(form->ListView3, "N1");
  EXPECT_EQ(MemDno(), "N1");
  form->vynMemTable1->Last();
  EXPECT_EQ(CurrentItemText(*form->ListView3), "J4");
  form->vynMemTable1->First();
  form->vynMemTable1->Next();
  EXPECT_EQ(CurrentItemText(*form->ListView3), "J2");

  Click(form->CheckBox3);
  ClickItem(form->ListView3, "J3");
  EXPECT_EQ(MemDno(), "J3") << "rows of a filtered table map onto its visible records";
  EXPECT_TRUE(errors.empty());
}

TEST_F(Route3, EachClickFillsTheThirdListOnce) {
  int resets = 0;
  // Counts modelReset signals on ListView3's model. Each of the four clicks (load, tick, untick,
  // load) must refill the list exactly once.
  QObject::connect(form->ListView3->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  for (QWidget* control : {static_cast<QWidget*>(form->Button3), static_cast<QWidget*>(form->CheckBox3),
                           static_cast<QWidget*>(form->CheckBox3), static_cast<QWidget*>(form->Button3)}) {
    resets = 0;
    Click(control);
    EXPECT_EQ(resets, 1) << control->objectName().toStdString();
  }
  EXPECT_EQ(RowsOf(*form->ListView3), AllRows);
}

TEST_F(Route3, TheWaitCursorShowsForTheWholeLoad) {
  std::vector<bool> waits;
  // AfterOpen runs during the load and records whether the wait cursor is set at that moment. It
  // must fire once with the cursor set, and no override cursor may remain afterwards.
  form->vynMemTable1->AfterOpen = [&](db::TDataSet*) {
    const QCursor* cursor = QApplication::overrideCursor();
    waits.push_back(cursor != nullptr && cursor->shape() == Qt::WaitCursor);
  };
  Click(form->Button3);
  EXPECT_EQ(waits, std::vector<bool>{true});
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// --- failures ---------------------------------------------------------------------

class Route3Broken : public apptest::FormFixture {
 protected:
  void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
};

// Without a PHRASE table the load fails into the error box with SQLite's text: no snapshot is
// written, FDTable1 stays closed and ListView3 stays empty. Ticking CheckBox3 then keeps the error
// count at one, while the box stays ticked.
TEST_F(Route3Broken, AFailedLoadReachesTheErrorBoxAndWritesNoSnapshot) {
  MakeDatabase(nullptr);  // no PHRASE table
  CreateForm();
  ASSERT_TRUE(errors.empty());
  form->Show();
  Click(form->Button3);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no such table"), std::string::npos) << errors[0];
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(rtl::FileExists(rtl::RootedPath(app::SPhraseSnapshot)));
  EXPECT_FALSE(form->FDTable1->Active());
  EXPECT_EQ(apptest::Count(*form->ListView3), 0);

  // The filter's own guard shows its failure; the box keeps the user's state.
  Click(form->CheckBox3);
  EXPECT_TRUE(form->CheckBox3->isChecked());
  EXPECT_EQ(errors.size(), 1u);
}

// A folder at the snapshot path makes the write fail after the load. The table stays active with 9
// records and ListView3 shows 9 items, with exactly one error and no message.
TEST_F(Route3Broken, AnUnwritableSnapshotReachesTheErrorBoxAfterTheLoad) {
  const std::vector<apptest::Phrase> phrases = apptest::SmallPhrases();
  MakeDatabase(&phrases);
  // A folder where the snapshot file goes.
  ASSERT_TRUE(rtl::ForceDirectories(rtl::RootedPath(app::SPhraseSnapshot)));
  CreateForm();
  form->Show();
  Click(form->Button3);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(messages.empty());
  // Everything before the failing step stays done: the table is loaded, but
  // the press ended before moving to the first record.
  EXPECT_TRUE(form->vynMemTable1->Active());
  EXPECT_EQ(form->vynMemTable1->RecordCount(), 9);
  EXPECT_EQ(apptest::ItemsOf(*form->ListView3).size(), 9u);
}

}  // namespace
