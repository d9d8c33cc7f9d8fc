/*
 * Tests the string utilities: ordinal and case-folding comparison over UTF-16 units and unsigned
 * bytes, locale-aware comparison and case mapping, trimming, integer parsing and formatting,
 * one-based substring access, replacement, splitting, quoting and prefix or suffix checks. Most
 * tests are table-driven: a local case struct holds the inputs and expected results, and a loop
 * checks each function against them. Many loops also check the reverse argument order, a round
 * trip, or several entry points that must agree. The byte-string Ansi checks run only after
 * SetAnsiCodePage has been called in the same test, because those overloads read bytes through
 * that code page.
 */
#include "rtl/StrUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "rtl/CodePage.h"
#include "rtl/Exception.h"

using namespace rtl;

namespace {

// Reduces a comparison result to -1, 0 or 1, so only its sign is checked and not its size; for
// example, Sign(-32) is -1.
int Sign(int v) { return (v > 0) - (v < 0); }

// sign is the expected sign of comparing a with b. The loops also expect the negated sign when the
// arguments are swapped.
struct CompareCase {
  std::u16string a, b;
  int sign;
};

}  // namespace

TEST(StrUtilsCompare, CompareStrIsOrdinalByUtf16Units) {
  // Comparison is by raw UTF-16 unit: 'B' (0x42) sorts before 'a' (0x61). A surrogate unit 0xD800
  // sorts below U+E000 even though the pair encodes a higher code point. The last case is built
  // with an explicit length so its embedded zero is compared like any other unit.
  const std::vector<CompareCase> cases = {
      {u"", u"", 0},
      {u"", u"a", -1},
      {u"abc", u"abc", 0},
      {u"abc", u"abd", -1},
      {u"ab", u"abc", -1},
      {u"B", u"a", -1},                       // upper case before lower case
      {u"a", u"A", 1},
      {u"\u00E9", u"f", 1},                   // no linguistic ordering
      {u"\xD800\xDC00", u"\uE000", -1},       // units, not code points
      {std::u16string(u"a\0b", 3), std::u16string(u"a\0c", 3), -1},  // zero is just a unit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
    EXPECT_EQ(Sign(CompareStr(c.a, c.b)), c.sign);
    EXPECT_EQ(Sign(CompareStr(c.b, c.a)), -c.sign);
    EXPECT_EQ(SameStr(c.a, c.b), c.sign == 0);
  }
}

TEST(StrUtilsCompare, CompareTextFoldsOnlyAsciiLettersToUpperCase) {
  // Only a to z are mapped to upper case before the ordinal compare: "[" (0x5B) is above "z"
  // mapped to 'Z' (0x5A). A proper prefix such as "abc" sorts before "ABCD".
  const std::vector<CompareCase> cases = {
      {u"abc", u"ABC", 0},
      {u"DTYPE", u"dtype", 0},
      {u"a", u"B", -1},
      {u"abc", u"ABCD", -1},
      {u"_", u"a", 1},                        // 'a' folds to 'A' (0x41) < '_' (0x5F)
      {u"[", u"z", 1},
      {u"\u00E9", u"\u00C9", 1},              // accented letters are not folded
      {u"x1", u"X2", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
    EXPECT_EQ(Sign(CompareText(c.a, c.b)), c.sign);
    EXPECT_EQ(Sign(CompareText(c.b, c.a)), -c.sign);
    EXPECT_EQ(SameText(c.a, c.b), c.sign == 0);
  }
}

TEST(StrUtilsCompare, ByteOverloadsCompareUnsignedBytes) {
  // str and text hold the expected signs for CompareStr and CompareText. Bytes compare unsigned,
  // so 0xC9 < 0xE9, and neither is case-folded. "_" vs "a" flips sign between the two: 0x5F < 0x61
  // ordinally, but 0x5F > 0x41 once 'a' is folded.
  struct Case {
    std::string a, b;
    int str, text;
  };
  const std::vector<Case> cases = {
      {"abc", "ABC", 1, 0},
      {"\xE9", "a", 1, 1},    // 0xE9 is above every ASCII byte
      {"\xC9", "\xE9", -1, -1},
      {"J", "JAPAN", -1, -1},
      {"_", "a", -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(Sign(CompareStr(c.a, c.b)), c.str);
    EXPECT_EQ(Sign(CompareText(c.a, c.b)), c.text);
    EXPECT_EQ(SameText(c.a, c.b), c.text == 0);
    EXPECT_EQ(SameStr(c.a, c.b), c.str == 0);
  }
}

TEST(StrUtilsCompare, AnsiCompareIsLinguistic) {
  // The Ansi comparisons order "a" before "B" even though ordinal order puts "B" first.
  // Case-insensitive Ansi comparison folds accented letters too, yet still tells an accented
  // letter from its plain one.
  EXPECT_LT(AnsiCompareStr(u"a", u"B"), 0);  // ordinally "B" comes first
  EXPECT_NE(AnsiCompareStr(u"a", u"A"), 0);
  EXPECT_EQ(AnsiCompareStr(u"abc", u"abc"), 0);
  EXPECT_LT(AnsiCompareStr(u"cote", u"c\u00F4te"), 0);
  EXPECT_EQ(AnsiCompareText(u"\u00E9t\u00E9", u"\u00C9T\u00C9"), 0);
  EXPECT_NE(AnsiCompareText(u"e", u"\u00E9"), 0);  // accents still count
  EXPECT_LT(AnsiCompareText(u"apple", u"Banana"), 0);
  EXPECT_TRUE(AnsiSameText(u"Phrase", u"PHRASE"));

  // After the code page is set, the byte overloads read the two high bytes as a case pair, so they
  // compare equal ignoring case.
  SetAnsiCodePage("windows-1252");
  EXPECT_EQ(AnsiCompareText(std::string("\xE9"), std::string("\xC9")), 0);
  EXPECT_LT(AnsiCompareStr(std::string("a"), std::string("B")), 0);
}

TEST(StrUtilsCase, AsciiAndLocaleAwareCase) {
  // UpperCase and LowerCase change only ASCII letters, in both the UTF-16 and the byte overloads.
  // The Ansi versions use full case mapping, which can lengthen the text, as when "ß" becomes
  // "SS".
  EXPECT_EQ(UpperCase(u"stra\u00DFe \u00E9z"), u"STRA\u00DFE \u00E9Z");
  EXPECT_EQ(LowerCase(u"\u00C9AB"), u"\u00C9ab");
  EXPECT_EQ(UpperCase(std::string("a\xE9z")), "A\xE9Z");
  EXPECT_EQ(LowerCase(std::string("A\xC9Z")), "a\xC9z");
  EXPECT_EQ(AnsiUpperCase(u"stra\u00DFe \u00E9"), u"STRASSE \u00C9");
  EXPECT_EQ(AnsiLowerCase(u"\u00C0B\u0394"), u"\u00E0b\u03B4");
  SetAnsiCodePage("windows-1252");
  EXPECT_EQ(AnsiUpperCase(std::string("caf\xE9")), "CAF\xC9");
  EXPECT_EQ(AnsiLowerCase(std::string("CAF\xC9")), "caf\xE9");
}

TEST(StrUtilsTrim, RemovesBlanksAndControlCharacters) {
  struct Case {
    std::u16string in, both, left, right;
  };
  // Each case gives the expected result for Trim, TrimLeft and TrimRight. Every character up to
  // and including ' ' is removed, so NUL, tab, CR and 0x1F go; the case containing NUL is built
  // with an explicit length.
  const std::vector<Case> cases = {
      {u"", u"", u"", u""},
      {u"   ", u"", u"", u""},
      {u"abc", u"abc", u"abc", u"abc"},
      {u" \t a b \r\n", u"a b", u"a b \r\n", u" \t a b"},
      {std::u16string(u"\0x\x1F", 3), u"x", u"x\x1F", std::u16string(u"\0x", 2)},
      {u"\u00A0x\u00A0", u"\u00A0x\u00A0", u"\u00A0x\u00A0", u"\u00A0x\u00A0"},  // above ' '
      {u"DTYPE= 'J' ", u"DTYPE= 'J'", u"DTYPE= 'J' ", u"DTYPE= 'J'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(Trim(c.in), c.both);
    EXPECT_EQ(TrimLeft(c.in), c.left);
    EXPECT_EQ(TrimRight(c.in), c.right);
  }
  EXPECT_EQ(Trim(std::string("\t\xA0x \x01")), "\xA0x");  // bytes >= 0x80 stay
  EXPECT_EQ(TrimLeft(std::string("  x ")), "x ");
  EXPECT_EQ(TrimRight(std::string("  x ")), "  x");
}

TEST(StrUtilsIntegers, ParsesDecimalAndHexadecimal) {
  struct Case {
    std::u16string text;
    int32_t value;
  };
  // Leading spaces and a sign are accepted, and '$', "0x" and "x" introduce hexadecimal. Hex text
  // is read as a 32-bit pattern, so $FFFFFFFF gives -1 and $80000000 gives INT32_MIN. Each text is
  // checked through StrToInt, TryStrToInt and StrToIntDef.
  const std::vector<Case> cases = {
      {u"0", 0},          {u"123", 123},      {u"   42", 42},       {u"-17", -17},
      {u"+5", 5},         {u"007", 7},        {u"$FF", 255},        {u"$ff", 255},
      {u"0x1f", 31},      {u"0X10", 16},      {u"x10", 16},         {u"-$10", -16},
      {u"$FFFFFFFF", -1}, {u"$80000000", INT32_MIN},
      {u"2147483647", INT32_MAX},             {u"-2147483648", INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(StrToInt(c.text), c.value);
    int32_t v = 0;
    EXPECT_TRUE(TryStrToInt(c.text, v));
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(StrToIntDef(c.text, 99), c.value);
  }
}

TEST(StrUtilsIntegers, RefusesMalformedAndOutOfRangeText) {
  // Rejected are trailing blanks, a leading tab (unlike leading spaces), a prefix or sign with no
  // digits, fractions, exponents, a full-width digit, decimal values one past either 32-bit limit,
  // and hex wider than 32 bits.
  const std::vector<std::u16string> bad = {
      u"", u"   ", u"12 ", u"1a", u"\t1", u"--1", u"+", u"$", u"0x", u"$G",
      u"1.0", u"1e3", u"2147483648", u"-2147483649", u"$100000000", u"\uFF11",
  };
  for (const auto& text : bad) {
    SCOPED_TRACE(testing::PrintToString(text));
    int32_t v = 123;
    EXPECT_FALSE(TryStrToInt(text, v));
    EXPECT_EQ(v, 123);  // untouched on failure
    EXPECT_EQ(StrToIntDef(text, -7), -7);
    EXPECT_THROW(StrToInt(text), EConvertError);
  }
}

TEST(StrUtilsIntegers, ErrorMessageQuotesTheText) {
  try {
    StrToInt(u"12x");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    // The message wraps the input in single quotes, so empty input shows as ''.
    EXPECT_EQ(e.Message(), u"'12x' is not a valid integer value");
  }
  try {
    StrToInt64(u"");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'' is not a valid integer value");
  }
}

TEST(StrUtilsIntegers, SixtyFourBitRange) {
  // The 64-bit parser takes hex up to 16 digits, so $FFFFFFFF is now the positive 4294967295
  // rather than -1. The byte overload follows the same blank rules: a leading space passes and a
  // trailing one fails.
  EXPECT_EQ(StrToInt64(u"9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64(u"-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64(u"2147483648"), 2147483648LL);
  EXPECT_EQ(StrToInt64(u"$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64(u"$FFFFFFFF"), 4294967295LL);
  EXPECT_THROW(StrToInt64(u"9223372036854775808"), EConvertError);
  EXPECT_THROW(StrToInt64(u"$10000000000000000"), EConvertError);
  EXPECT_EQ(StrToInt64Def(u"-9223372036854775809", 5), 5);
  int64_t v = 0;
  EXPECT_TRUE(TryStrToInt64(std::string_view(" -12"), v));
  EXPECT_EQ(v, -12);
  EXPECT_FALSE(TryStrToInt64(std::string_view("12 "), v));
}

TEST(StrUtilsIntegers, FormatsDecimalAndHexadecimal) {
  struct Case {
    int64_t value;
    std::u16string text;
  };
  for (const Case& c : {Case{0, u"0"}, Case{-1, u"-1"}, Case{1234567890123, u"1234567890123"},
                        Case{INT64_MAX, u"9223372036854775807"},
                        Case{INT64_MIN, u"-9223372036854775808"}}) {
    EXPECT_EQ(IntToStr(c.value), c.text);
    // Parsing the formatted text must give the value back, including INT64_MIN, whose magnitude
    // has no positive int64.
    EXPECT_EQ(StrToInt64(IntToStr(c.value)), c.value);
  }
  // The second argument is a minimum digit count: shorter results get leading zeros and longer
  // ones are never cut. A negative value comes out as the full two's-complement width of its type,
  // 8 digits for int32 and 16 for int64.
  EXPECT_EQ(IntToHex(int32_t(255), 4), u"00FF");
  EXPECT_EQ(IntToHex(int32_t(0), 0), u"0");
  EXPECT_EQ(IntToHex(int32_t(0xABCDE), 2), u"ABCDE");
  EXPECT_EQ(IntToHex(int32_t(-1), 1), u"FFFFFFFF");
  EXPECT_EQ(IntToHex(int64_t(-1), 1), u"FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(int64_t(0x1234), 8), u"00001234");
}

TEST(StrUtilsSubstrings, PosAndCopyAreOneBasedAndClamped) {
  struct PosCase {
    std::u16string sub, s;
    size_t offset, pos;
  };
  // Pos returns the one-based index of the first match at or after offset, and 0 when there is
  // none, when the substring is empty or longer than the text, or when offset is 0 or past the
  // end. For example, searching "b" from offset 3 in "abcabc" finds the second b at 5.
  for (const PosCase& c : {PosCase{u"b", u"abcabc", 1, 2}, PosCase{u"b", u"abcabc", 3, 5},
                           PosCase{u"abc", u"abcabc", 2, 4}, PosCase{u"x", u"abc", 1, 0},
                           PosCase{u"", u"abc", 1, 0}, PosCase{u"a", u"", 1, 0},
                           PosCase{u"a", u"abc", 0, 0}, PosCase{u"c", u"abc", 4, 0},
                           PosCase{u"abcd", u"abc", 1, 0}}) {
    SCOPED_TRACE(testing::PrintToString(c.sub) + " in " + testing::PrintToString(c.s));
    EXPECT_EQ(Pos(c.sub, c.s, c.offset), c.pos);
  }
  EXPECT_EQ(Pos(std::string_view("=="), std::string_view("a==b"), 1), 2u);

  struct CopyCase {
    int64_t index, count;
    std::u16string result;
  };
  // Copy is one-based. An index below 1 is treated as 1, and the count is clamped to what remains,
  // so (4, 100) gives "def". A count of 0 or less, or an index past the end, gives empty text, and
  // a count of INT64_MAX does not overflow.
  for (const CopyCase& c : {CopyCase{1, 3, u"abc"}, CopyCase{2, 2, u"bc"}, CopyCase{0, 2, u"ab"},
                            CopyCase{-5, 1, u"a"}, CopyCase{4, 100, u"def"},
                            CopyCase{7, 1, u""}, CopyCase{2, 0, u""}, CopyCase{2, -1, u""},
                            CopyCase{1, INT64_MAX, u"abcdef"}}) {
    SCOPED_TRACE(std::to_string(c.index) + "," + std::to_string(c.count));
    EXPECT_EQ(Copy(u"abcdef", c.index, c.count), c.result);
  }
  EXPECT_EQ(Copy(std::string_view("abcdef"), 3, 2), "cd");
}

TEST(StrUtilsSubstrings, StringReplace) {
  struct Case {
    std::u16string s, from, to;
    TReplaceFlags flags;
    std::u16string result;
  };
  // Without rfReplaceAll only the first match changes. Searching resumes after each replacement,
  // so "aaa" becomes "ba" and "x" to "xx" happens once. An empty pattern leaves the text as it is,
  // and rfIgnoreCase also matches accented capitals.
  const std::vector<Case> cases = {
      {u"a-b-c", u"-", u"+", {}, u"a+b-c"},
      {u"a-b-c", u"-", u"+", {rfReplaceAll}, u"a+b+c"},
      {u"a-b-c", u"-", u"", {rfReplaceAll}, u"abc"},
      {u"aaa", u"aa", u"b", {rfReplaceAll}, u"ba"},          // no overlapping matches
      {u"abc", u"x", u"y", {rfReplaceAll}, u"abc"},
      {u"abc", u"", u"y", {rfReplaceAll}, u"abc"},
      {u"Select * FROM t from", u"from", u"in", {rfReplaceAll}, u"Select * FROM t in"},
      {u"Select * FROM t from", u"from", u"in", {rfReplaceAll, rfIgnoreCase},
       u"Select * in t in"},
      {u"\u00C9t\u00E9", u"\u00E9", u"e", {rfReplaceAll, rfIgnoreCase}, u"ete"},
      {u"x", u"x", u"xx", {rfReplaceAll}, u"xx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.s));
    EXPECT_EQ(StringReplace(c.s, c.from, c.to, c.flags), c.result);
  }
}

TEST(StrUtilsSubstrings, SplitString) {
  // Every character of the second argument is a delimiter. Empty input gives no items, but a
  // leading or trailing delimiter produces an empty item.
  EXPECT_EQ(SplitString(u"", u";"), std::vector<std::u16string>{});
  EXPECT_EQ(SplitString(u"a;b,c", u";,"), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_EQ(SplitString(u";a;", u";"), (std::vector<std::u16string>{u"", u"a", u""}));
  EXPECT_EQ(SplitString(u"abc", u";"), std::vector<std::u16string>{u"abc"});
}

TEST(StrUtilsQuotes, QuoteAndDequote) {
  EXPECT_EQ(QuotedStr(u"it's"), u"'it''s'");
  EXPECT_EQ(QuotedStr(u""), u"''");
  EXPECT_EQ(AnsiQuotedStr(u"say \"hi\"", u'"'), u"\"say \"\"hi\"\"\"");

  struct Case {
    std::u16string in, out;
  };
  // AnsiDequotedStr needs an opening quote at the start and a closing quote somewhere; otherwise
  // it returns the input unchanged, and a lone quote gives empty text. The second check requires
  // quoting then dequoting each output to return it as it was.
  for (const Case& c : {Case{u"'abc'", u"abc"}, Case{u"'it''s'", u"it's"}, Case{u"abc", u"abc"},
                        Case{u"''", u""}, Case{u"'", u""}, Case{u"", u""},
                        Case{u"'abc", u"'abc"},           // no closing quote: unchanged
                        Case{u"'abc'def", u"abc"},        // text after the closing quote dropped
                        Case{u"a'b'", u"a'b'"}}) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(AnsiDequotedStr(c.in, u'\''), c.out);
    EXPECT_EQ(AnsiDequotedStr(AnsiQuotedStr(c.out, u'\''), u'\''), c.out);  // round trip
  }
}

TEST(StrUtilsText, StartsEndsContains) {
  EXPECT_EQ(StringOfChar(u'*', 3), u"***");
  EXPECT_EQ(StringOfChar(u'*', 0), u"");

  struct Case {
    std::u16string sub, s;
    bool startsText, endsText, containsText, startsStr;
  };
  // The Text variants ignore case, accented letters included, while StartsStr compares ordinally.
  // An empty substring matches every position check. ContainsText takes the text first and the
  // substring second, the reverse of StartsText and EndsText.
  const std::vector<Case> cases = {
      {u"__mt__", u"__MT__ROWORDER_", true, false, true, false},
      {u"_", u"__MT__ROWORDER_", true, true, true, true},
      {u"roworder", u"__MT__ROWORDER_", false, false, true, false},
      {u"", u"abc", true, true, true, true},
      {u"abcd", u"abc", false, false, false, false},
      {u"\u00E9T\u00C9", u"\u00C9t\u00E9", true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sub) + " / " + testing::PrintToString(c.s));
    EXPECT_EQ(StartsText(c.sub, c.s), c.startsText);
    EXPECT_EQ(EndsText(c.sub, c.s), c.endsText);
    EXPECT_EQ(ContainsText(c.s, c.sub), c.containsText);
    EXPECT_EQ(StartsStr(c.sub, c.s), c.startsStr);
  }
  EXPECT_TRUE(EndsStr(u"_", u"A_"));
  EXPECT_FALSE(EndsStr(u"a_", u"A_"));
  EXPECT_TRUE(ContainsStr(u"abcabc", u"ca"));
  EXPECT_FALSE(ContainsStr(u"abc", u"C"));
}
