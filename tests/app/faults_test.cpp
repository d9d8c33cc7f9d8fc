// Faults users met: a failed create that left an empty file behind, route 2
// reading J as a column name, and start-up errors that named no file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "FormFixture.h"
#include "ListRows.h"
#include "phrasedb/FDConnection.h"
#include "rtl/Files.h"

namespace {

using apptest::ItemsOf;
using Texts = std::vector<std::string>;

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
}

class Faults : public apptest::FormFixture {
 protected:
  void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
  std::string Mapped(const char16_t* name) { return rtl::ToUtf8(rtl::RootedPath(name)); }
};

TEST_F(Faults, AFailedCreateRemovesTheFileItMadeSoThatARetryWorks) {
  const std::vector<apptest::Phrase> phrases = apptest::SmallPhrases();
  MakeDatabase(&phrases);
  CreateForm();
  const rtl::String file = rtl::RootedPath(u"\\test\\newPhrase.sdb");
  const rtl::String journal = file + u"-journal";
  // A folder in the journal's place: SQLite makes the file when connecting,
  // then cannot write the table.
  ASSERT_TRUE(rtl::ForceDirectories(journal));
  Click(form->CornerButton1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(messages.empty()) << "no success message";
  EXPECT_FALSE(rtl::FileExists(file, false)) << "the empty file is gone";
  EXPECT_TRUE(rtl::DirectoryExists(journal)) << "what was there before stays";
  EXPECT_FALSE(form->FDConnection2->Connected());

  // The same failure again is the same error, not "the file already exists".
  Click(form->CornerButton1);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_TRUE(messages.empty());

  // Once the cause is gone, a retry creates the database.
  ASSERT_TRUE(rtl::RemoveDirectoryTree(journal));
  Click(form->CornerButton1);
  EXPECT_EQ(messages, Texts{"建立成功"});
  EXPECT_TRUE(rtl::FileExists(file));
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(Faults, AFailedCreateNeverRemovesWhatWasThereBefore) {
  // A folder in the file's place: connecting fails; the folder and its
  // contents stay.
  const std::vector<apptest::Phrase> phrases = apptest::SmallPhrases();
  MakeDatabase(&phrases);
  CreateForm();
  const rtl::String file = rtl::RootedPath(u"\\test\\newPhrase.sdb");
  ASSERT_TRUE(rtl::ForceDirectories(file + u"/inside"));
  Click(form->CornerButton1);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(rtl::DirectoryExists(file + u"/inside"));
}

TEST_F(Faults, Route2SelectsTypeJWhenTheTableHasAColumnNamedJ) {
  // The J column holds values that would select other rows if J were read as
  // a column name: K1 (DTYPE K, J 'K') and none of the J rows.
  ASSERT_TRUE(rtl::ForceDirectories(rtl::RootedPath(u"\\test")));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Mapped(u"\\test\\PHRASE.SDB").c_str(), &db), SQLITE_OK);
  Exec(db,
       "CREATE TABLE PHRASE (DTYPE TEXT, DNO TEXT, PHRASE TEXT, NUM FLOAT, PICT1 BLOB, J TEXT);"
       "INSERT INTO PHRASE VALUES ('J', 'J1', 'a', 1, NULL, 'x'),"
       " ('K', 'K1', 'a', 2, NULL, 'K'), ('J', 'J2', 'b', 3, NULL, NULL),"
       " ('j', 'j1', 'b', 4, NULL, 'j');");
  sqlite3_close(db);
  CreateForm();
  Click(form->Button2);
  Click(form->CheckBox2);
  ASSERT_TRUE(form->CheckBox2->isChecked());
  EXPECT_EQ(ItemsOf(*form->ListView2), (Texts{"J1", "J2"}));
  // Route 1 agrees.
  Click(form->CheckBox1);
  EXPECT_EQ(ItemsOf(*form->ListView1), (Texts{"J1", "J2"}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(Faults, StartUpErrorsNameTheFileAndTheCause) {
  struct Case {
    const char* name;
    bool makeFolder;     // "\test"
    bool fileIsFolder;   // "\test\PHRASE.SDB" a folder
    const char* cause;
  } cases[] = {
      {"no \\test folder", false, false, "does not exist"},
      {"PHRASE.SDB is a folder", true, true, "it is a folder, not a database file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rtl::RemoveDirectoryTree(rtl::RootedPath(u"\\test"));
    if (c.makeFolder) {
      ASSERT_TRUE(rtl::ForceDirectories(rtl::RootedPath(u"\\test")));
    }
    if (c.fileIsFolder) {
      ASSERT_TRUE(rtl::ForceDirectories(rtl::RootedPath(u"\\test\\PHRASE.SDB")));
    }
    errors.clear();
    CreateForm();
    ASSERT_EQ(errors.size(), 1u);
    const std::string& text = errors[0];
    EXPECT_EQ(text.rfind("FDConnection1: unable to open database file", 0), 0u) << text;
    EXPECT_NE(text.find(Mapped(u"\\test\\PHRASE.SDB")), std::string::npos) << text;
    EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    form.reset();
  }
}

TEST_F(Faults, AMissingPhraseFileSaysTheOpenedDatabaseWasEmpty) {
  MakeDatabase(nullptr);  // "\test" without PHRASE.SDB: connecting makes it
  CreateForm();
  ASSERT_TRUE(errors.empty());
  Click(form->Button1);
  Click(form->Button2);
  ASSERT_EQ(errors.size(), 2u);
  for (const std::string& text : errors) {
    EXPECT_NE(text.find("no such table: PHRASE"), std::string::npos) << text;
    EXPECT_NE(text.find(Mapped(u"\\test\\PHRASE.SDB")), std::string::npos) << text;
    EXPECT_NE(text.find("is empty"), std::string::npos) << text;
  }
}

}  // namespace
