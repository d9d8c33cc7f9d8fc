// Copying between memory tables: LoadFromDataSet with its options, limits,
// mapping texts, events and restoring steps; CopyRecords' value conversion;
// structure copies; SaveToDataSet and AssignRecord in the other direction.
#include <string>
#include <vector>

#include "MemTableFixture.h"
#include "memtable/vynMemResEng.h"
#include "rtl/CodePage.h"
#include "rtl/StrUtils.h"

namespace {

using memtest::ColumnInts;
using memtest::ColumnText;
using memtest::MakeTable;
using memtest::Row;
using rtl::Variant;
using Texts = std::vector<std::string>;
using vyn::TvynMemTableCopyTableOptions;

// One progress callback as the tests record it: the percentage and the code. The defaulted
// equality lets whole vectors of reports be compared with EXPECT_EQ.
struct Report {
  int Pct;
  vyn::TvynProgressCode Code;
  bool operator==(const Report&) const = default;
};

class CopyTest : public ::testing::Test {
 protected:
  // Every test runs under the windows-1252 code page, so each Latin character of the test texts
  // takes exactly one byte in an eight-bit string field.
  void SetUp() override {
    saved = rtl::AnsiCodePageName();
    rtl::SetAnsiCodePage("windows-1252");
  }
  // Restores the code page that was active before the test, so a test that switches to UTF-8 does
  // not carry that setting into later tests.
  void TearDown() override { rtl::SetAnsiCodePage(saved.c_str()); }

  // A source of n records: DTYPE, DNO ("d1".."dn"), N = 1..n.
  static std::unique_ptr<vyn::TvynMemTable> Source(int n) {
    // DTYPE alternates with the record number: odd numbers get "J" and even numbers get "K", so
    // Source(4) holds J, K, J, K.
    auto s = MakeTable({{u"DTYPE", db::ftString, 20}, {u"DNO", db::ftString, 10}, {u"N", db::ftInteger}});
    s->SetName(u"Source");
    for (int i = 1; i <= n; ++i)
      memtest::AppendRow(*s, {Variant(i % 2 ? u"J" : u"K"), Variant(u"d" + rtl::IntToStr(i)), Variant(i)});
    // Leaves the source on its first record, which is where the copy tests expect the source
    // cursor to start.
    s->First();
    return s;
  }
  static std::unique_ptr<vyn::TvynMemTable> Destination() {
    return MakeTable({{u"DTYPE", db::ftString, 20}, {u"DNO", db::ftString, 10}, {u"N", db::ftInteger}});
  }
  std::vector<Report> reports;
  // Installs an OnProgress handler on the given table that appends each call to reports. Callers
  // clear reports before reusing it.
  void Record(vyn::TvynCustomMemTable& t) {
    t.OnProgress = [this](vyn::TvynCustomMemTable*, int pct, vyn::TvynProgressCode code) {
      reports.push_back({pct, code});
    };
  }
  std::string saved;
};

TEST_F(CopyTest, LoadingCopiesEveryRecordAndRestoresBothTables) {
  auto s = Source(5);
  // Moves the source off its first record, so the test can check that the load puts the source
  // cursor back where it was.
  s->SetRecNo(3);
  auto t = Destination();
  // The destination already holds a row. A load without mtcpoAppend must remove it, which the DNO
  // check below confirms.
  memtest::AppendRow(*t, {Variant(u"old"), Variant(u"x"), Variant(99)});
  t->LoadFromDataSet(s.get(), {}, u"");
  EXPECT_EQ(ColumnText(*t, u"DNO"), (Texts{"d1", "d2", "d3", "d4", "d5"}));  // emptied first
  EXPECT_EQ(t->LoadCount(), 5);
  EXPECT_TRUE(t->LoadedCompletely());
  EXPECT_EQ(t->TableState(), vyn::mtstBrowse);
  EXPECT_TRUE(t->EnableIndexes());
  EXPECT_FALSE(t->IgnoreReadOnly());
  EXPECT_FALSE(t->ControlsDisabled());
  EXPECT_FALSE(s->ControlsDisabled());
  EXPECT_EQ(s->RecNo(), 3);  // an open source keeps its current record
  t->First();
  EXPECT_EQ(t->RecNo(), 1);
  // Appending keeps what is there.
  t->LoadFromDataSet(s.get(), {vyn::mtcpoAppend}, u"");
  // With mtcpoAppend the five old rows stay, so 5 + 5 = 10.
  EXPECT_EQ(t->RecordCount(), 10);
}

TEST_F(CopyTest, AClosedSourceIsOpenedForTheCopyAndClosedAgain) {
  auto s = Source(3);
  s->Close();  // a closed memory table holds no records: the copy finds none
  std::vector<std::string> events;
  s->AfterOpen = [&](db::TDataSet*) { events.push_back("open"); };
  s->AfterClose = [&](db::TDataSet*) { events.push_back("close"); };
  auto t = Destination();
  t->LoadFromDataSet(s.get(), {}, u"");
  // Opening and closing are seen as real dataset events on the source, in that order.
  EXPECT_EQ(events, (Texts{"open", "close"}));
  EXPECT_FALSE(s->Active());
  EXPECT_EQ(t->LoadCount(), 0);
}

TEST_F(CopyTest, SelfLoadChangesNothingAndReportsNothing) {
  auto t = Source(3);
  Record(*t);
  // Loading a table into itself is a no-op: the rows are not emptied or duplicated, and no
  // progress is reported.
  t->LoadFromDataSet(t.get(), {}, u"");
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_TRUE(reports.empty());
  // CopyRecords with the same table as source and destination returns 0 copied records.
  EXPECT_EQ(t->CopyRecords(t.get(), t.get(), -1, false, u"", false), 0);
}

TEST_F(CopyTest, ProgressAndCountsFollowTheSourceAndTheLimit) {
  struct Case {
    int Records;
    int Limit;
    int Copied;
    bool Complete;
    std::vector<Report> Reports;
  };
  // An empty source still reports 0, 50 and 100. A limit of 2 copies 2 of the 5 records. A limit
  // equal to the record count still leaves LoadedCompletely false. A limit of 0, like -1, places
  // no cap, and 250 records report 0, 40, 80 and 100.
  const Case cases[] = {
      {0, -1, 0, true, {{0, vyn::mtpcCopy}, {50, vyn::mtpcCopy}, {100, vyn::mtpcCopy}}},
      {5, 2, 2, false, {{0, vyn::mtpcCopy}, {100, vyn::mtpcCopy}}},
      {5, 5, 5, false, {{0, vyn::mtpcCopy}, {100, vyn::mtpcCopy}}},  // stopped on the last one
      {250, 0, 250, true,
       {{0, vyn::mtpcCopy}, {40, vyn::mtpcCopy}, {80, vyn::mtpcCopy}, {100, vyn::mtpcCopy}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Records);
    auto s = Source(k.Records);
    auto t = Destination();
    // The limit is set before the handler is installed and before the load. Each case uses a new
    // destination, so no limit carries over between cases.
    t->SetLoadLimit(k.Limit);
    reports.clear();
    Record(*t);
    t->LoadFromDataSet(s.get(), {}, u"");
    EXPECT_EQ(t->LoadCount(), k.Copied);
    EXPECT_EQ(t->RecordCount(), k.Copied);
    EXPECT_EQ(t->LoadedCompletely(), k.Complete);
    EXPECT_EQ(reports, k.Reports);
  }
  // Without a handler no progress work is done, and the copy is the same.
  auto s = Source(3);
  auto t = Destination();
  t->LoadFromDataSet(s.get(), {}, u"");
  EXPECT_EQ(t->LoadCount(), 3);
}

TEST_F(CopyTest, MappingTextsPairFieldsByNameOrByEntry) {
  struct Case {
    const char16_t* Mapping;
    Texts Dtype, Dno;
  };
  // The left side of an entry names the destination field and the right side names the source
  // field. Unmapped destination fields still take the source field of the same name. A source name
  // that does not exist leaves the field null. Quotes keep a "DTYPE=DNO" entry whole. A leading
  // blank makes the name " DNO", which matches nothing, so DNO is copied by name.
  const Case cases[] = {
      {u"", {"J", "K"}, {"d1", "d2"}},
      {u"DNO=DTYPE", {"J", "K"}, {"J", "K"}},
      {u"dno=dtype;DTYPE=", {"J", "K"}, {"J", "K"}},  // case-blind, empty right side by name
      {u"DNO=NOSUCH", {"J", "K"}, {"<null>", "<null>"}},
      {u"\"DTYPE=DNO\";DNO=N", {"d1", "d2"}, {"1", "2"}},
      {u" DNO=DTYPE", {"J", "K"}, {"d1", "d2"}},  // blanks belong to the names
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(rtl::ToUtf8(k.Mapping));
    auto s = Source(2);
    // EXTRA has no counterpart in the source, so it stays null in every case.
    auto t = MakeTable({{u"DTYPE", db::ftString, 20}, {u"DNO", db::ftString, 10}, {u"EXTRA", db::ftInteger}});
    t->LoadFromDataSet(s.get(), {}, k.Mapping);
    EXPECT_EQ(ColumnText(*t, u"DTYPE"), k.Dtype);
    EXPECT_EQ(ColumnText(*t, u"DNO"), k.Dno);
    EXPECT_EQ(ColumnText(*t, u"EXTRA"), (Texts{"<null>", "<null>"}));  // no source field
  }
}

TEST_F(CopyTest, AutoIncrementValuesComeFromTheSourceOnlyIntoAnEmptyTable) {
  auto s = MakeTable({{u"ID", db::ftInteger}, {u"DNO", db::ftString, 10}});
  memtest::AppendRows(*s, {{Variant(10), Variant(u"a")}, {Variant(20), Variant(u"b")}});
  auto t = MakeTable({{u"ID", db::ftAutoInc}, {u"DNO", db::ftString, 10}});
  // The destination is empty, so the autoincrement field takes the source values 10 and 20 as they
  // are.
  t->LoadFromDataSet(s.get(), {}, u"");
  EXPECT_EQ(ColumnInts(*t, u"ID"), (std::vector<int>{10, 20}));
  // On append the table is no longer empty, so the source IDs are not used. New values continue
  // from the highest existing ID: 21 and 22.
  t->LoadFromDataSet(s.get(), {vyn::mtcpoAppend}, u"");
  EXPECT_EQ(ColumnInts(*t, u"ID"), (std::vector<int>{10, 20, 21, 22}));
}

TEST_F(CopyTest, WideTextIsCutToTheStringFieldsBytesWithoutAnError) {
  // The accented letter is character 27, so it falls inside the first 30 characters that survive
  // the cut.
  const rtl::String forty = u"abcdefghijklmnopqrstuvwxyz\u00e9bcdefghijklmn";  // 40 characters
  ASSERT_EQ(forty.size(), 40u);
  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8);
    auto s = MakeTable({{u"PHRASE", db::ftWideString, 60}});
    memtest::AppendRow(*s, {Variant(forty)});
    auto t = MakeTable({{u"PHRASE", db::ftString, 30}});
    TvynMemTableCopyTableOptions options;
    if (utf8) options.Include(vyn::mtcpoWideStringUTF8);
    t->LoadFromDataSet(s.get(), options, u"");
    t->First();
    // Under 1252 each character is one byte, so a 30-byte field keeps exactly the first 30
    // characters, with or without mtcpoWideStringUTF8. No exception is expected from the cut.
    EXPECT_EQ(t->FieldByName(u"PHRASE")->AsAnsiString(), rtl::StringToAnsi(forty.substr(0, 30)));
  }
  // In a multi-byte code page the cut falls on the last whole character.
  rtl::SetAnsiCodePage("UTF-8");
  auto s = MakeTable({{u"PHRASE", db::ftWideString, 60}});
  // Each of these characters takes three bytes in UTF-8. A 10-byte field has room for three whole
  // characters (9 bytes), and a fourth would need 12 bytes, so the cut leaves three characters.
  memtest::AppendRow(*s, {Variant(rtl::U("一二三四五六七八九十一二三四五"))});  // 15 x 3 bytes
  auto t = MakeTable({{u"PHRASE", db::ftString, 10}});
  t->LoadFromDataSet(s.get(), {vyn::mtcpoWideStringUTF8}, u"");
  t->First();
  EXPECT_EQ(t->FieldByName(u"PHRASE")->AsString(), rtl::U("一二三"));
}

TEST_F(CopyTest, Utf8BytesOfAnEightBitFieldArriveAsWideText) {
  const rtl::String text = rtl::U("中文 é");
  auto s = MakeTable({{u"T", db::ftString, 40}});
  s->Append();
  // Stores the raw UTF-8 bytes of the text in an eight-bit field whose code page is 1252.
  s->FieldByName(u"T")->SetAsAnsiString(rtl::ToUtf8(text));  // UTF-8 bytes in a 1252 table
  s->Post();
  auto t = MakeTable({{u"T", db::ftWideString, 40}});
  // mtcpoWideStringUTF8 reads those bytes as UTF-8, so the wide field gets the original text back.
  t->LoadFromDataSet(s.get(), {vyn::mtcpoWideStringUTF8}, u"");
  t->First();
  EXPECT_EQ(t->FieldByName(u"T")->AsString(), text);
  // Without the option the bytes are read in the table's code page.
  t->LoadFromDataSet(s.get(), {}, u"");
  t->First();
  // Without the option the same bytes are decoded as 1252 text, so the result equals AnsiToString
  // of the bytes, not the original text.
  EXPECT_EQ(t->FieldByName(u"T")->AsString(), rtl::AnsiToString(rtl::ToUtf8(text)));
}

TEST_F(CopyTest, ValuesConvertByTheirTypes) {
  // Each source field goes into a destination field of a different type. NUL is left unassigned,
  // so it is null in the source.
  auto s = MakeTable({{u"BIG", db::ftLargeint}, {u"DAYS", db::ftFloat}, {u"BLOB", db::ftBlob},
                      {u"NUM", db::ftInteger}, {u"NUL", db::ftInteger}});
  s->Append();
  s->FieldByName(u"BIG")->SetAsLargeInt(int64_t{1} << 40);
  s->FieldByName(u"DAYS")->SetAsFloat(45000.5);
  static_cast<db::TBlobField*>(s->FieldByName(u"BLOB"))->SetBlobBytes(std::string("\0\x01\xff\x80", 4));
  s->FieldByName(u"NUM")->SetAsInteger(7);
  s->Post();
  auto t = MakeTable({{u"BIG", db::ftString, 20}, {u"DAYS", db::ftDateTime}, {u"BLOB", db::ftGraphic},
                      {u"NUM", db::ftString, 5}, {u"NUL", db::ftString, 5}});
  // This row is removed by the non-appending load. NUL is null because the source value is null,
  // not because "stale" was overwritten.
  memtest::AppendRow(*t, {Variant(u"x"), Variant(), Variant(), Variant(), Variant(u"stale")});
  t->LoadFromDataSet(s.get(), {}, u"");
  t->First();
  // 2^40 is 1099511627776 and arrives as its decimal text in a string field.
  EXPECT_EQ(t->FieldByName(u"BIG")->AsString(), u"1099511627776");
  EXPECT_DOUBLE_EQ(t->FieldByName(u"DAYS")->AsDateTime(), 45000.5);
  // The four bytes include a zero and high bytes, and they pass from the blob field to the graphic
  // field unchanged.
  EXPECT_EQ(static_cast<db::TBlobField*>(t->FieldByName(u"BLOB"))->GetBlobBytes(),
            std::string("\0\x01\xff\x80", 4));
  EXPECT_EQ(t->FieldByName(u"NUM")->AsString(), u"7");
  EXPECT_TRUE(t->FieldByName(u"NUL")->IsNull());
}

TEST_F(CopyTest, ReadOnlyTablesAndFieldsStillReceiveTheLoad) {
  auto s = Source(2);
  auto t = Destination();
  t->SetReadOnly(true);
  t->FieldByName(u"DNO")->SetReadOnly(true);
  // The load writes into the table and its field even though both are marked read-only. Afterwards
  // the read-only state is in force again, so Append throws.
  t->LoadFromDataSet(s.get(), {}, u"");
  EXPECT_EQ(ColumnText(*t, u"DNO"), (Texts{"d1", "d2"}));
  EXPECT_FALSE(t->CanModify());
  EXPECT_THROW(t->Append(), db::EDatabaseError);
}

TEST_F(CopyTest, AFilteredTableLoadsEveryRecordAndIsFilteredAgain) {
  auto s = Source(4);
  auto t = Destination();
  t->SetFilter(u"DTYPE='J'");
  t->SetFiltered(true);
  int seen = 0;
  // The handler runs once per source record during the load and checks that the filter is switched
  // off at that moment.
  t->OnLoadRecord = [&](vyn::TvynCustomMemTable* ds, bool&) {
    ++seen;
    EXPECT_FALSE(ds->Filtered());
  };
  t->LoadFromDataSet(s.get(), {}, u"");
  EXPECT_EQ(seen, 4);
  // All four records were offered, and afterwards the filter is on again.
  EXPECT_TRUE(t->Filtered());
}

TEST_F(CopyTest, AppendWithStructureOrPropertiesIsRefusedBeforeAnythingChanges) {
  auto s = Source(2);
  for (auto option : {vyn::mtcpoStructure, vyn::mtcpoProperties}) {
    auto t = Destination();
    memtest::AppendRow(*t, {Variant(u"keep")});
    // Appending together with either structure option is rejected with this message. The existing
    // row and the browse state are left as they were.
    EXPECT_EQ(memtest::ErrorText<vyn::EMemTableError>([&] {
                t->LoadFromDataSet(s.get(), {vyn::mtcpoAppend, option}, u"");
              }),
              vyn::SCannotAppendAndCopyStructure);
    EXPECT_EQ(ColumnText(*t, u"DTYPE"), (Texts{"keep"}));
    EXPECT_EQ(t->TableState(), vyn::mtstBrowse);
  }
}

TEST_F(CopyTest, EventsVetoRecordsAndSeeEveryField) {
  auto s = Source(4);
  auto t = Destination();
  std::vector<int> fieldNos;
  // Field numbers are zero-based, so number 1 is DNO, which gets a "!" added.
  t->OnLoadField = [&](vyn::TvynCustomMemTable*, int no, db::TField* f) {
    fieldNos.push_back(no);
    if (no == 1) f->SetAsString(f->AsString() + u"!");
  };
  // Only DTYPE "J" records are accepted: records 1 and 3, so LoadCount is 2.
  t->OnLoadRecord = [](vyn::TvynCustomMemTable* ds, bool& accept) {
    accept = ds->FieldByName(u"DTYPE")->AsString() == u"J";
  };
  t->LoadFromDataSet(s.get(), {}, u"");
  EXPECT_EQ(ColumnText(*t, u"DNO"), (Texts{"d1!", "d3!"}));
  EXPECT_EQ(t->LoadCount(), 2);
  // 4 records × 3 fields = 12, so OnLoadField runs for the vetoed records too, before the
  // record-level veto.
  EXPECT_EQ(fieldNos.size(), 12u);
  // The table of the call as source: OnSaveRecord and OnSaveField; the
  // destination's own events are not the caller's.
  auto back = Destination();
  std::vector<int> saved;
  s->OnSaveRecord = [](vyn::TvynCustomMemTable* ds, bool& accept) {
    accept = ds->FieldByName(u"N")->AsInteger() > 2;
  };
  s->OnSaveField = [&](vyn::TvynCustomMemTable*, int no, db::TField*) { saved.push_back(no); };
  // s is both the table of the call and the source, so its OnSaveRecord and OnSaveField apply.
  // back's events are not called.
  s->CopyRecords(s.get(), back.get(), -1, false, u"", false);
  EXPECT_EQ(ColumnInts(*back, u"N"), (std::vector<int>{3, 4}));
  // Unlike the load, OnSaveField runs only for the two accepted records (N = 3 and 4), so there
  // are 2 × 3 = 6 entries.
  EXPECT_EQ(saved, (std::vector<int>{0, 1, 2, 0, 1, 2}));
}

TEST_F(CopyTest, ErrorsEndTheLoadUnlessIgnoredAndTheTableIsRestored) {
  // Duplicate keys: the unique index refuses the third record (N = 1 again).
  auto s = MakeTable({{u"N", db::ftInteger}, {u"DNO", db::ftString, 10}});
  memtest::AppendRows(*s, {{Variant(1), Variant(u"a")}, {Variant(2), Variant(u"b")},
                           {Variant(1), Variant(u"c")}, {Variant(3), Variant(u"d")}});
  auto make = [] {
    // The false argument appears to leave the table closed, so the unique index can be defined
    // before Open.
    auto t = MakeTable({{u"N", db::ftInteger}, {u"DNO", db::ftString, 10}}, false);
    t->IndexDefs().Add(u"UN", u"N", {db::ixUnique});
    t->Open();
    return t;
  };
  auto t = make();
  // With mtcpoIgnoreErrors the duplicate third record is dropped and the load goes on with the
  // fourth.
  t->LoadFromDataSet(s.get(), {vyn::mtcpoDontDisableIndexes, vyn::mtcpoIgnoreErrors}, u"");
  EXPECT_EQ(ColumnText(*t, u"DNO"), (Texts{"a", "b", "d"}));
  EXPECT_EQ(t->LoadCount(), 4);  // the cancelled record counts
  auto u = make();
  // Without ignoring errors the duplicate-key exception reaches the caller. The states checked
  // below show that the dataset and table states, the read-only override and the controls are all
  // restored.
  EXPECT_THROW(u->LoadFromDataSet(s.get(), {vyn::mtcpoDontDisableIndexes}, u""), vyn::EMemTableDupKey);
  EXPECT_EQ(u->State(), db::dsBrowse);
  EXPECT_EQ(u->TableState(), vyn::mtstBrowse);
  EXPECT_FALSE(u->IgnoreReadOnly());
  EXPECT_FALSE(u->ControlsDisabled());
  // "a" and "b" were posted before the error and stay. The failing record and "d" never arrive.
  EXPECT_EQ(ColumnText(*u, u"DNO"), (Texts{"a", "b"}));  // posted before the error
  // A failing field assignment: text into an integer field.
  auto v = MakeTable({{u"N", db::ftString, 10}});
  memtest::AppendRows(*v, {{Variant(u"1")}, {Variant(u"x")}, {Variant(u"3")}});
  auto w = MakeTable({{u"N", db::ftInteger}});
  // "x" cannot become an integer. With errors ignored, the three records still produce three rows,
  // with what ColumnInts reports for the failed one.
  w->LoadFromDataSet(v.get(), {vyn::mtcpoIgnoreErrors}, u"");
  EXPECT_EQ(ColumnInts(*w, u"N"), (std::vector<int>{1, INT32_MIN, 3}));
  EXPECT_THROW(w->LoadFromDataSet(v.get(), {}, u""), std::exception);
  // Without the option the load first empties the table, posts "1" and then throws on "x", so only
  // one row is left.
  EXPECT_EQ(ColumnInts(*w, u"N"), (std::vector<int>{1}));
  EXPECT_EQ(w->State(), db::dsBrowse);
}

TEST_F(CopyTest, IndexesAreUpToDateAfterTheLoad) {
  auto s = Source(6);
  auto t = MakeTable({{u"DTYPE", db::ftString, 20}, {u"DNO", db::ftString, 10}, {u"N", db::ftInteger}}, false);
  t->IndexDefs().Add(u"BYN", u"N", {db::ixDescending});
  t->Open();
  t->SetIndexName(u"BYN");
  t->LoadFromDataSet(s.get(), {}, u"");
  // The descending index is active, so walking the table after the load gives 6 down to 1.
  EXPECT_EQ(ColumnInts(*t, u"N"), (std::vector<int>{6, 5, 4, 3, 2, 1}));
  t->LoadFromDataSet(s.get(), {vyn::mtcpoAppend, vyn::mtcpoDontDisableIndexes}, u"");
  // Each N now appears twice, and the descending order holds across both loads.
  EXPECT_EQ(ColumnInts(*t, u"N"), (std::vector<int>{6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1}));
}

TEST_F(CopyTest, StructureCopyTakesTheSourcesDefinitions) {
  auto s = MakeTable({{u"A", db::ftString, 12}, {u"B", db::ftFixedChar, 3}, {u"C", db::ftFloat},
                      {u"D", db::ftGraphic}});
  memtest::AppendRow(*s, {Variant(u"abc"), Variant(u"xy"), Variant(1.5), Variant()});
  s->FieldByName(u"C")->SetDisplayLabel(u"Cee");
  auto t = MakeTable({{u"OTHER", db::ftInteger}});
  // The destination's OTHER field is replaced by the source's definitions. mtcpoProperties carries
  // field properties such as DisplayLabel.
  t->LoadFromDataSet(s.get(), {vyn::mtcpoStructure, vyn::mtcpoStringAsWideString, vyn::mtcpoProperties}, u"");
  ASSERT_EQ(t->FieldCount(), 4);
  // Both the string field and the fixed-char field become wide strings under
  // mtcpoStringAsWideString. Float and graphic fields keep their types.
  const db::TFieldType types[] = {db::ftWideString, db::ftWideString, db::ftFloat, db::ftGraphic};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t->Fields()[i]->DataType(), types[i]) << i;
  EXPECT_EQ(t->FieldByName(u"A")->Size(), 12);
  EXPECT_EQ(t->FieldByName(u"C")->DisplayLabel(), u"Cee");
  EXPECT_EQ(ColumnText(*t, u"A"), (Texts{"abc"}));
  EXPECT_EQ(ColumnText(*t, u"C"), (Texts{"1.5"}));
  // Only the fields the source shows, with mtcpoOnlyActiveFields.
  auto narrow = MakeTable({{u"A", db::ftString, 12}, {u"B", db::ftInteger}}, false);
  // narrow has field definitions for A and B, but only A gets a persistent field object, so A is
  // the only field the open table shows.
  auto* only = new db::TStringField(narrow.get());
  only->SetFieldName(u"A");
  only->SetSize(12);
  only->SetDataSet(narrow.get());
  narrow->Open();
  auto u = MakeTable({{u"X", db::ftInteger}});
  u->LoadFromDataSet(narrow.get(), {vyn::mtcpoStructure, vyn::mtcpoOnlyActiveFields}, u"");
  ASSERT_EQ(u->FieldCount(), 1);
  EXPECT_EQ(u->Fields()[0]->FieldName(), u"A");
}

TEST_F(CopyTest, SaveToDataSetAppendsTheTablesRecords) {
  auto s = Source(5);
  auto d = Destination();
  memtest::AppendRow(*d, {Variant(u"old"), Variant(u"x"), Variant(0)});
  s->SetSaveLimit(3);
  // SaveToDataSet appends to d without emptying it. The limit stops it after 3 records, and d's
  // DNO receives the source DTYPE values J, K, J.
  s->SaveToDataSet(d.get(), {}, u"N=N;DNO=DTYPE");
  EXPECT_EQ(s->SaveCount(), 3);
  EXPECT_EQ(ColumnText(*d, u"DNO"), (Texts{"x", "J", "K", "J"}));
  EXPECT_EQ(d->RecNo(), 4);  // ColumnText walked it; the call itself leaves it first
  EXPECT_EQ(s->TableState(), vyn::mtstBrowse);
  // Into itself: nothing.
  s->SaveToDataSet(s.get(), {}, u"");
  EXPECT_EQ(s->RecordCount(), 5);
  // A closed destination is opened and closed again; the vetoed records stay home.
  auto closed = Destination();
  closed->Close();
  s->SetSaveLimit(-1);
  s->OnSaveRecord = [](vyn::TvynCustomMemTable* ds, bool& accept) {
    accept = ds->FieldByName(u"N")->AsInteger() != 2;
  };
  // The destination is opened for the save and closed afterwards. The record with N = 2 is vetoed
  // and not counted, so 5 − 1 = 4.
  s->SaveToDataSet(closed.get(), {}, u"");
  EXPECT_FALSE(closed->Active());
  EXPECT_EQ(s->SaveCount(), 4);
}

TEST_F(CopyTest, AssignRecordCopiesTheCurrentRecordByName) {
  auto s = Source(3);
  s->SetRecNo(2);
  auto d = Destination();
  memtest::AppendRows(*d, {{Variant(u"a"), Variant(u"x"), Variant(10)}, {Variant(u"b"), Variant(u"y"), Variant(20)}});
  d->First();
  std::vector<Report> seen;
  s->OnProgress = [&](vyn::TvynCustomMemTable*, int pct, vyn::TvynProgressCode code) {
    seen.push_back({pct, code});
  };
  // Copies source record 2 by field name over d's current record, the first, in place. d's second
  // row is untouched, and progress is reported as 0 and 100.
  s->AssignRecord(s.get(), d.get());
  EXPECT_EQ(ColumnText(*d, u"DNO"), (Texts{"d2", "y"}));
  EXPECT_EQ(ColumnInts(*d, u"N"), (std::vector<int>{2, 20}));
  EXPECT_EQ(seen, (std::vector<Report>{{0, vyn::mtpcCopy}, {100, vyn::mtpcCopy}}));
}

}  // namespace

namespace {

// UpdateToDataSet into another memory table finds each record through that table's Locate.
TEST_F(CopyTest, UpdateToDataSetEditsAndAppendsInAnotherMemoryTable) {
  struct Case {
    vyn::TvynMemTableUpdateFlags Flags;
    Texts Dno;
    std::vector<int> N;
  };
  // Records are matched on DNO. d2 (N changed to 20) exists in the destination, so it is updated
  // only with mtufEdit. d3 does not exist, so it is added only with mtufAppend. d9 has no source
  // record and stays in every case.
  const Case cases[] = {
      {{vyn::mtufEdit, vyn::mtufAppend}, {"d1", "d2", "d9", "d3"}, {1, 20, 9, 3}},
      {{vyn::mtufEdit}, {"d1", "d2", "d9"}, {1, 20, 9}},
      {{vyn::mtufAppend}, {"d1", "d2", "d9", "d3"}, {1, 2, 9, 3}},
      {{}, {"d1", "d2", "d9"}, {1, 2, 9}},
  };
  for (const Case& k : cases) {
    auto s = Source(3);  // d1, d2, d3 with N = 1, 2, 3
    s->SetRecNo(2);
    s->Edit();
    s->FieldByName(u"N")->SetAsInteger(20);
    s->Post();
    auto d = Destination();
    memtest::AppendRows(*d, {{Variant(u"J"), Variant(u"d1"), Variant(1)},
                             {Variant(u"K"), Variant(u"d2"), Variant(2)},
                             {Variant(u"J"), Variant(u"d9"), Variant(9)}});
    s->UpdateToDataSet(d.get(), u"DNO", k.Flags, u"");
    EXPECT_EQ(ColumnText(*d, u"DNO"), k.Dno);
    EXPECT_EQ(ColumnInts(*d, u"N"), k.N);
    EXPECT_EQ(s->TableState(), vyn::mtstBrowse);
  }
  // Into itself: only the pending edit is posted.
  auto s = Source(2);
  s->Edit();
  s->FieldByName(u"N")->SetAsInteger(5);
  // The source and destination are the same table, so the call only posts the pending edit of the
  // first record: N becomes 5.
  s->UpdateToDataSet(s.get(), u"DNO", u"");
  EXPECT_EQ(s->State(), db::dsBrowse);
  EXPECT_EQ(ColumnInts(*s, u"N"), (std::vector<int>{5, 2}));
}

}  // namespace
