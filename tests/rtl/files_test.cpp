/*
 * Exercises the file and path helpers against a real temporary folder. Before each test the
 * FilesTest fixture creates a regular file, a subdirectory and three symbolic links (one to the
 * file, one to a name that does not exist, one to the directory), so the existence, delete and
 * rename checks meet every kind of entry. TTempDirectory removes its folder when it goes out of
 * scope. The file-name functions are pure string checks, run case by case without touching the
 * disk. The last tests map drive-rooted names under a root that TDriveRootOverride sets for one
 * scope and then restores.
 */
#include "rtl/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "rtl/Exception.h"
#include "rtl/FileStream.h"
#include "rtl/Paths.h"
#include "rtl/Utf.h"

using namespace rtl;

namespace {

// Writes the bytes exactly as given into a file opened with fmCreate.
void WriteFileText(const String& path, const std::string& text) {
  TFileStream f(path, fmCreate);
  f.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// Sizes the string to the file's Size() first, so one ReadBuffer reads the whole file.
std::string FileText(const String& path) {
  TFileStream f(path, fmOpenRead);
  std::string s(static_cast<size_t>(f.Size()), '\0');
  f.ReadBuffer(s.data(), static_cast<int64_t>(s.size()));
  return s;
}

// ASSERT inside a void helper ends only this helper on failure, not the calling test.
void Symlink(const String& target, const String& link) {
  ASSERT_EQ(::symlink(ToUtf8(target).c_str(), ToUtf8(link).c_str()), 0);
}

// A folder holding one of each kind of entry.
class FilesTest : public ::testing::Test {
 protected:
  // The file and subdir must exist before the links to them are made. danglingLink points at
  // gone.txt, which is never created.
  void SetUp() override {
    WriteFileText(file, "data");
    ASSERT_TRUE(ForceDirectories(subdir));
    Symlink(file, linkToFile);
    Symlink(dir.File(u"gone.txt"), danglingLink);
    Symlink(subdir, linkToDir);
  }

  // dir is declared before the path fields, so it is built first and dir.File can form names under
  // it.
  TTempDirectory dir;
  String file = dir.File(u"file.txt");
  String subdir = dir.File(u"sub");
  String linkToFile = dir.File(u"link-file");
  String danglingLink = dir.File(u"link-dangling");
  String linkToDir = dir.File(u"link-dir");
  String missing = dir.File(u"missing.txt");
};

// FileExists follows links by default, so a link to the file counts and a dangling link does not.
// With false it looks at the entry itself, so any link counts. DirectoryExists follows the link to
// the directory.
TEST_F(FilesTest, ExistenceOfEachKindOfEntry) {
  struct Case {
    String path;
    bool file, fileNoFollow, directory;
  };
  const Case cases[] = {
      {file, true, true, false},
      {subdir, false, false, true},
      {linkToFile, true, true, false},
      {danglingLink, false, true, false},
      {linkToDir, false, true, true},
      {missing, false, false, false},
      {u"", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    EXPECT_EQ(FileExists(c.path), c.file);
    EXPECT_EQ(FileExists(c.path, false), c.fileNoFollow);
    EXPECT_EQ(DirectoryExists(c.path), c.directory);
  }
}

// DeleteFile refuses a missing name and a directory. For a link it removes only the link.
TEST_F(FilesTest, DeleteFile) {
  EXPECT_FALSE(DeleteFile(missing));
  EXPECT_FALSE(DeleteFile(subdir));
  EXPECT_TRUE(DirectoryExists(subdir));

  EXPECT_TRUE(DeleteFile(linkToFile));  // the link goes, its target stays
  EXPECT_FALSE(FileExists(linkToFile, false));
  EXPECT_TRUE(FileExists(file));

  EXPECT_TRUE(DeleteFile(danglingLink));
  EXPECT_FALSE(FileExists(danglingLink, false));

  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(DeleteFile(file));
}

// RenameFile returns false whenever the new name is taken by anything, a dangling link or a
// directory included, and then both files keep their contents.
TEST_F(FilesTest, RenameNeverReplacesAnExistingTarget) {
  const String other = dir.File(u"other.txt");
  WriteFileText(other, "other");

  EXPECT_FALSE(RenameFile(file, other));
  EXPECT_EQ(FileText(file), "data");
  EXPECT_EQ(FileText(other), "other");

  EXPECT_FALSE(RenameFile(file, danglingLink));  // a dangling link is still a name in use
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(RenameFile(file, subdir));
  EXPECT_FALSE(RenameFile(missing, dir.File(u"new.txt")));
  EXPECT_FALSE(FileExists(dir.File(u"new.txt")));

  EXPECT_TRUE(RenameFile(file, dir.File(u"new.txt")));
  EXPECT_FALSE(FileExists(file));
  EXPECT_EQ(FileText(dir.File(u"new.txt")), "data");
}

// ReplaceFile overwrites an existing file target, unlike RenameFile. A missing or empty source, or
// a directory target, returns false and changes nothing.
TEST_F(FilesTest, ReplaceTakesTheTargetsPlaceInOneStep) {
  const String other = dir.File(u"other.txt");
  WriteFileText(other, "other");

  EXPECT_TRUE(ReplaceFile(other, file));  // an existing target is replaced
  EXPECT_EQ(FileText(file), "other");
  EXPECT_FALSE(FileExists(other));

  EXPECT_FALSE(ReplaceFile(missing, file));  // nothing to move: the target stays
  EXPECT_EQ(FileText(file), "other");

  EXPECT_FALSE(ReplaceFile(file, subdir));  // a directory is never replaced
  EXPECT_TRUE(DirectoryExists(subdir));
  EXPECT_EQ(FileText(file), "other");

  EXPECT_TRUE(ReplaceFile(file, dir.File(u"fresh.txt")));  // no target: a plain rename
  EXPECT_EQ(FileText(dir.File(u"fresh.txt")), "other");
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(ReplaceFile(u"", file));
}

// The persistent-file replacement: write t, move the old file to a backup, move t in.
TEST_F(FilesTest, ReplaceThroughTemporaryFileAndBackup) {
  const String target = dir.File(u"table.dat");
  WriteFileText(target, "old");
  // Only the last extension is swapped: table.dat becomes table.$$$.
  const String temp = ChangeFileExt(target, u".$$$");
  EXPECT_EQ(temp, dir.File(u"table.$$$"));
  WriteFileText(temp, "new");
  const String backup = ChangeFileExt(target, u".bak");
  // The backup may not exist, in which case this simply returns false. It is still needed because
  // RenameFile refuses a name that is already taken.
  DeleteFile(backup);
  EXPECT_TRUE(RenameFile(target, backup));
  EXPECT_TRUE(RenameFile(temp, target));
  EXPECT_EQ(FileText(target), "new");
  EXPECT_EQ(FileText(backup), "old");
  EXPECT_FALSE(FileExists(temp));
}

// Only the part after the last '/' or '\' counts: a dot in a directory name is ignored, a
// leading-dot name such as ".hidden" is treated wholly as an extension, and an empty ext removes
// the extension.
TEST(FileNameTest, ChangeFileExt) {
  struct Case {
    const char16_t* path;
    const char16_t* ext;
    const char16_t* result;
  };
  const Case cases[] = {
      {u"a.txt", u".bak", u"a.bak"},
      {u"a", u".bak", u"a.bak"},
      {u"a.b.c", u".d", u"a.b.d"},
      {u"a.", u".d", u"a.d"},
      {u"a.txt", u"", u"a"},
      {u"/dir.d/file", u".x", u"/dir.d/file.x"},
      {u"\\dir.d\\file", u".x", u"\\dir.d\\file.x"},
      {u"/test/phrase.bin", u".$$$", u"/test/phrase.$$$"},
      {u".hidden", u".x", u".x"},
      {u"", u".x", u".x"},
      {u"dir/", u".x", u"dir/.x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    EXPECT_EQ(ChangeFileExt(c.path, c.ext), c.result);
  }
}

TEST(FileNameTest, ExtractParts) {
  struct Case {
    const char16_t* path;
    const char16_t* ext;
    const char16_t* name;
    const char16_t* filePath;
    const char16_t* dir;
  };
  // ExtractFilePath keeps the trailing delimiter and ExtractFileDir drops it, except for the root
  // "/" and the doubled "a//", where it stays.
  const Case cases[] = {
      {u"/test/PHRASE.SDB", u".SDB", u"PHRASE.SDB", u"/test/", u"/test"},
      {u"\\test\\phrase.bin", u".bin", u"phrase.bin", u"\\test\\", u"\\test"},
      {u"file", u"", u"file", u"", u""},
      {u"/file.txt", u".txt", u"file.txt", u"/", u"/"},
      {u"a.d/b", u"", u"b", u"a.d/", u"a.d"},
      {u"a//b.c", u".c", u"b.c", u"a//", u"a//"},  // a doubled delimiter stays
      {u"dir/", u"", u"", u"dir/", u"dir"},
      {u"", u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    EXPECT_EQ(ExtractFileExt(c.path), c.ext);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
    EXPECT_EQ(ExtractFilePath(c.path), c.filePath);
    EXPECT_EQ(ExtractFileDir(c.path), c.dir);
  }
}

TEST(FileNameTest, TrailingDelimiter) {
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"/a"), u"/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"/a/"), u"/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"\\a\\"), u"\\a\\");
  // An empty path becomes "/", and a trailing '\' already counts as a delimiter.
  EXPECT_EQ(IncludeTrailingPathDelimiter(u""), u"/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/a/"), u"/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/a"), u"/a");
}

// ForceDirectories creates every missing level and returns true if the directory is already there.
// It returns false when a file blocks a level and throws EInOutError for an empty name.
TEST(DirectoryTest, ForceDirectoriesAndTempDirectories) {
  String root;
  {
    TTempDirectory dir;
    root = dir.Path();
    EXPECT_TRUE(DirectoryExists(root));
    const String deep = dir.File(u"a/b/c");
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_TRUE(ForceDirectories(deep));  // already there

    WriteFileText(dir.File(u"plain"), "x");
    EXPECT_FALSE(ForceDirectories(dir.File(u"plain/below")));  // a file in the way
    EXPECT_THROW(ForceDirectories(u""), EInOutError);

    // Removal does not follow a link out of the tree.
    TTempDirectory outside;
    WriteFileText(outside.File(u"keep"), "k");
    Symlink(outside.Path(), dir.File(u"a/out"));
    TTempDirectory another;
    EXPECT_NE(another.Path(), root);
    // RemoveDirectoryTree deletes the link a/out itself without going through it, so outside's
    // file survives.
    ASSERT_TRUE(RemoveDirectoryTree(dir.File(u"a")));
    EXPECT_TRUE(FileExists(outside.File(u"keep")));
  }
  // Leaving the block destroyed dir, which removed the whole folder.
  EXPECT_FALSE(DirectoryExists(root));
}

TEST(RootedPathTest, MapsDriveRootedNamesUnderTheRoot) {
  struct Case {
    const char16_t* root;
    const char16_t* path;
    const char16_t* result;
  };
  // RootedPath turns '\' into '/' and drops a drive letter and doubled leading delimiters. It puts
  // the root in front only of names that start with a delimiter; relative names are just
  // converted. A root with or without a trailing '/' yields a single delimiter.
  const Case cases[] = {
      {u"/", u"\\test\\PHRASE.SDB", u"/test/PHRASE.SDB"},
      {u"/", u"\\test\\newPhrase.sdb", u"/test/newPhrase.sdb"},
      {u"/", u"/test/phrase.bin", u"/test/phrase.bin"},
      {u"/", u"C:\\test\\x", u"/test/x"},
      {u"/tmp/r", u"\\test\\PHRASE.SDB", u"/tmp/r/test/PHRASE.SDB"},
      {u"/tmp/r/", u"\\test\\PHRASE.SDB", u"/tmp/r/test/PHRASE.SDB"},
      {u"/tmp/r", u"\\\\double", u"/tmp/r/double"},
      {u"/tmp/r", u"relative\\name", u"relative/name"},
      {u"/tmp/r", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    TDriveRootOverride root(c.root);
    EXPECT_EQ(RootedPath(c.path), c.result);
  }
}

TEST(RootedPathTest, OverrideIsRestoredAndFilesLandUnderIt) {
  // The default root is "/". The override sets a root for its scope. Setting "" inside goes back
  // to the default, yet leaving the scope still restores the value from before.
  const String before = DriveRoot();
  EXPECT_EQ(before, u"/");
  TTempDirectory dir;
  {
    TDriveRootOverride root(dir.Path());
    EXPECT_EQ(DriveRoot(), dir.Path());
    // The mapped parent folder is created first; the write then lands under dir.
    ASSERT_TRUE(ForceDirectories(ExtractFileDir(RootedPath(u"\\test\\phrase.bin"))));
    WriteFileText(RootedPath(u"\\test\\phrase.bin"), "snap");
    EXPECT_EQ(FileText(dir.File(u"test/phrase.bin")), "snap");
    SetDriveRoot(u"");  // empty means the default
    EXPECT_EQ(DriveRoot(), u"/");
  }
  EXPECT_EQ(DriveRoot(), before);
}

}  // namespace
