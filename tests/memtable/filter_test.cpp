// Filter expressions on a memory table: texts against a small fixture with the
// records they must leave visible, texts that must be refused, the evaluator's
// own errors on hand-made buffers, and the Filter / Filtered / StatusFilter /
// OnFilterRecord / TestFilter / filtered-index behaviour of the cursor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "MemTableFixture.h"
#include "dataset/ExprBuffer.h"
#include "memtable/filter/vynExprNodes.h"
#include "rtl/DateTime.h"
#include "rtl/Mask.h"

using memtest::ColumnInts;
using memtest::ColumnText;
using ::testing::HasSubstr;

namespace {

// Builds a date Variant from year, month and day, for the fixture's D column.
rtl::Variant D(int y, int m, int d) { return rtl::Variant::Date(rtl::EncodeDate(y, m, d)); }

// ID is the row number; every other column has at least one null.
std::unique_ptr<vyn::TvynMemTable> Fixture() {
  auto t = memtest::MakeTable({{u"ID", db::ftInteger},
                               {u"DTYPE", db::ftString, 20},
                               {u"DNO", db::ftString, 10},
                               {u"PHRASE", db::ftWideString, 40},
                               {u"NUM", db::ftInteger},
                               {u"F", db::ftFloat},
                               {u"D", db::ftDate},
                               {u"B", db::ftBoolean},
                               {u"NAME", db::ftString, 20}});
  // One shared null Variant for every null the fixture rows need.
  const rtl::Variant N = rtl::Null();
  // Columns in order: ID, DTYPE, DNO, PHRASE, NUM, F, D, B, NAME. DTYPE differs only by case and
  // blanks on rows 0 to 3, and NAME holds the characters * and % as plain text on rows 2 and 5.
  memtest::AppendRows(*t, {
      {0, "J", "1", u"abcdef", 1, 1.5, D(2015, 3, 4), true, "AB"},
      {1, "j", "2", u"ABCDEF", 2, 2.5, D(2016, 1, 1), false, "ABC"},
      {2, "J ", "3", u"xyz", 3, N, N, N, "AB*"},
      {3, " J", "10", N, N, -1.0, D(2015, 12, 31), true, "abc"},
      {4, N, "1", u"Bcde", 5, 0.0, D(2014, 6, 1), false, "AXC"},
      {5, "K", N, u"a%", 6, 10.0, D(2015, 1, 1), true, "A%"},
  });
  return t;
}

// Filter option sets used by the cases: case-insensitive comparison, and no partial comparison on
// a trailing '*'.
db::TFilterOptions CI() { return db::TFilterOptions{db::foCaseInsensitive}; }
db::TFilterOptions NoPartial() { return db::TFilterOptions{db::foNoPartialCompare}; }

// One filter text, the options it runs with and the IDs that must stay visible, in record order.
struct FilterCase {
  const char16_t* Text;
  db::TFilterOptions Options;
  std::vector<int> Visible;  // IDs
};

}  // namespace

// Only the first record passes: "j" differs by case, "J " and " J" by a blank, and the null never
// compares equal; the blank after the constant in the text is ignored.
TEST(FilterTest, WorkedCaseSelectsExactlyJ) {
  auto t = memtest::MakeTable({{u"DTYPE", db::ftString, 20}});
  memtest::AppendRows(*t, {{"J"}, {"j"}, {"J "}, {" J"}, {rtl::Null()}});
  t->SetFilter(u"DTYPE= 'J' ");
  t->SetFiltered(true);
  EXPECT_EQ(ColumnText(*t, u"DTYPE"), (std::vector<std::string>{"J"}));
  EXPECT_EQ(t->RecordCount(), 1);
}

// Notes on the cases: field names ignore case; DTYPE > 'J' takes "j", "J " (longer) and "K" but
// not " J", whose blank sorts first; <> leaves nulls out; a trailing '*' after = compares a
// prefix, so 'AB*' matches AB, ABC and AB*; LIKE matches "abc" even without case-insensitivity;
// '%' in LIKE is plain text, so 'A%' matches only row 5; NUM / 2 = 1.5 shows real division (row 2,
// NUM 3); SUBSTRING counts from 1; DNO IN ('1') misses "10".
TEST(FilterTest, TextsSelectTheExpectedRecords) {
  const std::vector<FilterCase> cases = {
      {u"DTYPE= 'J' ", {}, {0}},
      {u"dtype = 'J'", {}, {0}},
      {u"DTYPE='j'", CI(), {0, 1}},
      {u"DTYPE <> 'J'", {}, {1, 2, 3, 5}},
      {u"DTYPE > 'J'", {}, {1, 2, 5}},
      {u"PHRASE = 'xyz'", {}, {2}},
      {u"PHRASE > 'a'", {}, {0, 2, 5}},
      {u"PHRASE = 'ABCDEF'", CI(), {0, 1}},
      {u"NAME='AB*'", {}, {0, 1, 2}},
      {u"NAME='AB*'", NoPartial(), {2}},
      {u"NAME='*'", {}, {}},
      {u"NAME LIKE 'A?C'", {}, {1, 3, 4}},
      {u"NAME LIKE 'A%'", {}, {5}},
      {u"NAME LIKE 'AB*'", {}, {0, 1, 2, 3}},
      {u"NAME LIKE 'AB*'", CI(), {0, 1, 2, 3}},
      {u"NAME LIKE 'a[b-c]*'", CI(), {0, 1, 2, 3}},
      {u"DNO IS NULL", {}, {5}},
      {u"DNO = NULL", {}, {5}},
      {u"DNO IS NOT NULL", {}, {0, 1, 2, 3, 4}},
      {u"DNO <> NULL", {}, {0, 1, 2, 3, 4}},
      {u"NUM > 2", {}, {2, 4, 5}},
      {u"NUM >= 2 AND NUM < 6", {}, {1, 2, 4}},
      {u"NUM <= 1 OR NUM = 6", {}, {0, 5}},
      // NUM = 1 is False (not null) for a null NUM, so NOT gives True there.
      {u"NOT (NUM = 1)", {}, {1, 2, 3, 4, 5}},
      {u"NUM + 1 = 3", {}, {1}},
      {u"NUM * 2 > 9", {}, {4, 5}},
      {u"NUM - 1 < 1", {}, {0}},
      {u"NUM / 2 = 1.5", {}, {2}},
      {u"F > 2", {}, {1, 5}},
      {u"NUM IN (1, 5)", {}, {0, 4}},
      {u"DNO IN ('1','2')", {}, {0, 1, 4}},
      {u"DNO IN ('1')", {}, {0, 4}},
      {u"UPPER(PHRASE) LIKE '*AB*'", {}, {0, 1}},
      {u"SUBSTRING(PHRASE, 2, 3) = 'bcd'", {}, {0}},
      {u"SUBSTRING(PHRASE, 2) = 'yz'", {}, {2}},
      {u"LOWER(DTYPE) = 'j'", {}, {0, 1}},
      {u"TRIM(DTYPE) = 'J'", {}, {0, 2, 3}},
      {u"TRIMLEFT(DTYPE) = 'J'", {}, {0, 3}},
      {u"TRIMRIGHT(DTYPE) = 'J'", {}, {0, 2}},
      {u"YEAR(D) = 2015", {}, {0, 3, 5}},
      {u"MONTH(D) = 12", {}, {3}},
      {u"DAY(D) = 4", {}, {0}},
      {u"HOUR(D) = 0 AND MINUTE(D) = 0 AND SECOND(D) = 0", {}, {0, 1, 3, 4, 5}},
      {u"GETDATE() > D", {}, {0, 1, 3, 4, 5}},
      {u"DATE('2015/03/04', 'yyyy/mm/dd') = D", {}, {0}},
      {u"TIME('10:30', 'hh:nn') > 0.4", {}, {0, 1, 2, 3, 4, 5}},
      {u"B", {}, {0, 3, 5}},
      // B alone means B <> False, which is False for a null B.
      {u"NOT B", {}, {1, 2, 4}},
      {u"/* comment */ ID = 3", {}, {3}},
  };
  auto t = Fixture();
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(rtl::ToUtf8(c.Text));
    // Filtered goes off before the options and text change, so each case starts from the full
    // table.
    t->SetFiltered(false);
    t->SetFilterOptions(c.Options);
    t->SetFilter(c.Text);
    t->SetFiltered(true);
    std::vector<int> expected = c.Visible;
    EXPECT_EQ(ColumnInts(*t, u"ID"), expected);
    // RecordCount must agree with the visible records, so it reflects the filter as well.
    EXPECT_EQ(t->RecordCount(), static_cast<int>(expected.size()));
  }
}

// Each text fails inside SetFilter on an open table; an empty expected message only checks that an
// EDatabaseError is raised, since HasSubstr("") matches any text.
TEST(FilterTest, RefusedTextsRaiseWhenTheFilterIsSet) {
  const std::vector<std::pair<const char16_t*, const char*>> cases = {
      {u"XYZ = 1", "Field 'XYZ' not found"},
      {u"DTYPE LIKE NULL", "NULL only allowed with '=' and '<>'"},
      {u"UPPER() = 'A'", ""},
      {u"DTYPE = ", ""},
      {u"DTYPE = 'J", "Unterminated string constant"},
      {u"SUM(NUM) > 1", "Aggregate expressions not allowed in filters"},
      {u"NUM + 1", "Incorrectly formed filter expression"},
      {u"DTYPE = \"J\"", "Invalid filter expression character"},
  };
  auto t = Fixture();
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(rtl::ToUtf8(text));
    EXPECT_THAT(memtest::ErrorText<db::EDatabaseError>([&] { t->SetFilter(text); }),
                HasSubstr(message));
    // A refused text leaves no parser behind.
    EXPECT_EQ(t->FilterParser(), nullptr);
  }
}

TEST(FilterTest, EvaluationErrorsLeaveTheTableBrowsingWhereItWas) {
  auto t = Fixture();
  t->First();
  t->Next();
  // The text '[a-' is accepted when the filter is set; the bad mask only shows once LIKE is tested
  // against records as filtering goes on, and as EMaskException rather than EDatabaseError.
  t->SetFilter(u"NAME LIKE '[a-'");
  EXPECT_THAT(memtest::ErrorText<rtl::EMaskException>([&] { t->SetFiltered(true); }),
              HasSubstr("is an invalid mask"));
  // The failure leaves the dataset in dsBrowse.
  EXPECT_EQ(t->State(), db::dsBrowse);
  // The filter stays in force after the failure, so moving to the first record evaluates it again
  // and raises again.
  EXPECT_THROW(t->First(), rtl::EMaskException);
  EXPECT_EQ(t->State(), db::dsBrowse);
}

// Buffers the parser never writes, to reach the evaluator's own errors.
TEST(FilterTest, EvaluatorErrorsOnHandMadeBuffers) {
  auto t = Fixture();
  using namespace db;
  // Builds a buffer, compiles it straight into a program over the fixture table without going
  // through the parser, evaluates it once and returns the text of the EMemTableFilterError raised.
  auto run = [&](const std::function<void(TExprBufferWriter&)>& build) {
    TExprBufferWriter w;
    build(w);
    vyn::expr::TvynExprProgram program(w.Finish(), t.get());
    return memtest::ErrorText<vyn::EMemTableFilterError>([&] { program.Evaluate(); });
  };
  // Writes a constant node whose three operands are the type code, the byte length and the offset
  // of the bytes written as a literal, and returns the node's position for use as an operand
  // elsewhere.
  auto constant = [](TExprBufferWriter& w, uint16_t type, std::string_view bytes) {
    size_t n = w.PutNode(nodeCONST, coCONST2, 3);
    w.SetOperand(n, 0, type);
    w.SetOperand(n, 1, static_cast<uint16_t>(bytes.size()));
    w.SetOperand(n, 2, static_cast<uint16_t>(w.PutLiteral(bytes)));
    return n;
  };
  // A node class no evaluator branch knows; the message repeats the number.
  EXPECT_EQ(run([](TExprBufferWriter& w) { w.PutNode(static_cast<TNodeClass>(99), coEQ, 0); }),
            "iClass Out of range (99)");
  // A binary node carrying the tuple operator with two constant operands; the evaluator has no
  // case for that operator on a binary node.
  EXPECT_EQ(run([&](TExprBufferWriter& w) {
              size_t b = w.PutNode(nodeBINARY, coTUPLE2, 2);
              w.SetOperand(b, 0, static_cast<uint16_t>(constant(w, 3, std::string("\1\0\0\0", 4))));
              w.SetOperand(b, 1, static_cast<uint16_t>(constant(w, 3, std::string("\1\0\0\0", 4))));
            }),
            "Operator not supported (12).");
  // A constant whose type code no branch handles; the message repeats the code.
  EXPECT_EQ(run([&](TExprBufferWriter& w) { constant(w, 99, "xx"); }), "Unknown fieldtype (99)");
  // A field node naming ID through the field-name slot but carrying the is-blank operator, which
  // the evaluator rejects on a field node.
  EXPECT_EQ(run([&](TExprBufferWriter& w) {
              size_t f = w.PutNode(nodeFIELD, coISBLANK, 2);
              w.SetOperand(f, 1, static_cast<uint16_t>(w.PutLiteral("ID", kExprFieldNameSlot)));
            }),
            "Unknown operator (1)");
  // The function name is stored with a terminating zero byte; an unknown name raises with the name
  // quoted.
  EXPECT_EQ(run([&](TExprBufferWriter& w) {
              size_t f = w.PutNode(nodeFUNC, coFUNC2, 2);
              w.SetOperand(f, 0, static_cast<uint16_t>(w.PutLiteral(std::string("Foo\0", 4))));
            }),
            "Invalid function name Foo");
  // SUBSTRING gets a list with a single string argument and no start position, so its parameter
  // check fails.
  EXPECT_EQ(run([&](TExprBufferWriter& w) {
              size_t f = w.PutNode(nodeFUNC, coFUNC2, 2);
              size_t e = w.PutNode(nodeLISTELEM, coLISTELEM2, 2);
              w.SetOperand(f, 0, static_cast<uint16_t>(w.PutLiteral(std::string("SUBSTRING\0", 10))));
              w.SetOperand(f, 1, static_cast<uint16_t>(e));
              w.SetOperand(e, 0, static_cast<uint16_t>(constant(w, 1, std::string("abc\0", 4))));
            }),
            "Invalid or missing parameter for function SUBSTRING");
}

// With the text set and Filtered off, browsing shows all six records while the Find operations
// step through the matches only: NUM > 4 leaves IDs 4 (NUM 5) and 5 (NUM 6).
TEST(FilterTest, FilterTextWithoutFilteredOnlyAffectsFindOperations) {
  auto t = Fixture();
  t->SetFilter(u"NUM > 4");
  EXPECT_EQ(ColumnInts(*t, u"ID"), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  ASSERT_TRUE(t->FindFirst());
  EXPECT_EQ(t->FieldByName(u"ID")->AsInteger(), 4);
  ASSERT_TRUE(t->FindNext());
  EXPECT_EQ(t->FieldByName(u"ID")->AsInteger(), 5);
  // FindNext reports false after the last match instead of wrapping around.
  EXPECT_FALSE(t->FindNext());
  ASSERT_TRUE(t->FindLast());
  EXPECT_EQ(t->FieldByName(u"ID")->AsInteger(), 5);
  ASSERT_TRUE(t->FindPrior());
  EXPECT_EQ(t->FieldByName(u"ID")->AsInteger(), 4);
}

TEST(FilterTest, BlankFilterTextLeavesNoParser) {
  auto t = Fixture();
  t->SetFilter(u"NUM > 4");
  t->SetFiltered(true);
  EXPECT_EQ(t->RecordCount(), 2);
  // A text of only blanks and a tab counts as empty: the parser is dropped and the filter stops
  // restricting even though Filtered is still on.
  t->SetFilter(u"  \t ");
  EXPECT_EQ(t->FilterParser(), nullptr);
  EXPECT_EQ(t->RecordCount(), 6);
  // With no text, the record handler alone decides which records show; it keeps even IDs.
  t->SetOnFilterRecord([](db::TDataSet* ds, bool& accept) {
    accept = ds->FieldByName(u"ID")->AsInteger() % 2 == 0;
  });
  EXPECT_EQ(ColumnInts(*t, u"ID"), (std::vector<int>{0, 2, 4}));
}

TEST(FilterTest, InvalidStoredTextRaisesWhenFilteringIsSwitchedOn) {
  auto t = Fixture();
  t->Close();
  t->SetFilter(u"NOPE = 1");  // closed: only stored
  t->Open();
  memtest::AppendRows(*t, {{1}, {2}});
  // The stored text is parsed only when filtering goes on, which is where the unknown field is
  // reported.
  EXPECT_THAT(memtest::ErrorText<db::EDatabaseError>([&] { t->SetFiltered(true); }),
              HasSubstr("Field 'NOPE' not found"));
  // The failed switch leaves the table open with both appended records visible.
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(t->RecordCount(), 2);
}

TEST(FilterTest, FilteredTableOpensWithItsStoredText) {
  auto t = Fixture();
  t->Close();
  t->SetFilter(u"DTYPE = 'K'");
  t->SetFiltered(true);
  // Setting Filtered on a closed table builds no parser; Open builds it from the stored text.
  EXPECT_EQ(t->FilterParser(), nullptr);
  t->Open();
  ASSERT_NE(t->FilterParser(), nullptr);
  // Reopened: the records are gone, the filter works on new ones.
  memtest::AppendRows(*t, {{7, "K"}, {8, "J"}});
  // Only the appended K record passes.
  EXPECT_EQ(ColumnInts(*t, u"ID"), (std::vector<int>{7}));
}

TEST(FilterTest, StatusFilterShowsOnlyRecordsOfTheGivenStatus) {
  auto t = Fixture();
  t->First();
  t->Next();
  // Changing NUM on the second record gives it the modified update status.
  t->Edit();
  t->FieldByName(u"NUM")->SetAsInteger(20);
  t->Post();
  // Only records whose update status is in the set are shown; the empty set below shows all six
  // again.
  t->SetStatusFilter(db::TUpdateStatusSet{db::usModified});
  EXPECT_EQ(ColumnInts(*t, u"ID"), (std::vector<int>{1}));
  t->SetStatusFilter({});
  EXPECT_EQ(t->RecordCount(), 6);
}

TEST(FilterTest, TestFilterEvaluatesTheCurrentRecordOnly) {
  auto t = Fixture();
  t->First();
  // The first record has DTYPE "J", so the two texts give true and false.
  EXPECT_TRUE(t->TestFilter(u"DTYPE='J'", {}));
  EXPECT_FALSE(t->TestFilter(u"DTYPE='K'", {}));
  // An empty text passes, and none of these calls touches the table's own Filter or Filtered.
  EXPECT_TRUE(t->TestFilter(u"", {}));
  EXPECT_TRUE(t->Filter().empty());
  EXPECT_FALSE(t->Filtered());
  t->Close();
  // On a closed table TestFilter gives false, even for the empty text.
  EXPECT_FALSE(t->TestFilter(u"", {}));
}

TEST(FilterTest, FilteredIndexHoldsOnlyMatchingRecords) {
  auto t = Fixture();
  // The index keeps only records with NUM >= 3, ordered by NUM: IDs 2, 4 and 5 for NUM 3, 5 and 6.
  t->AddFilteredIndex(u"BIG", u"NUM", db::TIndexOptions{}, u"NUM >= 3", {}, nullptr);
  t->SetIndexName(u"BIG");
  EXPECT_EQ(ColumnInts(*t, u"ID"), (std::vector<int>{2, 4, 5}));
  // ID 6 (NUM 4) enters between ID 2 and ID 4; ID 7 (NUM 1) fails the index filter and stays out.
  memtest::AppendRows(*t, {{6, "Z", "", u"", 4}, {7, "Z", "", u"", 1}});
  EXPECT_EQ(ColumnInts(*t, u"ID"), (std::vector<int>{2, 6, 4, 5}));
  // A filter text that does not parse raises, and no index named BAD is left in the set.
  EXPECT_THROW(t->AddFilteredIndex(u"BAD", u"NUM", db::TIndexOptions{}, u"NUM >", {}, nullptr),
               db::EDatabaseError);
  EXPECT_EQ(t->GetIndexByName(u"BAD"), nullptr);
}

TEST(FilterTest, OnFilterIndexRejectingARecordHidesItFromEveryIndex) {
  auto t = Fixture();
  t->Close();
  // The handler is set while the table is closed and rejects ID 2 from the records appended after
  // Open.
  t->OnFilterIndex = [](vyn::TvynCustomMemTable* ds, vyn::TvynIndex*, bool& accept) {
    accept = ds->FieldByName(u"ID")->AsInteger() != 2;
  };
  t->Open();
  memtest::AppendRows(*t, {{1}, {2}, {3}});
  EXPECT_EQ(ColumnInts(*t, u"ID"), (std::vector<int>{1, 3}));
  // An index built afterwards from field names also leaves ID 2 out.
  t->SetIndexFieldNames(u"ID");
  EXPECT_EQ(ColumnInts(*t, u"ID"), (std::vector<int>{1, 3}));
}

// Comparisons of text fields with text constants take shortcuts (values read
// straight from the record layout, one-comparison filters tested without the
// expression tree). Whatever the field's storage (inline, in a block, fixed
// width, UTF-16) and whatever the value (blanks, case, code-page text, null),
// the records shown must be the ones the field values give, compared by code
// units. The model reads the values through the fields on the unfiltered table.
TEST(FilterTest, TextComparisonsAgreeWithTheFieldValues) {
  // Record i carries values[i] in all four text fields: differences of case, blanks on either
  // side, non-ASCII letters, a null and a six-character text.
  const std::vector<rtl::Variant> values = {
      rtl::Variant(u"J"),  rtl::Variant(u"j"),   rtl::Variant(u"J "),  rtl::Variant(u" J"),
      rtl::Null(),         rtl::Variant(u"JX"),  rtl::Variant(u"\u00e9"), rtl::Variant(u"J\u00e9"),
      rtl::Variant(u"abc"), rtl::Variant(u"ABCDEF"), rtl::Variant(u"I")};
  const std::vector<rtl::String> fields = {u"S8", u"S20", u"FC", u"W"};
  const std::vector<rtl::String> ops = {u"=", u"<>", u"<", u">", u"<=", u">="};
  const std::vector<rtl::String> constants = {u"J", u"j", u"J\u00e9", u"abc", u"ABCDEF"};
  // Maps the sign of a code-unit comparison to the truth of each operator.
  auto holds = [](const rtl::String& op, int c) {
    if (op == u"=") return c == 0;
    if (op == u"<>") return c != 0;
    if (op == u"<") return c < 0;
    if (op == u">") return c > 0;
    if (op == u"<=") return c <= 0;
    return c >= 0;
  };
  // Both performance settings must give the same results; only where the texts are stored differs.
  for (const vyn::TvynPerformance performance : {vyn::mtpfBalanced, vyn::mtpfFast}) {
    SCOPED_TRACE(performance == vyn::mtpfFast ? "all inline" : "long texts in blocks");
    auto t = memtest::MakeTable({{u"ID", db::ftInteger},
                                 {u"S8", db::ftString, 8},
                                 {u"S20", db::ftString, 20},
                                 {u"FC", db::ftFixedChar, 6},
                                 {u"W", db::ftWideString, 10}},
                                false);
    // The table is opened only after SetPerformance, so the setting applies to the records
    // appended below.
    t->SetPerformance(performance);
    t->Open();
    for (size_t i = 0; i < values.size(); ++i)
      memtest::AppendRow(*t, {static_cast<int>(i), values[i], values[i], values[i], values[i]});
    // The model: each field's value as the field gives it (null: no value).
    std::map<rtl::String, std::vector<std::optional<rtl::String>>> model;
    // The model is read with no filter set, in record order, so its position i belongs to ID i.
    memtest::ForEachRecord(*t, [&] {
      for (const rtl::String& f : fields) {
        db::TField* field = t->FieldByName(f);
        model[f].push_back(field->IsNull() ? std::nullopt
                                           : std::optional<rtl::String>(field->AsString()));
      }
    });
    // A null never matches, whatever the operator, <> included.
    auto matches = [&](const rtl::String& f, const rtl::String& op, const rtl::String& k, size_t i) {
      const std::optional<rtl::String>& v = model[f][i];
      return v.has_value() && holds(op, v->compare(k));
    };
    // Each text is checked twice, through FindFirst and FindNext with Filtered off and through the
    // visible records with Filtered on; both must give the IDs the model selects, in ID order.
    auto check = [&](const rtl::String& text, const std::function<bool(size_t)>& expected) {
      SCOPED_TRACE(rtl::ToUtf8(text));
      std::vector<int> want;
      for (size_t i = 0; i < values.size(); ++i)
        if (expected(i)) want.push_back(static_cast<int>(i));
      t->SetFiltered(false);
      t->SetFilter(text);
      // Filter set, Filtered off: the find operations apply it.
      std::vector<int> found;
      for (bool ok = t->FindFirst(); ok; ok = t->FindNext())
        found.push_back(t->FieldByName(u"ID")->AsInteger());
      EXPECT_EQ(found, want);
      t->SetFiltered(true);
      EXPECT_EQ(ColumnInts(*t, u"ID"), want);
    };
    // Four fields by six operators by five constants gives 120 single-comparison texts.
    for (const rtl::String& f : fields)
      for (const rtl::String& op : ops)
        for (const rtl::String& k : constants)
          check(f + u" " + op + u" '" + k + u"'", [&](size_t i) { return matches(f, op, k, i); });
    // Chains of comparisons: every operand counts.
    check(u"S8 = 'J' OR S20 = 'abc' OR W = 'I'", [&](size_t i) {
      return matches(u"S8", u"=", u"J", i) || matches(u"S20", u"=", u"abc", i) ||
             matches(u"W", u"=", u"I", i);
    });
    check(u"S8 >= 'J' AND W < 'j' AND FC <> 'JX'", [&](size_t i) {
      return matches(u"S8", u">=", u"J", i) && matches(u"W", u"<", u"j", i) &&
             matches(u"FC", u"<>", u"JX", i);
    });
    // Walking backwards fetches ahead the other way.
    t->SetFilter(u"S20 > 'I'");
    std::vector<int> backwards;
    for (t->Last(); !t->Bof(); t->Prior()) backwards.push_back(t->FieldByName(u"ID")->AsInteger());
    std::vector<int> want;
    // The expected IDs run from the last record down to ID 0, the order in which Prior visits
    // them.
    for (size_t i = values.size(); i-- > 0;)
      if (matches(u"S20", u">", u"I", i)) want.push_back(static_cast<int>(i));
    EXPECT_EQ(backwards, want);
  }
}

namespace {

// The cursor runs the filter test for deleted records only while the store
// keeps some (versioning); freed records, whose entries wait for reuse, and
// records a checkpoint removed for good do not count.
TEST(FilterTest, OnlyRecordsKeptAsDeletedMakeTheCursorTest) {
  // A label, whether versioning is on, whether a checkpoint follows the delete, and the IsFiltered
  // value expected.
  struct Case {
    const char* what;
    bool versioning;
    bool checkPoint;
    bool filtered;
  };
  const Case cases[] = {
      {"freed without versioning", false, false, false},
      {"kept as deleted", true, false, true},
      {"removed by a checkpoint", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Versioning is set before Open.
    auto t = memtest::MakeTable({{u"K", db::ftInteger}}, false);
    t->SetEnableVersioning(c.versioning);
    t->Open();
    memtest::AppendRows(*t, {{1}, {2}, {3}});
    t->First();
    t->Delete();
    // The checkpoint runs after the delete, so the deleted record is gone from the store when
    // IsFiltered is recomputed.
    if (c.checkPoint) t->CheckPoint(true, false);
    // IsFiltered is recomputed explicitly before it is read.
    t->UpdateIsFiltered();
    EXPECT_EQ(t->IsFiltered(), c.filtered);
    // In every case the deleted K=1 stays hidden and two records remain; only IsFiltered differs.
    EXPECT_EQ(ColumnInts(*t, u"K"), (std::vector<int>{2, 3}));
    EXPECT_EQ(t->RecordCount(), 2);
  }
}

}  // namespace
