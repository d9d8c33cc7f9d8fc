/*
 * Tests the ANSI code page layer: choosing the process-wide page and detecting it from the locale,
 * converting text to bytes and back through that page or a named one, cutting byte strings without
 * splitting a character, and mapping blob bytes to text. Tests that change the page use
 * AnsiPageTest, which records the page name before the test and sets it again afterwards.
 * Detection is checked in child processes because it happens once per process. The last test
 * converts with named pages from several threads at once.
 */
#include "rtl/CodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "rtl/Exception.h"

using namespace rtl;

namespace {

// Every test that depends on the ANSI page sets it; this puts back whatever
// the previous test left, so the order of tests does not matter.
class AnsiPageTest : public ::testing::Test {
 protected:
  // The page is recorded by name and put back by name, so TearDown goes through the same
  // SetAnsiCodePage path as the tests.
  void SetUp() override { FSaved = AnsiCodePageName(); }
  void TearDown() override { SetAnsiCodePage(FSaved.c_str()); }

 private:
  std::string FSaved;
};

// Byte b sits at index b for all 256 values, including the zero byte, so a round trip checks every
// possible byte.
std::string AllBytes() {
  std::string bytes(256, '\0');
  for (int b = 0; b < 256; ++b) bytes[b] = char(b);
  return bytes;
}

}  // namespace

// Detection runs once per process, so each case runs in a fresh child process
// (the "threadsafe" death-test style re-executes the test program).
TEST(AnsiPageDetection, FollowsTheLocaleCodeset) {
  // In each child, setenv runs before the first AnsiCodePageName call, so detection sees only that
  // locale. The child exits with 0 when the detected name matches. C and POSIX give windows-1252,
  // and C.UTF-8 gives UTF-8.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* locale;
    const char* page;
  };
  for (const Case& c : {Case{"C", "windows-1252"}, Case{"POSIX", "windows-1252"},
                        Case{"C.UTF-8", "UTF-8"}}) {
    SCOPED_TRACE(c.locale);
    EXPECT_EXIT(
        {
          setenv("LC_ALL", c.locale, 1);
          std::exit(AnsiCodePageName() == c.page ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(AnsiPageTest, PropertiesOfTheSetPage) {
  struct Case {
    const char* name;
    bool utf8;
    int maxCharSize;
  };
  // The cases are a UTF-8 page, two single-byte pages and one double-byte page. Their expected
  // maximum character sizes are 3, 1, 1 and 2.
  for (const Case& c : {Case{"UTF-8", true, 3}, Case{"windows-1252", false, 1},
                        Case{"windows-950", false, 2}, Case{"ISO-8859-1", false, 1}}) {
    SetAnsiCodePage(c.name);
    EXPECT_EQ(AnsiCodePageName(), c.name);
    EXPECT_EQ(AnsiCodePageIsUtf8(), c.utf8) << c.name;
    EXPECT_EQ(AnsiCodePageMaxCharSize(), c.maxCharSize) << c.name;
  }
}

TEST_F(AnsiPageTest, UnknownPageIsRefusedAndTheOldPageStays) {
  SetAnsiCodePage("windows-1252");
  // Both an unknown name and nullptr throw EConvertError. The checks after them show that the page
  // set before is still in use, both by its name and by how the euro sign converts.
  EXPECT_THROW(SetAnsiCodePage("no-such-page-xyz"), EConvertError);
  EXPECT_THROW(SetAnsiCodePage(nullptr), EConvertError);
  EXPECT_EQ(AnsiCodePageName(), "windows-1252");
  EXPECT_EQ(StringToAnsi(u"\u20AC"), "\x80");
}

// text -> bytes in the ANSI page; `roundTrips` when decoding gives the text back.
struct ConversionCase {
  const char* page;
  std::u16string text;
  std::string bytes;
  bool roundTrips;
};

TEST_F(AnsiPageTest, ConvertsBothWaysAndReplacesUnmappableByQuestionMark) {
  // A character the page cannot hold becomes one "?", even when it takes two UTF-16 units (x😀y
  // gives x?y). A lone surrogate also becomes "?". Decoding is checked only where roundTrips is
  // set, because a "?" cannot turn back into the character it replaced.
  const std::vector<ConversionCase> cases = {
      {"windows-1252", u"", "", true},
      {"windows-1252", u"Caf\u00E9 \u20AC5", "Caf\xE9 \x80" "5", true},
      {"windows-1252", u"\u201Cq\u201D", "\x93q\x94", true},
      {"windows-1252", u"a\u4E2Db", "a?b", false},            // CJK not in the page
      {"windows-1252", u"x\U0001F600y", "x?y", false},         // one "?" per character
      {"windows-1252", u"\xD800z", "?z", false},               // lone surrogate
      {"windows-1252", u"\u0081\u008D", "\x81\x8D", true},     // undefined bytes keep C1
      {"UTF-8", u"\u4E2D\u6587", "\xE4\xB8\xAD\xE6\x96\x87", true},
      {"UTF-8", u"\U0001F600", "\xF0\x9F\x98\x80", true},
      {"UTF-8", u"a\xDC00", "a?", false},
      {"windows-950", u"A\u4E2D\u6587", "A\xA4\xA4\xA4\xE5", true},
      {"windows-950", u"\u529F", "\xA5\x5C", true},             // trail byte is '\'
      {"windows-950", u"\uD55C!", "?!", false},                 // Hangul not in the page
      {"ISO-8859-1", u"\u00FF\u0100", "\xFF?", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.bytes);
    SetAnsiCodePage(c.page);
    EXPECT_EQ(StringToAnsi(c.text), c.bytes);
    if (c.roundTrips) {
      EXPECT_EQ(AnsiToString(c.bytes), c.text);
    }
  }
}

TEST_F(AnsiPageTest, ExplicitPagesIgnoreTheAnsiPage) {
  SetAnsiCodePage("UTF-8");
  // The ANSI page is UTF-8 here, yet both calls use windows-950, and "é" is not in that page, so
  // it becomes "?".
  EXPECT_EQ(ConvertToCodePage(u"\u4E2D\u00E9", "windows-950"), "\xA4\xA4?");
  EXPECT_EQ(ConvertFromCodePage("\xA4\xA4\x41", "windows-950"), u"\u4E2DA");
  EXPECT_EQ(ConvertToCodePage(u"\u00E9\u20AC", "windows-1252"), "\xE9\x80");
  EXPECT_EQ(ConvertFromCodePage("\xE9\x80", "windows-1252"), u"\u00E9\u20AC");
  EXPECT_THROW(ConvertToCodePage(u"a", "no-such-page-xyz"), EConvertError);
  EXPECT_THROW(ConvertFromCodePage("a", "no-such-page-xyz"), EConvertError);
}

TEST_F(AnsiPageTest, InvalidBytesDecodeToReplacementCharacter) {
  SetAnsiCodePage("UTF-8");
  // An invalid byte decodes to U+FFFD, and a sequence cut short decodes to a single U+FFFD rather
  // than one per byte.
  EXPECT_EQ(AnsiToString("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(AnsiToString("\xE4\xB8"), u"\uFFFD");  // truncated sequence
}

struct CutCase {
  const char* page;
  std::string bytes;
  size_t maxBytes;
  std::string expected;
};

TEST_F(AnsiPageTest, CutNeverSplitsACharacter) {
  const std::string utf8 = "a\xE4\xB8\xAD" "b";                      // a 中 b
  const std::string big5 = "A\xA4\xA4\xA4\xE5";                       // A 中 文
  const std::string big5Trail = "\xA5\x5C\xA5\x5C";                   // 功 功
  const std::string big5Lead = "\xA4\x40\xA4\xA4";                    // 一 中
  // The cut keeps the longest run of whole characters that fits in maxBytes. For example, "a" plus
  // a three-byte character keeps only "a" for limits 1 to 3, and the whole pair at 4. Two
  // four-byte characters cut at 7 keep one. In big5Trail the trail byte equals '\', and it must
  // not be taken as the start of a character.
  const std::vector<CutCase> cases = {
      {"UTF-8", utf8, 0, ""},
      {"UTF-8", utf8, 1, "a"},
      {"UTF-8", utf8, 2, "a"},
      {"UTF-8", utf8, 3, "a"},
      {"UTF-8", utf8, 4, "a\xE4\xB8\xAD"},
      {"UTF-8", utf8, 5, utf8},
      {"UTF-8", utf8, 99, utf8},
      {"UTF-8", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, "\xF0\x9F\x98\x80"},
      {"windows-950", big5, 1, "A"},
      {"windows-950", big5, 2, "A"},
      {"windows-950", big5, 3, "A\xA4\xA4"},
      {"windows-950", big5, 4, "A\xA4\xA4"},
      {"windows-950", big5, 5, big5},
      {"windows-950", big5Trail, 1, ""},
      {"windows-950", big5Trail, 3, "\xA5\x5C"},
      {"windows-950", big5Lead, 3, "\xA4\x40"},
      {"windows-936", "\xD6\xD0\xCE\xC4", 3, "\xD6\xD0"},           // GBK 中文
      {"windows-932", "\x93\xFA\x96\x7B", 3, "\x93\xFA"},           // Shift-JIS 日本
      {"windows-949", "\xC7\xD1\xB1\xB9", 1, ""},                   // 한국
      {"windows-1252", "Caf\xE9", 3, "Caf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " max " + std::to_string(c.maxBytes));
    // Each case runs twice: once with the page named in the call, and once through the ANSI page,
    // which is set just before the second call.
    EXPECT_EQ(CutToByteSize(c.bytes, c.maxBytes, c.page), c.expected);
    SetAnsiCodePage(c.page);  // the same cut through the ANSI page
    EXPECT_EQ(CutToByteSize(c.bytes, c.maxBytes), c.expected);
  }
}

TEST_F(AnsiPageTest, ConvertAndCutAgreesWithConvertThenCut) {
  const std::vector<std::u16string> texts = {
      u"", u"plain ascii text", u"Caf\u00E9 cr\u00E8me \u20AC", u"\u4E2D\u6587\u5B57\u5E55A\u529F",
      u"x\U0001F600y\U0001F601z", u"\xD800\xD800\xDC00", std::u16string(200, u'\u4E2D'),
  };
  for (const char* page : {"windows-1252", "UTF-8", "windows-950", "windows-936"}) {
    SetAnsiCodePage(page);
    for (const auto& text : texts) {
      const std::string whole = StringToAnsi(text);
      // The limit runs from 0 to one past the full converted size. At every limit, the cut must
      // equal the full conversion cut to n, fit in n bytes, and be a prefix of the full
      // conversion. The texts include lone surrogates and a run of 200 CJK characters.
      for (size_t n = 0; n <= whole.size() + 1; ++n) {
        SCOPED_TRACE(std::string(page) + " max " + std::to_string(n));
        const std::string cut = StringToAnsiCut(text, n);
        EXPECT_EQ(cut, CutToByteSize(whole, n));
        EXPECT_LE(cut.size(), n);
        EXPECT_EQ(whole.compare(0, cut.size(), cut), 0);  // a prefix of the whole
      }
    }
  }
}

TEST_F(AnsiPageTest, StringToAnsiCutOfLongTextKeepsWholeCharacters) {
  SetAnsiCodePage("UTF-8");
  const std::u16string text(1000, u'\u4E2D');
  // Each character takes 3 bytes in UTF-8, so a 10-byte limit keeps 3 characters (9 bytes). In
  // windows-1252 the emoji becomes a single "?", so "x?y" fills the 3 bytes.
  EXPECT_EQ(StringToAnsiCut(text, 10), StringToAnsi(std::u16string(3, u'\u4E2D')));
  SetAnsiCodePage("windows-1252");
  EXPECT_EQ(StringToAnsiCut(u"x\U0001F600yz", 3), "x?y");
}

// Every byte value must survive bytes -> text -> bytes, whatever the ANSI page.
TEST_F(AnsiPageTest, BlobTextRoundTripsAll256Bytes) {
  const std::string bytes = AllBytes();
  for (const char* page : {"windows-1252", "ISO-8859-1", "US-ASCII", "KOI8-R", "ibm-437",
                           "windows-1251", "UTF-8", "windows-950", "windows-932"}) {
    SCOPED_TRACE(page);
    SetAnsiCodePage(page);
    const std::u16string text = BlobBytesToText(bytes);
    // The text has 256 units, all of them different, so no two bytes map to the same character.
    // Converting back must then give every byte unchanged, whether the page is single-byte, UTF-8
    // or double-byte.
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(std::set<char16_t>(text.begin(), text.end()).size(), 256u);
    EXPECT_EQ(BlobTextToBytes(text), bytes);
  }
}

TEST_F(AnsiPageTest, BlobTextUsesSingleByteAnsiPageElseLatin1) {
  const std::string bytes = "A\x80\xE9\x81";
  SetAnsiCodePage("windows-1252");
  // With a single-byte ANSI page, blob text matches AnsiToString, and byte 0x81 still maps to
  // U+0081. Under UTF-8 or windows-950, each byte maps to the code point of the same value, so
  // 0x80 gives U+0080 rather than the euro sign.
  EXPECT_EQ(BlobBytesToText(bytes), u"A\u20AC\u00E9\u0081");
  EXPECT_EQ(BlobBytesToText(bytes), AnsiToString(bytes));
  for (const char* page : {"UTF-8", "windows-950"}) {
    SetAnsiCodePage(page);
    EXPECT_EQ(BlobBytesToText(bytes), u"A\u0080\u00E9\u0081") << page;
  }
  // A character that no byte stands for becomes "?".
  EXPECT_EQ(BlobTextToBytes(u"a\u4E2D\u00FF"), "a?\xFF");
}

TEST(CodePageThreads, ConcurrentConversionsDoNotInterfere) {
  struct Job {
    const char* page;
    std::u16string text;
    std::string bytes;
  };
  const std::vector<Job> jobs = {
      {"windows-950", u"A\u4E2D\u6587", "A\xA4\xA4\xA4\xE5"},
      {"UTF-8", u"\u4E2D\u00E9", "\xE4\xB8\xAD\xC3\xA9"},
      {"windows-1252", u"\u20AC\u00E9", "\x80\xE9"},
      {"windows-936", u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},
  };
  std::vector<std::thread> threads;
  // Each thread counts failures only in its own slot of failures, and the slots are read only
  // after every thread has been joined. Each job uses a different named page. A cut at one byte
  // less than the full size must come out shorter than the full string.
  std::vector<int> failures(jobs.size(), 0);
  for (size_t t = 0; t < jobs.size(); ++t) {
    threads.emplace_back([&, t] {
      const Job& job = jobs[t];
      for (int i = 0; i < 500; ++i) {
        if (ConvertToCodePage(job.text, job.page) != job.bytes) ++failures[t];
        if (ConvertFromCodePage(job.bytes, job.page) != job.text) ++failures[t];
        if (CutToByteSize(job.bytes, job.bytes.size() - 1, job.page).size() >= job.bytes.size())
          ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < jobs.size(); ++t) EXPECT_EQ(failures[t], 0) << jobs[t].page;
}
