#include "rtl/Mask.h"

#include <gtest/gtest.h>

#include <string>

#include "rtl/Exception.h"
#include "rtl/Utf.h"

using namespace rtl;

namespace {

struct MatchCase {
  const char* mask;
  const char* text;
  bool match;
};

const MatchCase kMatchCases[] = {
    // Literals: the whole text must match.
    {"abc", "abc", true},
    {"abc", "abcd", false},
    {"abc", "ab", false},
    {"abc", "xabc", false},
    {"", "", true},
    {"", "a", false},
    // Case: a-z and A-Z fold into each other, nothing else does.
    {"abc", "ABC", true},
    {"ABC", "abc", true},
    {"J", "j", true},
    {"é", "É", false},
    {"É", "é", false},
    {"é", "é", true},
    {"ß", "SS", false},
    {"ä*", "Äpfel", false},
    // "*" takes any run, including none.
    {"*", "", true},
    {"*", "anything", true},
    {"a*", "a", true},
    {"a*", "abc", true},
    {"a*", "ba", false},
    {"*c", "abc", true},
    {"*c", "abd", false},
    {"a*c", "ac", true},
    {"a*c", "abbbc", true},
    {"a*c", "abcd", false},
    {"**a**", "xax", true},
    {"*a*a*", "aa", true},
    {"*a*a*", "a", false},
    {"*ab*ab", "abxabab", true},
    {"*aab", "aaab", true},
    {"a*b*c", "abbbcbc", true},
    {"a*b*c", "acb", false},
    // "?" takes exactly one character, also right after a star.
    {"?", "a", true},
    {"?", "", false},
    {"?", "ab", false},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"*?", "", false},
    {"*?", "x", true},
    {"?*?", "x", false},
    {"?*?", "xy", true},
    {"???", "日本語", true},
    // Sets and ranges.
    {"[abc]", "b", true},
    {"[abc]", "d", false},
    {"[abc]", "B", true},
    {"[ABC]", "b", true},
    {"[a-z]", "q", true},
    {"[a-z]", "Q", true},
    {"[a-z]", "1", false},
    {"[0-9]x", "7x", true},
    {"[0-9]x", "ax", false},
    {"[!0-9]", "a", true},
    {"[!0-9]", "5", false},
    {"[!a]", "", false},
    {"[!a]", "bc", false},
    {"[z-a]", "z", true},        // a reversed range adds nothing past its start
    {"[z-a]", "m", false},
    {"[a-c-e]", "d", true},      // the second range starts again at a
    {"[a-]]x", "]x", true},      // "]" right after "-" ends the range
    {"[a-]]x", "zx", true},
    {"[a-]]x", "_x", false},
    {"[*?]", "*", true},
    {"[*?]", "a", false},
    {"[é]", "é", true},
    {"[é]", "É", false},         // no folding beyond a-z, in sets as well
    {"[à-ÿ]", "ö", true},
    {"[!a-z]", "日", true},      // above 255: never a member
    {"[a日]", "日", false},
    {"[a日]", "a", true},
    {"x[ab]*[!c]", "xaQQd", true},
    {"x[ab]*[!c]", "xaQQc", false},
    // Characters with no meaning in a mask.
    {"%", "%", true},
    {"%", "x", false},
    {"a_c", "abc", false},
    {"a_c", "a_c", true},
    {"]", "]", true},
    {"!", "!", true},
    {"-", "-", true},
    // Filter values.
    {"J", "J", true},
    {"J*", "JJ", true},
    {"J*", "KJ", false},
};

TEST(MaskTest, MatchTable) {
  for (const MatchCase& c : kMatchCases) {
    SCOPED_TRACE(std::string("mask '") + c.mask + "' text '" + c.text + "'");
    EXPECT_EQ(MatchesMask(FromUtf8(c.text), FromUtf8(c.mask)), c.match);
    // A parsed mask gives the same answer on reuse.
    const TMask mask(FromUtf8(c.mask));
    EXPECT_EQ(mask.Matches(FromUtf8(c.text)), c.match);
    EXPECT_EQ(mask.Matches(FromUtf8(c.text)), c.match);
  }
}

TEST(MaskTest, CharactersBeyondAsciiAndEmbeddedNulls) {
  // A NUL inside the text is an ordinary character, not the end of the text.
  const String text(u"ab\0cd", 5);
  EXPECT_FALSE(MatchesMask(text, u"ab"));
  EXPECT_TRUE(MatchesMask(text, u"ab?cd"));
  // A set member above 255 is ignored, the rest of the set stays.
  EXPECT_TRUE(MatchesMask(u"\u00FF", u"[\u00FF\u0100]"));
}

struct ErrorCase {
  const char* mask;
  int position;
};

const ErrorCase kErrorCases[] = {
    {"[abc", 5},      // not closed
    {"x[", 3},        // not closed, nothing inside
    {"[!", 3},        // not closed after the negation
    {"[a-", 4},       // a range without its end runs off the mask
    {"[]", 2},        // holds no character
    {"[!]", 3},       // holds no character
    {"[!]]", 3},      // "]" right after "!" closes the (empty) set
    {"ab[]cd", 4},
    {"[-a]", 2},      // "-" with nothing before it
    {"[!-a]", 3},
    {"a[-]", 3},
    {"[日-a]", 5},    // a member above 255 and an empty range: nothing left
    {"[日]", 3},      // only a member above 255: empty
    {"[ok]x[", 7},    // the fault is in the second set
};

TEST(MaskTest, RefusedMasksReportTheMaskAndPosition) {
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.mask);
    const String mask = FromUtf8(c.mask);
    const std::string expected =
        std::string("'") + c.mask + "' is an invalid mask at (" + std::to_string(c.position) + ")";
    try {
      TMask parsed(mask);
      ADD_FAILURE() << "mask accepted";
    } catch (const EMaskException& e) {
      EXPECT_EQ(ToUtf8(e.Message()), expected);
    }
    EXPECT_THROW(MatchesMask(u"abc", mask), EMaskException);
  }
}

TEST(MaskTest, ThirtyStarsAcceptedThirtyOneRefused) {
  String thirty;
  for (int i = 0; i < 30; ++i) thirty += u"a*";
  EXPECT_TRUE(MatchesMask(String(30, u'a') + u"XYZ", thirty));
  EXPECT_FALSE(MatchesMask(String(29, u'a'), thirty));

  const String refused = thirty + u"b*";
  try {
    TMask parsed(refused);
    ADD_FAILURE() << "31 stars accepted";
  } catch (const EMaskException& e) {
    // The 31st "*" is the last character of the mask.
    EXPECT_EQ(e.Message(), u"'" + refused + u"' is an invalid mask at (" +
                               FromUtf8(std::to_string(refused.size())) + u")");
  }

  // Each star counts, even inside one run.
  EXPECT_NO_THROW(TMask(String(30, u'*')));
  EXPECT_THROW(TMask(String(31, u'*')), EMaskException);
  // A star inside a set is a member, not a wildcard.
  EXPECT_NO_THROW(TMask(String(30, u'*') + u"[*]"));
}

TEST(MaskTest, PathologicalPatternsStayPolynomial) {
  // Exponential backtracking would not finish these.
  const String text(5000, u'a');
  EXPECT_FALSE(MatchesMask(text, u"*a*a*a*a*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(MatchesMask(text + u"b", u"*a*a*a*a*a*a*a*a*a*a*a*a*b"));
  EXPECT_FALSE(MatchesMask(text, u"*?*?*?*?*?*?*?*?*?*?*[b]"));
}

}  // namespace
