// The tool's pieces on their own: the --fields parser, CSV quoting, JSON string
// escaping, base64 and the progress bar.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "rtl/Utf.h"
#include "tools/vyn/Args.h"
#include "tools/vyn/Cells.h"
#include "tools/vyn/FieldsOption.h"
#include "tools/vyn/Progress.h"
#include "tools/vyn/Writers.h"

namespace {

using vyncli::ParseFieldsOption;
using vyncli::TUsageError;

// Renders each declaration as name/type ordinal/size. For example, "PICT1:Graphic" shows up as
// PICT1/17/0: its type's ordinal, and size 0 because none was given.
std::string Describe(const std::vector<vyncli::TFieldDecl>& fields) {
  std::string out;
  for (const auto& f : fields)
    out += rtl::ToUtf8(f.Name) + "/" + std::to_string(f.Type) + "/" + std::to_string(f.Size) + ";";
  return out;
}

TEST(FieldsOptionTest, AcceptedTextsGiveNameTypeOrdinalAndSize) {
  // A Guid with no size gets 38, and an explicit 38 is accepted too. Spaces around names, types
  // and sizes are trimmed, one trailing ';' is accepted, and non-ASCII names are kept as given.
  struct Case {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"DTYPE:String:20;DNO:String:10;PHRASE:String:30;PICT1:Graphic",
       "DTYPE/1/20;DNO/1/10;PHRASE/1/30;PICT1/17/0;"},
      {" A : Integer ; B:WideString:5 ;", "A/3/0;B/24/5;"},
      {"G:Guid", "G/35/38;"},
      {"G:Guid:38;P:BCD:4;M:WideMemo;X:Blob:100", "G/35/38;P/8/4;M/39/0;X/15/100;"},
      {"L:LargeInt;D:DateTime;B:Boolean;C:Currency;E:Extended", "L/25/0;D/11/0;B/5/0;C/7/0;E/45/0;"},
      {"名前:String:4", "名前/1/4;"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(ParseFieldsOption(c.Text)), c.Expected) << c.Text;
}

TEST(FieldsOptionTest, RefusedTextsNameTheProblem) {
  // Type names are case-sensitive ("string" is unknown). A size must be a positive whole number
  // below a bound that 2000000 exceeds. A type without a size refuses one, and a Guid refuses any
  // size but 38. Names clash case-insensitively, so A followed by a is refused. An empty entry is
  // refused, though a single trailing ';' is not.
  struct Case {
    const char* Text;
    const char* Fragment;
  } cases[] = {
      {"", "empty entry"},
      {"A:String:5;;B:Integer", "empty entry"},
      {"A", "expected NAME:Type"},
      {"A:String:5:1", "expected NAME:Type"},
      {":Integer", "name is empty"},
      {"A:string:5", "unknown type 'string'"},
      {"A:Varchar:5", "unknown type"},
      {"A:String", "needs a size"},
      {"A:String:0", "needs a size"},
      {"A:String:-1", "whole number"},
      {"A:String:x", "whole number"},
      {"A:String:2000000", "whole number"},
      {"A:Integer:4", "takes no size"},
      {"A:Guid:10", "38"},
      {"A:ADT", "cannot store"},
      {"A:Cursor", "cannot store"},
      {"A:Integer;a:Float", "given twice"},
  };
  for (const Case& c : cases) {
    // Any text that parses fails the case; only a TUsageError counts as a refusal whose message is
    // checked.
    try {
      ParseFieldsOption(c.Text);
      ADD_FAILURE() << "accepted: " << c.Text;
    } catch (const TUsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Fragment), std::string::npos)
          << c.Text << " -> " << e.what();
    }
  }
}

TEST(ArgsTest, OptionsPositionalAndMistakes) {
  // --limit=3 gives a value inline, and "--" ends option parsing, so "--z" becomes positional. The
  // table passed second tells which options take a value.
  vyncli::TArgs a({"x", "--filter", "A = 1", "y", "--limit=3", "--blobs", "--", "--z"},
                  {{"--filter", true}, {"--limit", true}, {"--blobs", false}});
  EXPECT_EQ(a.Positional(), (std::vector<std::string>{"x", "y", "--z"}));
  EXPECT_EQ(*a.Value("--filter"), "A = 1");
  EXPECT_EQ(*a.Count("--limit"), 3);
  EXPECT_TRUE(a.Has("--blobs"));
  EXPECT_FALSE(a.HelpAsked());
  // An unknown option, a value-taking option at the very end, and a value given to a flag all
  // throw.
  EXPECT_THROW(vyncli::TArgs({"--nope"}, {}), TUsageError);
  EXPECT_THROW(vyncli::TArgs({"--filter"}, {{"--filter", true}}), TUsageError);
  EXPECT_THROW(vyncli::TArgs({"--blobs=1"}, {{"--blobs", false}}), TUsageError);
  // Count accepts only a non-negative whole number that fits. A sign, letters, empty text,
  // trailing letters and an over-long number must all throw, whether at construction or at Count.
  for (const char* bad : {"-1", "x", "", "3x", "99999999999999999999"})
    EXPECT_THROW(vyncli::TArgs({"--limit", bad}, {{"--limit", true}}).Count("--limit"), TUsageError)
        << bad;
  // -h counts as a help request even after a positional argument.
  EXPECT_TRUE(vyncli::TArgs({"a", "-h"}, {}).HelpAsked());
}

TEST(WritersTest, CsvQuotesOnlyWhatNeedsIt) {
  // Only a comma, double quote, LF or CR causes quoting. Inner quotes are doubled, and spaces are
  // left as they are.
  struct Case {
    const char* In;
    const char* Out;
  } cases[] = {
      {"plain", "plain"},        {"", ""},
      {"a,b", "\"a,b\""},        {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""}, {"cr\rx", "\"cr\rx\""},
      {" spaced ", " spaced "},  {"二,三", "\"二,三\""},
  };
  for (const Case& c : cases) EXPECT_EQ(vyncli::CsvQuote(c.In), c.Out) << c.In;
}

TEST(WritersTest, JsonStringsEscapeQuotesBackslashesAndControls) {
  using namespace std::string_literals;
  // The forward slash is left alone, DEL (0x7f) is escaped like the controls below 0x20, and
  // non-ASCII UTF-8 passes through unchanged. The s literals keep the embedded NUL in the input.
  struct Case {
    std::string In;
    std::string Out;
  } cases[] = {
      {"abc", "\"abc\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {"\x01\x1f\x7f"s, "\"\\u0001\\u001f\\u007f\""},
      {"nul\0x"s, "\"nul\\u0000x\""},
      {"二 é 😀", "\"二 é 😀\""},
  };
  for (const Case& c : cases) EXPECT_EQ(vyncli::JsonString(c.In), c.Out);
}

TEST(WritersTest, Base64OfTheStandardVectors) {
  using namespace std::string_literals;
  // The 1-, 2- and 3-byte tails show the padding: one leftover byte gives two '=', two give one,
  // and three give none. The last case shows that high-bit bytes and a NUL encode too.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\0"s, "//4A"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(vyncli::Base64(in), out);
}

// Flushes and rewinds the stream, then reads everything written so far; the bar's output is
// checked through this.
std::string Captured(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

TEST(ProgressTest, DrawsOnlyWhenEnabledAndLateEnoughAndErasesItsLine) {
  {
    std::FILE* f = std::tmpfile();
    // A zero delay lets the first update draw at once. The bar is 30 characters wide, so 50% fills
    // 15 '#', and 140 is clamped to 100% with all 30 filled.
    vyncli::TProgressBar bar(f, true, std::chrono::milliseconds(0));
    bar.Update("loading", 0);
    bar.Update("loading", 50);
    bar.Update("loading", 50);  // unchanged: no redraw
    bar.Update("writing", 140);  // clamped
    bar.Finish();
    const std::string out = Captured(f);
    EXPECT_NE(out.find("loading  [" + std::string(30, '.') + "]   0%"), std::string::npos) << out;
    EXPECT_NE(out.find("[###############...............]  50%"), std::string::npos) << out;
    EXPECT_NE(out.find("writing  [##############################] 100%"), std::string::npos) << out;
    // Looking for a second " 50%" after the first proves the repeated update did not redraw.
    EXPECT_EQ(out.find(" 50%", out.find(" 50%") + 1), std::string::npos) << "drawn twice";
    EXPECT_EQ(out.back(), '\r');  // ends on a cleared line
    std::fclose(f);
  }
  // With an hour's delay nothing may be written, whether enabled or not. The bar is destroyed when
  // the inner block ends, before the capture, so anything written on destruction would be seen.
  for (bool enabled : {false, true}) {
    std::FILE* f = std::tmpfile();
    {
      vyncli::TProgressBar bar(f, enabled, std::chrono::hours(1));
      bar.Update("loading", 10);
    }
    EXPECT_EQ(Captured(f), "") << enabled;
    std::fclose(f);
  }
}

}  // namespace
