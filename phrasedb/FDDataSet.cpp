// TFDDataSet: connection, opening (fetching rows, defining and binding
// fields), refreshing and filtering. The record-buffer protocol, bookmarks,
// field values and blob streams are in FDDataSetRecords.cpp.
#include "phrasedb/FDDataSet.h"

#include <algorithm>
#include <atomic>
#include <numeric>

#include "dataset/Field.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "phrasedb/FDConnection.h"
#include "phrasedb/FDFilter.h"
#include "phrasedb/FDWaitCursor.h"
#include "rtl/StrUtils.h"

namespace phrasedb {

namespace {

// Generations are process-wide so that a bookmark never matches another opening.
std::atomic<uint32_t> gGeneration{0};

}  // namespace

TFDDataSet::TFDDataSet(rtl::TComponent* owner) : db::TDataSet(owner) {}

// Closes while the connection is still known, then detaches, so the connection's dataset list no
// longer points at this object once it is gone.
TFDDataSet::~TFDDataSet() {
  Destroying();
  Close();
  SetConnection(nullptr);
}

// Detaches from the old connection and drops its free notification, then attaches to the new one;
// AttachDataSet ignores a dataset already listed and asks to be told when it is freed.
void TFDDataSet::SetConnection(TFDConnection* value) {
  if (value == FConnection) return;
  // Only an open dataset closes: while loading, Close would drop a stored Active.
  if (Active()) Close();
  if (FConnection != nullptr) {
    FConnection->DetachDataSet(this);
    RemoveFreeNotification(FConnection);
  }
  FConnection = value;
  if (FConnection != nullptr) FConnection->AttachDataSet(this);
}

// The connection is being freed, so the dataset closes and forgets it without calling
// DetachDataSet on it.
void TFDDataSet::Notification(rtl::TComponent* component, rtl::TOperation operation) {
  db::TDataSet::Notification(component, operation);
  if (operation == rtl::opRemove && component == FConnection) {
    if (Active()) Close();
    FConnection = nullptr;
  }
}

// Raises when no connection is assigned; Handle() opens the database on first use, so any read may
// connect.
sqlite3* TFDDataSet::ConnectedHandle() {
  if (FConnection == nullptr) RaiseFDError(u"Connection is not assigned", this);
  return FConnection->Handle();
}

// ---------------------------------------------------------------- opening -------

void TFDDataSet::InternalOpen() {
  TFDWaitCursorScope wait;  // first: connecting is part of the operation
  sqlite3* db = ConnectedHandle();
  rtl::String sql = SelectText();
  const bool unicode = FConnection->UnicodeStrings();
  const int maxRows = FConnection->FetchOptions().RecsMax();
  const bool withRowId = !WriteTableName().empty();
  // A single pass serves the rows unfiltered, in the statement's order.
  const bool filtering = Filtered() && (!rtl::Trim(Filter()).empty() || OnFilterRecord());
  // Drops any stream from an earlier opening before choosing between a single pass and a full
  // fetch.
  FStream.reset();
  if (FSinglePassHint && !filtering && !CountText().empty())
    FStream = TFDRowStream::Start(db, sql, unicode, maxRows, this, withRowId, FRows);
  // Full fetch, used when no single pass was chosen or TFDRowStream::Start returned nothing.
  if (!FStream) FRows = TFDRowSet::Run(db, sql, unicode, true, maxRows, this, withRowId);
  FWriteTable = WriteTableName();
  DefineFieldDefs(*FRows);
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetBookmarkSize(kBookmarkSize);
  // A new generation on each opening makes bookmarks taken before it fail to match.
  FGeneration = ++gGeneration;
  // While streaming, FVisible stays empty and RowOf maps row numbers to stream slots instead.
  if (FStream)
    FVisible.clear();
  else
    FVisible = ComputeVisible(Filter(), Filtered(), FilterOptions(), OnFilterRecord());
  FCursor = -1;
}

// While streaming, this counts only the rows read so far, not the statement's total.
int TFDDataSet::FetchedRowCount() const {
  if (FStream) return FStream->RowsRead();
  return FRows ? FRows->RowCount() : 0;
}

int TFDDataSet::RowsKnown() const {
  if (FStream) return FStream->RowsRead();
  return FRows ? FRows->RowCount() : 0;
}

// Maps a row number to where its data sits: a stream slot while streaming, otherwise the number
// itself. When the stream no longer holds the row (Slot answers a negative number), every row is
// fetched and the number is used directly; for example, Slot(5) = -1 leads to HoldAllRows and the
// answer 5.
int TFDDataSet::RowOf(int32_t row) {
  if (!FStream) return row;
  const int slot = FStream->Slot(row);
  if (slot >= 0) return slot;
  HoldAllRows();
  return row;
}

// Ends single-pass mode: the remaining rows are fetched and FVisible becomes 0..n-1. The cursor is
// clamped into -1..n, so a cursor of 12 over 10 rows becomes 10.
void TFDDataSet::HoldAllRows() {
  if (!FStream) return;
  std::shared_ptr<TFDRowSet> rows = FStream->FetchAll();
  FStream.reset();
  FRows = std::move(rows);
  // Unfiltered, nothing deleted: a row's position is its number.
  const int n = FRows->RowCount();
  FVisible.resize(static_cast<size_t>(n));
  std::iota(FVisible.begin(), FVisible.end(), 0);
  FCursor = std::clamp(FCursor, -1, n);
}

// Clears the single-pass hint, so the next opening fetches fully unless the hint is set again.
void TFDDataSet::InternalClose() {
  FStream.reset();
  FSinglePassHint = false;
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FRows.reset();
  FEdit.reset();
  FWriteTable.clear();
  FVisible.clear();
  FCursor = -1;
}

// When open, the fetched columns describe the fields. When closed, the statement runs with
// fetching off and no row limit, only to learn its columns.
void TFDDataSet::InternalInitFieldDefs() {
  if (FRows) {
    DefineFieldDefs(*FRows);
    return;
  }
  // Closed: describe the statement's columns without fetching a row.
  sqlite3* db = ConnectedHandle();
  rtl::String sql = SelectText();
  auto rows = TFDRowSet::Run(db, sql, FConnection->UnicodeStrings(), false, 0, this,
                             !WriteTableName().empty());
  DefineFieldDefs(*rows);
}

// Repeated column names get numeric suffixes until they are unique. For columns a, a, a the third
// tries "a", then "a_1", both taken, and becomes "a_2".
void TFDDataSet::DefineFieldDefs(const TFDRowSet& rows) {
  db::TFieldDefs& defs = FieldDefs();
  defs.BeginUpdate();
  defs.Clear();
  for (const TFDColumn& column : rows.Columns()) {
    // "select a, a" gives two columns of one name: the second becomes "a_1".
    rtl::String name = column.Name;
    for (int k = 1; defs.IndexOf(name) >= 0; ++k) name = column.Name + u"_" + rtl::IntToStr(k);
    defs.Add(name, column.DataType, 0, false);
  }
  defs.EndUpdate();
  defs.SetUpdated(true);
}

// HoldAllRows comes first so that FRows is the full row set and FCursor indexes FVisible. The new
// rows are checked against the old before anything is replaced.
void TFDDataSet::InternalRefresh() {
  // Fetch again with the same statement; the fields stay bound, so the
  // columns must keep their types.
  HoldAllRows();
  TFDWaitCursorScope wait;
  sqlite3* db = ConnectedHandle();
  rtl::String sql = SelectText();
  auto rows = TFDRowSet::Run(db, sql, FConnection->UnicodeStrings(), true,
                             FConnection->FetchOptions().RecsMax(), this,
                             !WriteTableName().empty());
  const auto& now = rows->Columns();
  const auto& before = FRows->Columns();
  bool same = now.size() == before.size();
  for (size_t i = 0; same && i < now.size(); ++i)
    same = rtl::SameText(now[i].Name, before[i].Name) && now[i].DataType == before[i].DataType;
  if (!same) RaiseFDError(u"The columns changed since the dataset was opened", this);
  // Remembers the row number under the cursor, or -1 when the cursor is before the first or past
  // the last row.
  int32_t row = FCursor >= 0 && FCursor < static_cast<int>(FVisible.size()) ? FVisible[FCursor] : -1;
  std::shared_ptr<TFDRowSet> old = std::move(FRows);
  FRows = std::move(rows);
  // If the filter fails on the new rows, the old row set comes back, so FRows and FVisible still
  // agree.
  try {
    FVisible = ComputeVisible(Filter(), Filtered(), FilterOptions(), OnFilterRecord());
  } catch (...) {
    FRows = std::move(old);
    throw;
  }
  FGeneration = ++gGeneration;
  // Stay on the same row number when it is still there, else the nearest after.
  auto it = std::lower_bound(FVisible.begin(), FVisible.end(), std::max(row, 0));
  FCursor = FVisible.empty() ? -1 : static_cast<int>(std::min<size_t>(it - FVisible.begin(), FVisible.size() - 1));
}

// ---------------------------------------------------------------- filtering -----

std::vector<int32_t> TFDDataSet::ComputeVisible(const rtl::String& text, bool filtered,
                                                db::TFilterOptions options,
                                                const TFilterRecordEvent& onFilter) {
  // Without a filter, every row not deleted is visible.
  HoldAllRows();  // a filter looks at every row
  const int n = FRows->RowCount();
  std::vector<int32_t> visible;
  if (!filtered || (rtl::Trim(text).empty() && !onFilter)) {
    visible.resize(static_cast<size_t>(n));
    std::iota(visible.begin(), visible.end(), 0);
    // Rows deleted through the dataset stay in the row set, hidden.
    std::erase_if(visible, [&](int32_t row) { return FRows->Deleted(row); });
    return visible;
  }
  // The expression sees only data fields with a positive FieldNo, and each reads column FieldNo -
  // 1 of the row set.
  std::unique_ptr<TFDFilter> filter;
  if (!rtl::Trim(text).empty()) {
    std::vector<TFDFilterField> fields;
    for (db::TField* field : Fields())
      if (field->FieldKind() == db::fkData && field->FieldNo() > 0)
        fields.push_back({field->FieldName(), field->DataType(), field->Size(), field->FieldNo() - 1});
    filter = std::make_unique<TFDFilter>(fields, text, options);
  }
  // Resets FFilterRow to -1 on every way out, including an exception from the event handler.
  struct TFilterRowReset {
    int32_t& Row;
    ~TFilterRowReset() { Row = -1; }
  } reset{FFilterRow};
  visible.reserve(static_cast<size_t>(n));
  for (int32_t row = 0; row < n; ++row) {
    if (FRows->Deleted(row)) continue;
    // The expression is tested first. The event runs only for rows it accepts, in the dsFilter
    // state, and may clear accept.
    bool accept = !filter || filter->Matches(*FRows, row);
    if (accept && onFilter) {
      FFilterRow = row;
      db::TTempStateGuard state(*this, db::dsFilter);
      onFilter(this, accept);
    }
    if (accept) visible.push_back(row);
  }
  return visible;
}

// Moves to the first visible row after the set changes.
void TFDDataSet::ApplyVisible(std::vector<int32_t> visible) {
  FVisible = std::move(visible);
  First();
}

// The new visible set is computed before the base class stores the value, so an expression that
// fails leaves the old filter and rows in force. The other setters below follow the same order.
void TFDDataSet::SetFilter(const rtl::String& value) {
  if (Active() && Filtered() && value != Filter()) {
    CheckBrowseMode();
    auto visible = ComputeVisible(value, true, FilterOptions(), OnFilterRecord());
    db::TDataSet::SetFilter(value);
    ApplyVisible(std::move(visible));
    return;
  }
  db::TDataSet::SetFilter(value);
}

void TFDDataSet::SetFiltered(bool value) {
  if (Active() && value != Filtered()) {
    CheckBrowseMode();
    auto visible = ComputeVisible(Filter(), value, FilterOptions(), OnFilterRecord());
    db::TDataSet::SetFiltered(value);
    ApplyVisible(std::move(visible));
    return;
  }
  db::TDataSet::SetFiltered(value);
}

void TFDDataSet::SetFilterOptions(db::TFilterOptions value) {
  if (Active() && Filtered() && !(value == FilterOptions())) {
    CheckBrowseMode();
    auto visible = ComputeVisible(Filter(), true, value, OnFilterRecord());
    db::TDataSet::SetFilterOptions(value);
    ApplyVisible(std::move(visible));
    return;
  }
  db::TDataSet::SetFilterOptions(value);
}

// Handlers cannot be compared, so setting any handler while active and filtered always recomputes
// the visible rows.
void TFDDataSet::SetOnFilterRecord(const TFilterRecordEvent& value) {
  if (Active() && Filtered()) {
    CheckBrowseMode();
    auto visible = ComputeVisible(Filter(), true, FilterOptions(), value);
    db::TDataSet::SetOnFilterRecord(value);
    ApplyVisible(std::move(visible));
    return;
  }
  db::TDataSet::SetOnFilterRecord(value);
}

}  // namespace phrasedb
