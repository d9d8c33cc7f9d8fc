// Paths rooted at the current drive.
//
// The application names its files as on a system with drives: "\test\PHRASE.SDB"
// is the file test\PHRASE.SDB at the root of the current drive. On Linux the
// current drive's root is "/" unless overridden; RootedPath is the one place that
// maps such a name to a file-system path, so no other code spells out the root.
//
// Tests point the root at a temporary folder with SetDriveRoot (or the guard
// TDriveRootOverride) and never touch the real root.
//
// Thread safety: the root is process-wide; reads and writes are serialised, but
// changing it while other threads map paths gives them either root.
#pragma once

#include "rtl/StringTypes.h"

namespace rtl {

// Maps a drive-rooted name to a file-system path:
//   - backslashes become '/';
//   - a leading drive letter ("C:") is dropped;
//   - a name that begins with a delimiter is placed under DriveRoot();
//   - any other (relative) name comes back with its delimiters converted only.
// RootedPath(u"\\test\\PHRASE.SDB") == u"/test/PHRASE.SDB" with the default root.
String RootedPath(StringView windowsStylePath);

// The folder that stands for the current drive's root; "/" by default.
String DriveRoot();
// Sets the root; an empty root restores the default "/".
void SetDriveRoot(const String& root);

// Sets the drive root for its lifetime and restores the previous one after.
class TDriveRootOverride {
 public:
  explicit TDriveRootOverride(const String& root);
  ~TDriveRootOverride();
  TDriveRootOverride(const TDriveRootOverride&) = delete;
  TDriveRootOverride& operator=(const TDriveRootOverride&) = delete;

 private:
  String FPrevious;
};

}  // namespace rtl
