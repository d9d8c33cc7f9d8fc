// String lists: name=value access, text forms, sorting, update mode.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "rtl/Exception.h"
#include "rtl/StrUtils.h"
#include "rtl/StringList.h"
#include "rtl/Utf.h"

using namespace rtl;

namespace {

using Items = std::vector<String>;

// Reads the items one by one through Count and Strings, so any TStrings can be compared as a plain
// vector in a single assertion.
Items ItemsOf(const TStrings& s) {
  Items r;
  for (int i = 0; i < s.Count(); ++i) r.push_back(s.Strings(i));
  return r;
}

// Each item is wrapped in angle brackets after conversion to UTF-8, so empty items and trailing
// blanks stay visible in failure output; for example {"", "a "} prints as [<><a >].
std::string Show(const Items& items) {
  std::string r = "[";
  for (const String& s : items) r += "<" + ToUtf8(s) + ">";
  return r + "]";
}

}  // namespace

// The text holds six items. Names are matched without regard to case, and only the first '=' in an
// item splits its name from its value.
TEST(StringList, NameValuePairs) {
  TStringList params;
  params.SetText(u"DriverID=SQLite\nDatabase=:memory:\nStringFormat=Unicode\nnoseparator\nk=a=b\nempty=");
  EXPECT_EQ(params.Values(u"database"), u":memory:");
  EXPECT_EQ(params.Values(u"DRIVERID"), u"SQLite");
  EXPECT_EQ(params.Values(u"k"), u"a=b");  // the name ends at the first separator
  EXPECT_EQ(params.Values(u"missing"), u"");
  EXPECT_EQ(params.Values(u"noseparator"), u"");  // an item without '=' has no name
  EXPECT_EQ(params.IndexOfName(u"empty"), 5);
  EXPECT_EQ(params.Names(3), u"");
  EXPECT_EQ(params.Names(4), u"k");
  EXPECT_EQ(params.ValueFromIndex(4), u"a=b");
  EXPECT_EQ(params.ValueFromIndex(3), u"");

  params.SetValues(u"Database", u"/test/PHRASE.SDB");  // replaced where it stands
  EXPECT_EQ(params.Strings(1), u"Database=/test/PHRASE.SDB");
  params.SetValues(u"StringFormat", u"");  // an empty value deletes the item
  EXPECT_EQ(params.IndexOfName(u"StringFormat"), -1);
  // Deleting one of the six items leaves five, and the items that followed it move down one place.
  EXPECT_EQ(params.Count(), 5);
  params.SetValues(u"missing", u"");  // nothing to delete
  EXPECT_EQ(params.Count(), 5);
  params.SetValues(u"Pooled", u"False");
  // A name that is not found is appended, so with five items the new pair lands at index 5.
  EXPECT_EQ(params.Strings(5), u"Pooled=False");
  params.AddPair(u"A", u"1");
  EXPECT_EQ(params.Values(u"a"), u"1");

  TStringList colon;
  // With ':' as the separator, "y=2" has no name, so looking up y finds nothing.
  colon.SetNameValueSeparator(u':');
  colon.Add(u"x:1");
  colon.Add(u"y=2");
  EXPECT_EQ(colon.Values(u"X"), u"1");
  EXPECT_EQ(colon.Values(u"y"), u"");
}

TEST(StringList, TextSplitsOnEveryLineBreakKind) {
  struct TCase {
    const char16_t* text;
    Items items;
  };
  // A final line break adds no empty item: "a\n\nb\n" yields three items, while "\n" alone yields
  // a single empty one.
  const std::vector<TCase> cases = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}},
      {u"a\n\nb\n", {u"a", u"", u"b"}},
      {u"\n", {u""}},
      {u"\r\n\r\n", {u"", u""}},
      {u"a\n\r", {u"a", u""}},  // LF then a lone CR: two breaks
      {u"select * from PHRASE ", {u"select * from PHRASE "}},
  };
  for (const TCase& c : cases) {
    TStringList list;
    // Each case starts from a list that already holds "old", so every expected result, including
    // the empty one, also shows that SetText clears the list before splitting.
    list.Add(u"old");
    list.SetText(c.text);
    EXPECT_EQ(Show(ItemsOf(list)), Show(c.items)) << ToUtf8(c.text);
  }
}

TEST(StringList, TextJoinsWithTheLineBreak) {
  TStringList list;
  list.AddStrings(Items{u"select * from PHRASE", u"where DTYPE = 'J'"});
  // With the default settings a line break follows every item, including the last one.
  EXPECT_EQ(list.Text(), u"select * from PHRASE\nwhere DTYPE = 'J'\n");
  list.SetLineBreak(u"\r\n");
  list.SetTrailingLineBreak(false);
  EXPECT_EQ(list.Text(), u"select * from PHRASE\r\nwhere DTYPE = 'J'");
  TStringList empty;
  EXPECT_EQ(empty.Text(), u"");
}

TEST(StringList, CommaTextQuotesWhatNeedsIt) {
  struct TCase {
    Items items;
    const char16_t* text;
  };
  // An item is quoted when it is empty or contains a blank, comma, quote or control character, and
  // embedded quotes are doubled. A lone empty item is written as "" so it reads back as one item
  // rather than an empty list, while an empty item beside others is written as nothing. The
  // non-ASCII character stays unquoted.
  const std::vector<TCase> cases = {
      {{}, u""},
      {{u""}, u"\"\""},
      {{u"a", u"b"}, u"a,b"},
      {{u"a b"}, u"\"a b\""},
      {{u"a,b"}, u"\"a,b\""},
      {{u"say \"hi\""}, u"\"say \"\"hi\"\"\""},
      {{u"", u"x"}, u",x"},
      {{u"x", u""}, u"x,"},
      {{u"", u""}, u","},
      {{u"tab\tx", u"\u4F7F"}, u"\"tab\tx\",\u4F7F"},
  };
  for (const TCase& c : cases) {
    TStringList list;
    list.AddStrings(c.items);
    EXPECT_EQ(list.CommaText(), c.text) << Show(c.items);
    TStringList back;
    // Reading the written text back must give the original items, so every case is also a
    // round-trip check.
    back.SetCommaText(c.text);
    EXPECT_EQ(Show(ItemsOf(back)), Show(c.items)) << ToUtf8(c.text);
  }
}

TEST(StringList, CommaTextReading) {
  struct TCase {
    const char16_t* text;
    Items items;
  };
  // Blanks around items are skipped, and an unquoted blank ends an item just as a comma does. An
  // unterminated quote takes the rest of the text, and text directly after a closing quote starts
  // a new item. Four quotes read as one quote character.
  const std::vector<TCase> cases = {
      {u"  a , b ", {u"a", u"b"}},
      {u"a b", {u"a", u"b"}},  // a blank separates too
      {u"\"a b\",c", {u"a b", u"c"}},
      {u"a,,b", {u"a", u"", u"b"}},
      {u",a", {u"", u"a"}},
      {u"a, ", {u"a"}},  // blanks after the last delimiter are no item
      {u"\"unterminated", {u"unterminated"}},
      {u"\"a\"b,c", {u"a", u"b", u"c"}},
      {u"\"\"\"\"", {u"\""}},
  };
  for (const TCase& c : cases) {
    TStringList list;
    list.SetCommaText(c.text);
    EXPECT_EQ(Show(ItemsOf(list)), Show(c.items)) << ToUtf8(c.text);
  }
}

TEST(StringList, DelimitedTextWithOwnDelimiterQuoteAndStrictMode) {
  TStringList list;
  list.SetDelimiter(u';');
  list.SetQuoteChar(u'\'');
  list.SetStrictDelimiter(true);
  list.AddStrings(Items{u"a b", u"c;d", u"it's", u" x "});
  // Under strict mode only ';' splits, so "a b" and " x " are written as they are. Only items that
  // contain the delimiter or the quote character get the single-quote treatment, with "it's"
  // doubled to 'it''s'.
  EXPECT_EQ(list.DelimitedText(), u"a b;'c;d';'it''s'; x ");
  // CommaText keeps its own rules whatever the list's settings are.
  EXPECT_EQ(list.CommaText(), u"\"a b\",c;d,it's,\" x \"");

  TStringList back;
  back.SetDelimiter(u';');
  back.SetQuoteChar(u'\'');
  back.SetStrictDelimiter(true);
  back.SetDelimitedText(list.DelimitedText());
  EXPECT_EQ(Show(ItemsOf(back)), Show(ItemsOf(list)));
  // CommaText reading ignores the custom delimiter, quote and strict mode, so the blank in "p q"
  // still separates items.
  back.SetCommaText(u"p q,r");
  EXPECT_EQ(Show(ItemsOf(back)), Show({u"p", u"q", u"r"}));
  EXPECT_EQ(back.Delimiter(), u';');  // settings untouched by CommaText
  EXPECT_TRUE(back.StrictDelimiter());
}

TEST(StringList, SortedListsPlaceItemsAndHonourDuplicates) {
  TStringList list;
  list.SetSorted(true);
  // On a sorted list, Add returns the position where the item landed. Comparison ignores case by
  // default, so "Apple" goes ahead of "banana" at index 0 and pushes it to index 1.
  EXPECT_EQ(list.Add(u"banana"), 0);
  EXPECT_EQ(list.Add(u"Apple"), 0);
  EXPECT_EQ(list.Add(u"cherry"), 2);
  EXPECT_EQ(Show(ItemsOf(list)), Show({u"Apple", u"banana", u"cherry"}));

  // dupIgnore (the default): the existing index, nothing added.
  EXPECT_EQ(list.Add(u"APPLE"), 0);
  EXPECT_EQ(list.Count(), 3);

  // Because case is ignored, "Banana" counts as a duplicate of "banana"; the exception leaves the
  // count at 3.
  list.SetDuplicates(dupError);
  try {
    list.Add(u"Banana");
    FAIL() << "duplicate accepted";
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "String list does not allow duplicates");
  }
  EXPECT_EQ(list.Count(), 3);

  list.SetCaseSensitive(true);  // now "Banana" differs from "banana"
  EXPECT_NO_THROW(list.Add(u"Banana"));
  EXPECT_EQ(list.Count(), 4);

  // With dupAccept the second "cherry" is stored beside the first.
  list.SetDuplicates(dupAccept);
  list.Add(u"cherry");
  EXPECT_EQ(list.Count(), 5);

  // Inserting at a position or overwriting an item could break the order, so both are refused on a
  // sorted list with the same message.
  for (auto op : std::vector<std::function<void()>>{[&] { list.Insert(0, u"x"); },
                                                     [&] { list.SetStrings(0, u"x"); }}) {
    try {
      op();
      ADD_FAILURE() << "sorted list changed in place";
    } catch (const EStringListError& e) {
      EXPECT_STREQ(e.what(), "Operation not allowed on sorted list");
    }
  }
}

TEST(StringList, SortedSearchAgreesWithAModel) {
  // The fixed seed makes the run repeatable. Words of one to three letters drawn from "aAbBcC"
  // produce many duplicates that differ only in case. IndexOf must therefore return the first item
  // of each run of equal items, and the result is checked against a linear scan.
  std::mt19937 rng(7);
  const char16_t letters[] = u"aAbBcC";
  TStringList list;
  list.SetSorted(true);
  list.SetDuplicates(dupAccept);
  std::vector<String> added;
  for (int i = 0; i < 400; ++i) {
    String w;
    for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) w += letters[rng() % 6];
    list.Add(w);
    added.push_back(w);
  }
  ASSERT_EQ(list.Count(), 400);
  for (int i = 1; i < list.Count(); ++i)
    ASSERT_LE(AnsiCompareText(list.Strings(i - 1), list.Strings(i)), 0) << i;
  for (const String& w : added) {
    // The first item equal to w (ignoring case), found by a plain scan.
    int first = -1;
    for (int i = 0; i < list.Count() && first < 0; ++i)
      if (AnsiCompareText(list.Strings(i), w) == 0) first = i;
    EXPECT_EQ(list.IndexOf(w), first) << ToUtf8(w);
  }
  // "zzz" sorts after every word built from a, b and c, so the search runs past the last item and
  // finds nothing.
  EXPECT_EQ(list.IndexOf(u"zzz"), -1);
}

TEST(StringList, SortIsStableAndSortedCanBeTurnedOn) {
  TStringList list;
  list.AddStrings(Items{u"b", u"A", u"a", u"B", u"c"});
  list.AddObject(u"a", &list);
  // The sort ignores case and is stable, so equal items keep their insertion order: "A" stays
  // before "a", and the "a" added with an object ends up third, at index 2.
  list.Sort();
  EXPECT_EQ(Show(ItemsOf(list)), Show({u"A", u"a", u"a", u"b", u"B", u"c"}));
  EXPECT_EQ(list.Objects(2), &list);  // objects travel with their items
  // The comparator swaps its arguments, which gives descending ordinal order. Lower case sorts
  // above upper case here, giving c, b, a, a, B, A.
  list.CustomSort([](TStringList& l, int i, int j) { return CompareStr(l.Strings(j), l.Strings(i)); });
  EXPECT_EQ(Show(ItemsOf(list)), Show({u"c", u"b", u"a", u"a", u"B", u"A"}));

  TStringList other;
  other.AddStrings(Items{u"z", u"y", u"x"});
  // Turning Sorted on reorders the items that are already there.
  other.SetSorted(true);
  EXPECT_EQ(Show(ItemsOf(other)), Show({u"x", u"y", u"z"}));
}

TEST(StringList, IndexOfIgnoresCaseUnlessCaseSensitive) {
  TStringList list;
  list.AddStrings(Items{u"DTYPE", u"dno"});
  EXPECT_EQ(list.IndexOf(u"dtype"), 0);
  EXPECT_EQ(list.IndexOf(u"DNO"), 1);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf(u"dtype"), -1);
  EXPECT_EQ(list.IndexOf(u"DTYPE"), 0);
}

TEST(StringList, BadIndexesRaiseWithTheIndex) {
  struct TCase {
    const char* name;
    std::function<void(TStringList&)> op;
    const char* message;
  };
  // Each case runs against a fresh list holding "a" and "b". The message names the offending
  // index, so Exchange(0, 9) reports 9. Move rejects a destination equal to Count, unlike Insert.
  const std::vector<TCase> cases = {
      {"Strings(-1)", [](TStringList& l) { l.Strings(-1); }, "List index out of bounds (-1)"},
      {"Strings(2)", [](TStringList& l) { l.Strings(2); }, "List index out of bounds (2)"},
      {"SetStrings(2)", [](TStringList& l) { l.SetStrings(2, u"x"); }, "List index out of bounds (2)"},
      {"Delete(2)", [](TStringList& l) { l.Delete(2); }, "List index out of bounds (2)"},
      {"Insert(3)", [](TStringList& l) { l.Insert(3, u"x"); }, "List index out of bounds (3)"},
      {"Objects(5)", [](TStringList& l) { l.Objects(5); }, "List index out of bounds (5)"},
      {"Names(7)", [](TStringList& l) { l.Names(7); }, "List index out of bounds (7)"},
      {"Exchange(0, 9)", [](TStringList& l) { l.Exchange(0, 9); }, "List index out of bounds (9)"},
      {"Move(0, 2)", [](TStringList& l) { l.Move(0, 2); }, "List index out of bounds (2)"},
  };
  for (const TCase& c : cases) {
    TStringList list;
    list.AddStrings(Items{u"a", u"b"});
    try {
      c.op(list);
      ADD_FAILURE() << c.name << " raised nothing";
    } catch (const EStringListError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
    // A failed call must leave the list exactly as it was.
    EXPECT_EQ(Show(ItemsOf(list)), Show({u"a", u"b"})) << c.name;
  }
  TStringList list;
  list.Insert(0, u"first");  // inserting at Count() is allowed
  list.Insert(1, u"last");
  EXPECT_EQ(Show(ItemsOf(list)), Show({u"first", u"last"}));
}

TEST(StringList, ChangeEventsFireOncePerUpdateBracket) {
  TStringList list;
  std::vector<std::string> events;
  // OnChanging sees the count before a change and OnChange the count after it, which is how the
  // expected strings show when each event fired.
  list.OnChanging = [&](TStrings& s) { events.push_back("changing " + std::to_string(s.Count())); };
  list.OnChange = [&](TStrings& s) { events.push_back("change " + std::to_string(s.Count())); };

  list.Add(u"a");
  EXPECT_EQ(events, (std::vector<std::string>{"changing 0", "change 1"}));

  events.clear();
  list.BeginUpdate();
  // Only the outermost BeginUpdate fires OnChanging. Nested brackets and every edit inside them
  // stay silent.
  EXPECT_EQ(events, (std::vector<std::string>{"changing 1"}));
  list.Add(u"b");
  list.BeginUpdate();
  list.Delete(0);
  list.EndUpdate();
  list.Add(u"c");
  EXPECT_EQ(list.UpdateCount(), 1);
  EXPECT_EQ(events.size(), 1u);
  list.EndUpdate();
  // One OnChange comes at the final EndUpdate. The trace runs [a] to [a,b] to [b] to [b,c], so the
  // count shown is 2.
  EXPECT_EQ(events, (std::vector<std::string>{"changing 1", "change 2"}));

  events.clear();
  list.SetText(u"x\ny\nz");  // a whole replacement is one change
  EXPECT_EQ(events, (std::vector<std::string>{"changing 2", "change 3"}));

  events.clear();
  list.EndUpdate();  // unmatched: nothing happens
  EXPECT_EQ(list.UpdateCount(), 0);
  EXPECT_TRUE(events.empty());
  {
    // The scope object brackets the Clear in BeginUpdate and EndUpdate, as the single changing and
    // change pair shows.
    TStringsUpdate update(list);
    list.Clear();
  }
  EXPECT_EQ(events, (std::vector<std::string>{"changing 3", "change 0"}));
}

TEST(StringList, AssignCopiesItemsAndSettings) {
  TStringList src;
  src.SetDelimiter(u'|');
  src.SetSorted(true);
  src.SetDuplicates(dupError);
  src.AddObject(u"b", &src);
  src.Add(u"a");
  TStringList dst;
  dst.Add(u"old");
  // Assign replaces the destination's items, so "old" is gone. The source sorted its items on Add,
  // so the object added with "b" now sits at index 1.
  dst.Assign(src);
  EXPECT_EQ(Show(ItemsOf(dst)), Show({u"a", u"b"}));
  EXPECT_EQ(dst.Objects(1), &src);
  EXPECT_EQ(dst.Delimiter(), u'|');
  EXPECT_TRUE(dst.Sorted());
  // "A" equals "a" when case is ignored, so the copied dupError setting raises.
  EXPECT_THROW(dst.Add(u"A"), EStringListError);  // dupError came along
  dst.Assign(dst);  // self-assignment keeps everything
  EXPECT_EQ(dst.Count(), 2);

  TStringList plain;
  plain.AddStrings(Items{u"1", u"2"});
  plain.AddStrings(plain);  // appending a list to itself doubles it once
  EXPECT_EQ(Show(ItemsOf(plain)), Show({u"1", u"2", u"1", u"2"}));
  // Move takes the item out at 0 and reinserts it at 3: [1,2,1,2] becomes [2,1,2,1].
  plain.Move(0, 3);
  EXPECT_EQ(Show(ItemsOf(plain)), Show({u"2", u"1", u"2", u"1"}));
  plain.Exchange(0, 1);
  EXPECT_EQ(Show(ItemsOf(plain)), Show({u"1", u"2", u"2", u"1"}));
  EXPECT_TRUE(plain.Equals(plain));
}
