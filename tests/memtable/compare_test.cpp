// Value comparison: CompareFieldValues over every type it orders, the string
// rules (ordinal, locale-aware, prefix), the ordinal ANSI helpers and the ICU
// collators behind the locale rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "MemTableFixture.h"
#include "dataset/FieldClasses.h"
#include "memtable/compare/vynCollation.h"
#include "memtable/compare/vynCompare.h"
#include "memtable/vynMemTable.h"
#include "memtable/vynMemTypes.h"
#include "memtable/vynString.h"
#include "rtl/Bcd.h"
#include "rtl/CodePage.h"
#include "rtl/Extended.h"
#include "rtl/Utf.h"
#include "rtl/ValueTypes.h"

namespace vyn {
namespace {

using db::TFieldType;
using rtl::U;

// A stored value as it lies behind a slot's null byte.
struct Value {
  std::vector<uint8_t> Bytes;
  TvynValueRef Ref() const { return {Bytes.data(), static_cast<uint32_t>(Bytes.size())}; }
};

template <class T>
Value Num(T v) {
  Value out;
  out.Bytes.resize(sizeof v);
  std::memcpy(out.Bytes.data(), &v, sizeof v);
  return out;
}

// ANSI text (converted to the current ANSI code page) in a slot of `width` bytes.
Value Ansi(const char* utf8, size_t width = 41) {
  const std::string bytes = rtl::StringToAnsi(U(utf8));
  Value out;
  out.Bytes.assign(std::max(width, bytes.size()), 0);
  std::memcpy(out.Bytes.data(), bytes.data(), bytes.size());
  return out;
}

// UTF-16LE text in a slot of `units` code units (plus the terminator).
Value Wide(const char* utf8, size_t units = 40) {
  const rtl::String s = U(utf8);
  Value out;
  out.Bytes.assign(2 * std::max(units, s.size()) + 4, 0);
  for (size_t i = 0; i < s.size(); ++i) {
    out.Bytes[2 * i] = uint8_t(s[i]);
    out.Bytes[2 * i + 1] = uint8_t(s[i] >> 8);
  }
  return out;
}

Value Bcd(const char* text) { return Num(rtl::StrToBcd(U(text))); }

Value Stamp(int16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s, uint32_t f) {
  return Num(rtl::TSQLTimeStamp{y, mo, d, h, mi, s, f});
}

Value Ext(long double v) {
  Value out;
  out.Bytes.resize(10);
  rtl::LongDoubleToExtended80(v, out.Bytes.data());
  return out;
}

int Sign(int r) { return r < 0 ? -1 : r > 0 ? 1 : 0; }

struct NumericCase {
  const char* Name;
  TFieldType Type;
  Value Key;
  Value Record;
  int Expected;  // sign
};

TEST(CompareFieldValues, OrdersEveryNumericType) {
  const long double one = 1.0L;
  const std::vector<NumericCase> cases = {
      {"smallint negative", db::ftSmallint, Num<int16_t>(-5), Num<int16_t>(3), -1},
      {"smallint equal", db::ftSmallint, Num<int16_t>(7), Num<int16_t>(7), 0},
      {"word is unsigned", db::ftWord, Num<uint16_t>(65535), Num<uint16_t>(1), 1},
      {"boolean false<true", db::ftBoolean, Num<uint16_t>(0), Num<uint16_t>(1), -1},
      {"boolean 5 is true", db::ftBoolean, Num<uint16_t>(5), Num<uint16_t>(1), 0},
      {"boolean true>false", db::ftBoolean, Num<uint16_t>(1), Num<uint16_t>(0), 1},
      {"integer min", db::ftInteger, Num<int32_t>(INT32_MIN), Num<int32_t>(0), -1},
      {"autoinc", db::ftAutoInc, Num<int32_t>(10), Num<int32_t>(9), 1},
      {"shortint stored 32-bit", db::ftShortint, Num<int32_t>(-1), Num<int32_t>(1), -1},
      {"byte stored 32-bit", db::ftByte, Num<int32_t>(200), Num<int32_t>(100), 1},
      {"date days", db::ftDate, Num<int32_t>(5), Num<int32_t>(6), -1},
      {"time ms", db::ftTime, Num<int32_t>(1000), Num<int32_t>(1000), 0},
      {"longword is unsigned", db::ftLongWord, Num<uint32_t>(0xFFFFFFFFu), Num<uint32_t>(1), 1},
      {"largeint high bits", db::ftLargeint, Num<int64_t>(int64_t(1) << 40), Num<int64_t>(1), 1},
      {"largeint negative", db::ftLargeint, Num<int64_t>(-(int64_t(1) << 40)), Num<int64_t>(0), -1},
      {"float", db::ftFloat, Num(1.5), Num(1.25), 1},
      {"currency", db::ftCurrency, Num(-0.5), Num(0.5), -1},
      {"datetime fraction", db::ftDateTime, Num(45000.25), Num(45000.5), -1},
      {"extended beyond double", db::ftExtended, Ext(one + std::ldexp(one, -60)), Ext(one), 1},
      {"extended equal", db::ftExtended, Ext(-2.5L), Ext(-2.5L), 0},
      {"bcd beyond 4 decimals equal", db::ftBCD, Bcd("1.23451"), Bcd("1.23449"), 0},
      {"bcd 4th decimal", db::ftBCD, Bcd("1.2345"), Bcd("1.2346"), -1},
      {"fmtbcd sign", db::ftFMTBcd, Bcd("-2"), Bcd("1"), -1},
      {"bcd beyond fixed range", db::ftFMTBcd, Bcd("123456789012345678901234.6"),
       Bcd("123456789012345678901234.5"), 1},
      {"timestamp fractions", db::ftTimeStamp, Stamp(2020, 5, 1, 10, 0, 0, 100),
       Stamp(2020, 5, 1, 10, 0, 0, 200), -1},
      {"timestamp year first", db::ftTimeStamp, Stamp(2020, 1, 1, 0, 0, 0, 0),
       Stamp(2019, 12, 31, 23, 59, 59, 999), 1},
      {"timestamp month before day", db::ftOraTimeStamp, Stamp(2020, 2, 1, 0, 0, 0, 0),
       Stamp(2020, 1, 31, 0, 0, 0, 0), 1},
      {"timestamp equal", db::ftTimeStamp, Stamp(2020, 2, 1, 3, 4, 5, 6),
       Stamp(2020, 2, 1, 3, 4, 5, 6), 0},
  };
  for (const NumericCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bool full = false;
    EXPECT_EQ(Sign(CompareFieldValues(c.Key.Ref(), c.Record.Ref(), c.Type, 1024, {}, full)),
              c.Expected);
    EXPECT_TRUE(full);
    // Descending reverses every answer.
    full = false;
    EXPECT_EQ(Sign(CompareFieldValues(c.Key.Ref(), c.Record.Ref(), c.Type, 1024,
                                      {mtifoDescending}, full)),
              -c.Expected);
    EXPECT_TRUE(full);
  }
}

TEST(CompareFieldValues, UnorderedTypesAreEqualAndLeaveFullCompare) {
  const Value a = Num<int32_t>(1);
  const Value b = Num<int32_t>(2);
  for (TFieldType t : {db::ftBlob, db::ftBytes, db::ftADT, db::ftArray, db::ftGraphic}) {
    bool full = false;
    EXPECT_EQ(CompareFieldValues(a.Ref(), b.Ref(), t, 1024, {}, full), 0);
    EXPECT_FALSE(full);
    full = true;
    EXPECT_EQ(CompareFieldValues(a.Ref(), b.Ref(), t, 1024, {mtifoDescending}, full), 0);
    EXPECT_TRUE(full);
  }
}

// String cases run under both kinds of ANSI code page: a single-byte one and UTF-8.
class StringCompare : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    saved = rtl::AnsiCodePageName();
    rtl::SetAnsiCodePage(GetParam());
  }
  void TearDown() override { rtl::SetAnsiCodePage(saved.c_str()); }
  std::string saved;
};

struct StringCase {
  const char* Name;
  TFieldType Type;
  const char* Key;
  const char* Record;
  TvynifoOptions Options;
  int Expected;       // sign
  bool ExpectedFull;
};

TEST_P(StringCompare, TableOfCases) {
  const TvynifoOptions none;
  const std::vector<StringCase> cases = {
      // Prefix rule.
      {"partial prefix matches", db::ftString, "J", "JAPAN", {mtifoPartial}, 0, false},
      {"partial longer key greater", db::ftString, "JAPAN", "J", {mtifoPartial}, 1, false},
      {"partial same length", db::ftString, "JAPAN", "JAPAN", {mtifoPartial}, 0, true},
      {"partial mismatch", db::ftString, "JB", "JAPAN", {mtifoPartial}, 1, false},
      {"whole text without partial", db::ftString, "J", "JAPAN", none, -1, true},
      {"wide partial prefix", db::ftWideString, "J", "JAPAN", {mtifoPartial}, 0, false},
      {"wide partial longer key", db::ftWideString, "JAPAN", "J", {mtifoPartial}, 1, false},
      // Ordinal versus locale-aware.
      {"ansi ordinal upper first", db::ftString, "B", "a", {mtifoIgnoreLocale}, -1, true},
      {"ansi locale a before B", db::ftString, "B", "a", none, 1, true},
      {"wide ignore-locale still linguistic", db::ftWideString, "B", "a", {mtifoIgnoreLocale}, 1,
       true},
      {"fixedchar ordinal", db::ftFixedChar, "b", "a", {mtifoIgnoreLocale}, 1, true},
      {"guid ordinal", db::ftGuid, "{0A}", "{0B}", {mtifoIgnoreLocale}, -1, true},
      // Case.
      {"ordinal text folds a-z", db::ftString, "abc", "ABC",
       {mtifoIgnoreLocale, mtifoCaseInsensitive}, 0, true},
      {"ordinal text folds only a-z", db::ftString, "é", "É",
       {mtifoIgnoreLocale, mtifoCaseInsensitive}, 1, true},
      {"ordinal str keeps case", db::ftString, "abc", "ABC", {mtifoIgnoreLocale}, 1, true},
      {"locale ignore case", db::ftString, "abc", "ABC", {mtifoCaseInsensitive}, 0, true},
      {"locale case counts", db::ftString, "abc", "ABC", none, -1, true},
      {"wide ignore case", db::ftWideString, "ÄBC", "äbc", {mtifoCaseInsensitive}, 0, true},
      {"wide ignore case keeps accents", db::ftWideString, "ABC", "äbc", {mtifoCaseInsensitive},
       -1, true},
      // Accents, symbols, kana, width.
      {"accents count", db::ftString, "resume", "résumé", none, -1, true},
      {"ignore non-space", db::ftString, "resume", "résumé", {mtifoIgnoreNonSpace}, 0, true},
      {"ignore non-space keeps case", db::ftString, "Resume", "résumé", {mtifoIgnoreNonSpace}, 1,
       true},
      {"ignore non-space and case", db::ftString, "Resume", "résumé",
       {mtifoIgnoreNonSpace, mtifoCaseInsensitive}, 0, true},
      {"symbols count", db::ftString, "a-b", "ab", none, -1, true},
      {"ignore symbols", db::ftString, "a-b $c", "abc", {mtifoIgnoreSymbols}, 0, true},
      {"kana type counts", db::ftWideString, "ア", "あ", none, 1, true},
      {"ignore kana type", db::ftWideString, "ア", "あ", {mtifoIgnoreKanatype}, 0, true},
      {"width counts", db::ftWideString, "Ａ", "A", none, 1, true},
      {"ignore width", db::ftWideString, "Ａ", "A", {mtifoIgnoreWidth}, 0, true},
      {"ignore width keeps case", db::ftWideString, "Ａ", "a", {mtifoIgnoreWidth}, 1, true},
      // Descending.
      {"descending reverses", db::ftString, "a", "b", {mtifoDescending}, 1, true},
      {"descending partial", db::ftWideString, "JAPAN", "J", {mtifoPartial, mtifoDescending}, -1,
       false},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool wide = c.Type == db::ftWideString;
    const Value key = wide ? Wide(c.Key) : Ansi(c.Key);
    const Value rec = wide ? Wide(c.Record) : Ansi(c.Record);
    bool full = !c.ExpectedFull;
    EXPECT_EQ(Sign(CompareFieldValues(key.Ref(), rec.Ref(), c.Type, 1024, c.Options, full)),
              c.Expected);
    EXPECT_EQ(full, c.ExpectedFull);
  }
}

TEST_P(StringCompare, LongTextsCompareToTheirEnd) {
  // Longer than the inline conversion buffers: the last character decides.
  const std::string base(300, 'x');
  const Value a = Ansi((base + "a").c_str(), 0);
  const Value b = Ansi((base + "b").c_str(), 0);
  const Value wa = Wide((base + "a").c_str(), 0);
  const Value wb = Wide((base + "b").c_str(), 0);
  bool full = false;
  EXPECT_LT(CompareFieldValues(a.Ref(), b.Ref(), db::ftString, 1024, {}, full), 0);
  EXPECT_LT(CompareFieldValues(a.Ref(), b.Ref(), db::ftString, 1024, {mtifoIgnoreLocale}, full), 0);
  EXPECT_GT(CompareFieldValues(b.Ref(), a.Ref(), db::ftString, 1024, {mtifoIgnoreLocale}, full), 0);
  EXPECT_LT(CompareFieldValues(wa.Ref(), wb.Ref(), db::ftWideString, 1024, {}, full), 0);
}

INSTANTIATE_TEST_SUITE_P(CodePages, StringCompare, ::testing::Values("windows-1252", "UTF-8"));

TEST(CompareFieldValues, MultiByteAnsiPage) {
  const std::string saved = rtl::AnsiCodePageName();
  rtl::SetAnsiCodePage("windows-932");
  const Value kata = Ansi("ア");
  const Value hira = Ansi("あ");
  ASSERT_EQ(kata.Bytes[0], 0x83);  // two bytes per character
  bool full = false;
  EXPECT_GT(CompareFieldValues(kata.Ref(), hira.Ref(), db::ftString, 1041, {}, full), 0);
  EXPECT_EQ(CompareFieldValues(kata.Ref(), hira.Ref(), db::ftString, 1041, {mtifoIgnoreKanatype},
                               full),
            0);
  EXPECT_EQ(CompareFieldValues(Ansi("アイ").Ref(), Ansi("アイウ").Ref(), db::ftString, 1041,
                               {mtifoPartial, mtifoIgnoreLocale}, full),
            0);
  EXPECT_FALSE(full);
  // Longer than the inline buffer.
  std::string base;
  for (int i = 0; i < 200; ++i) base += "ア";
  const Value a = Ansi((base + "a").c_str(), 0);
  const Value b = Ansi((base + "b").c_str(), 0);
  EXPECT_LT(CompareFieldValues(a.Ref(), b.Ref(), db::ftString, 1041, {mtifoIgnoreLocale}, full), 0);
  EXPECT_LT(CompareFieldValues(a.Ref(), b.Ref(), db::ftString, 1041, {}, full), 0);
  rtl::SetAnsiCodePage(saved.c_str());
}

TEST(CompareFieldValues, TextWithoutTerminatorEndsAtItsSlot) {
  // A text that fills its slot to the last byte is read no further.
  const Value a{{'A', 'B', 'C'}};
  const Value b{{'A', 'B', 'D'}};
  bool full = false;
  EXPECT_LT(CompareFieldValues(a.Ref(), b.Ref(), db::ftString, 1024, {mtifoIgnoreLocale}, full), 0);
  const Value wa{{'A', 0, 'B', 0}};
  const Value wb{{'A', 0, 'B', 0, 'C', 0}};
  EXPECT_LT(CompareFieldValues(wa.Ref(), wb.Ref(), db::ftWideMemo, 1024, {}, full), 0);
  // A wide memo value ends at its first zero unit as well as at its length.
  const Value wz{{'A', 0, 'B', 0, 0, 0, 'Z', 0}};
  EXPECT_EQ(CompareFieldValues(wa.Ref(), wz.Ref(), db::ftWideMemo, 1024, {}, full), 0);
}

TEST(CompareFieldValues, LocaleIdentifierChoosesTheCollation) {
  // Swedish sorts "ö" after "z"; English sorts it with "o".
  const Value o = Wide("ö");
  const Value z = Wide("z");
  bool full = false;
  EXPECT_GT(CompareFieldValues(o.Ref(), z.Ref(), db::ftWideString, 1053, {}, full), 0);
  EXPECT_LT(CompareFieldValues(o.Ref(), z.Ref(), db::ftWideString, 1033, {}, full), 0);
  // Ignore-locale on a wide field falls back to the user default, not Swedish.
  EXPECT_LT(CompareFieldValues(o.Ref(), z.Ref(), db::ftWideString, 1053, {mtifoIgnoreLocale}, full),
            0);
}

TEST(CompareFieldValues, UnknownLocaleIsRefused) {
  const Value a = Ansi("a");
  const Value wa = Wide("a");
  for (int32_t id : {999999, 0xFFFF, -5}) {
    SCOPED_TRACE(id);
    bool full = false;
    try {
      CompareFieldValues(a.Ref(), a.Ref(), db::ftString, id, {}, full);
      ADD_FAILURE() << "no error";
    } catch (const EMemTableInvalidLocale& e) {
      EXPECT_STREQ(e.what(), "Invalid locale.");
    }
    EXPECT_THROW(CompareFieldValues(wa.Ref(), wa.Ref(), db::ftWideString, id, {}, full),
                 EMemTableLocaleError);
    // Ordinal comparison never asks for the locale.
    EXPECT_EQ(CompareFieldValues(a.Ref(), a.Ref(), db::ftString, id, {mtifoIgnoreLocale}, full), 0);
  }
}

struct AnsiCase {
  const char* A;
  const char* B;
  int Str;   // sign of CompareAnsiStr
  int Text;  // sign of CompareAnsiText
};

TEST(CompareAnsi, OrdinalAndCaseFolded) {
  const std::string saved = rtl::AnsiCodePageName();
  rtl::SetAnsiCodePage("windows-1252");
  const std::vector<AnsiCase> cases = {
      {"a", "B", 1, -1},          {"abc", "ABC", 1, 0},  {"ab", "abc", -1, -1},
      {"", "", 0, 0},             {"_", "a", -1, 1},     {"\xE9", "e", 1, 1},
      {"\xE9", "\xC9", 1, 1},     {"Zz", "zZ", -1, 0},
  };
  for (const AnsiCase& c : cases) {
    SCOPED_TRACE(std::string(c.A) + " / " + c.B);
    EXPECT_EQ(Sign(CompareAnsiStr(c.A, c.B)), c.Str);
    EXPECT_EQ(Sign(CompareAnsiText(c.A, c.B)), c.Text);
    EXPECT_EQ(Sign(CompareAnsiStr(c.A, std::strlen(c.A), c.B, std::strlen(c.B))), c.Str);
  }
  // windows-1252 0x80 is the euro sign (U+20AC): above every Latin-1 letter in UTF-16.
  EXPECT_GT(CompareAnsiStr("\x80", "\xFF"), 0);
  rtl::SetAnsiCodePage("UTF-8");
  // UTF-16 order: a supplementary character (surrogates) sorts before U+FFxx.
  EXPECT_LT(CompareAnsiStr("\xF0\x9F\x98\x80", "\xEF\xBD\x81"), 0);
  rtl::SetAnsiCodePage(saved.c_str());
}

TEST(Collation, ThreadsShareCollators) {
  // Several threads comparing with the same and different flag sets agree with
  // one thread's answers.
  const std::u16string a = u"r\u00e9sum\u00e9";
  const std::u16string b = u"Resume";
  auto run = [&](std::vector<int>& out) {
    for (int round = 0; round < 200; ++round)
      for (uint8_t flags = 0; flags < 32; ++flags)
        out.push_back(CollateUtf16(1024, flags, a.data(), a.size(), b.data(), b.size()));
  };
  std::vector<int> expected;
  run(expected);
  std::vector<std::vector<int>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back(run, std::ref(r));
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, expected);
  // Ignoring accents and case makes them equal; the default does not.
  EXPECT_EQ(CollateUtf16(1024, cfIgnoreNonSpace | cfIgnoreCase, a.data(), a.size(), b.data(),
                         b.size()),
            0);
  EXPECT_NE(CollateUtf16(1024, 0, a.data(), a.size(), b.data(), b.size()), 0);
}

TEST(Collation, IdenticalTextsAnswerWithoutTheCollatorButAsIt) {
  // Identical texts are answered at once; texts that differ, even only in
  // bytes the collator ignores or reads alike, still go to the collator, and an
  // unknown locale is refused either way.
  const std::string saved = rtl::AnsiCodePageName();
  rtl::SetAnsiCodePage("UTF-8");
  struct Case {
    const char* A;
    const char* B;
    uint8_t Flags;
    int Expected;
  };
  const Case cases[] = {
      {"abc", "abc", 0, 0},         {"", "", 0, 0},
      {"\xFF\xFE", "\xFF\xFE", 0, 0},  // invalid UTF-8, same bytes
      {"a", "A", 0, -1},            {"a", "A", cfIgnoreCase, 0},
      {"a\x01", "a", 0, 0},         // a control character the collator ignores
      {"e\xCC\x81", "\xC3\xA9", 0, 0},  // decomposed and composed e acute
      {"ab", "abc", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.A) + " / " + c.B);
    EXPECT_EQ(CollateAnsi(1024, c.Flags, c.A, std::strlen(c.A), c.B, std::strlen(c.B)), c.Expected);
    const std::u16string a = rtl::FromUtf8(c.A);
    const std::u16string b = rtl::FromUtf8(c.B);
    EXPECT_EQ(CollateUtf16(1024, c.Flags, a.data(), a.size(), b.data(), b.size()), c.Expected);
  }
  EXPECT_THROW(CollateAnsi(-5, 0, "a", 1, "a", 1), EMemTableInvalidLocale);
  EXPECT_THROW(CollateUtf16(-5, 0, u"a", 1, u"a", 1), EMemTableInvalidLocale);
  rtl::SetAnsiCodePage(saved.c_str());
}

TEST(Collation, RememberedPrefixesEqualFreshOnes) {
  // Prefixes are remembered per thread by text: asked again, in any order and
  // mixed with other flags, texts and forms, every prefix must be the one the
  // collator makes for that text. Reference values come from threads of their
  // own, one per text, where nothing was remembered before.
  std::vector<std::string> texts = {"", "a", "A", "b", "ab", "aB", "Ab", "resume", "Resume",
                                    "\xC3\xA9", "e", "E", "\xE7\x9A\x84\xE4\xB8\x80", "12", "012",
                                    std::string(46, 'x'), std::string(47, 'x'), std::string(60, 'y')};
  for (int i = 0; i < 200; ++i) texts.push_back(std::to_string(i * 7919 % 1000));
  // Short texts, whose first eight sort key bytes reach the case and accent
  // levels: there the flags change the prefix.
  for (char c = 'a'; c <= 'z'; ++c) {
    texts.push_back(std::string(1, c));
    texts.push_back(std::string(1, char(c - 32)));
    texts.push_back(std::string(1, c) + char(c - 32));
    texts.push_back(std::string(1, c) + "\xCC\x81");  // with a combining acute accent
  }
  const uint8_t flagSets[] = {0, cfIgnoreCase, cfIgnoreCase | cfIgnoreNonSpace};
  struct Prefixes {
    uint64_t Ansi[3];
    uint64_t Wide[3];
  };
  auto compute = [&](const std::string& text, Prefixes& out) {
    const std::u16string wide = rtl::FromUtf8(text);
    for (int f = 0; f < 3; ++f) {
      out.Ansi[f] = CollationPrefixAnsi(1024, flagSets[f], text.data(), text.size());
      out.Wide[f] = CollationPrefixUtf16(1024, flagSets[f], wide.data(), wide.size());
    }
  };
  const std::string saved = rtl::AnsiCodePageName();
  rtl::SetAnsiCodePage("UTF-8");
  std::vector<Prefixes> expected(texts.size());
  for (size_t i = 0; i < texts.size(); ++i)
    std::thread([&, i] { compute(texts[i], expected[i]); }).join();
  // The flags matter for these texts, so a prefix handed out for the wrong
  // flag set would show.
  EXPECT_NE(expected[1].Wide[0], expected[1].Wide[1]);  // "a", case counts or not
  EXPECT_EQ(expected[1].Wide[1], expected[2].Wide[1]);  // "a" = "A" ignoring case

  std::vector<size_t> order;
  for (int round = 0; round < 3; ++round)
    for (size_t i = 0; i < texts.size(); ++i) order.push_back((i * 37 + round * 11) % texts.size());
  for (size_t i : order) {
    SCOPED_TRACE(texts[i]);
    Prefixes got;
    compute(texts[i], got);
    for (int f = 0; f < 3; ++f) {
      EXPECT_EQ(got.Ansi[f], expected[i].Ansi[f]);
      EXPECT_EQ(got.Wide[f], expected[i].Wide[f]);
    }
    // The same text asked twice in a row (the second answer is the remembered one).
    const std::u16string wide = rtl::FromUtf8(texts[i]);
    EXPECT_EQ(CollationPrefixUtf16(1024, 0, wide.data(), wide.size()), expected[i].Wide[0]);
  }
  rtl::SetAnsiCodePage(saved.c_str());
}

// ---------------------------------------------------------------------------------
// CompareRecords over records laid out by a store. Records are written byte by
// byte (null byte + value, or a block for out-of-line values) so that each case
// shows exactly what lies in the slots.
class CompareRecordsTest : public ::testing::Test {
 protected:
  // N ftInteger (inline), S ftString 20 (out of line unless mtpfFast),
  // W ftWideString 10 (inline in every mode: Size <= 12).
  void Open(TvynPerformance performance) {
    table = memtest::MakeTable(
        {{u"N", db::ftInteger}, {u"S", db::ftString, 20}, {u"W", db::ftWideString, 10}}, false);
    table->SetPerformance(performance);
    table->Open();
  }
  void SetUp() override { Open(mtpfBalanced); }
  void TearDown() override {
    for (PvynRecord r : records) store()._InternalFreeRecord(r, true, false);
    records.clear();
    store().ClearAllRecords();
  }

  TvynCommon& store() { return table->Common(); }
  db::TField* F(const char16_t* name) { return table->FieldByName(name); }
  PvynRecord NewRecord() {
    PvynRecord r = store()._InternalAllocRecord();
    records.push_back(r);
    return r;
  }
  uint8_t* Slot(PvynRecord r, const char16_t* field) { return store().GetFieldPointer(r, F(field)); }
  void SetInt(PvynRecord r, int32_t v) {
    uint8_t* p = Slot(r, u"N");
    p[0] = 2;
    std::memcpy(p + 1, &v, sizeof v);
  }
  // Writes the text with its terminator, inline or as a block.
  void SetText(PvynRecord r, const std::string& text) {
    uint8_t* p = Slot(r, u"S");
    if (store().IsVarLengthField(F(u"S"))) {
      store().Blocks().Free(TvynCommon::SlotBlock(p));
      TvynCommon::SetSlotBlock(
          p, store().Blocks().AllocateCopy(text.c_str(), static_cast<uint32_t>(text.size() + 1)));
    } else {
      std::memcpy(p + 1, text.c_str(), text.size() + 1);
    }
    p[0] = 2;
  }
  void SetWide(PvynRecord r, const char* utf8) {
    const Value v = Wide(utf8, 10);
    uint8_t* p = Slot(r, u"W");
    p[0] = 2;
    std::memcpy(p + 1, v.Bytes.data(), v.Bytes.size());
  }
  // A record with N and S set (S omitted when text is null).
  PvynRecord Rec(int32_t n, const char* text) {
    PvynRecord r = NewRecord();
    SetInt(r, n);
    if (text) SetText(r, text);
    return r;
  }
  TvynFieldList List(const char16_t* text) {
    TvynFieldList list;
    list.Build(table.get(), text);
    return list;
  }
  int Compare(const TvynFieldList& list, PvynRecord key, PvynRecord rec, int maxFields = 0,
              bool partial = false, bool nullsUnequal = false) {
    return Sign(store().CompareRecords(list, maxFields, key, rec, partial, nullsUnequal));
  }

  std::unique_ptr<TvynMemTable> table;
  std::vector<PvynRecord> records;
};

TEST_F(CompareRecordsTest, NullsOrderLastAscendingAndFirstDescending) {
  struct Case {
    bool KeyNull, RecNull, Descending, NullsUnequal;
    int Expected;
  };
  // Two equal nulls let the next field (N: 1 against 2) decide.
  constexpr int kNext = -1;
  const std::vector<Case> cases = {
      {false, true, false, false, -1}, {true, false, false, false, 1},
      {true, true, false, false, kNext}, {true, true, false, true, -1},
      {false, true, true, false, 1},   {true, false, true, false, -1},
      {true, true, true, false, kNext}, {true, true, true, true, 1},
      {false, true, false, true, -1},  {true, false, true, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.KeyNull << c.RecNull << c.Descending << c.NullsUnequal);
    PvynRecord key = NewRecord();
    PvynRecord rec = NewRecord();
    if (!c.KeyNull) SetText(key, "M");
    if (!c.RecNull) SetText(rec, "M");
    SetInt(key, 1);
    SetInt(rec, 2);
    const TvynFieldList list = List(c.Descending ? u"S:D;N" : u"S;N");
    EXPECT_EQ(Compare(list, key, rec, 0, false, c.NullsUnequal), c.Expected);
  }
}

TEST_F(CompareRecordsTest, IgnoreNullKeyMatchesAnyValue) {
  const TvynFieldList list = List(u"S:N;N");  // S: extraction "N" = ignore null
  ASSERT_TRUE(list.Options(0).Contains(mtifoIgnoreNull));
  PvynRecord key = NewRecord();
  SetInt(key, 5);
  EXPECT_EQ(Compare(list, key, Rec(5, "anything")), 0);
  EXPECT_EQ(Compare(list, key, Rec(5, nullptr)), 0);
  EXPECT_EQ(Compare(list, key, Rec(6, "anything")), -1);  // the next field still counts
  // Without the option a null key orders after the value.
  EXPECT_EQ(Compare(List(u"S;N"), key, Rec(5, "anything")), 1);
}

TEST_F(CompareRecordsTest, MaxFieldsLimitsTheFieldsCompared) {
  const TvynFieldList list = List(u"N;S");
  PvynRecord key = Rec(1, "a");
  PvynRecord rec = Rec(1, "b");
  for (int maxFields : {0, 2, 3, -1}) EXPECT_EQ(Compare(list, key, rec, maxFields), -1) << maxFields;
  EXPECT_EQ(Compare(list, key, rec, 1), 0);
  EXPECT_EQ(Compare(list, nullptr, rec), 0);
  EXPECT_EQ(Compare(list, key, nullptr), 0);
}

TEST_F(CompareRecordsTest, PartialMatchStopsTheComparison) {
  const TvynFieldList list = List(u"S;N");
  PvynRecord key = Rec(1, "J");
  PvynRecord japan = Rec(2, "JAPAN");
  EXPECT_EQ(Compare(list, key, japan, 0, true), 0);  // N is not looked at
  EXPECT_EQ(Compare(list, key, japan, 0, false), -1);
  EXPECT_EQ(Compare(List(u"S:P;N"), key, japan), 0);
  EXPECT_EQ(Compare(list, japan, key, 0, true), 1);
  // A full-length partial match goes on to the next field.
  EXPECT_EQ(Compare(list, Rec(1, "JAPAN"), japan, 0, true), -1);
}

TEST_F(CompareRecordsTest, OnCompareFieldsReplacesValueComparison) {
  struct Call {
    db::TField* Field;
    TvynifoOptions Options;
    bool FullCompareIn;
    int ResultIn;
  };
  std::vector<Call> calls;
  table->OnCompareFields = [&](TvynCustomMemTable* ds, db::TField* fld, const uint8_t* keyValue,
                               const uint8_t* recValue, db::TFieldType type, TvynifoOptions options,
                               bool& fullCompare, int& result) {
    EXPECT_EQ(ds, table.get());
    calls.push_back({fld, options, fullCompare, result});
    if (type == db::ftInteger) {
      int32_t a, b;
      std::memcpy(&a, keyValue, 4);
      std::memcpy(&b, recValue, 4);
      result = b - a;  // reversed order
    } else {
      fullCompare = false;  // claims a partial match on the text
    }
  };
  const TvynFieldList list = List(u"N;S");
  EXPECT_EQ(Compare(list, Rec(1, "x"), Rec(2, "x")), 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Field, F(u"N"));
  EXPECT_EQ(calls[0].ResultIn, 0);
  EXPECT_TRUE(calls[0].FullCompareIn);

  calls.clear();
  // Text field: the handler's FullCompare False stops after it; the options it
  // sees carry the Partial argument.
  const TvynFieldList sn = List(u"S:C;N");
  EXPECT_EQ(Compare(sn, Rec(1, "x"), Rec(2, "y"), 0, true), 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Options, (TvynifoOptions{mtifoCaseInsensitive, mtifoPartial}));

  calls.clear();
  // Null pairs never reach the handler.
  EXPECT_EQ(Compare(sn, Rec(1, nullptr), Rec(1, "y")), 1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(CompareRecordsTest, OutOfLineValuesComeFromTheStoredRecord) {
  ASSERT_TRUE(store().IsVarLengthField(F(u"S")));
  // A stored record holding "KIWI"; a cursor buffer that shows it without its
  // own block (null byte set, no reference) reads the stored value.
  PvynRecord stored = store()._InternalAllocRecord();
  SetInt(stored, 1);
  SetText(stored, "KIWI");
  store().AppendRecord(stored);
  PvynRecord buffer = NewRecord();
  buffer->RecordID = stored->RecordID;
  buffer->UniqueRecordID = stored->UniqueRecordID;
  Slot(buffer, u"S")[0] = 2;
  const TvynFieldList list = List(u"S");
  EXPECT_EQ(Compare(list, buffer, Rec(0, "KIWI")), 0);
  EXPECT_EQ(Compare(list, buffer, Rec(0, "APPLE")), 1);
  EXPECT_EQ(Compare(list, Rec(0, "ZEBRA"), buffer), 1);

  // Without a record ID the value cannot be found.
  PvynRecord orphan = NewRecord();
  Slot(orphan, u"S")[0] = 2;
  EXPECT_EQ(memtest::ErrorText<EMemTableInvalidRecord>(
                [&] { store().CompareRecords(list, 0, orphan, Rec(0, "KIWI"), false, false); }),
            "Invalid record ");
}

TEST_F(CompareRecordsTest, CompressedValuesAreDecompressedFirst) {
  table.reset();
  Open(mtpfSmall);
  ASSERT_TRUE(store().IsCompressedField(F(u"S")));
  const TvynFieldList list = List(u"S");
  // Stored "1" stands for "ZEBRA", "2" for "APPLE".
  PvynRecord one = Rec(0, "1");
  PvynRecord two = Rec(0, "2");
  EXPECT_EQ(Compare(list, one, two), -1);  // the store's default leaves bytes as they are
  static const char kZebra[] = "ZEBRA";
  static const char kApple[] = "APPLE";
  int calls = 0;
  table->OnDecompressField = [&](TvynCustomMemTable*, db::TField* field, const uint8_t* buffer,
                                 int& size, const uint8_t*& result) {
    ++calls;
    EXPECT_EQ(field, F(u"S"));
    EXPECT_EQ(size, 2);
    const char* text = buffer[0] == '1' ? kZebra : kApple;
    result = reinterpret_cast<const uint8_t*>(text);
    size = 6;
  };
  EXPECT_EQ(Compare(list, one, two), 1);
  EXPECT_EQ(calls, 2);
}

TEST_F(CompareRecordsTest, DecompressedKeySurvivesTheRecordsDecompression) {
  table.reset();
  Open(mtpfSmall);
  const TvynFieldList list = List(u"S");
  PvynRecord one = Rec(0, "1");  // stands for "ZEBRA"
  PvynRecord two = Rec(0, "2");  // stands for "APPLE"
  // A handler that decompresses into one buffer of its own, reused on every
  // call: its result need stay valid only until the next call.
  char scratch[8] = {};
  table->OnDecompressField = [&](TvynCustomMemTable*, db::TField*, const uint8_t* buffer,
                                 int& size, const uint8_t*& result) {
    std::strcpy(scratch, buffer[0] == '1' ? "ZEBRA" : "APPLE");
    result = reinterpret_cast<const uint8_t*>(scratch);
    size = 6;
  };
  EXPECT_EQ(Compare(list, one, two), 1);
  EXPECT_EQ(Compare(list, two, one), -1);

  // OnCompareFields sees both decompressed values too.
  std::vector<std::string> seen;
  table->OnCompareFields = [&](TvynCustomMemTable*, db::TField*, const uint8_t* keyValue,
                               const uint8_t* recValue, db::TFieldType, TvynifoOptions, bool&,
                               int&) {
    seen.push_back(reinterpret_cast<const char*>(keyValue));
    seen.push_back(reinterpret_cast<const char*>(recValue));
  };
  Compare(list, one, two);
  EXPECT_EQ(seen, (std::vector<std::string>{"ZEBRA", "APPLE"}));
}

TEST_F(CompareRecordsTest, UsesTheStoreLocaleForText) {
  const TvynFieldList list = List(u"W");
  PvynRecord o = NewRecord();
  PvynRecord z = NewRecord();
  SetWide(o, "ö");
  SetWide(z, "z");
  EXPECT_EQ(Compare(list, o, z), -1);
  table->SetLocaleID(1053);  // Swedish
  EXPECT_EQ(Compare(list, o, z), 1);
  table->SetLocaleID(999999);
  EXPECT_THROW(store().CompareRecords(list, 0, o, z, false, false), EMemTableInvalidLocale);
}

TEST_F(CompareRecordsTest, InlineStringsInFastMode) {
  table.reset();
  Open(mtpfFast);
  ASSERT_FALSE(store().IsVarLengthField(F(u"S")));
  const TvynFieldList list = List(u"S:D;N");
  EXPECT_EQ(Compare(list, Rec(1, "b"), Rec(2, "a")), -1);
  EXPECT_EQ(Compare(list, Rec(1, "a"), Rec(2, "a")), -1);
  EXPECT_EQ(Compare(list, Rec(3, "a"), Rec(2, "a")), 1);
}

TEST(CompareRecordsLayout, ListBuiltBeforeOpeningUsesTheLayoutOfTheOpenTable) {
  rtl::TComponent form(nullptr);
  auto* table = new TvynMemTable(&form);
  for (const char16_t* name : {u"A", u"B"}) {
    auto* f = new db::TIntegerField(&form);
    f->SetFieldName(name);
    f->SetDataSet(table);
  }
  TvynFieldList list;
  list.Build(table, u"B");
  table->Open();
  TvynCommon& store = table->Common();
  db::TField* b = table->FieldByName(u"B");
  PvynRecord key = store._InternalAllocRecord();
  PvynRecord rec = store._InternalAllocRecord();
  const int32_t one = 1, two = 2;
  for (auto [r, v] : {std::pair{key, two}, std::pair{rec, one}}) {
    uint8_t* p = store.GetFieldPointer(r, b);
    p[0] = 2;
    std::memcpy(p + 1, &v, 4);
  }
  EXPECT_GT(store.CompareRecords(list, 0, key, rec, false, false), 0);
  store._InternalFreeRecord(key, true, false);
  store._InternalFreeRecord(rec, true, false);
}

}  // namespace
}  // namespace vyn
