// Sort key prefixes of texts that begin with ASCII characters come from tables
// learned from the collator; they must be the collator's own bytes for every
// text, under every setting the ignore flags produce and in locales with and
// without contractions, expansions or reordering. The reference is the prefix
// the collator makes every time; stored 8-bit texts, which end at their first
// zero byte, give the prefix of the text before it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "memtable/compare/vynCollation.h"
#include "rtl/CodePage.h"
#include "rtl/Utf.h"

namespace vyn {
namespace {

// Every distinct collator setting the five flags lead to (strength, case level,
// alternate handling).
const uint8_t kFlagSets[] = {0,
                             cfIgnoreCase,
                             cfIgnoreKanaType,
                             cfIgnoreNonSpace,
                             cfIgnoreNonSpace | cfIgnoreCase,
                             cfIgnoreSymbols,
                             cfIgnoreSymbols | cfIgnoreCase,
                             cfIgnoreSymbols | cfIgnoreNonSpace,
                             cfIgnoreSymbols | cfIgnoreNonSpace | cfIgnoreCase,
                             cfIgnoreSymbols | cfIgnoreWidth};

// Root, English, and locales whose tailorings bring contractions that begin
// with ASCII letters (Danish, Czech, Hungarian, Lithuanian, Slovak, Spanish,
// Swedish, Polish), Japanese and Chinese tailorings, Turkish, Russian and Thai
// (other scripts first).
const int32_t kLocales[] = {127,  1024, 1033, 1030, 1029, 1038, 1063, 1051, 3082,
                            1053, 1045, 1041, 2052, 1055, 1049, 1054, 1031};

// Texts that probe the tables: every character alone and after a letter, runs
// of one character and of characters sharing a lead byte, ignorable controls,
// random mixes of classes, and ASCII texts that turn into non-ASCII at every
// position (characters that join a preceding letter in some locales).
std::vector<std::u16string> ProbeTexts() {
  std::vector<std::u16string> texts = {u"", u"NOUN", u"noun", u"Noun", u"12345", u"099999"};
  for (char16_t c = 1; c < 0x80; ++c) {
    texts.push_back(std::u16string(1, c));
    texts.push_back(std::u16string{u'a', c});
    texts.push_back(std::u16string{c, u'L', c});
    texts.push_back(std::u16string(9, c));
  }
  const std::u16string classes[] = {u"0123456789", u"abcdefghijklmnopqrstuvwxyz",
                                    u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", u" !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
                                    u"\x01\x02\x07\x09\x0A\x0D\x1F\x7F", u"chCHlLaAdDzZsS"};
  std::mt19937 rng(7);
  for (int i = 0; i < 700; ++i) {
    const std::u16string& a = classes[rng() % 6];
    const std::u16string& b = classes[rng() % 6];
    std::u16string t;
    const size_t length = rng() % 14;
    for (size_t k = 0; k < length; ++k) {
      const std::u16string& from = rng() % 3 == 0 ? b : a;
      t.push_back(from[rng() % from.size()]);
    }
    texts.push_back(t);
  }
  const char16_t foreign[] = {u'\u00B7', u'\u0301', u'\u030C', u'\u00E9', u'\u65E5', u'\uFFFD',
                              u'\u0308', u'\u0387'};
  for (const std::u16string base : {u"abcdefghijkl", u"LLLLLLLLLLLL", u"chcsdzsaaLl1",
                                    u"1234567890!!", u"  -- ::  ''"}) {
    for (size_t at = 0; at <= base.size(); ++at) {
      for (char16_t f : foreign) {
        std::u16string t = base;
        t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), f);
        texts.push_back(t);
      }
    }
  }
  return texts;
}

TEST(AsciiSortKey, PrefixesAreTheCollatorsOwnBytes) {
  const std::vector<std::u16string> texts = ProbeTexts();
  const std::string saved = rtl::AnsiCodePageName();
  int withTables = 0;
  for (const char* page : {"UTF-8", "windows-1252"}) {
    rtl::SetAnsiCodePage(page);
    for (int32_t locale : kLocales) {
      // The single-byte page only changes how the bytes reach the tables.
      if (std::string(page) != "UTF-8" && locale != 127 && locale != 1031) continue;
      for (uint8_t flags : kFlagSets) {
        SCOPED_TRACE(testing::Message() << page << " locale " << locale << " flags " << int(flags));
        withTables += CollationHasAsciiTables(locale, flags);
        // Twice: the first round teaches the per-thread memo the lower-level
        // bytes of each class sequence, the second answers from it for texts
        // other than the ones it learned from.
        for (int round = 0; round < 2; ++round) {
          for (size_t i = 0; i < texts.size(); ++i) {
            const std::u16string& t = texts[(i * 7 + round * 131) % texts.size()];
            const uint64_t expected = CollationPrefixByCollatorUtf16(locale, flags, t.data(), t.size());
            ASSERT_EQ(CollationPrefixUtf16(locale, flags, t.data(), t.size()), expected)
                << rtl::ToUtf8(t);
            // The same text as ANSI bytes (windows-1252 cannot hold every probe).
            const std::string ansi = rtl::StringToAnsi(t);
            if (rtl::AnsiToString(ansi) != t) continue;
            ASSERT_EQ(CollationPrefixAnsi(locale, flags, ansi.data(), ansi.size()), expected)
                << rtl::ToUtf8(t);
            // As a stored text: ended by the buffer, or by a zero byte with
            // bytes behind it that must not count (a non-ASCII one first).
            TvynCollatorEntry* entry = FindCollator(locale, flags);
            ASSERT_EQ(CollationPrefixAnsiUpToZero(entry, ansi.data(), ansi.size()), expected)
                << rtl::ToUtf8(t);
            const std::string stored = ansi + std::string("\0\xE9" "b\x80\0z", 6);
            ASSERT_EQ(CollationPrefixAnsiUpToZero(entry, stored.data(), stored.size()), expected)
                << rtl::ToUtf8(t);
          }
        }
      }
    }
  }
  rtl::SetAnsiCodePage(saved.c_str());
  // The tables are in use for most collators (otherwise the above checks nothing
  // new), and the root collation has them under every setting.
  for (uint8_t flags : kFlagSets) EXPECT_TRUE(CollationHasAsciiTables(127, flags)) << int(flags);
  EXPECT_GT(withTables, 100);
}

TEST(AsciiSortKey, LocalesWithAsciiContractionsUseTheCollator) {
  // Danish "aa" and Czech "ch" are contractions of ASCII letters: no table can
  // give their weights character by character.
  EXPECT_FALSE(CollationHasAsciiTables(1030, 0));
  EXPECT_FALSE(CollationHasAsciiTables(1029, 0));
  for (const std::u16string t : {u"aa", u"ach", u"chata", u"hrad", u"aaaaaaaaaaaa"}) {
    EXPECT_EQ(CollationPrefixUtf16(1030, 0, t.data(), t.size()),
              CollationPrefixByCollatorUtf16(1030, 0, t.data(), t.size()));
    EXPECT_EQ(CollationPrefixUtf16(1029, 0, t.data(), t.size()),
              CollationPrefixByCollatorUtf16(1029, 0, t.data(), t.size()));
  }
}

}  // namespace
}  // namespace vyn
