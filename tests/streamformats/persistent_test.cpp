// The persistent file through the binary format: loaded on every open, written
// on the first close after it through ".$$$", the backup names, what a failing
// save or load leaves on disk, and CommaText between two tables.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "SnapshotFixture.h"
#include "rtl/Exception.h"
#include "rtl/FileStream.h"
#include "rtl/Files.h"
#include "rtl/Utf.h"
#include "dataset/FieldClasses.h"

namespace {

using memtest::ColumnInts;
using memtest::ErrorText;
using snaptest::Bytes;

std::vector<int> Ints(std::initializer_list<int> v) { return v; }

Bytes FileBytes(const rtl::String& path) {
  rtl::TFileStream f(path, rtl::fmOpenRead);
  Bytes out(static_cast<size_t>(f.Size()));
  if (!out.empty()) f.ReadBuffer(out.data(), static_cast<int64_t>(out.size()));
  return out;
}

void WriteBytes(const rtl::String& path, const std::string& bytes) {
  rtl::TFileStream f(path, rtl::fmCreate);
  if (!bytes.empty()) f.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The names in a folder.
std::set<std::string> Listing(const rtl::String& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(rtl::ToUtf8(folder)))
    names.insert(entry.path().filename().string());
  return names;
}

class PersistentTest : public snaptest::SnapshotTest {
 protected:
  // A closed table of K (integer) and S (text) tied to dir/name.
  std::unique_ptr<vyn::TvynMemTable> Table(const char16_t* name = u"t.bin") {
    auto t = memtest::MakeTable({{u"K", db::ftInteger}, {u"S", db::ftString, 20}}, false);
    t->SetPersistent(true);
    t->SetPersistentFile(dir.File(name));
    t->SetPersistentFormat(&format);
    return t;
  }

  // Open, append k, close: one save cycle.
  void Cycle(vyn::TvynCustomMemTable& t, int k) {
    t.Open();
    memtest::AppendRow(t, {k, u"row"});
    t.Close();
  }

  // The K column of a snapshot file, read by a table of its own.
  std::vector<int> SnapshotKs(const rtl::String& path) {
    auto reader = memtest::MakeTable({{u"K", db::ftInteger}}, false);
    reader->LoadFromFileViaFormat(path, &format);
    return ColumnInts(*reader, u"K");
  }

  // Declared before the tables of each test, so it outlives them: a table
  // still open when it goes saves through it.
  vyn::TvynBinaryStreamFormat format;
  rtl::TTempDirectory dir;
};

TEST_F(PersistentTest, LoadedOnOpenAndWrittenOnClose) {
  auto t = Table();
  EXPECT_FALSE(t->Exists());
  t->Open();  // no file yet: the table opens empty
  EXPECT_TRUE(t->IsEmpty());
  memtest::AppendRows(*t, {{1, u"one"}, {2, u"two"}});
  EXPECT_FALSE(t->PersistentSaved());
  t->Close();
  EXPECT_TRUE(t->PersistentSaved());
  EXPECT_TRUE(t->Exists());
  EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"t.bin"}));  // no ".$$$" left
  EXPECT_EQ(SnapshotKs(dir.File(u"t.bin")), Ints({1, 2}));

  t->Open();
  EXPECT_FALSE(t->PersistentSaved());
  EXPECT_EQ(t->FieldByName(u"K")->AsInteger(), 1);  // on the first record
  EXPECT_EQ(memtest::ColumnText(*t, u"S"), (std::vector<std::string>{"one", "two"}));
  memtest::AppendRow(*t, {3, u"three"});
  t->Close();
  t->Open();
  EXPECT_EQ(ColumnInts(*t, u"K"), Ints({1, 2, 3}));
  EXPECT_TRUE(t->Persistent());
}

TEST_F(PersistentTest, LoadPersistentCalledOnAClosedTableOpensIt) {
  auto t = Table();
  Cycle(*t, 1);
  t->LoadPersistent();
  ASSERT_TRUE(t->Active());
  EXPECT_TRUE(t->Persistent());
  EXPECT_FALSE(t->PersistentSaved());
  EXPECT_EQ(ColumnInts(*t, u"K"), Ints({1}));
  memtest::AppendRow(*t, {2, u"two"});
  t->Close();
  EXPECT_EQ(SnapshotKs(dir.File(u"t.bin")), Ints({1, 2}));
}

TEST_F(PersistentTest, AnOpenLoadsWithoutSavingAndACloseSavesOnce) {
  auto t = Table();
  Cycle(*t, 1);
  int saves = 0;
  t->OnSave = [&](vyn::TvynCustomMemTable*, vyn::TvynMemTableStorageType type, rtl::TStream*) {
    EXPECT_EQ(type, vyn::mtstFile);
    ++saves;
  };
  t->Open();  // the load closes and reopens the table: no save may come of it
  EXPECT_EQ(saves, 0);
  t->Close();
  t->Close();
  EXPECT_EQ(saves, 1);
}

TEST_F(PersistentTest, SavedOnceUntilReopened) {
  auto t = Table();
  t->Open();
  memtest::AppendRow(*t, {1, u"one"});
  t->SavePersistent();
  EXPECT_TRUE(t->PersistentSaved());
  ASSERT_TRUE(rtl::DeleteFile(dir.File(u"t.bin")));
  t->SavePersistent();
  t->Close();  // already saved since the open: nothing is written
  EXPECT_FALSE(t->Exists());
  t->Open();
  EXPECT_TRUE(t->IsEmpty());
  EXPECT_FALSE(t->PersistentSaved());
}

TEST_F(PersistentTest, BackupNames) {
  struct Case {
    const char16_t* file;
    bool backup;
    const char16_t* ext;
    std::set<std::string> listing;  // after three cycles
    const char* backupName;         // holds the previous file, or null
  };
  const Case cases[] = {
      {u"t.bin", true, u".bak", {"t.bin", "t.bak"}, "t.bak"},
      {u"t.bin", true, u"", {"t.bin", "t"}, "t"},
      {u"t", true, u".bak", {"t", "t.bak"}, "t.bak"},
      {u"t.bin", false, u".bak", {"t.bin"}, nullptr},
      // Names that cannot hold a backup: the file itself, the temporary file.
      {u"t", true, u"", {"t"}, nullptr},
      {u"t.bin", true, u".$$$", {"t.bin"}, nullptr},
      // A file with the temporary extension is still written through another name.
      {u"t.$$$", true, u".bak", {"t.$$$", "t.bak"}, "t.bak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rtl::ToUtf8(c.file) + " backup " + std::to_string(c.backup) + " ext '" +
                 rtl::ToUtf8(c.ext) + "'");
    rtl::TTempDirectory folder;
    auto t = Table();
    t->SetPersistentFile(folder.File(c.file));
    t->SetPersistentBackup(c.backup);
    t->SetPersistentBackupExt(c.ext);
    for (int k = 1; k <= 3; ++k) Cycle(*t, k);
    EXPECT_EQ(Listing(folder.Path()), c.listing);
    EXPECT_EQ(SnapshotKs(folder.File(c.file)), Ints({1, 2, 3}));
    if (c.backupName != nullptr) {
      EXPECT_EQ(SnapshotKs(folder.File(rtl::FromUtf8(c.backupName))), Ints({1, 2}));
    }
  }
}

TEST_F(PersistentTest, FirstSaveKeepsAnOlderBackup) {
  // Without a previous file there is nothing newer to put in the backup's place.
  auto t = Table();
  t->SetPersistentBackup(true);
  t->SetPersistentBackupExt(u".bak");
  WriteBytes(dir.File(u"t.bak"), "older backup");
  Cycle(*t, 1);
  EXPECT_EQ(FileBytes(dir.File(u"t.bak")), Bytes({'o', 'l', 'd', 'e', 'r', ' ', 'b', 'a', 'c', 'k', 'u', 'p'}));
  EXPECT_EQ(SnapshotKs(dir.File(u"t.bin")), Ints({1}));
}

TEST_F(PersistentTest, NothingIsWrittenWithoutEverySetting) {
  struct Case {
    const char* what;
    std::function<void(vyn::TvynCustomMemTable&)> setup;
  };
  const Case cases[] = {
      {"not persistent", [](vyn::TvynCustomMemTable& t) { t.SetPersistent(false); }},
      {"no file name", [](vyn::TvynCustomMemTable& t) { t.SetPersistentFile(u""); }},
      {"no format", [](vyn::TvynCustomMemTable& t) { t.SetPersistentFormat(nullptr); }},
      {"designing", [](vyn::TvynCustomMemTable& t) { t.SetDesigning(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = Table();
    c.setup(*t);
    t->Open();
    memtest::AppendRow(*t, {1, u"one"});
    t->SavePersistent();
    t->Close();
    EXPECT_FALSE(t->PersistentSaved());
    EXPECT_TRUE(Listing(dir.Path()).empty());
  }
}

TEST_F(PersistentTest, ExistsNamesAnExistingFile) {
  auto t = Table();
  EXPECT_FALSE(t->Exists());  // missing
  t->SetPersistentFile(u"");
  EXPECT_FALSE(t->Exists());
  t->SetPersistentFile(dir.Path());
  EXPECT_FALSE(t->Exists());  // a folder
  WriteBytes(dir.File(u"t.bin"), "x");
  t->SetPersistentFile(dir.File(u"t.bin"));
  EXPECT_TRUE(t->Exists());
}

TEST_F(PersistentTest, AFailingSaveLeavesTheFileAndItsBackup) {
  struct Case {
    const char* what;
    std::function<void()> breakIt, mendIt;
  };
  const rtl::String temp = dir.File(u"t.$$$");
  const Case cases[] = {
      {"temporary name taken by a folder",
       [&] { ASSERT_TRUE(rtl::ForceDirectories(temp)); },
       [&] { ASSERT_TRUE(rtl::RemoveDirectoryTree(temp)); }},
      {"format fails after writing every record",
       [&] { format.OnAfterSave = [](vyn::TvynCustomStreamFormat*) { throw std::runtime_error("disk full"); }; },
       [&] { format.OnAfterSave = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rtl::RemoveDirectoryTree(dir.Path());
    rtl::ForceDirectories(dir.Path());
    auto t = Table();
    t->SetPersistentBackup(true);
    t->SetPersistentBackupExt(u".bak");
    Cycle(*t, 1);
    Cycle(*t, 2);  // t.bin holds 1, 2; t.bak holds 1
    const Bytes file = FileBytes(dir.File(u"t.bin"));
    const Bytes backup = FileBytes(dir.File(u"t.bak"));

    t->Open();
    memtest::AppendRow(*t, {3, u"three"});
    c.breakIt();
    EXPECT_ANY_THROW(t->Close());
    EXPECT_TRUE(t->Active());  // the close did not happen; the records are still there
    EXPECT_FALSE(t->PersistentSaved());
    EXPECT_EQ(FileBytes(dir.File(u"t.bin")), file);
    EXPECT_EQ(FileBytes(dir.File(u"t.bak")), backup);
    EXPECT_EQ(rtl::FileExists(temp), false);

    c.mendIt();
    t->Close();  // a second try saves
    EXPECT_EQ(SnapshotKs(dir.File(u"t.bin")), Ints({1, 2, 3}));
    EXPECT_EQ(SnapshotKs(dir.File(u"t.bak")), Ints({1, 2}));
  }
}

TEST_F(PersistentTest, AFailingLoadKeepsTheFileFromBeingOverwritten) {
  auto t = Table();
  WriteBytes(dir.File(u"t.bin"), "not a snapshot at all");
  const Bytes file = FileBytes(dir.File(u"t.bin"));
  EXPECT_ANY_THROW(t->Open());
  EXPECT_TRUE(t->Persistent());
  EXPECT_FALSE(t->PersistentSaved());
  t->Close();  // what could not be read is not replaced by what was
  EXPECT_FALSE(t->Active());
  EXPECT_EQ(FileBytes(dir.File(u"t.bin")), file);

  // Asked for directly, the save writes.
  EXPECT_ANY_THROW(t->Open());
  ASSERT_TRUE(t->Active());
  memtest::AppendRow(*t, {7, u"seven"});
  t->SavePersistent();
  EXPECT_TRUE(t->PersistentSaved());
  t->Close();
  EXPECT_EQ(SnapshotKs(dir.File(u"t.bin")), Ints({7}));

  // A good load lifts the block again.
  t->Open();
  memtest::AppendRow(*t, {8, u"eight"});
  t->Close();
  EXPECT_EQ(SnapshotKs(dir.File(u"t.bin")), Ints({7, 8}));
}

TEST_F(PersistentTest, TheChosenOrderHoldsAfterTheLoad) {
  // The load reopens the table inside its opening: the index chosen by name or
  // by fields must still be the current one afterwards.
  struct Case {
    const char16_t* indexName;
    const char16_t* indexFields;
    std::vector<int> order;
  };
  for (const Case& c : {Case{u"DESC", u"", Ints({3, 2, 1})}, Case{u"", u"K", Ints({1, 2, 3})}}) {
    SCOPED_TRACE(rtl::ToUtf8(c.indexName) + rtl::ToUtf8(c.indexFields));
    auto t = Table();
    if (*c.indexName) t->IndexDefs().Add(c.indexName, u"K", {db::ixDescending});
    if (*c.indexName) t->SetIndexName(c.indexName);
    if (*c.indexFields) t->SetIndexFieldNames(c.indexFields);
    t->Open();
    memtest::AppendRows(*t, {{1, u"a"}, {3, u"c"}, {2, u"b"}});
    EXPECT_EQ(ColumnInts(*t, u"K"), c.order);
    t->Close();
    t->Open();
    EXPECT_EQ(ColumnInts(*t, u"K"), c.order);
    t->Close();
    rtl::DeleteFile(dir.File(u"t.bin"));
  }
}

TEST_F(PersistentTest, ALoadWithoutFormatFailsAndStaysPersistent) {
  auto t = Table();
  Cycle(*t, 1);
  t->SetPersistentFormat(nullptr);
  EXPECT_EQ(ErrorText<vyn::EMemTableError>([&] { t->Open(); }), "No format specified.");
  EXPECT_TRUE(t->Persistent());
}

TEST_F(PersistentTest, DestroyingAnOpenTableSavesIt) {
  {
    auto t = Table();
    t->Open();
    memtest::AppendRow(*t, {5, u"five"});
  }
  EXPECT_EQ(SnapshotKs(dir.File(u"t.bin")), Ints({5}));

  // A save that fails while the table goes does not stop it going.
  const Bytes file = FileBytes(dir.File(u"t.bin"));
  ASSERT_TRUE(rtl::ForceDirectories(dir.File(u"t.$$$")));
  {
    auto t = Table();
    t->Open();
    memtest::AppendRow(*t, {6, u"six"});
  }
  EXPECT_EQ(FileBytes(dir.File(u"t.bin")), file);
}

// --- CommaText -----------------------------------------------------------------------------

class CommaTextTest : public snaptest::SnapshotTest {
 protected:
  vyn::TvynBinaryStreamFormat format;
};

TEST_F(CommaTextTest, RoundTripBetweenTwoTables) {
  for (const char* page : {"windows-1252", "UTF-8"}) {
    SCOPED_TRACE(page);
    rtl::SetAnsiCodePage(page);
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    auto a = memtest::MakeTable({{u"K", db::ftInteger}, {u"S", db::ftString, 20}, {u"B", db::ftBlob}});
    memtest::AppendRows(*a, {{1, u"caf\u00E9", rtl::VarFromBytes(every.data(), every.size())},
                             {2, rtl::Variant::Null(), rtl::Variant::Null()}});
    a->SetCommaTextFormat(&format);
    const rtl::String text = a->CommaText();
    const Bytes bytes = snaptest::Save(*a, format);
    EXPECT_EQ(text.size(), bytes.size());  // one character per byte

    auto b = memtest::MakeTable({{u"K", db::ftInteger}});
    memtest::AppendRows(*b, {{10}, {11}, {12}});
    b->SetCommaTextFormat(&format);
    b->SetCommaText(text);
    EXPECT_EQ(ColumnInts(*b, u"K"), Ints({1, 2}));
    EXPECT_EQ(memtest::ColumnText(*b, u"S"), (std::vector<std::string>{"caf\xC3\xA9", "<null>"}));
    b->First();
    EXPECT_EQ(static_cast<db::TBlobField*>(b->FieldByName(u"B"))->GetBlobBytes(), every);
    EXPECT_EQ(b->CommaText(), text);
  }
}

TEST_F(CommaTextTest, WithoutFormatNothingChanges) {
  auto t = memtest::MakeTable({{u"K", db::ftInteger}});
  memtest::AppendRows(*t, {{1}, {2}});
  EXPECT_EQ(ErrorText<vyn::EMemTableError>([&] { (void)t->CommaText(); }), "No format specified.");
  EXPECT_EQ(ErrorText<vyn::EMemTableError>([&] { t->SetCommaText(u"x"); }), "No format specified.");
  EXPECT_EQ(ColumnInts(*t, u"K"), Ints({1, 2}));
}

}  // namespace

