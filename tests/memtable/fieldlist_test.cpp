// Field lists: the field-list text (option letters, aggregate and extraction
// words, refused fields), the list operations, and the index option maps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemTableFixture.h"
#include "dataset/FieldClasses.h"
#include "memtable/vynMemTable.h"

namespace vyn {
namespace {

using rtl::String;

// An open table with one field of each kind the lists care about.
class FieldListTest : public ::testing::Test {
 protected:
  // The twelve fields cover what the tests below need: BL, ME, GR, BY and VB are the kinds the
  // list refuses, A_SUM is the result field A:SUM resolves to when naming is on, D takes the date
  // and time extraction words, and WM and WS show that wide memo and wide string fields are
  // accepted.
  void SetUp() override {
    table = memtest::MakeTable({{u"A", db::ftInteger},
                                {u"B", db::ftString, 10},
                                {u"NAME", db::ftString, 20},
                                {u"D", db::ftDate},
                                {u"WM", db::ftWideMemo},
                                {u"WS", db::ftWideString, 10},
                                {u"BL", db::ftBlob},
                                {u"ME", db::ftMemo},
                                {u"GR", db::ftGraphic},
                                {u"BY", db::ftBytes, 4},
                                {u"VB", db::ftVarBytes, 4},
                                {u"A_SUM", db::ftFloat}});
  }
  // Returns the table's own field object, so list entries are checked by pointer identity rather
  // than by name.
  db::TField* F(const char16_t* name) { return table->FieldByName(name); }
  // Builds into a fresh list each time; naming is passed through to Build, and the naming test
  // shows that with it on an aggregate entry points at the "<field>_<WORD>" field instead of the
  // named one.
  TvynFieldList Build(const String& text, bool naming = false) {
    TvynFieldList list;
    list.Build(table.get(), text, naming);
    return list;
  }
  // Owned by the fixture and recreated for each test by SetUp.
  std::unique_ptr<TvynMemTable> table;
};

// One expected list position: the field it must point at and the exact option set it must carry.
struct Entry {
  const char16_t* Field;
  TvynifoOptions Options;
};

struct BuildCase {
  const char16_t* Text;
  std::vector<Entry> Entries;
};

// The cases give the text rules: letters after a colon are options in any order and either case,
// unknown letters are dropped ("XYZ-" gives none), a lone "N" reads as an extraction word and adds
// mtifoExtract while "N" beside other letters is only the ignore-null letter, aggregate words
// ignore case, a field may appear more than once, a further colon part adds to the same entry, and
// blanks and empty entries are skipped.
TEST_F(FieldListTest, BuildsEntriesFromTheText) {
  const std::vector<BuildCase> cases = {
      {u"A;B:DC", {{u"A", {}}, {u"B", {mtifoDescending, mtifoCaseInsensitive}}}},
      {u"B:CD", {{u"B", {mtifoDescending, mtifoCaseInsensitive}}}},
      {u"NAME:N", {{u"NAME", {mtifoExtract, mtifoIgnoreNull}}}},
      {u"NAME:NC", {{u"NAME", {mtifoIgnoreNull, mtifoCaseInsensitive}}}},
      {u"NAME:nc", {{u"NAME", {mtifoIgnoreNull, mtifoCaseInsensitive}}}},
      {u"NAME:PLSKIW",
       {{u"NAME",
         {mtifoPartial, mtifoIgnoreLocale, mtifoIgnoreNonSpace, mtifoIgnoreKanatype,
          mtifoIgnoreSymbols, mtifoIgnoreWidth}}}},
      {u"NAME:XYZ-", {{u"NAME", {}}}},
      {u"A:SUM", {{u"A", {mtifoAggregate, mtifoAggSum}}}},
      {u"A:max;B:Min", {{u"A", {mtifoAggregate, mtifoAggMax}}, {u"B", {mtifoAggregate, mtifoAggMin}}}},
      {u"A:COUNT", {{u"A", {mtifoAggregate, mtifoAggCount}}}},
      {u"A:AVG", {{u"A", {mtifoAggregate, mtifoAggAvg}}}},
      {u"A:STDDEV", {{u"A", {mtifoAggregate, mtifoAggStdDev}}}},
      {u"A:USR1;A:USR2;A:USR3",
       {{u"A", {mtifoAggregate, mtifoAggUsr1}},
        {u"A", {mtifoAggregate, mtifoAggUsr2}},
        {u"A", {mtifoAggregate, mtifoAggUsr3}}}},
      // "SUMC" is no aggregate word: its letters count ("S" and "C"; "U", "M" mean nothing).
      {u"A:SUMC", {{u"A", {mtifoIgnoreNonSpace, mtifoCaseInsensitive}}}},
      {u"D:DATE", {{u"D", {mtifoExtract, mtifoAsDate}}}},
      {u"D:TIME", {{u"D", {mtifoExtract, mtifoAsTime}}}},
      {u"D:DATETIME", {{u"D", {mtifoExtract, mtifoAsDateTime}}}},
      {u"D:DATE:N", {{u"D", {mtifoExtract, mtifoAsDate, mtifoIgnoreNull}}}},
      {u" A ; B ", {{u"A", {}}, {u"B", {}}}},
      {u"A;;B;", {{u"A", {}}, {u"B", {}}}},
      {u"WM;WS", {{u"WM", {}}, {u"WS", {}}}},
      {u"", {}},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(rtl::ToUtf8(c.Text));
    TvynFieldList list = Build(c.Text);
    // ASSERT ends the test on a count mismatch, because the index loop below would otherwise read
    // past the list.
    ASSERT_EQ(list.Count(), static_cast<int>(c.Entries.size()));
    // Every entry made by Build is primary; only DefineAdditionalOrderFields adds secondary ones,
    // as a later test shows.
    EXPECT_EQ(list.PrimaryCount(), list.Count());
    for (int i = 0; i < list.Count(); ++i) {
      db::TField* f = F(c.Entries[static_cast<size_t>(i)].Field);
      EXPECT_EQ(list.Fields(i), f) << i;
      EXPECT_EQ(list.Options(i), c.Entries[static_cast<size_t>(i)].Options) << i;
      // FieldNo and FieldOfs are taken when the entry is added, from the field and from the
      // table's record layout, so they must equal a fresh lookup.
      EXPECT_EQ(list.FieldNo(i), f->FieldNo()) << i;
      EXPECT_EQ(list.FieldOfs(i), table->Common().GetFieldDataOffset(f)) << i;
    }
  }
}

TEST_F(FieldListTest, RefusesFieldsThatCannotBeIndexed) {
  // Blob, memo, graphic, bytes and var-bytes fields; each is placed third, after two good entries
  // and before a good one.
  for (const char16_t* name : {u"BL", u"ME", u"GR", u"BY", u"VB"}) {
    SCOPED_TRACE(rtl::ToUtf8(name));
    TvynFieldList list;
    const std::string msg = memtest::ErrorText<db::EDatabaseError>(
        [&] { list.Build(table.get(), String(u"A;B:D;") + name + u";NAME"); });
    // The message names the field by its name here; when a display label is set, the label appears
    // instead, as the persistent-field test shows.
    EXPECT_EQ(msg, "Can't index on field " + rtl::ToUtf8(name));
    // The entries before the bad one stay.
    ASSERT_EQ(list.Count(), 2);
    // B keeps its place, and NAME, which follows the refused field, is never reached.
    EXPECT_EQ(list.Fields(1), F(u"B"));
  }
}

// The error comes from the table's own field lookup, so its text carries the table's component
// name rather than any wording of the list.
TEST_F(FieldListTest, UnknownFieldRaisesTheFrameworkError) {
  TvynFieldList list;
  EXPECT_EQ(memtest::ErrorText<db::EDatabaseError>([&] { list.Build(table.get(), u"A;NOPE"); }),
            "vynMemTable1: Field 'NOPE' not found");
}

// Only the aggregate entry changes field under naming: A:SUM moves to A_SUM with its options
// unchanged, while the extraction A:DATE and the plain B keep their fields; built without naming,
// A:SUM stays on A.
TEST_F(FieldListTest, AggregateNamingPicksTheResultField) {
  TvynFieldList list = Build(u"A:SUM;A:DATE;B", true);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Fields(0), F(u"A_SUM"));
  EXPECT_EQ(list.Options(0), (TvynifoOptions{mtifoAggregate, mtifoAggSum}));
  EXPECT_EQ(list.Fields(1), F(u"A"));  // extraction keeps the name
  EXPECT_EQ(list.Fields(2), F(u"B"));
  EXPECT_EQ(Build(u"A:SUM").Fields(0), F(u"A"));
}

TEST_F(FieldListTest, GrowsPastItsInitialRoom) {
  String text;
  // Even positions get "B:D" and odd ones "A", giving 45 entries with descending set on every even
  // one.
  for (int i = 0; i < 45; ++i) text += i % 2 ? u"A;" : u"B:D;";
  TvynFieldList list = Build(text);
  ASSERT_EQ(list.Count(), 45);
  for (int i = 0; i < 45; ++i) {
    EXPECT_EQ(list.Fields(i), i % 2 ? F(u"A") : F(u"B"));
    EXPECT_EQ(list.Options(i).Contains(mtifoDescending), i % 2 == 0);
  }
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.PrimaryCount(), 45);  // only Build sets it
  // Add appends at position 0 of the cleared list and returns that position.
  EXPECT_EQ(list.Add(table.get(), F(u"NAME"), {mtifoPartial}), 0);
  EXPECT_EQ(list.Fields(0), F(u"NAME"));
}

TEST_F(FieldListTest, LookupsAndText) {
  TvynFieldList list = Build(u"A;B:DC;NAME");
  // IndexOf compares field pointers and gives -1 for a field not in the list.
  EXPECT_EQ(list.IndexOf(F(u"B")), 1);
  EXPECT_EQ(list.IndexOf(F(u"WM")), -1);
  EXPECT_EQ(list.FindField(u"NAME"), F(u"NAME"));
  EXPECT_EQ(list.FindField(u"name"), nullptr);  // exact, case-sensitive
  // GetAsString joins the field names with ";" and leaves the options out, so "B:DC" comes back as
  // plain "B"; an empty list gives an empty string.
  EXPECT_EQ(list.GetAsString(), String(u"A;B;NAME"));
  EXPECT_EQ(TvynFieldList().GetAsString(), String());
}

TEST_F(FieldListTest, SetOptionsAddsToNamedFieldsAndRemovesFromOthers) {
  // SetOptions adds the option to each named entry and takes it away from every other one, keeping
  // their remaining options: A gains D, B loses its D, and NAME already had D and keeps its C.
  TvynFieldList list = Build(u"A;B:D;NAME:DC");
  list.SetOptions(table.get(), mtifoDescending, u"A;NAME");
  EXPECT_EQ(list.Options(0), TvynifoOptions{mtifoDescending});
  EXPECT_EQ(list.Options(1), TvynifoOptions{});
  EXPECT_EQ(list.Options(2), (TvynifoOptions{mtifoDescending, mtifoCaseInsensitive}));
  // A refused field among the names raises the same EDatabaseError type as Build does.
  EXPECT_THROW(list.SetOptions(table.get(), mtifoPartial, u"BL"), db::EDatabaseError);
  list.ClearOptions();
  for (int i = 0; i < list.Count(); ++i) EXPECT_TRUE(list.Options(i).Empty());
}

TEST_F(FieldListTest, MergeOptionsGoesByPosition) {
  // MergeOptionsTo unions options position by position, whatever field sits there: to[0] (NAME:P)
  // takes A's D, to[1] (A) takes B's C, and to[2] has no source entry and is left as it was.
  TvynFieldList from = Build(u"A:D;B:C");
  TvynFieldList to = Build(u"NAME:P;A;B");
  from.MergeOptionsTo(to);
  EXPECT_EQ(to.Options(0), (TvynifoOptions{mtifoPartial, mtifoDescending}));
  EXPECT_EQ(to.Options(1), TvynifoOptions{mtifoCaseInsensitive});
  EXPECT_EQ(to.Options(2), TvynifoOptions{});
  // A longer source merges only as far as the target reaches.
  TvynFieldList shorter = Build(u"A");
  // The three-entry list merges into a one-entry list, so only position 0 takes options, giving
  // the P and the D that to[0] now holds.
  to.MergeOptionsTo(shorter);
  EXPECT_EQ(shorter.Count(), 1);
  EXPECT_EQ(shorter.Options(0), (TvynifoOptions{mtifoPartial, mtifoDescending}));
}

TEST_F(FieldListTest, AdditionalOrderFieldsAreSecondaryAndCopiedByAssign) {
  TvynFieldList list = Build(u"B:D");
  // B is already in the list and is not added again, so only A and NAME are appended after the
  // primary entry; the appended NAME brings its C option.
  list.DefineAdditionalOrderFields(table.get(), Build(u"A;B;NAME:C"));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.PrimaryCount(), 1);
  EXPECT_EQ(list.GetAsString(), String(u"B;A;NAME"));
  EXPECT_EQ(list.Options(0), TvynifoOptions{mtifoDescending});  // kept its own
  EXPECT_EQ(list.Options(2), TvynifoOptions{mtifoCaseInsensitive});

  // A 25-entry target shows that AssignTo replaces the target's contents, count and primary count
  // included, rather than appending to them.
  TvynFieldList copy = Build(u"A;A;A;A;A;A;A;A;A;A;A;A;A;A;A;A;A;A;A;A;A;A;A;A;A");
  list.AssignTo(copy);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.PrimaryCount(), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy.Fields(i), list.Fields(i));
    EXPECT_EQ(copy.Options(i), list.Options(i));
    EXPECT_EQ(copy.FieldNo(i), list.FieldNo(i));
    EXPECT_EQ(copy.FieldOfs(i), list.FieldOfs(i));
  }
  // A target with less room grows.
  TvynFieldList big = Build(String(u"A;B;").append(60, u';') + u"NAME;D;WS;A;B;NAME;D;WS;A;B;NAME;"
                                                               u"D;WS;A;B;NAME;D;WS;A;B;NAME;D");
  TvynFieldList empty;
  big.AssignTo(empty);
  EXPECT_EQ(empty.Count(), big.Count());
  EXPECT_EQ(empty.Fields(big.Count() - 1), F(u"D"));
}

struct EqualCase {
  const char16_t* Self;
  const char16_t* Other;
  bool SameCase;
  bool Expected;
};

// In each case IsEqualTo and StartsWith agree: a shorter other list matches over its length (A;B:C
// against A), a longer one or another order does not, an empty other list matches, and with
// SameCase a difference in C fails while a difference in D does not.
TEST_F(FieldListTest, IsEqualToAndStartsWith) {
  const std::vector<EqualCase> cases = {
      {u"A;B:C", u"A;B", false, true},       {u"A;B:C", u"A;B", true, false},
      {u"A;B:C", u"A;B:CD", true, true},     {u"A;B:C", u"A", true, true},
      {u"A;B:C", u"A;B;NAME", false, false}, {u"A;B", u"B;A", false, false},
      {u"A", u"", false, true},              {u"", u"", true, true},
  };
  for (const EqualCase& c : cases) {
    SCOPED_TRACE(rtl::ToUtf8(String(c.Self) + u" / " + c.Other));
    TvynFieldList self = Build(c.Self);
    TvynFieldList other = Build(c.Other);
    // Lists from Build have no secondary entries, so the onlyPrimary flag cannot change these
    // results.
    for (bool onlyPrimary : {false, true}) {
      EXPECT_EQ(self.IsEqualTo(other, c.SameCase, onlyPrimary), c.Expected);
      EXPECT_EQ(self.StartsWith(other, c.SameCase, onlyPrimary), c.Expected);
    }
  }
  // Only the other list's primary entries count under AOnlyPrimary.
  TvynFieldList withSecondary = Build(u"A");
  withSecondary.DefineAdditionalOrderFields(table.get(), Build(u"B"));
  TvynFieldList self = Build(u"A;NAME");
  // With onlyPrimary, withSecondary counts as just A, a prefix of A;NAME; without it the secondary
  // B meets NAME at position 1 and the match fails.
  EXPECT_TRUE(self.IsEqualTo(withSecondary, false, true));
  EXPECT_FALSE(self.IsEqualTo(withSecondary, false, false));
  EXPECT_FALSE(self.StartsWith(withSecondary, false, false));
}

// Unique, descending, case-insensitive and non-maintained each map to their compare option;
// primary and expression have no counterpart and add nothing.
TEST(FieldListOptions, IndexOptionsMapToCompareOptions) {
  struct Case {
    db::TIndexOptions In;
    TvynMemTableCompareOptions Out;
  };
  const std::vector<Case> cases = {
      {{db::ixUnique}, {mtcoUnique}},
      {{db::ixDescending}, {mtcoDescending}},
      {{db::ixCaseInsensitive}, {mtcoCaseInsensitive}},
      {{db::ixNonMaintained}, {mtcoNonMaintained}},
      {{db::ixPrimary, db::ixExpression}, {}},
      {{db::ixPrimary, db::ixUnique, db::ixDescending, db::ixCaseInsensitive, db::ixNonMaintained},
       {mtcoUnique, mtcoDescending, mtcoCaseInsensitive, mtcoNonMaintained}},
  };
  for (const Case& c : cases) EXPECT_EQ(IndexOptionsToCompareOptions(c.In), c.Out);
}

TEST_F(FieldListTest, CompareOptionsArePushedToEveryField) {
  TvynFieldList list = Build(u"A;B:C;NAME:D");
  // Descending, partial key, ignore-null key and ignore-locale become field options on every
  // entry; unique and non-maintained have no field option and are dropped; options already
  // present, such as B's C and NAME's D, stay.
  PushCompareOptions(table.get(), list,
                     {mtcoDescending, mtcoPartialKey, mtcoIgnoreNullKey, mtcoIgnoreLocale,
                      mtcoUnique, mtcoNonMaintained});
  const TvynifoOptions pushed{mtifoDescending, mtifoPartial, mtifoIgnoreNull, mtifoIgnoreLocale};
  EXPECT_EQ(list.Options(0), pushed);
  EXPECT_EQ(list.Options(1), pushed | TvynifoOptions{mtifoCaseInsensitive});
  EXPECT_EQ(list.Options(2), pushed);
  TvynFieldList ci = Build(u"A;B");
  // Case-insensitive maps to mtifoCaseInsensitive on each entry.
  PushCompareOptions(table.get(), ci, {mtcoCaseInsensitive});
  EXPECT_EQ(ci.Options(0), TvynifoOptions{mtifoCaseInsensitive});
  EXPECT_EQ(ci.Options(1), TvynifoOptions{mtifoCaseInsensitive});
}

// Persistent fields: a data field, a calculated one and an aggregate one.
TEST(FieldListKinds, CalculatedFieldsAskForRecalcAndAggregatesAreRefused) {
  // The three fields are created against the form and attached to the table by SetDataSet, rather
  // than made by MakeTable, so they are persistent fields of their kinds.
  rtl::TComponent form(nullptr);
  auto* t = new TvynMemTable(&form);
  auto* k = new db::TIntegerField(&form);
  k->SetFieldName(u"K");
  k->SetDataSet(t);
  auto* c = new db::TIntegerField(&form);
  c->SetFieldName(u"C");
  c->SetFieldKind(db::fkCalculated);
  c->SetDataSet(t);
  auto* ag = new db::TIntegerField(&form);
  ag->SetFieldName(u"AG");
  ag->SetFieldKind(db::fkAggregate);
  ag->SetDisplayLabel(u"Total");
  ag->SetDataSet(t);

  TvynFieldList list;
  list.Build(t, u"K");
  // Indexing only a data field leaves RecalcOnIndex off.
  EXPECT_FALSE(t->RecalcOnIndex());
  // The aggregate field is refused, and the message uses its display label Total, not its name AG.
  EXPECT_EQ(memtest::ErrorText<db::EDatabaseError>([&] { list.Build(t, u"K;AG"); }),
            "Can't index on field Total");
  // The failed build keeps K, the entry before AG.
  EXPECT_EQ(list.Count(), 1);
  list.Build(t, u"K;C:D");
  // A calculated field in the list switches RecalcOnIndex on for the table.
  EXPECT_TRUE(t->RecalcOnIndex());
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Fields(1), c);
  EXPECT_EQ(list.Options(1), TvynifoOptions{mtifoDescending});
  // The calculated field's FieldNo is below 1, unlike a data field's.
  EXPECT_LT(list.FieldNo(1), 1);
}

}  // namespace
}  // namespace vyn
