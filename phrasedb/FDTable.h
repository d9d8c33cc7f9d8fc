// TFDTable: every row of one table of the connection's database.
//
// Opening looks the table up in sqlite_master (tables and views, name compared
// without regard to letter case, the name bound as a parameter) and selects
// from it with its name as a quoted identifier, so TableName never becomes SQL
// text. A missing table raises "<dataset>: no such table: <name>", SQLite's text.
//
// Writing: an ordinary table (one with rowids) is selected with its rowid in
// front, and its rows can be appended, edited, posted, deleted and located
// (FDDataSet.h); a view or a table WITHOUT ROWID is read only.
//
// Read in a single pass (FDDataSet.h) only when it has rowids, whose order a
// second scan repeats.
//
// UpdateOptions().UpdateTableName and ObjectView are kept for the window's
// settings; the table object has no object fields.
#pragma once

#include "phrasedb/FDDataSet.h"

namespace phrasedb {

class TFDUpdateOptions {
 public:
  const rtl::String& UpdateTableName() const { return FUpdateTableName; }
  void SetUpdateTableName(const rtl::String& value) { FUpdateTableName = value; }

 private:
  rtl::String FUpdateTableName;
};

class TFDTable : public TFDDataSet {
 public:
  explicit TFDTable(rtl::TComponent* owner = nullptr);
  ~TFDTable() override;

  rtl::String ClassName() const override { return u"TFDTable"; }

  const rtl::String& TableName() const { return FTableName; }
  // Refused while open ("Cannot perform this operation on an open dataset").
  void SetTableName(const rtl::String& value);
  TFDUpdateOptions& UpdateOptions() { return FUpdateOptions; }
  bool ObjectView() const { return FObjectView; }
  void SetObjectView(bool value) { FObjectView = value; }

 protected:
  rtl::String SelectText() override;
  rtl::String WriteTableName() const override { return FWriteTableName; }
  // A table with rowids is scanned in rowid order: it may be read in a single pass.
  rtl::String CountText() const override;

 private:
  rtl::String FTableName;
  rtl::String FWriteTableName;  // the table SelectText found, when it has rowids
  TFDUpdateOptions FUpdateOptions;
  bool FObjectView = true;
};

// `name` as an SQL identifier in double quotes, inner quotes doubled.
rtl::String QuoteIdentifier(rtl::StringView name);

}  // namespace phrasedb
