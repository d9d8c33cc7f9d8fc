// TFDConnection: opening and closing the SQLite database, parameters that
// disconnect, and running statements.
#include "phrasedb/FDConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "phrasedb/FDDataSet.h"
#include "phrasedb/FDWaitCursor.h"
#include "rtl/Files.h"
#include "rtl/Paths.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf.h"

namespace phrasedb {

namespace {

// Finalizes a prepared statement on every way out.
struct TStatementGuard {
  sqlite3_stmt* Stmt = nullptr;
  ~TStatementGuard() { sqlite3_finalize(Stmt); }
};

// SQLite's texts for an object that does not exist ("no such table: T").
bool IsMissingObjectError(const char* message) {
  static constexpr const char* kPrefixes[] = {"no such table", "no such view", "no such index",
                                              "no such trigger"};
  std::string_view m(message ? message : "");
  for (const char* prefix : kPrefixes)
    if (m.starts_with(prefix)) return true;
  return false;
}

// What SQLite's "unable to open database file" leaves out: the file and why.
rtl::String OpenFailureDetail(const rtl::String& path, int systemError) {
  if (path.empty()) return {};
  rtl::String detail = u": \"" + path + u"\"";
  const rtl::String folder = rtl::ExtractFileDir(path);
  if (!folder.empty() && !rtl::DirectoryExists(folder))
    return detail + u" (the folder \"" + folder + u"\" does not exist)";
  if (rtl::DirectoryExists(path)) return detail + u" (it is a folder, not a database file)";
  if (systemError != 0) return detail + u" (" + rtl::FromUtf8(std::strerror(systemError)) + u")";
  return detail;
}

}  // namespace

TFDConnection::TFDConnection(rtl::TComponent* owner) : rtl::TComponent(owner) {
  FParams.OnChange = [this](rtl::TStrings&) { ParamsChanged(); };
}

TFDConnection::~TFDConnection() {
  // The datasets still alive close now, while this connection can answer them;
  // the free notifications of ~TComponent then make them forget it.
  DoDisconnect();
  std::vector<TFDDataSet*> dataSets = FDataSets;
  for (TFDDataSet* dataSet : dataSets) dataSet->SetConnection(nullptr);
}

void TFDConnection::SetConnected(bool value) {
  if (Loading()) {
    FStreamedConnected = value;
    return;
  }
  if (value == Connected()) return;
  if (value)
    DoConnect();
  else
    DoDisconnect();
}

void TFDConnection::Loaded() {
  rtl::TComponent::Loaded();
  if (FStreamedConnected) {
    FStreamedConnected = false;
    SetConnected(true);
  }
}

bool TFDConnection::UnicodeStrings() const {
  return rtl::SameText(FParams.Values(u"StringFormat"), u"Unicode");
}

rtl::String TFDConnection::DatabasePath() const {
  rtl::String database = FParams.Values(u"Database");
  return database.empty() ? rtl::String() : rtl::RootedPath(database);
}

void TFDConnection::DoConnect() {
  rtl::String driver = FParams.Values(u"DriverID");
  if (!driver.empty() && !rtl::SameText(driver, u"SQLite"))
    RaiseFDError(u"Driver '" + driver + u"' is not supported", this);
  rtl::String path = DatabasePath();
  std::string fileName = path.empty() ? std::string(":memory:") : rtl::ToUtf8(path);
  TFDWaitCursorScope wait;
  sqlite3* handle = nullptr;
  // One thread uses a connection (see the header): SQLite's per-connection
  // mutex, taken by every step and column read, is left out.
  int rc = sqlite3_open_v2(fileName.c_str(), &handle,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // The handle (when SQLite made one) holds the error text; take it, then close.
    rtl::String message = rtl::FromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
    int code = handle ? sqlite3_extended_errcode(handle) : rc;
    int systemError = handle ? sqlite3_system_errno(handle) : 0;
    sqlite3_close_v2(handle);
    RaiseSQLiteError(message + OpenFailureDetail(path, systemError), code, this);
  }
  sqlite3_extended_result_codes(handle, 1);
  // Keep SQLite reading a double-quoted word that names no column as text,
  // whatever the library's build default, for statements written that way.
  sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
  FHandle = handle;
}

void TFDConnection::DoDisconnect() {
  std::vector<TFDDataSet*> dataSets = FDataSets;
  for (TFDDataSet* dataSet : dataSets) dataSet->Close();
  if (FHandle != nullptr) {
    sqlite3_close_v2(FHandle);
    FHandle = nullptr;
  }
}

void TFDConnection::ParamsChanged() {
  // Automatic connection: the new parameters take effect at the next connect.
  if (Connected()) DoDisconnect();
}

sqlite3* TFDConnection::Handle() {
  if (!Connected()) DoConnect();
  return FHandle;
}

int64_t TFDConnection::ExecSQL(const rtl::String& sql, bool ignoreMissingObject) {
  TFDWaitCursorScope wait;  // first: connecting is part of the operation
  sqlite3* db = Handle();
  std::string text = rtl::ToUtf8(sql);
  const char* tail = text.c_str();
  const char* end = text.c_str() + text.size();
  int64_t before = sqlite3_total_changes64(db);
  while (tail < end) {
    TStatementGuard guard;
    const char* next = nullptr;
    int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &guard.Stmt, &next);
    if (rc != SQLITE_OK) {
      if (ignoreMissingObject && IsMissingObjectError(sqlite3_errmsg(db))) return 0;
      RaiseSQLiteError(db, this);
    }
    if (guard.Stmt == nullptr) break;  // only blanks or comments were left
    do {
      rc = sqlite3_step(guard.Stmt);
    } while (rc == SQLITE_ROW);
    if (rc != SQLITE_DONE) {
      if (ignoreMissingObject && IsMissingObjectError(sqlite3_errmsg(db))) return 0;
      RaiseSQLiteError(db, this);
    }
    tail = next;
  }
  return sqlite3_total_changes64(db) - before;
}

void TFDConnection::AttachDataSet(TFDDataSet* dataSet) {
  if (std::find(FDataSets.begin(), FDataSets.end(), dataSet) != FDataSets.end()) return;
  FDataSets.push_back(dataSet);
  FreeNotification(dataSet);
}

void TFDConnection::DetachDataSet(TFDDataSet* dataSet) {
  FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), dataSet), FDataSets.end());
}

void TFDConnection::Notification(rtl::TComponent* component, rtl::TOperation operation) {
  rtl::TComponent::Notification(component, operation);
  if (operation == rtl::opRemove)
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), component), FDataSets.end());
}

}  // namespace phrasedb
