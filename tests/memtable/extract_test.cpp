// Extract and GetRows: lines with and without a format, the argument kinds by
// field type, skipping on null, date and time texts, the record filter, the
// closed table and the errors; GetRows' start, row count and field forms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemTableFixture.h"
#include "memtable/vynMemResEng.h"
#include "rtl/DateTime.h"
#include "rtl/StringList.h"

using ::testing::HasSubstr;

namespace {

// The three rows are records 1 to 3 in the order Ann, Bob, Cy, and only Bob's Age is null, so
// tests that skip nulls lose exactly Bob's line.
std::unique_ptr<vyn::TvynMemTable> People() {
  auto t = memtest::MakeTable({{u"Name", db::ftString, 10}, {u"Age", db::ftInteger}});
  memtest::AppendRows(*t, {{"Ann", 30}, {"Bob", rtl::Null()}, {"Cy", 7}});
  return t;
}

// Copies the list out as UTF-8 in index order so that a whole extraction can be checked with one
// EXPECT_EQ against a vector of literals.
std::vector<std::string> Lines(const rtl::TStrings& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(rtl::ToUtf8(list.Strings(i)));
  return out;
}

// Pins the date pattern, time pattern and separators so that the expected date, time and decimal
// texts do not depend on the machine's locale; tests hand it to the table through
// SetFormatSettings.
rtl::TFormatSettings FixedSettings() {
  rtl::TFormatSettings fs;
  fs.ShortDateFormat = u"yyyy-mm-dd";
  fs.DateSeparator = u'-';
  fs.LongTimeFormat = u"hh:nn:ss";
  fs.TimeSeparator = u':';
  fs.DecimalSeparator = u'.';
  return fs;
}

}  // namespace

TEST(ExtractTest, LinesWithAndWithoutAFormat) {
  auto t = People();
  rtl::TStringList list;
  list.Add(u"old line");
  // The old line is gone afterwards, so Extract replaces the list's contents and returns the
  // number of lines; with an empty format the field texts are joined by one space and a null gives
  // empty text, which leaves "Bob " with a trailing space.
  EXPECT_EQ(t->Extract(u"Name;Age", list, u""), 3);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"Ann 30", "Bob ", "Cy 7"}));

  struct Case {
    const char16_t* fields;
    const char16_t* format;
    std::vector<std::string> lines;
  };
  // A null integer becomes 0 under %d; ":N" in either case drops a record whose field is null, so
  // Bob's line goes and the count falls to 2; "%-4s" pads "Ann" to "Ann " and "%3d" pads 30 to "
  // 30"; "%1:s" takes argument index 1, which is Name in "Age;Name".
  const Case cases[] = {
      {u"Name;Age", u"%s is %d", {"Ann is 30", "Bob is 0", "Cy is 7"}},
      {u"Name;Age:N", u"%s is %d", {"Ann is 30", "Cy is 7"}},
      {u"Name;Age:n", u"%-4s|%3d", {"Ann | 30", "Cy  |  7"}},
      {u"Age;Name", u"%1:s", {"Ann", "Bob", "Cy"}},
  };
  // The same list is reused in every case, so each expected vector holding only its own lines also
  // checks the replacement.
  for (const Case& c : cases) {
    EXPECT_EQ(t->Extract(c.fields, list, c.format), static_cast<int>(c.lines.size()));
    EXPECT_EQ(Lines(list), c.lines) << rtl::ToUtf8(c.format);
  }
}

TEST(ExtractTest, ArgumentsByFieldType) {
  auto t = memtest::MakeTable({{u"W", db::ftWideString, 10},
                               {u"S", db::ftSmallint},
                               {u"L", db::ftLongWord},
                               {u"B", db::ftByte},
                               {u"F", db::ftFloat},
                               {u"X", db::ftExtended},
                               {u"C", db::ftCurrency},
                               {u"I", db::ftLargeint}});
  // The values sit beyond narrower ranges: 4000000000 does not fit a signed 32-bit int, 200 does
  // not fit a signed byte, and 1 << 40 is 1099511627776, so each must reach %d without being cut.
  memtest::AppendRow(*t, {rtl::Variant(u"\u00e9t\u00e9"), -3, rtl::Variant(4000000000u),
                          static_cast<unsigned char>(200), 2.5, 1.25L, rtl::Currency::FromRaw(123456),
                          static_cast<long long>(1) << 40});
  t->SetFormatSettings(FixedSettings());
  rtl::TStringList list;
  t->Extract(u"W;S;L;B;F;X;C;I", list, u"%s %d %d %d %.2f %g %.2f %d");
  // The currency read from raw 123456 comes out as 12.35, which is %.2f applied to 12.3456.
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"\u00e9t\u00e9 -3 4000000000 200 2.50 1.25 12.35 1099511627776"}));

  // Null values: empty text, 0, a real that is not a number.
  memtest::AppendRow(*t, {});
  // An appended row with no values is null in every field; only this newest line is compared
  // below, through back().
  t->Extract(u"W;S;F;C;I", list, u"[%s] %d %g %.2f %d");
  EXPECT_EQ(Lines(list).back(), "[] 0 NAN 0.00 0");
  // A real is no text: the format error passes out, with no line added.
  EXPECT_THAT(memtest::ErrorText<rtl::EConvertError>([&] { t->Extract(u"F", list, u"%s"); }),
              HasSubstr("invalid or incompatible"));
  // The earlier lines are gone even though the call failed, so the list is emptied before any line
  // is formatted.
  EXPECT_EQ(list.Count(), 0);
}

TEST(ExtractTest, DateAndTimeTexts) {
  // F stores the same date-time number as D, so the :DATE, :TIME and :DATETIME suffixes are
  // checked on a plain float as well as on a date field.
  auto t = memtest::MakeTable({{u"D", db::ftDateTime}, {u"F", db::ftFloat}});
  const rtl::TDateTime when = rtl::EncodeDate(2024, 3, 5) + rtl::EncodeTime(14, 30, 9, 0);
  const rtl::TDateTime midnight = rtl::EncodeDate(1999, 12, 31);
  // The second row's value has no time part; under :DATETIME it prints as the date alone, while
  // :TIME still gives 00:00:00.
  memtest::AppendRows(*t, {{rtl::Variant::Date(when), when}, {rtl::Variant::Date(midnight), midnight}, {rtl::Null(), rtl::Null()}});
  t->SetFormatSettings(FixedSettings());
  rtl::TStringList list;
  struct Case {
    const char16_t* fields;
    std::vector<std::string> lines;
  };
  // The null third row prints as "|", both sides empty; in the last case only D carries :N, so
  // that row is dropped even though F has its own suffix.
  const Case cases[] = {
      {u"D:DATE;F:DATE", {"2024-03-05|2024-03-05", "1999-12-31|1999-12-31", "|"}},
      {u"D:TIME;F:TIME", {"14:30:09|14:30:09", "00:00:00|00:00:00", "|"}},
      {u"D:DATETIME;F:DATETIME", {"2024-03-05 14:30:09|2024-03-05 14:30:09", "1999-12-31|1999-12-31", "|"}},
      {u"D:DATE:N;F:TIME", {"2024-03-05|14:30:09", "1999-12-31|00:00:00"}},
  };
  for (const Case& c : cases) {
    t->Extract(c.fields, list, u"%s|%s");
    EXPECT_EQ(Lines(list), c.lines) << rtl::ToUtf8(c.fields);
  }
}

TEST(ExtractTest, RecordFilterAndCalculatedFields) {
  int factor = 2;
  // The lambda captures factor by reference, so changing factor later changes what a recomputation
  // yields.
  memtest::CalculatedTable c = memtest::MakeCalculatedTable([&](int v) { return v * factor; });
  vyn::TvynMemTable* t = c.Table.get();
  db::TIntegerField* n = c.N;
  t->Open();
  memtest::AppendRows(*t, {{3}, {5}, {8}});
  // The expression keeps 5 and 8, and the event below then refuses 8, so one record is left and
  // both kinds of filtering have to apply during the extraction.
  t->SetFilter(u"N > 3");
  t->SetFiltered(true);
  bool lockHeld = false;
  t->SetOnFilterRecord([&](db::TDataSet*, bool& accept) {
    // Records whether the table's common lock is held by this thread at the moment the event runs.
    lockHeld = t->Common().HeldByCaller();
    accept = n->AsInteger() != 8;
  });
  factor = 10;  // the calculated values are recomputed for the extraction
  // Reset so that only event calls made during Extract can set the flag.
  lockHeld = false;
  rtl::TStringList list;
  EXPECT_EQ(t->Extract(u"N;TWICE", list, u"%d:%d"), 1);
  // "5:50" uses factor 10 rather than 2, so the calculated field was computed again while
  // extracting.
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"5:50"}));
  EXPECT_TRUE(lockHeld);
}

TEST(ExtractTest, LeavesTheCursorAndTheListsUpdateMode) {
  auto t = People();
  t->Last();
  rtl::TStringList list;
  int changes = 0;
  list.OnChange = [&](rtl::TStrings&) { ++changes; };
  t->Extract(u"Name", list, u"");
  // OnChange fires once for three added lines and the update count is back at 0, so the list's
  // updates were grouped and the grouping was balanced.
  EXPECT_EQ(changes, 1);  // one change for the whole extraction
  EXPECT_EQ(list.UpdateCount(), 0);
  // Record 3 and Name "Cy" show the cursor back where Last put it, and the null override buffer
  // shows that no record buffer was left substituted.
  EXPECT_EQ(t->RecNo(), 3);
  EXPECT_EQ(t->FieldByName(u"Name")->AsString(), u"Cy");
  EXPECT_EQ(t->OverrideActiveRecordBuffer(), nullptr);
}

TEST(ExtractTest, ClosedTableClearsTheList) {
  auto t = People();
  t->Close();
  rtl::TStringList list;
  list.Add(u"x");
  // A closed table still empties the list and returns 0 rather than raising.
  EXPECT_EQ(t->Extract(u"Name", list, u"%s"), 0);
  EXPECT_EQ(list.Count(), 0);
}

TEST(ExtractTest, Errors) {
  auto t = memtest::MakeTable({{u"Name", db::ftString, 10}, {u"Flag", db::ftBoolean}, {u"Amount", db::ftBCD, 4}});
  memtest::AppendRows(*t, {{"a", true, 1.5}, {"b", false, 2}});
  rtl::TStringList list;
  // With a format, a BCD field is refused, and the message is SUnsupportedExtractType followed by
  // the numeric type value.
  EXPECT_EQ(memtest::ErrorText<vyn::EMemTableError>([&] { t->Extract(u"Name;Amount", list, u"%s"); }),
            vyn::SUnsupportedExtractType + std::to_string(static_cast<int>(db::ftBCD)));
  // Without a format every indexable type is text.
  EXPECT_EQ(t->Extract(u"Name;Amount;Flag", list, u""), 2);
  // A boolean is an argument that no directive takes; unreached, it does no harm.
  EXPECT_THAT(memtest::ErrorText<rtl::EConvertError>([&] { t->Extract(u"Name;Flag", list, u"%s %s"); }),
              HasSubstr("invalid or incompatible"));
  // Under "%s" the Flag argument is never reached, so both rows are extracted, while "%s %s"
  // reaches it and raises.
  EXPECT_EQ(t->Extract(u"Name;Flag", list, u"%s"), 2);
  // Too few arguments for the format.
  EXPECT_THAT(memtest::ErrorText<rtl::EConvertError>([&] { t->Extract(u"Name", list, u"%s %s"); }),
              HasSubstr("No argument"));
  // A blob cannot be named in a field text.
  auto b = memtest::MakeTable({{u"P", db::ftBlob}});
  // The error comes from reading the field text, before any row is extracted.
  EXPECT_THAT(memtest::ErrorText<db::EDatabaseError>([&] { b->Extract(u"P", list, u""); }),
              HasSubstr("Can't index on field"));
}

// --- GetRows ------------------------------------------------------------------------------------

namespace {

// The array as rows of texts ("<null>" for null), [field][row] read row by row.
std::vector<std::string> RowTexts(const rtl::Variant& a) {
  std::vector<std::string> out;
  // Dimension 1 runs over fields and dimension 2 over rows, so a high bound of 1 in dimension 1
  // means two fields.
  EXPECT_EQ(rtl::VarArrayDimCount(a), 2);
  for (int row = 0; row <= rtl::VarArrayHighBound(a, 2); ++row) {
    std::string line;
    for (int f = 0; f <= rtl::VarArrayHighBound(a, 1); ++f) {
      const rtl::Variant v = a.GetElement(f, row);
      line += (f > 0 ? "|" : "") + (v.IsNull() ? std::string("<null>") : rtl::ToUtf8(v.AsString()));
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace

TEST(GetRowsTest, StartRowsAndFields) {
  auto t = People();
  t->Last();
  // Start 1 reads from the first record whatever the cursor position, and -1 reads every remaining
  // row; the cursor ends past the last row read, hence Eof.
  const rtl::Variant all = t->GetRows(-1, rtl::Variant(1), rtl::Unassigned);
  EXPECT_EQ(rtl::VarArrayHighBound(all, 1), 1);
  EXPECT_EQ(RowTexts(all), (std::vector<std::string>{"Ann|30", "Bob|<null>", "Cy|7"}));
  EXPECT_TRUE(t->Eof());

  t->First();
  t->Next();
  struct Case {
    int rows;
    rtl::Variant start;
    rtl::Variant fields;
    std::vector<std::string> expected;
    int recNoAfter;
  };
  // Start 0 reads from the current record, 1 from the first and 2 from the last, so 2 with two
  // rows yields only "Cy"; numeric fields count from 1 and keep the given order ({2, 1} gives Age
  // then Name); 5 rows where 3 exist gives 3; 0 rows gives an empty array and leaves the cursor on
  // record 1; the cursor ends on the record after the last one read.
  const Case cases[] = {
      {2, rtl::Variant(0), rtl::Variant(u"Name"), {"Bob", "Cy"}, 3},
      {2, rtl::Variant(2), rtl::Variant(u"Name"), {"Cy"}, 3},
      {1, rtl::Variant(1), rtl::VarArrayOf({2, 1}), {"30|Ann"}, 2},
      {-1, rtl::Unassigned, rtl::VarArrayOf({u"Age", u"Name"}), {"<null>|Bob", "7|Cy"}, 3},
      {5, rtl::Variant(1), rtl::Variant(2), {"30", "<null>", "7"}, 3},
      {0, rtl::Variant(1), rtl::Null(), {}, 1},
  };
  for (const Case& c : cases) {
    // A case without a start reads from the current record, so the cursor is put back on Bob
    // first.
    if (c.start.IsEmpty()) {
      t->First();
      t->Next();
    }
    const rtl::Variant a = t->GetRows(c.rows, c.start, c.fields);
    EXPECT_EQ(RowTexts(a), c.expected) << c.rows;
    EXPECT_EQ(t->RecNo(), c.recNoAfter) << c.rows;
  }
}

TEST(GetRowsTest, BookmarkStart) {
  auto t = People();
  t->First();
  t->Next();
  // The bookmark is taken on Bob and then handed over as a byte-array variant, which is the form
  // GetRows takes.
  const db::TBookmark bookmark = t->GetBookmark();
  t->First();
  const rtl::Variant a = t->GetRows(1, rtl::VarFromBytes(bookmark.data(), bookmark.size()), rtl::Variant(u"Name"));
  EXPECT_EQ(RowTexts(a), (std::vector<std::string>{"Bob"}));

  // An unknown bookmark leaves the position: reading starts at the current record.
  t->First();
  // Same size as a real bookmark but matching no record.
  const std::vector<uint8_t> junk(bookmark.size(), 0xEE);
  EXPECT_EQ(RowTexts(t->GetRows(1, rtl::VarFromBytes(junk.data(), junk.size()), rtl::Variant(u"Name"))),
            (std::vector<std::string>{"Ann"}));
  // So does a bookmark of a record outside the current view.
  t->SetFilter(u"Name <> 'Bob'");
  t->SetFiltered(true);
  t->First();
  // With Bob filtered out, his bookmark is treated like the unknown one and reading starts at Ann.
  EXPECT_EQ(RowTexts(t->GetRows(1, rtl::VarFromBytes(bookmark.data(), bookmark.size()), rtl::Variant(u"Name"))),
            (std::vector<std::string>{"Ann"}));
}

TEST(GetRowsTest, Errors) {
  auto t = People();
  EXPECT_THAT(memtest::ErrorText<db::EDatabaseError>([&] { t->GetRows(1, rtl::Variant(1), rtl::Variant(u"Nope")); }),
              HasSubstr("Field 'Nope' not found"));
  // A number past the field count is reported as a missing field named by that number.
  EXPECT_THAT(memtest::ErrorText<db::EDatabaseError>([&] { t->GetRows(1, rtl::Variant(1), rtl::Variant(9)); }),
              HasSubstr("Field '9' not found"));
  t->Close();
  // The closed check applies even with Unassigned fields.
  EXPECT_THAT(memtest::ErrorText<db::EDatabaseError>([&] { t->GetRows(1, rtl::Variant(1), rtl::Unassigned); }),
              HasSubstr("closed dataset"));
}
