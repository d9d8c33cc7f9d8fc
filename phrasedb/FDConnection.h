// TFDConnection: one connection to an SQLite database file.
//
// Settings:
//   Params()        name=value list: "DriverID" (SQLite; empty means SQLite),
//                   "Database" (a path rooted at the current drive, such as
//                   "\test\PHRASE.SDB", mapped by rtl::RootedPath; empty means a
//                   private in-memory database) and "StringFormat" ("Unicode" in
//                   any letter case makes text columns wide memo fields; any
//                   other value makes them 8-bit memo fields).
//   FetchOptions()  RecsMax (> 0: a dataset fetches at most that many rows;
//                   0 or -1: no limit) and AutoFetchAll (every mode fetches all
//                   rows up to RecsMax when a dataset opens: rows are held in
//                   memory so that navigation goes both ways).
//   LoginPrompt     kept for the settings; SQLite has no login, so no prompt is
//                   ever shown.
//
// Lifecycle: Connected := True opens the file with sqlite3_open_v2 (read-write,
// created when missing; its folder must exist; without SQLite's connection
// mutex, since one thread uses the connection). Connected := False closes every
// dataset that uses this connection, then the database. A change of Params while
// connected disconnects first (automatic connection: the next use reconnects).
// While the owner is loading its stored settings, Connected := True is held back
// and carried out by Loaded().
//
// Errors: EFDDBEngineException with SQLite's own text (FDError.h). A file that
// cannot be opened adds its path and the cause after that text
// ("FDConnection1: unable to open database file: \"/x/test/PHRASE.SDB\" (the
// folder \"/x/test\" does not exist)"; a folder in the file's place; the
// system's error text otherwise).
//
// Ownership: the connection owns its SQLite handle and nothing else. Datasets
// register themselves (AttachDataSet) and are told by free notification when
// the connection goes away. Not thread-safe (user-interface thread only).
#pragma once

#include <cstdint>
#include <vector>

#include "phrasedb/FDError.h"
#include "rtl/Component.h"
#include "rtl/StringList.h"

struct sqlite3;

namespace phrasedb {

class TFDDataSet;

enum TFDFetchAll : uint8_t { afAll, afTruncate, afDisable };

class TFDFetchOptions {
 public:
  int RecsMax() const { return FRecsMax; }
  void SetRecsMax(int value) { FRecsMax = value; }
  TFDFetchAll AutoFetchAll() const { return FAutoFetchAll; }
  void SetAutoFetchAll(TFDFetchAll value) { FAutoFetchAll = value; }

 private:
  int FRecsMax = -1;
  TFDFetchAll FAutoFetchAll = afAll;
};

class TFDConnection : public rtl::TComponent {
 public:
  explicit TFDConnection(rtl::TComponent* owner = nullptr);
  ~TFDConnection() override;

  rtl::String ClassName() const override { return u"TFDConnection"; }

  rtl::TStringList& Params() { return FParams; }
  const rtl::TStringList& Params() const { return FParams; }
  TFDFetchOptions& FetchOptions() { return FFetchOptions; }
  bool LoginPrompt() const { return FLoginPrompt; }
  void SetLoginPrompt(bool value) { FLoginPrompt = value; }

  bool Connected() const { return FHandle != nullptr; }
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  // Whether text columns are reported as wide (UTF-16) memo fields.
  bool UnicodeStrings() const;
  // The file-system path the Database parameter maps to ("" = in-memory).
  rtl::String DatabasePath() const;

  // Runs every statement of sql in order (connecting first when needed) and
  // answers the number of rows they inserted, updated or deleted. With
  // ignoreMissingObject, a failure because a table, view, index or trigger does
  // not exist ends the run quietly, answering 0 (statements before it stay
  // done). Rows a statement returns are discarded.
  int64_t ExecSQL(const rtl::String& sql, bool ignoreMissingObject = false);

  // The open SQLite handle, connecting first when needed.
  sqlite3* Handle();
  // The handle or null, without connecting.
  sqlite3* HandleIfConnected() const { return FHandle; }

  void Loaded() override;

  // Called by the datasets that use this connection.
  void AttachDataSet(TFDDataSet* dataSet);
  void DetachDataSet(TFDDataSet* dataSet);
  int DataSetCount() const { return static_cast<int>(FDataSets.size()); }

 protected:
  void Notification(rtl::TComponent* component, rtl::TOperation operation) override;

 private:
  void DoConnect();
  void DoDisconnect();
  void ParamsChanged();

  rtl::TStringList FParams;
  TFDFetchOptions FFetchOptions;
  std::vector<TFDDataSet*> FDataSets;  // not owned
  sqlite3* FHandle = nullptr;          // owned; null while disconnected
  bool FLoginPrompt = true;
  bool FStreamedConnected = false;
};

}  // namespace phrasedb
