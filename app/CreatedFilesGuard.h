// TCreatedFilesGuard: undoes the files an operation creates when it fails.
//
// At construction it notes which of the given paths name nothing at all (no
// file, no folder, not even a dangling link). Unless Keep() is called before
// it goes, its destructor disconnects the connection (which holds the files
// open) and removes every one of those paths that is now a plain file or
// link. A path that existed before is never touched, so a retry of the
// operation finds the state it started from.
//
// Used by the create button: SQLite makes "\test\newPhrase.sdb" when the
// connection opens, before the create statement runs; a statement that fails
// afterwards would otherwise leave an empty file that every later press takes
// for an existing database.
//
// Not thread-safe (user-interface thread only).
#pragma once

#include <initializer_list>
#include <vector>

#include "rtl/StringTypes.h"

namespace phrasedb {
class TFDConnection;
}

namespace app {

class TCreatedFilesGuard {
 public:
  TCreatedFilesGuard(phrasedb::TFDConnection* connection, std::initializer_list<rtl::String> paths);
  ~TCreatedFilesGuard();
  TCreatedFilesGuard(const TCreatedFilesGuard&) = delete;
  TCreatedFilesGuard& operator=(const TCreatedFilesGuard&) = delete;

  // The operation succeeded: the new files stay.
  void Keep() { FKeep = true; }

 private:
  phrasedb::TFDConnection* FConnection;
  std::vector<rtl::String> FAbsent;  // paths that named nothing at construction
  bool FKeep = false;
};

}  // namespace app
