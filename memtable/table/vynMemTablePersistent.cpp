// The persistent file and CommaText: a table tied to a file is loaded from it
// after every open and written back on the first close after each open; the
// whole table as one text through CommaTextFormat.
//
// Writing the file never leaves the user without one: the table is written to a
// temporary file beside it (".$$$"), and only a complete write takes the file's
// place, by a rename that replaces it in one step. With PersistentBackup the
// previous file is first renamed to the backup name. A failed write removes the
// temporary file and passes its error on; the persistent file and the backup
// stay as they were. A failed rename is not reported (the new contents stay in
// the temporary file) but leaves PersistentSaved false.
//
// A persistent load that failed blocks the save on close until the next load:
// the table then holds what could be read, and writing that over the file
// would destroy the only copy of the rest. SavePersistent called directly
// still writes.
#include "memtable/copy/vynFinally.h"
#include "memtable/table/vynMemTableClass.h"
#include "memtable/vynMemResEng.h"
#include "rtl/CodePage.h"
#include "rtl/Files.h"
#include "rtl/Stream.h"

namespace vyn {

namespace {

constexpr char16_t kTempExt[] = u".$$$";

}  // namespace

// --- the persistent file ------------------------------------------------------------------

bool TvynCustomMemTable::Exists() const {
  return !FPersistentFile.empty() && rtl::FileExists(FPersistentFile);
}

rtl::String TvynCustomMemTable::PersistentTempName() const {
  rtl::String temp = rtl::ChangeFileExt(FPersistentFile, kTempExt);
  // A file whose own extension is ".$$$" must not be written in place.
  if (temp == FPersistentFile) temp += kTempExt;
  return temp;
}

void TvynCustomMemTable::SavePersistent() {
  if (!Active() || FPersistentSaved || Designing() || !FPersistent || FPersistentFile.empty() ||
      FPersistentFormat == nullptr)
    return;

  // 1. The complete table into the temporary file; a half-written one goes.
  const rtl::String temp = PersistentTempName();
  try {
    SaveToFileViaFormat(temp, FPersistentFormat);
  } catch (...) {
    rtl::DeleteFile(temp);
    throw;
  }

  // 2. The previous file to its backup name. A name that coincides with the
  // file or the temporary file cannot hold a backup; without a previous file
  // the existing backup is the newest older copy and stays.
  bool readyToReplace = true;
  if (FPersistentBackup) {
    const rtl::String backup = rtl::ChangeFileExt(FPersistentFile, FPersistentBackupExt);
    if (backup != FPersistentFile && backup != temp && rtl::FileExists(FPersistentFile)) {
      rtl::DeleteFile(backup);
      readyToReplace = rtl::RenameFile(FPersistentFile, backup);
    }
  }

  // 3. The temporary file takes the file's place.
  if (readyToReplace && rtl::ReplaceFile(temp, FPersistentFile)) FPersistentSaved = true;
}

void TvynCustomMemTable::LoadPersistent() {
  TvynFinally notSavedYet([this] { FPersistentSaved = false; });
  FPersistentLoadFailed = false;
  if (!FPersistent || FPersistentFile.empty() || !rtl::FileExists(FPersistentFile)) return;

  // The load's own close and open must neither save nor load again.
  FPersistent = false;
  TvynFinally persistentAgain([this] { FPersistent = true; });
  try {
    LoadFromFileViaFormat(FPersistentFile, FPersistentFormat);
    First();
  } catch (...) {
    FPersistentLoadFailed = true;
    throw;
  }
}

void TvynCustomMemTable::SavePersistentOnClose() {
  if (!FPersistent || !Active() || FPersistentLoadFailed) return;
  if (!IsDestroying()) {
    SavePersistent();
    return;
  }
  // A destructor cannot report, and the table must close all the same.
  IgnoringErrors([this] { SavePersistent(); });
}

// --- CommaText -------------------------------------------------------------------------------

rtl::String TvynCustomMemTable::CommaText() {
  rtl::TMemoryStream stream;
  SaveToStreamViaFormat(stream, FCommaTextFormat);
  return rtl::BlobBytesToText(std::string_view(reinterpret_cast<const char*>(stream.Memory()),
                                               static_cast<size_t>(stream.Size())));
}

void TvynCustomMemTable::SetCommaText(const rtl::String& value) {
  // Checked before the table is emptied: without a format nothing could be
  // loaded in place of the records.
  if (FCommaTextFormat == nullptr) throw EMemTableError(SNoFormatSpecified);
  EmptyTable();
  const std::string bytes = rtl::BlobTextToBytes(value);
  rtl::TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  LoadFromStreamViaFormat(stream, FCommaTextFormat);
}

}  // namespace vyn
