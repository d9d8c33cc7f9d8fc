// Tests of index definitions and of database error formatting.
#include <gtest/gtest.h>

#include "dataset/DBError.h"
#include "dataset/IndexDefs.h"
#include "rtl/Component.h"
#include "rtl/Utf.h"

using namespace db;

namespace {

// ErrorOf runs f and returns the UTF-8 message of the rtl::Exception it throws, or "<no error>"
// when f returns normally. A missing error therefore shows up as a string mismatch, and any other
// exception type propagates and fails the test.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const rtl::Exception& e) {
    return rtl::ToUtf8(e.Message());
  }
  return "<no error>";
}

// Name lookups ignore case in IndexOf, Find and the duplicate check. Items reports an out-of-range
// position as an error carrying that position.
TEST(IndexDefs, NamesAreCaseInsensitiveAndUnique) {
  TIndexDefs defs;
  defs.Add(u"ByName", u"NAME", {ixCaseInsensitive});
  defs.Add(u"ByIdName", u"ID;NAME", {ixUnique});
  EXPECT_EQ(defs.Count(), 2);
  EXPECT_EQ(defs.IndexOf(u"byname"), 0);
  EXPECT_EQ(defs.IndexOf(u"BYIDNAME"), 1);
  EXPECT_EQ(defs.IndexOf(u"none"), -1);
  EXPECT_EQ(defs.Find(u"BYNAME")->Fields(), u"NAME");
  // Find raises an error for an unknown name, where IndexOf answers -1.
  EXPECT_EQ(ErrorOf([&] { defs.Find(u"Other"); }), "Index 'Other' not found");
  // "BYNAME" clashes with "ByName" even though the case differs; the message quotes the name as
  // passed to Add.
  EXPECT_EQ(ErrorOf([&] { defs.Add(u"BYNAME", u"X", {}); }), "Duplicate index name 'BYNAME'");
  EXPECT_EQ(ErrorOf([&] { defs.Items(2); }), "List index out of bounds (2)");
  EXPECT_EQ(defs.Items(1)->Index(), 1);
  // After Delete(0) the remaining item moves down, and its Index follows its new position (1
  // becomes 0).
  defs.Delete(0);
  EXPECT_EQ(defs.Items(0)->Name(), u"ByIdName");
  EXPECT_EQ(defs.Items(0)->Index(), 0);
}

// Without partial, the requested list must match an index's whole field list; "id; name" still
// finds A. With partial, the request may cover only the leading fields, so "ID" finds A but "ZIP"
// finds nothing. With caseIns, either ixCaseInsensitive or SetCaseInsFields counts. D marks only
// CITY case-insensitive, so it answers "CITY" partially but not "CITY;ZIP" in full. The expression
// index E, with no fields, is never chosen.
TEST(IndexDefs, IndexForFields) {
  TIndexDefs defs;
  defs.Add(u"A", u"ID;NAME", {});
  defs.Add(u"B", u"NAME", {});
  defs.Add(u"C", u"NAME;ID", {ixCaseInsensitive});
  TIndexDef* d = defs.Add(u"D", u"CITY;ZIP", {});
  d->SetCaseInsFields(u"CITY");
  defs.Add(u"E", u"", {ixExpression});
  struct Case {
    const char16_t* fields;
    bool caseIns;
    bool partial;
    const char16_t* expected;  // nullptr: none
  };
  std::vector<Case> cases = {
      {u"ID;NAME", false, false, u"A"}, {u"id; name", false, false, u"A"},
      {u"ID", false, false, nullptr},   {u"ID", false, true, u"A"},
      {u"NAME", false, false, u"B"},    {u"NAME", true, false, nullptr},
      {u"NAME", true, true, u"C"},      {u"NAME;ID", true, false, u"C"},
      {u"CITY", true, true, u"D"},      {u"CITY;ZIP", true, false, nullptr},
      {u"ZIP", false, true, nullptr},   {u"", false, true, nullptr},
  };
  for (const Case& c : cases) {
    TIndexDef* got = defs.GetIndexForFields(c.fields, c.caseIns, c.partial);
    std::string label = rtl::ToUtf8(c.fields) + (c.caseIns ? " ci" : "") + (c.partial ? " p" : "");
    if (c.expected == nullptr) {
      EXPECT_EQ(got, nullptr) << label;
    } else {
      ASSERT_NE(got, nullptr) << label;
      EXPECT_EQ(got->Name(), c.expected) << label;
    }
  }
  // Called with fields alone, FindIndexForFields accepts A for "ID", a leading-field match. It
  // raises an error where GetIndexForFields would answer nullptr.
  EXPECT_EQ(defs.FindIndexForFields(u"ID")->Name(), u"A");
  EXPECT_EQ(ErrorOf([&] { defs.FindIndexForFields(u"ZIP"); }), "No index for fields 'ZIP'");
}

// Update fires OnUpdate only while the Updated flag is clear. Adding an index or changing an
// item's desc fields clears the flag.
TEST(IndexDefs, UpdatedFlagAndAssign) {
  TIndexDefs defs;
  int updates = 0;
  defs.OnUpdate = [&] { ++updates; };
  defs.Update();
  // Updated is already set, so this second call does not fire OnUpdate; the count stays 1.
  defs.Update();
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(defs.Updated());
  TIndexDef* d = defs.Add(u"X", u"A", {ixDescending});
  EXPECT_FALSE(defs.Updated());
  defs.Update();
  EXPECT_EQ(updates, 2);
  d->SetDescFields(u"A");
  EXPECT_FALSE(defs.Updated());
  // SetExpression also adds ixExpression and keeps ixDescending, as the copy's options show below.
  d->SetExpression(u"A+B");
  EXPECT_TRUE(d->Options().Contains(ixExpression));

  TIndexDefs copy;
  copy.Add(u"old", u"Z", {});
  // Assign drops the "old" item and copies each item of defs, including its fields, desc fields,
  // expression and options.
  copy.Assign(defs);
  ASSERT_EQ(copy.Count(), 1);
  const TIndexDef* c = copy.Items(0);
  EXPECT_EQ(c->Name(), u"X");
  EXPECT_EQ(c->Fields(), u"A");
  EXPECT_EQ(c->DescFields(), u"A");
  EXPECT_EQ(c->Expression(), u"A+B");
  EXPECT_EQ(c->Options(), (TIndexOptions{ixDescending, ixExpression}));
  // The copied item belongs to copy, not to defs.
  EXPECT_EQ(c->Collection(), &copy);
}

// Both %s and %d insert the next argument as text, and %% gives one percent sign. A missing
// argument inserts nothing, extra arguments are ignored, and a lone trailing % is kept.
TEST(DBError, FormatAndComponentPrefix) {
  struct Case {
    const char16_t* fmt;
    std::vector<std::u16string> args;
    const char16_t* expected;
  };
  std::vector<Case> cases = {
      {u"Field '%s' not found", {u"X"}, u"Field 'X' not found"},
      {u"%s and %d", {u"a", u"7"}, u"a and 7"},
      {u"100%% of %s", {u"it"}, u"100% of it"},
      {u"missing %s", {}, u"missing "},
      {u"no args", {u"extra"}, u"no args"},
      {u"trailing %", {}, u"trailing %"},
  };
  for (const Case& c : cases) {
    std::vector<rtl::StringView> views(c.args.begin(), c.args.end());
    rtl::String got;
    // FormatMessage takes a braced list, so each argument count needs its own call; no case uses
    // more than two arguments.
    switch (views.size()) {
      case 0: got = FormatMessage(c.fmt, {}); break;
      case 1: got = FormatMessage(c.fmt, {views[0]}); break;
      default: got = FormatMessage(c.fmt, {views[0], views[1]}); break;
    }
    EXPECT_EQ(got, c.expected) << rtl::ToUtf8(c.fmt);
  }
  rtl::TComponent named;
  named.SetName(u"Table1");
  rtl::TComponent unnamed;
  // A named component prefixes the message with "Name: ", while an unnamed one adds no prefix.
  EXPECT_EQ(ErrorOf([&] { DatabaseError(SDataSetClosed, &named); }),
            "Table1: Cannot perform this operation on a closed dataset");
  EXPECT_EQ(ErrorOf([&] { DatabaseError(SDataSetClosed, &unnamed); }),
            "Cannot perform this operation on a closed dataset");
  EXPECT_EQ(ErrorOf([&] { DatabaseErrorFmt(SFieldRequired, {u"NAME"}, &named); }),
            "Table1: Field 'NAME' must have a value");
  // Without a component, DatabaseError still throws EDatabaseError; FAIL() runs only if it
  // returns.
  try {
    DatabaseError(u"x");
    FAIL();
  } catch (const EDatabaseError&) {
  }
}

}  // namespace
