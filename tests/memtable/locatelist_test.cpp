// Locate keeps the field list it builds from the key field names, per key
// fields, options and field generation. Its answers must stay those of a list
// built for each call: checked against a plain scan of the values when the key
// fields and options change from call to call, after the table was closed and
// reopened with other fields under the same names, and when a Lookup runs from
// the filter event of a Locate that is using the kept list.
#include <gtest/gtest.h>

#include "MemTableFixture.h"

namespace {

// The position (in the current order) of the first record whose field `name`
// holds `value`, compared as text (case ignored when asked), or -1.
int FirstMatch(vyn::TvynMemTable& t, const char16_t* name, const rtl::String& value,
               bool ignoreCase = false) {
  auto fold = [](rtl::String s) {
    for (char16_t& c : s)
      if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    return s;
  };
  int position = 0;
  int found = -1;
  memtest::ForEachRecord(t, [&] {
    if (found < 0) {
      const rtl::String have = t.FieldByName(name)->AsString();
      if (ignoreCase ? fold(have) == fold(value) : have == value) found = position;
    }
    ++position;
  });
  return found;
}

TEST(LocateListTest, KeyFieldsAndOptionsChangingFromCallToCall) {
  auto t = memtest::MakeTable({{u"A", db::ftString, 10}, {u"B", db::ftString, 10}, {u"N", db::ftInteger}});
  memtest::AppendRows(*t, {{"x", "J", 1}, {"J", "y", 2}, {"j", "J", 3}, {"JX", "j", 4}, {"k", "K", 5}});
  struct Call {
    const char16_t* Fields;
    const char16_t* Value;
    db::TLocateOptions Options;
    int Expected;  // position, -1: not found
  };
  const db::TLocateOptions none;
  const db::TLocateOptions nocase{db::loCaseInsensitive};
  const db::TLocateOptions partial{db::loPartialKey};
  const Call calls[] = {
      {u"A", u"J", none, 1},    {u"B", u"J", none, 0},    {u"A", u"j", none, 2},
      {u"A", u"j", nocase, 1},  {u"A", u"j", none, 2},    {u"B", u"j", nocase, 0},
      {u"A", u"J", partial, 1}, {u"A", u"JX", none, 3},   {u"A", u"JX", partial, 3},
      {u"B", u"K", none, 4},    {u"A", u"K", none, -1},   {u"A", u"K", nocase, 4},
      {u"N", u"3", none, 2},    {u"A", u"J", none, 1},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(rtl::ToUtf8(rtl::String(call.Fields) + u" = " + call.Value));
    t->First();
    const bool found = t->Locate(call.Fields, rtl::Variant(rtl::String(call.Value)), call.Options);
    EXPECT_EQ(found, call.Expected >= 0);
    if (found) {
      EXPECT_EQ(t->CursorRecNo(), call.Expected);
    }
  }
  // The same through an ordered index on A (the key search goes through it).
  t->SetIndexFieldNames(u"A");
  for (const char16_t* value : {u"J", u"j", u"JX", u"x", u"zz"}) {
    ASSERT_EQ(t->Locate(u"A", rtl::Variant(rtl::String(value)), {}), FirstMatch(*t, u"A", value) >= 0);
    if (t->Found()) {
      const int at = t->CursorRecNo();
      EXPECT_EQ(at, FirstMatch(*t, u"A", value));
    }
    ASSERT_EQ(t->Locate(u"A", rtl::Variant(rtl::String(value)), nocase),
              FirstMatch(*t, u"A", value, true) >= 0);
    if (t->Found()) {
      const int at = t->CursorRecNo();
      EXPECT_EQ(at, FirstMatch(*t, u"A", value, true));
    }
  }
}

TEST(LocateListTest, ReopenedWithOtherFieldsUnderTheSameNames) {
  auto t = memtest::MakeTable({{u"A", db::ftString, 10}, {u"B", db::ftInteger}});
  memtest::AppendRows(*t, {{"p", 1}, {"q", 2}, {"r", 3}});
  ASSERT_TRUE(t->Locate(u"A", rtl::Variant(rtl::String(u"q")), {}));
  EXPECT_EQ(t->CursorRecNo(), 1);

  // Other types, sizes and slot offsets under the same names: a list kept from the
  // first opening would read the wrong bytes.
  t->Close();
  t->FieldDefs().Clear();
  memtest::AddFieldDefs(*t, {{u"B", db::ftInteger}, {u"PAD", db::ftString, 30}, {u"A", db::ftString, 20}});
  t->Open();
  memtest::AppendRows(*t, {{7, "", "long value one"}, {8, "", "q"}, {9, "", "p"}});
  ASSERT_TRUE(t->Locate(u"A", rtl::Variant(rtl::String(u"p")), {}));
  EXPECT_EQ(t->CursorRecNo(), 2);
  EXPECT_EQ(t->FieldByName(u"B")->AsInteger(), 9);
  ASSERT_TRUE(t->Locate(u"A", rtl::Variant(rtl::String(u"q")), {}));
  EXPECT_EQ(t->FieldByName(u"B")->AsInteger(), 8);
  EXPECT_FALSE(t->Locate(u"A", rtl::Variant(rtl::String(u"r")), {}));
}

TEST(LocateListTest, LookupFromTheFilterEventOfALocate) {
  auto t = memtest::MakeTable({{u"A", db::ftString, 10}, {u"B", db::ftString, 10}});
  memtest::AppendRows(*t, {{"a1", "b1"}, {"a2", "b2"}, {"a2", "b3"}, {"a3", "b2"}});
  int lookups = 0;
  int depth = 0;
  rtl::String seen;
  // Hides the records whose B is "b2"; asks the table, by B, for the A of "b3" on the
  // way (not again from the filter tests of that Lookup).
  t->SetOnFilterRecord([&](db::TDataSet* ds, bool& accept) {
    auto* table = static_cast<vyn::TvynMemTable*>(ds);
    accept = table->FieldByName(u"B")->AsString() != u"b2";
    if (depth > 0) return;
    ++depth;
    seen = table->Lookup(u"B", rtl::Variant(rtl::String(u"b3")), u"A").AsString();
    --depth;
    ++lookups;
  });
  t->SetFiltered(true);
  lookups = 0;
  // The first "a2" (b2) is hidden: the Locate lands on the second one.
  ASSERT_TRUE(t->Locate(u"A", rtl::Variant(rtl::String(u"a2")), {}));
  EXPECT_GT(lookups, 0);
  EXPECT_EQ(seen, u"a2");
  EXPECT_EQ(t->FieldByName(u"B")->AsString(), u"b3");
  // The next Locate on A still searches A.
  EXPECT_TRUE(t->Locate(u"A", rtl::Variant(rtl::String(u"a1")), {}));
  EXPECT_EQ(t->FieldByName(u"B")->AsString(), u"b1");
  EXPECT_FALSE(t->Locate(u"A", rtl::Variant(rtl::String(u"a3")), {}));
}

}  // namespace
