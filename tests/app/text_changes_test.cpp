// TTextChanges decides header changes from stored bytes where it can. Its
// answers must be those of comparing the decoded texts, record by record, in
// every code page: the model here is that comparison.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/TextChanges.h"
#include "dataset/Field.h"
#include "memtable/vynMemTable.h"
#include "rtl/CodePage.h"

namespace {

using Values = std::vector<std::optional<std::string>>;  // stored bytes; nullopt = null

// Runs of stored values, each chosen so that comparing bytes and comparing
// texts could disagree in some page.
const std::vector<Values> kRuns = {
    {"a", "a", "b", "a"},
    {std::nullopt, "", "x", std::nullopt, std::nullopt},  // null reads as the empty text
    {"\xC0", "\xC1", "\xFF", "\xFE"},       // ill-formed UTF-8: one replacement character each
    {"x\xC0", "x\xC1", "x\xC1"},
    {"\xE5\xA4\xA9", "\xE5\xA4\xA9", "caf\xC3\xA9", "caf\xC3\xA9 "},
    {"\xA4\x40", "\xA4\x41", "\xA4", "\xA5"},  // double-byte characters and lone lead bytes
    {"\x80", "\x81", "\x8D", "\x80"},           // windows-1252's euro and undefined bytes
    {"abcdefghij", "abcdefghijK"},              // cut at the field's size: equal
    {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", "\xED\xA0\x80", "\xED\xA0\x81"},
};


class TextChangesTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { rtl::SetAnsiCodePage(GetParam()); }
  void TearDown() override { rtl::SetAnsiCodePage("windows-1252"); }
};

// The text of each record, then whether it differs from the one before.
std::vector<bool> ModelChanges(vyn::TvynMemTable& table, db::TField* field) {
  std::vector<bool> changes;
  rtl::String previous;
  for (table.First(); !table.Eof(); table.Next()) {
    const rtl::String text = app::TTextChanges::TextOf(field);
    changes.push_back(text != previous);
    previous = text;
  }
  return changes;
}

std::vector<bool> Changes(vyn::TvynMemTable& table, db::TField* field) {
  std::vector<bool> changes;
  app::TTextChanges walk(field);
  for (table.First(); !table.Eof(); table.Next()) changes.push_back(walk.Next());
  return changes;
}

TEST_P(TextChangesTest, AnswersAreThoseOfTheDecodedTexts) {
  for (size_t r = 0; r < kRuns.size(); ++r) {
    SCOPED_TRACE("run " + std::to_string(r));
    vyn::TvynMemTable table(nullptr);
    table.FieldDefs().Add(u"PHRASE", db::ftString, 10);
    table.Open();
    db::TField* field = table.FieldByName(u"PHRASE");
    for (const auto& value : kRuns[r]) {
      table.Append();
      if (value) field->SetAsAnsiString(*value);
      table.Post();
    }
    EXPECT_EQ(Changes(table, field), ModelChanges(table, field));
  }
}

TEST_P(TextChangesTest, AFieldWithATextHandlerComparesItsTexts) {
  vyn::TvynMemTable table(nullptr);
  table.FieldDefs().Add(u"PHRASE", db::ftString, 10);
  table.Open();
  db::TField* field = table.FieldByName(u"PHRASE");
  for (const char* value : {"a1", "a2", "b1", "b1"}) {
    table.Append();
    field->SetAsAnsiString(value);
    table.Post();
  }
  // Shows only the first letter: a1 and a2 look alike.
  field->OnGetText = [](db::TField* sender, rtl::String& text, bool) {
    text = sender->AsString().substr(0, 1);
  };
  EXPECT_EQ(Changes(table, field), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(Changes(table, field), ModelChanges(table, field));
}

INSTANTIATE_TEST_SUITE_P(Pages, TextChangesTest,
                         ::testing::Values("windows-1252", "UTF-8", "windows-950", "ISO-8859-5"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
