// TCreatedFilesGuard: removing the files a failed operation created.
#include "app/CreatedFilesGuard.h"

#include "phrasedb/FDConnection.h"
#include "rtl/Files.h"

namespace app {
namespace {

// Whether anything is at path: a file, a folder or a link (dangling or not).
bool Occupied(const rtl::String& path) {
  return rtl::FileExists(path, false) || rtl::DirectoryExists(path);
}

}  // namespace

TCreatedFilesGuard::TCreatedFilesGuard(phrasedb::TFDConnection* connection,
                                       std::initializer_list<rtl::String> paths)
    : FConnection(connection) {
  for (const rtl::String& path : paths)
    if (!Occupied(path)) FAbsent.push_back(path);
}

TCreatedFilesGuard::~TCreatedFilesGuard() {
  if (FKeep) return;
  try {
    // The open handle keeps the file in use; close it before removing it.
    if (FConnection != nullptr) FConnection->SetConnected(false);
  } catch (...) {
    // Closing an SQLite handle does not fail in a way that keeps the file.
  }
  for (const rtl::String& path : FAbsent)
    if (rtl::FileExists(path, false)) rtl::DeleteFile(path);
}

}  // namespace app
