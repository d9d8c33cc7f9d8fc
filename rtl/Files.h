// File-system queries and file-name helpers.
//
// Paths are UTF-16 Strings handed to the system in UTF-8. The name helpers
// treat both '/' and '\' as path delimiters, so that they work on the
// drive-rooted names the application carries ("\test\PHRASE.SDB") as well as on
// the mapped ones (see rtl/Paths.h); new delimiters they add are '/'.
// An extension is the text from the last '.' after the last delimiter, dot included.
//
// None of these functions raises for a missing file; the boolean results say
// whether the system did what was asked.
#pragma once

#include "rtl/StringTypes.h"

namespace rtl {

inline constexpr char16_t PathDelim = u'/';

// True when path names an existing file that is not a directory. With
// followLink, symbolic links are followed (a dangling link is not a file);
// without, a link is a file in its own right.
bool FileExists(const String& path, bool followLink = true);
// True when path names an existing directory (links followed).
bool DirectoryExists(const String& path, bool followLink = true);

// Removes the file (a link, not its target). False when it did not exist, is a
// directory or could not be removed.
bool DeleteFile(const String& path);
// Renames oldName to newName. Like the platform's rename this fails (returns
// false, leaves both names alone) when newName already exists, even as a file
// the caller could overwrite: delete the target first when replacing is wanted.
bool RenameFile(const String& oldName, const String& newName);
// Renames oldName to newName, replacing an existing file newName in one step:
// at every moment newName is either the old file or the new one, never absent.
// False (both names left alone) when oldName is missing, newName is a
// directory or the system refuses.
bool ReplaceFile(const String& oldName, const String& newName);

// Replaces the extension of path by ext (which includes its dot when one is
// wanted); appends ext when path has no extension. An empty ext removes it.
String ChangeFileExt(StringView path, StringView ext);
String ExtractFileExt(StringView path);
// The part after the last delimiter.
String ExtractFileName(StringView path);
// The part up to and including the last delimiter.
String ExtractFilePath(StringView path);
// The part before the last delimiter; a root delimiter is kept ("/a" -> "/").
String ExtractFileDir(StringView path);
String IncludeTrailingPathDelimiter(StringView path);
String ExcludeTrailingPathDelimiter(StringView path);

// Creates dir and every missing parent. True when dir exists afterwards.
// Raises EInOutError "Unable to create directory" for an empty name.
bool ForceDirectories(const String& dir);

// Creates a fresh, empty, private directory under the system's temporary
// folder ($TMPDIR, else /tmp) and returns its path (no trailing delimiter).
// Raises EInOutError with the system's text when that fails.
String CreateTempDirectory(StringView prefix = u"vyn");
// Removes dir with everything below it (links are removed, not followed).
// True when nothing is left.
bool RemoveDirectoryTree(const String& dir);

// A fresh temporary directory that is removed, with its contents, when the
// object goes away. For tests and scratch work.
class TTempDirectory {
 public:
  explicit TTempDirectory(StringView prefix = u"vyn");
  ~TTempDirectory();
  TTempDirectory(const TTempDirectory&) = delete;
  TTempDirectory& operator=(const TTempDirectory&) = delete;

  const String& Path() const { return FPath; }
  // Path() + "/" + name.
  String File(StringView name) const;

 private:
  String FPath;
};

}  // namespace rtl
