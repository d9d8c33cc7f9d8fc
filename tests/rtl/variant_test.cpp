// Variant: kinds, conversions, comparison and arithmetic across kinds.
#include "rtl/Variant.h"

#include <gtest/gtest.h>

#include "VariantTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>

#include "rtl/Bcd.h"
#include "rtl/CodePage.h"
#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"
#include "rtl/Utf.h"

namespace rtl {
namespace {

using VariantTest = VariantFixture;

TEST_F(VariantTest, ConstructorsPickThePlatformKinds) {
  struct Case {
    Variant v;
    TVarType type;
  };
  TBcd bcd = StrToBcd(u"1.5");
  // Unassigned and Null() are other spellings of Empty and Null; int64_t and long long both map to
  // varInt64; narrow character text gives varString and UTF-16 text gives varUString.
  const Case cases[] = {
      {Variant(), varEmpty},
      {Unassigned, varEmpty},
      {Variant::Null(), varNull},
      {Null(), varNull},
      {Variant(true), varBoolean},
      {Variant(static_cast<signed char>(-1)), varShortInt},
      {Variant(static_cast<unsigned char>(1)), varByte},
      {Variant(static_cast<short>(1)), varSmallint},
      {Variant(static_cast<unsigned short>(1)), varWord},
      {Variant(1), varInteger},
      {Variant(1u), varLongWord},
      {Variant(int64_t(1)), varInt64},
      {Variant(1LL), varInt64},
      {Variant(uint64_t(1)), varUInt64},
      {Variant(1.5f), varSingle},
      {Variant(1.5), varDouble},
      {Variant(Currency::FromRaw(15000)), varCurrency},
      {Variant::Date(1.0), varDate},
      {Variant(u"x"), varUString},
      {Variant(String(u"x")), varUString},
      {Variant("x"), varString},
      {Variant(AnsiString("x")), varString},
      {Variant(TSQLTimeStamp{2020, 1, 2, 3, 4, 5, 6}), varSQLTimeStamp},
      {Variant(bcd), varFMTBcd},
      {VarArrayOf({1, 2}), varArray | varVariant},
      {VarArrayCreate({0, 3}, varByte), varArray | varByte},
  };
  for (const Case& c : cases) {
    // On failure the expected kind's name is streamed out to identify the row.
    EXPECT_EQ(c.v.VarType(), c.type) << TypeName(c.type);
  }
}

// These names are the ones that appear inside conversion error messages; an array kind reads
// "Array " followed by its element kind's name.
TEST_F(VariantTest, KindNames) {
  EXPECT_EQ(TypeName(varEmpty), "Empty");
  EXPECT_EQ(TypeName(varNull), "Null");
  EXPECT_EQ(TypeName(varInteger), "Integer");
  EXPECT_EQ(TypeName(varUInt64), "UInt64");
  EXPECT_EQ(TypeName(varString), "String");
  EXPECT_EQ(TypeName(varUString), "UnicodeString");
  EXPECT_EQ(TypeName(varArray | varByte), "Array Byte");
  EXPECT_EQ(TypeName(varSQLTimeStamp), "SQLTimeStampVariantType");
  EXPECT_EQ(TypeName(varFMTBcd), "FMTBcdVariantType");
}

TEST_F(VariantTest, Predicates) {
  struct Case {
    Variant v;
    bool null, empty, str, ordinal, flt, numeric, array;
  };
  // Booleans count as ordinal and numeric, Currency counts as float and numeric, Date is neither
  // float nor numeric, and VarIsClear agrees with VarIsEmpty on every row.
  const Case cases[] = {
      {Variant(), false, true, false, false, false, false, false},
      {Variant::Null(), true, false, false, false, false, false, false},
      {Variant(true), false, false, false, true, false, true, false},
      {Variant(7), false, false, false, true, false, true, false},
      {Variant(uint64_t(7)), false, false, false, true, false, true, false},
      {Variant(1.5), false, false, false, false, true, true, false},
      {Variant(Currency::FromRaw(1)), false, false, false, false, true, true, false},
      {Variant::Date(3), false, false, false, false, false, false, false},
      {Variant(u"a"), false, false, true, false, false, false, false},
      {Variant("a"), false, false, true, false, false, false, false},
      {VarArrayOf({1}), false, false, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TypeName(c.v.VarType()));
    EXPECT_EQ(VarIsNull(c.v), c.null);
    EXPECT_EQ(VarIsEmpty(c.v), c.empty);
    EXPECT_EQ(VarIsClear(c.v), c.empty);
    EXPECT_EQ(VarIsEmptyOrNull(c.v), c.null || c.empty);
    EXPECT_EQ(VarIsStr(c.v), c.str);
    EXPECT_EQ(VarIsOrdinal(c.v), c.ordinal);
    EXPECT_EQ(VarIsFloat(c.v), c.flt);
    EXPECT_EQ(VarIsNumeric(c.v), c.numeric);
    EXPECT_EQ(VarIsArray(c.v), c.array);
  }
}

TEST_F(VariantTest, VarToStrOfEveryKind) {
  struct Case {
    Variant v;
    const char* text;
  };
  // Empty and Null both print as empty text; 1e20 prints in exponent form; Single 0.1f prints as
  // "0.1"; a Date shows its time only when the time is non-zero; BCD drops the trailing zero of
  // "-12.50".
  const Case cases[] = {
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(-42), "-42"},
      {Variant(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {Variant(INT64_MIN), "-9223372036854775808"},
      {Variant(1.5), "1.5"},
      {Variant(0.1f), "0.1"},
      {Variant(1e20), "1E20"},
      {Variant(Currency::FromRaw(-12345)), "-1.2345"},
      {Variant::Date(EncodeDate(2015, 3, 4)), "2015-03-04"},
      {Variant::Date(EncodeDate(2015, 3, 4) + EncodeTime(13, 5, 6, 0)), "2015-03-04 13:05:06"},
      {Variant(u"h\u00e9"), "h\u00e9"},
      {Variant("h\xe9"), "h\u00e9"},  // windows-1252 byte
      {Variant(TSQLTimeStamp{2020, 1, 2, 3, 4, 5, 0}), "2020-01-02 03:04:05"},
      {Variant(StrToBcd(u"-12.50")), "-12.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.v), c.text) << TypeName(c.v.VarType());
  }
  // VarToStrDef uses the default only for Null and Empty; zero prints normally.
  EXPECT_EQ(ToUtf8(VarToStrDef(Variant::Null(), u"n/a")), "n/a");
  EXPECT_EQ(ToUtf8(VarToStrDef(Variant(), u"n/a")), "n/a");
  EXPECT_EQ(ToUtf8(VarToStrDef(Variant(0), u"n/a")), "0");
  // Arrays cannot be turned into text; the message names the array kind.
  EXPECT_EQ(ErrorOf([] { VarToStr(VarArrayOf({1})); }),
            "Could not convert variant of type (Array Variant) into type (UnicodeString)");
}

// One conversion: the source value, the target kind, and either the text of
// the expected result or the expected error message.
struct ConvCase {
  Variant from;
  // The target kind passed to VarAsType.
  TVarType to;
  const char* result;  // VarToStr of the result, when no error
  const char* error;   // nullptr when the conversion succeeds
};

TEST_F(VariantTest, VarAsTypeTable) {
  // Reals, Currency, text and BCD all round half to even on the way to integers: 2.5→2, 3.5→4,
  // -2.5→-2, "4.5"→4, 123.5→124. Empty becomes 0, False or empty text, while Null fails. Failures
  // split into cast errors (unreadable text) and overflow errors (value outside the target range).
  // "1,25" fails because '.' is the decimal separator here. Currency rounds to four decimals:
  // 1.23456→1.2346.
  const ConvCase cases[] = {
      // to integers
      {Variant(), varInteger, "0", nullptr},
      {Variant::Null(), varInteger, nullptr,
       "Could not convert variant of type (Null) into type (Integer)"},
      {Variant(true), varInteger, "-1", nullptr},
      {Variant(2.5), varInteger, "2", nullptr},  // half to even
      {Variant(3.5), varInteger, "4", nullptr},
      {Variant(-2.5), varInteger, "-2", nullptr},
      {Variant(Currency::FromRaw(25000)), varInteger, "2", nullptr},
      {Variant(Currency::FromRaw(35000)), varInteger, "4", nullptr},
      {Variant(u" 42"), varInteger, "42", nullptr},
      {Variant(u"4.5"), varInteger, "4", nullptr},
      {Variant(u"True"), varInteger, "-1", nullptr},
      {Variant(u"abc"), varInteger, nullptr,
       "Could not convert variant of type (UnicodeString) into type (Integer)"},
      {Variant("abc"), varInt64, nullptr,
       "Could not convert variant of type (String) into type (Int64)"},
      {Variant(40000), varSmallint, nullptr,
       "Overflow while converting variant of type (Integer) into type (Smallint)"},
      {Variant(-1), varByte, nullptr,
       "Overflow while converting variant of type (Integer) into type (Byte)"},
      {Variant(255), varByte, "255", nullptr},
      {Variant(1e10), varInteger, nullptr,
       "Overflow while converting variant of type (Double) into type (Integer)"},
      {Variant(1e10), varInt64, "10000000000", nullptr},
      {Variant(u"9223372036854775808"), varInt64, nullptr,
       "Overflow while converting variant of type (UnicodeString) into type (Int64)"},
      {Variant(u"18446744073709551615"), varUInt64, "18446744073709551615", nullptr},
      {Variant(-1), varUInt64, nullptr,
       "Overflow while converting variant of type (Integer) into type (UInt64)"},
      {Variant(std::numeric_limits<uint64_t>::max()), varInt64, nullptr,
       "Overflow while converting variant of type (UInt64) into type (Int64)"},
      {Variant(4294967295u), varLongWord, "4294967295", nullptr},
      {Variant(StrToBcd(u"123.5")), varInteger, "124", nullptr},
      // to reals
      {Variant(), varDouble, "0", nullptr},
      {Variant(7), varDouble, "7", nullptr},
      {Variant(u"1.25"), varDouble, "1.25", nullptr},
      {Variant(u"1,25"), varDouble, nullptr,
       "Could not convert variant of type (UnicodeString) into type (Double)"},
      {Variant(Currency::FromRaw(12345)), varDouble, "1.2345", nullptr},
      {Variant::Date(2.5), varDouble, "2.5", nullptr},
      {Variant(1e300), varSingle, nullptr,
       "Overflow while converting variant of type (Double) into type (Single)"},
      {Variant(0.5), varSingle, "0.5", nullptr},
      // to currency
      {Variant(12), varCurrency, "12", nullptr},
      {Variant(1.23456), varCurrency, "1.2346", nullptr},
      {Variant(u"3.14159"), varCurrency, "3.1416", nullptr},
      {Variant(1e300), varCurrency, nullptr,
       "Overflow while converting variant of type (Double) into type (Currency)"},
      {Variant(INT64_MAX), varCurrency, nullptr,
       "Overflow while converting variant of type (Int64) into type (Currency)"},
      {Variant(StrToBcd(u"2.5")), varCurrency, "2.5", nullptr},
      // to boolean
      {Variant(), varBoolean, "False", nullptr},
      {Variant(0), varBoolean, "False", nullptr},
      {Variant(-3), varBoolean, "True", nullptr},
      {Variant(0.5), varBoolean, "True", nullptr},
      {Variant(u"true"), varBoolean, "True", nullptr},
      {Variant(u"FALSE"), varBoolean, "False", nullptr},
      {Variant(u"0"), varBoolean, "False", nullptr},
      {Variant(u"2"), varBoolean, "True", nullptr},
      {Variant(u"yes"), varBoolean, nullptr,
       "Could not convert variant of type (UnicodeString) into type (Boolean)"},
      // to date
      {Variant(u"2015-03-04"), varDate, "2015-03-04", nullptr},
      {Variant(u"2015-03-04 10:11:12"), varDate, "2015-03-04 10:11:12", nullptr},
      {Variant(u"not a date"), varDate, nullptr,
       "Could not convert variant of type (UnicodeString) into type (Date)"},
      {Variant(42068), varDate, "2015-03-05", nullptr},
      {Variant(TSQLTimeStamp{2015, 3, 4, 0, 0, 0, 0}), varDate, "2015-03-04", nullptr},
      // to text
      {Variant(12), varUString, "12", nullptr},
      {Variant(12), varString, "12", nullptr},
      {Variant::Null(), varUString, nullptr,
       "Could not convert variant of type (Null) into type (UnicodeString)"},
      {Variant(), varUString, "", nullptr},
      // to the custom kinds
      {Variant(u"12.345"), varFMTBcd, "12.345", nullptr},
      {Variant(Currency::FromRaw(15000)), varFMTBcd, "1.5", nullptr},
      {Variant(u"x"), varFMTBcd, nullptr,
       "Could not convert variant of type (UnicodeString) into type (FMTBcdVariantType)"},
      {Variant::Date(EncodeDate(2001, 2, 3)), varSQLTimeStamp, "2001-02-03", nullptr},
      // arrays convert to nothing else
      {VarArrayOf({1}), varInteger, nullptr,
       "Could not convert variant of type (Array Variant) into type (Integer)"},
      {Variant(1), varArray | varVariant, nullptr,
       "Could not convert variant of type (Integer) into type (Array Variant)"},
  };
  for (const ConvCase& c : cases) {
    SCOPED_TRACE(TypeName(c.from.VarType()) + " -> " + TypeName(c.to) + " from \"" +
                 Text(c.from.IsArray() ? Variant() : c.from) + "\"");
    if (c.error) {
      EXPECT_EQ(ErrorOf([&] { VarAsType(c.from, c.to); }), c.error);
    } else {
      Variant r;
      ASSERT_EQ(ErrorOf([&] { r = VarAsType(c.from, c.to); }), "");
      // The result must have the target kind, except that a varOleStr target is expected back as
      // varUString.
      EXPECT_EQ(r.VarType(), c.to == varOleStr ? varUString : c.to);
      EXPECT_EQ(Text(r), c.result);
    }
  }
}

TEST_F(VariantTest, ConversionErrorsAreVariantErrors) {
  // A cast failure is caught both as EVariantTypeCastError and as EVariantError; an out-of-range
  // value throws EVariantOverflowError, and Null read as a Double or a date is a cast failure.
  EXPECT_THROW(VarAsType(Variant(u"x"), varInteger), EVariantTypeCastError);
  EXPECT_THROW(VarAsType(Variant(u"x"), varInteger), EVariantError);
  EXPECT_THROW(VarAsType(Variant(1e10), varInteger), EVariantOverflowError);
  EXPECT_THROW(Variant::Null().AsDouble(), EVariantTypeCastError);
  EXPECT_THROW(VarToDateTime(Variant::Null()), EVariantTypeCastError);
}

TEST_F(VariantTest, MemberConversionsFollowTheSameRules) {
  EXPECT_EQ(Variant(u"17").AsInteger(), 17);
  EXPECT_EQ(Variant(2.5).AsInt64(), 2);
  EXPECT_EQ(Variant(u"18446744073709551615").AsUInt64(), std::numeric_limits<uint64_t>::max());
  EXPECT_DOUBLE_EQ(Variant(Currency::FromRaw(5)).AsDouble(), 0.0005);
  // AsCurrency rounds half to even at four decimals: 1.00005 gives raw 10000 and 1.00015 gives raw
  // 10002.
  EXPECT_EQ(Variant(u"1.00005").AsCurrency().Value, 10000);  // half to even at 4 places
  EXPECT_EQ(Variant(u"1.00015").AsCurrency().Value, 10002);
  EXPECT_EQ(Variant(1.00004).AsCurrency().Value, 10000);
  EXPECT_TRUE(Variant(u"True").AsBoolean());
  EXPECT_DOUBLE_EQ(Variant(u"2015-03-04").AsDateTime(), EncodeDate(2015, 3, 4));
  EXPECT_EQ(Variant(u"\u20ac").AsAnsiString(), "\x80");  // windows-1252 euro
  // AsString turns Null into empty text, while VarAsType to UnicodeString fails on Null.
  EXPECT_EQ(Variant::Null().AsString(), u"");
  TSQLTimeStamp ts = Variant(u"2020-05-06 07:08:09").AsSQLTimeStamp();
  EXPECT_EQ(ts.Year, 2020);
  EXPECT_EQ(ts.Month, 5);
  EXPECT_EQ(ts.Second, 9);
  EXPECT_EQ(BcdToStr(Variant(7).AsBcd()), u"7");
}

TEST_F(VariantTest, TextConversionsFollowTheFormatSettings) {
  // Once ',' is the decimal separator, "1,5" parses, 1.5 prints as "1,5", and "1.5" no longer
  // parses.
  FormatSettings().DecimalSeparator = u',';
  EXPECT_DOUBLE_EQ(Variant(u"1,5").AsDouble(), 1.5);
  EXPECT_EQ(Text(Variant(1.5)), "1,5");
  EXPECT_THROW(Variant(u"1.5").AsDouble(), EVariantTypeCastError);
  // Date text follows ShortDateFormat and DateSeparator, so "04/03/2015" is read day first.
  FormatSettings().ShortDateFormat = u"dd/mm/yyyy";
  FormatSettings().DateSeparator = u'/';
  EXPECT_DOUBLE_EQ(Variant(u"04/03/2015").AsDateTime(), EncodeDate(2015, 3, 4));
}

}  // namespace
}  // namespace rtl
