// Test fixture for the window: a drive root in a fresh temporary folder with a
// "test" folder holding a small phrase database "\test\PHRASE.SDB", both boxes
// recorded instead of shown, and the form created over it.
#pragma once

#include <gtest/gtest.h>

#include <QListView>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MessageBox.h"
#include "app/PhraseDatabaseWriter.h"
#include "app/Unit1.h"
#include "ListRows.h"
#include "rtl/Files.h"
#include "rtl/Paths.h"
#include "rtl/Utf.h"

namespace apptest {

struct Phrase {
  std::optional<const char*> dtype;  // nullopt = NULL
  const char* dno;
  const char* phrase;
  const std::string* picture = nullptr;  // null = NULL
};

inline const std::string& RedPng() {
  static const std::string bytes = app::SamplePicture(0xc03030, 16);
  return bytes;
}
inline const std::string& BlueBmp() {
  static const std::string bytes = app::SamplePicture(0x3030c0, 16, "BMP");
  return bytes;
}
inline const std::string& NotAPicture() {
  static const std::string bytes = "not a picture at all";
  return bytes;
}

// Rows that the filters must tell apart: DTYPE exactly J, K, j, " J", "J "
// and NULL; runs of equal PHRASE; pictures of two formats, an unreadable one
// and NULL.
inline std::vector<Phrase> SmallPhrases() {
  return {
      {"J", "J1", "一帆風順", &RedPng()},  {"J", "J2", "一帆風順", &BlueBmp()},
      {"K", "K1", "一帆風順", nullptr},    {"j", "j1", "Good luck", &NotAPicture()},
      {" J", "SJ", "Good luck", &RedPng()}, {"J", "J3", "Good luck", nullptr},
      {std::nullopt, "N1", "萬事如意", nullptr}, {"J ", "JS", "萬事如意", &RedPng()},
      {"J", "J4", "一帆風順", &RedPng()},
  };
}

inline std::vector<app::TPhraseRow> ToRows(const std::vector<Phrase>& phrases) {
  std::vector<app::TPhraseRow> rows;
  double num = 100;
  for (const Phrase& p : phrases) {
    app::TPhraseRow row;
    if (p.dtype) row.DTYPE = rtl::FromUtf8(*p.dtype);
    row.DNO = rtl::FromUtf8(p.dno);
    row.PHRASE = rtl::FromUtf8(p.phrase);
    row.NUM = num++;
    if (p.picture) row.PICT1 = *p.picture;
    rows.push_back(std::move(row));
  }
  return rows;
}

class FormFixture : public ::testing::Test {
 protected:
  rtl::TTempDirectory root{u"vynapp"};
  rtl::TDriveRootOverride rootOverride{root.Path()};
  std::vector<std::string> messages;
  std::vector<std::string> errors;
  app::TBoxOverride boxes{[this](const rtl::String& t) { messages.push_back(rtl::ToUtf8(t)); },
                          [this](const rtl::String& t) { errors.push_back(rtl::ToUtf8(t)); }};
  std::unique_ptr<app::TForm1> form;

  // The folder "\test" and, unless phrases is null, the phrase database.
  void MakeDatabase(const std::vector<Phrase>* phrases) {
    ASSERT_TRUE(rtl::ForceDirectories(rtl::RootedPath(u"\\test")));
    if (phrases != nullptr)
      app::WritePhraseDatabase(rtl::RootedPath(u"\\test\\PHRASE.SDB"), ToRows(*phrases));
  }

  void CreateForm() { form = std::make_unique<app::TForm1>(); }

  void TearDown() override { form.reset(); }
};

// Every record of SmallPhrases in table order, as a list shows them ("H:"
// header rows, "I:" item rows), and only those whose DTYPE is exactly J.
inline const std::vector<std::string>& SmallAllRows() {
  static const std::vector<std::string> rows = {
      "H:一帆風順", "I:J1", "I:J2", "I:K1", "H:Good luck", "I:j1", "I:SJ",
      "I:J3",       "H:萬事如意", "I:N1", "I:JS", "H:一帆風順", "I:J4"};
  return rows;
}
inline const std::vector<std::string>& SmallJRows() {
  static const std::vector<std::string> rows = {"H:一帆風順", "I:J1", "I:J2", "H:Good luck",
                                                "I:J3",       "H:一帆風順", "I:J4"};
  return rows;
}

// The form over SmallPhrases, shown, with clicks on its widgets.
class SmallPhrasesForm : public FormFixture {
 protected:
  void SetUp() override {
    phrases = SmallPhrases();
    MakeDatabase(&phrases);
    CreateForm();
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Window()));
  }

  void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
  // Clicks the item row with that text in list.
  void ClickItem(QListView* list, const std::string& text) {
    QModelIndex item = FindItem(*list, text);
    ASSERT_TRUE(item.isValid()) << text;
    list->scrollTo(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
  }

  std::vector<Phrase> phrases;
};

}  // namespace apptest
