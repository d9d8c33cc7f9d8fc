// Variant comparison and arithmetic across kinds.
#include <gtest/gtest.h>

#include "VariantTestSupport.h"

#include <functional>
#include <limits>

#include "rtl/Bcd.h"
#include "rtl/CodePage.h"
#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"
#include "rtl/Utf.h"
#include "rtl/Variant.h"

namespace rtl {
namespace {

using VariantOpsTest = VariantFixture;

// Builds a Currency from its raw scaled integer; the cases below read raw 15000 as 1.5 and raw
// 10000 as 1, so there are four implied decimal places.
Variant Curr(int64_t raw) { return Variant(Currency::FromRaw(raw)); }
// Wraps EncodeDate in Variant::Date so the value has the Date kind, not Double.
Variant Day(int y, int m, int d) { return Variant::Date(EncodeDate(y, m, d)); }

// Gives each relationship its name so that a failed check prints readable values; any value not
// listed prints as vrNotEqual.
const char* RelName(TVariantRelationship r) {
  switch (r) {
    case vrEqual: return "vrEqual";
    case vrLessThan: return "vrLessThan";
    case vrGreaterThan: return "vrGreaterThan";
    default: return "vrNotEqual";
  }
}

TEST_F(VariantOpsTest, ComparisonAcrossKinds) {
  // Each row checks VarCompareValue and the operators separately, because they disagree for Null
  // and Empty: the relation says vrNotEqual, while the operators still order and equate them.
  struct Case {
    Variant a, b;
    TVariantRelationship rel;  // VarCompareValue(a, b)
    bool eq, less;             // a == b, a < b
  };
  // Worked rows: INT64_MAX is less than the double 2^63, so the comparison does not just convert
  // both sides to Double. Null's operator < holds against anything but Null, Empty acts as zero
  // (equal to 0 and to empty text, above -1, below 1), and True equals -1 and the text "true".
  const Case cases[] = {
      // numbers by value, whatever their kinds
      {Variant(1), Variant(1.0), vrEqual, true, false},
      {Variant(1), Variant(2), vrLessThan, false, true},
      {Variant(2.5), Variant(2), vrGreaterThan, false, false},
      {Variant(static_cast<short>(5)), Variant(int64_t(5)), vrEqual, true, false},
      {Curr(15000), Variant(1.5), vrEqual, true, false},
      {Curr(10000), Variant(1), vrEqual, true, false},
      {Curr(10001), Variant(1), vrGreaterThan, false, false},
      {Variant(INT64_MAX), Variant(9223372036854775808.0), vrLessThan, false, true},
      {Variant(std::numeric_limits<uint64_t>::max()), Variant(-1), vrGreaterThan, false, false},
      {Variant(StrToBcd(u"1.50")), Variant(StrToBcd(u"1.5")), vrEqual, true, false},
      {Variant(StrToBcd(u"1.5")), Variant(2), vrLessThan, false, true},
      {Variant(StrToBcd(u"1.5")), Curr(15000), vrEqual, true, false},
      // texts: ordinal by UTF-16 code units, case-sensitive
      {Variant(u"a"), Variant(u"b"), vrLessThan, false, true},
      {Variant(u"B"), Variant(u"a"), vrLessThan, false, true},
      {Variant(u"a"), Variant(u"A"), vrGreaterThan, false, false},
      {Variant(u"J"), Variant(u"J "), vrLessThan, false, true},
      {Variant(u"J"), Variant(u"J"), vrEqual, true, false},
      {Variant(u"\uFF5E"), Variant(u"\U0001F600"), vrGreaterThan, false, false},
      {Variant("b"), Variant(u"a"), vrGreaterThan, false, false},
      {Variant("\xe9"), Variant(u"\u00e9"), vrEqual, true, false},
      // text against a number is read as a number
      {Variant(u"10"), Variant(9), vrGreaterThan, false, false},
      {Variant(9), Variant(u"10"), vrLessThan, false, true},
      {Variant(u"1.50"), Variant(1.5), vrEqual, true, false},
      {Variant(u"1.5"), Curr(15000), vrEqual, true, false},
      // dates by value; text against a date is read as a date
      {Day(2015, 3, 4), Variant(u"2015-03-04"), vrEqual, true, false},
      {Variant(u"2015-03-05"), Day(2015, 3, 4), vrGreaterThan, false, false},
      {Day(2015, 3, 4), Variant(EncodeDate(2015, 3, 4)), vrEqual, true, false},
      {Variant(TSQLTimeStamp{2015, 3, 4, 0, 0, 0, 0}), Day(2015, 3, 4), vrEqual, true, false},
      {Variant(TSQLTimeStamp{2015, 3, 4, 0, 0, 0, 1}),
       Variant(TSQLTimeStamp{2015, 3, 4, 0, 0, 0, 0}), vrGreaterThan, false, false},
      // booleans
      {Variant(false), Variant(true), vrLessThan, false, true},
      {Variant(true), Variant(u"true"), vrEqual, true, false},
      {Variant(true), Variant(-1), vrEqual, true, false},
      // null and empty
      {Variant::Null(), Variant::Null(), vrEqual, true, false},
      {Variant::Null(), Variant(1), vrNotEqual, false, true},
      {Variant(1), Variant::Null(), vrNotEqual, false, false},
      {Variant::Null(), Variant(u""), vrNotEqual, false, true},
      {Variant(), Variant(), vrEqual, true, false},
      {Variant(), Variant::Null(), vrNotEqual, false, false},
      {Variant::Null(), Variant(), vrNotEqual, false, true},
      {Variant(), Variant(0), vrNotEqual, true, false},
      {Variant(), Variant(u""), vrNotEqual, true, false},
      {Variant(), Variant(1), vrNotEqual, false, true},
      {Variant(-1), Variant(), vrNotEqual, false, true},
  };
  for (const Case& c : cases) {
    // One loop checks every row, so the trace labels each failure with both kinds and texts.
    SCOPED_TRACE(TypeName(c.a.VarType()) + " \"" + Text(c.a) + "\" vs " +
                 TypeName(c.b.VarType()) + " \"" + Text(c.b) + "\"");
    EXPECT_STREQ(RelName(VarCompareValue(c.a, c.b)), RelName(c.rel));
    // != must be the negation of ==, >= the negation of <, and b > a must match a < b, so the
    // operators give one consistent order for each row.
    EXPECT_EQ(c.a == c.b, c.eq);
    EXPECT_EQ(c.a != c.b, !c.eq);
    EXPECT_EQ(c.a < c.b, c.less);
    EXPECT_EQ(c.a >= c.b, !c.less);
    EXPECT_EQ(c.b > c.a, c.less);
  }
}

TEST_F(VariantOpsTest, ComparisonErrors) {
  // Text that cannot be read as the other side's kind fails with the kind that was tried: Double
  // against a number, Date against a date.
  EXPECT_EQ(ErrorOf([] { (void)(Variant(u"abc") == Variant(1)); }),
            "Could not convert variant of type (UnicodeString) into type (Double)");
  EXPECT_EQ(ErrorOf([] { VarCompareValue(Variant(u"x"), Day(2015, 1, 1)); }),
            "Could not convert variant of type (UnicodeString) into type (Date)");
  // Arrays cannot be compared, whether with each other, with a scalar, or on either side of an
  // operator.
  EXPECT_EQ(ErrorOf([] { (void)(VarArrayOf({1}) == VarArrayOf({1})); }),
            "Invalid variant operation");
  EXPECT_EQ(ErrorOf([] { VarCompareValue(VarArrayOf({1}), Variant(1)); }),
            "Invalid variant operation");
  // The array case is thrown as EVariantInvalidOpError.
  EXPECT_THROW((void)(Variant(1) < VarArrayOf({1})), EVariantInvalidOpError);
}

// One operation: operands, operator and either the result's kind and text or
// the error message.
struct OpCase {
  Variant a;
  // 'd' stands for IntDiv because it has no C++ operator; Apply treats any character it does not
  // match as xor.
  char op;  // + - * / d(IntDiv) %  & | ^
  Variant b;
  TVarType type;
  const char* text;
  // When error is non-null it holds the whole expected message, and type and text are not checked.
  const char* error;
};

// Maps an OpCase operator onto the Variant operators or IntDiv; the default branch makes '^' mean
// xor.
Variant Apply(const Variant& a, char op, const Variant& b) {
  switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    case '/': return a / b;
    case 'd': return IntDiv(a, b);
    case '%': return a % b;
    case '&': return a & b;
    case '|': return a | b;
    default: return a ^ b;
  }
}

// Integer results widen instead of wrapping: INT32_MAX + 1 becomes Int64, INT64_MAX + 1 becomes
// Double, and two Smallints of 30000 give the Integer 60000. True + True gives -2, because True
// counts as -1.
TEST_F(VariantOpsTest, ArithmeticAcrossKinds) {
  const Variant Null = Variant::Null();
  // IntDiv rounds a real operand first: 7.6 becomes 8, and 8 div 2 = 4. Integer results truncate
  // toward zero, with the remainder taking the dividend's sign: -7 div 2 = -3 and -7 mod 3 = -1.
  // Text plus text concatenates, but other operators read text as Double. Currency keeps four
  // decimals: 2 - 0.0005 = 1.9995 and 10 / 3 = 3.3333. A date minus a date is a Double count of
  // days, while a date plus or minus a number stays a Date.
  const OpCase cases[] = {
      // null propagates, whatever the other side and the operator
      {Null, '+', Variant(1), varNull, "", nullptr},
      {Variant(1), '*', Null, varNull, "", nullptr},
      {Null, '/', Variant(0), varNull, "", nullptr},
      {Variant(1), '%', Null, varNull, "", nullptr},
      {Variant(u"a"), '+', Null, varNull, "", nullptr},
      {Null, '&', Variant(true), varNull, "", nullptr},
      // empty stands for the other side's zero
      {Variant(), '+', Variant(5), varInteger, "5", nullptr},
      {Variant(5), '-', Variant(), varInteger, "5", nullptr},
      {Variant(), '+', Variant(u"a"), varUString, "a", nullptr},
      {Variant(), '+', Variant(), varEmpty, "", nullptr},
      // integers widen instead of wrapping
      {Variant(1), '+', Variant(2), varInteger, "3", nullptr},
      {Variant(INT32_MAX), '+', Variant(1), varInt64, "2147483648", nullptr},
      {Variant(INT32_MIN), '-', Variant(1), varInt64, "-2147483649", nullptr},
      {Variant(65536), '*', Variant(65536), varInt64, "4294967296", nullptr},
      {Variant(static_cast<short>(30000)), '+', Variant(static_cast<short>(30000)), varInteger,
       "60000", nullptr},
      {Variant(int64_t(1)), '+', Variant(1), varInt64, "2", nullptr},
      {Variant(INT64_MAX), '+', Variant(1), varDouble, "9.22337203685478E18", nullptr},
      {Variant(INT64_MIN), '*', Variant(2), varDouble, "-1.84467440737096E19", nullptr},
      {Variant(true), '+', Variant(true), varInteger, "-2", nullptr},
      // division
      {Variant(7), '/', Variant(2), varDouble, "3.5", nullptr},
      {Variant(6), '/', Variant(3), varDouble, "2", nullptr},
      {Variant(1), '/', Variant(0), varEmpty, nullptr, "Floating point division by zero"},
      {Variant(0.0), '/', Variant(0.0), varEmpty, nullptr, "Floating point division by zero"},
      {Variant(7), 'd', Variant(2), varInteger, "3", nullptr},
      {Variant(-7), 'd', Variant(2), varInteger, "-3", nullptr},
      {Variant(7.6), 'd', Variant(2), varInteger, "4", nullptr},
      {Variant(INT64_MIN), 'd', Variant(-1), varDouble, "9.22337203685478E18", nullptr},
      {Variant(7), '%', Variant(3), varInteger, "1", nullptr},
      {Variant(-7), '%', Variant(3), varInteger, "-1", nullptr},
      {Variant(INT64_MIN), '%', Variant(-1), varInt64, "0", nullptr},
      {Variant(7), '%', Variant(0), varEmpty, nullptr, "Division by zero"},
      {Variant(7), 'd', Variant(0.0), varEmpty, nullptr, "Division by zero"},
      // reals
      {Variant(1.5), '+', Variant(1), varDouble, "2.5", nullptr},
      {Variant(1.5f), '+', Variant(1.5f), varSingle, "3", nullptr},
      {Variant(1.5f), '+', Variant(1.5), varDouble, "3", nullptr},
      // texts
      {Variant(u"1"), '+', Variant(u"2"), varUString, "12", nullptr},
      {Variant("a"), '+', Variant("b"), varString, "ab", nullptr},
      {Variant(u"a"), '+', Variant("b"), varUString, "ab", nullptr},
      {Variant(u"3"), '*', Variant(u"4"), varDouble, "12", nullptr},
      {Variant(u"3"), '-', Variant(1), varDouble, "2", nullptr},
      {Variant(u"1.5"), '+', Variant(1), varDouble, "2.5", nullptr},
      {Variant(u"abc"), '+', Variant(1), varEmpty, nullptr,
       "Could not convert variant of type (UnicodeString) into type (Double)"},
      // currency stays currency with numbers
      {Curr(15000), '+', Variant(1), varCurrency, "2.5", nullptr},
      {Curr(15000), '*', Variant(2.5), varCurrency, "3.75", nullptr},
      {Curr(15000), '*', Curr(25000), varCurrency, "3.75", nullptr},
      {Curr(100000), '/', Variant(4), varCurrency, "2.5", nullptr},
      {Curr(100000), '/', Curr(30000), varCurrency, "3.3333", nullptr},
      {Curr(15000), '+', Variant(u"0.25"), varCurrency, "1.75", nullptr},
      {Variant(2), '-', Curr(5), varCurrency, "1.9995", nullptr},
      {Curr(15000), '/', Curr(0), varEmpty, nullptr, "Floating point division by zero"},
      // dates
      {Day(2015, 3, 4), '+', Variant(1), varDate, "2015-03-05", nullptr},
      {Variant(1), '+', Day(2015, 3, 4), varDate, "2015-03-05", nullptr},
      {Day(2015, 3, 4), '-', Variant(1.5), varDate, "2015-03-02 12:00:00", nullptr},
      {Day(2015, 3, 4), '-', Day(2015, 3, 1), varDouble, "3", nullptr},
      {Variant(u"2015-03-05"), '-', Day(2015, 3, 4), varDouble, "1", nullptr},
      {Variant(TSQLTimeStamp{2015, 3, 4, 0, 0, 0, 0}), '+', Variant(1), varDate, "2015-03-05",
       nullptr},
      // logic: booleans stay booleans, integers combine bit by bit
      {Variant(true), '&', Variant(false), varBoolean, "False", nullptr},
      {Variant(true), '|', Variant(false), varBoolean, "True", nullptr},
      {Variant(true), '^', Variant(true), varBoolean, "False", nullptr},
      {Variant(true), '&', Variant(u"True"), varBoolean, "True", nullptr},
      {Variant(12), '&', Variant(10), varInteger, "8", nullptr},
      {Variant(12), '|', Variant(10), varInteger, "14", nullptr},
      {Variant(12), '^', Variant(10), varInteger, "6", nullptr},
      {Variant(int64_t(1) << 40), '|', Variant(1), varInt64, "1099511627777", nullptr},
      // arrays take part in no operation
      {VarArrayOf({1}), '+', Variant(1), varEmpty, nullptr, "Invalid variant operation"},
      {Variant(1), '&', VarArrayOf({1}), varEmpty, nullptr, "Invalid variant operation"},
  };
  // Each row either expects its exact error message or must run without throwing; ASSERT ends the
  // test rather than checking the kind and text of a result that was never set.
  for (const OpCase& c : cases) {
    SCOPED_TRACE(TypeName(c.a.VarType()) + " " + std::string(1, c.op) + " " +
                 TypeName(c.b.VarType()));
    if (c.error) {
      EXPECT_EQ(ErrorOf([&] { Apply(c.a, c.op, c.b); }), c.error);
      continue;
    }
    Variant r;
    ASSERT_EQ(ErrorOf([&] { r = Apply(c.a, c.op, c.b); }), "");
    // Kind names are compared rather than codes, so a mismatch prints readable names.
    EXPECT_EQ(TypeName(r.VarType()), TypeName(c.type));
    EXPECT_EQ(Text(r), c.text);
  }
}

// The two messages come from different classes: real division by zero throws EZeroDivide, while
// IntDiv and modulus throw EDivByZero.
TEST_F(VariantOpsTest, DivisionErrorsHaveThePlatformClasses) {
  EXPECT_THROW(Variant(1) / Variant(0), EZeroDivide);
  EXPECT_THROW(IntDiv(Variant(1), Variant(0)), EDivByZero);
  EXPECT_THROW(Variant(1) % Variant(0), EDivByZero);
}

TEST_F(VariantOpsTest, UnaryOperators) {
  struct Case {
    Variant result;
    TVarType type;
    const char* text;
  };
  // Negation widens like addition: -INT32_MIN does not fit Integer and becomes Int64, and
  // -INT64_MIN becomes Double. ~ is a logical not on Booleans and on text read as a Boolean, and
  // bitwise on integers: ~0 = -1, and "5" is read as Integer, so ~"5" = -6. Null and Empty pass
  // through unchanged.
  const Case cases[] = {
      {-Variant(5), varInteger, "-5"},
      {-Variant(INT32_MIN), varInt64, "2147483648"},
      {-Variant(INT64_MIN), varDouble, "9.22337203685478E18"},
      {-Variant(1.5f), varSingle, "-1.5"},
      {-Curr(15000), varCurrency, "-1.5"},
      {-Variant::Null(), varNull, ""},
      {-Variant(), varEmpty, ""},
      {-Variant(u"2.5"), varDouble, "-2.5"},
      {-Variant(StrToBcd(u"1.25")), varFMTBcd, "-1.25"},
      {~Variant(true), varBoolean, "False"},
      {~Variant(false), varBoolean, "True"},
      {~Variant(0), varInteger, "-1"},
      {~Variant(int64_t(0)), varInt64, "-1"},
      {~Variant(u"False"), varBoolean, "True"},
      {~Variant(u"5"), varInteger, "-6"},
      {~Variant::Null(), varNull, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypeName(c.result.VarType()), TypeName(c.type)) << c.text;
    EXPECT_EQ(Text(c.result), c.text);
  }
}

TEST_F(VariantOpsTest, CompoundAssignment) {
  Variant sum;
  // sum starts Empty, which acts as zero for +, so adding 1..4 leaves the Integer 10; += on two
  // texts concatenates, and on Null the result stays Null.
  for (int i = 1; i <= 4; ++i) sum += Variant(i);
  EXPECT_EQ(sum.VarType(), varInteger);
  EXPECT_EQ(sum.AsInteger(), 10);
  Variant text(u"a");
  text += Variant(u"b");
  EXPECT_EQ(text.AsString(), u"ab");
  Variant n = Variant::Null();
  n += Variant(1);
  EXPECT_TRUE(n.IsNull());
}

}  // namespace
}  // namespace rtl
