// TvynCustomMemTable, filtering: the Filter, Filtered, OnFilterRecord and
// StatusFilter writers, the filter test the cursor runs per record, and
// TestFilter.
//
// FIsFiltered says whether the cursor runs the test at all; the writers keep it
// up to date, so an unfiltered table pays nothing per record. The filter parser
// exists only while the table is open and the text is not empty.
//
// The test switches the dataset to dsFilter with the record under test in
// FFilterRecord and restores the previous state on every way out; an error of
// the expression or of OnFilterRecord passes out of the operation that asked.
#include "dataset/DataSet.h"
#include "memtable/filter/vynExprParser.h"
#include "memtable/filter/vynRestoreOnExit.h"
#include "memtable/table/vynMemTableClass.h"

namespace vyn {

void TvynCustomMemTable::MakeFilterParser(std::unique_ptr<TvynExprParser>& slot,
                                          const rtl::String& text, db::TFilterOptions options) {
  slot.reset();
  const rtl::String trimmed = TrimFilterText(text);
  if (trimmed.empty()) return;
  slot = std::make_unique<TvynExprParser>(this, trimmed, options);
}

// Deleted records count only while the store keeps them (versioning): freed
// entries waiting for reuse are in no index and need no test.
void TvynCustomMemTable::UpdateIsFiltered() {
  auto g = FCommon->Guard();
  FIsFiltered = !FStatusFilter.Empty() ||
                (FCommon->DeletedCount() > 0 && !FStatusFilter.Contains(db::usDeleted)) ||
                (Filtered() && (FFilterParser != nullptr || OnFilterRecord()));
}

bool TvynCustomMemTable::FilterRecord(PvynRecord ARecord, bool ForceUseFilter) {
  if (!ForceUseFilter && !FIsFiltered) return true;
  if (!FStatusFilter.Empty() &&
      !FStatusFilter.Contains(static_cast<db::TUpdateStatus>(ARecord->UpdateStatus)))
    return false;
  if (!ForceUseFilter && !Filtered() && !FRecalcOnIndex) return true;

  db::TTempStateGuard state(*this, db::dsFilter);
  TvynRestoreOnExit<PvynRecord> restore(FFilterRecord);
  FFilterRecord = ARecord;
  if (FRecalcOnIndex) {
    __ClearCalcFields(ARecord);
    __GetCalcFields(ARecord);
  }
  bool accept = true;
  if (ForceUseFilter || Filtered()) {
    DoFilterRecordEvent(this, accept);
    if (accept && FFilterParser != nullptr) accept = FFilterParser->Evaluate(ARecord);
  }
  return accept;
}

void TvynCustomMemTable::DoFilterRecordEvent(db::TDataSet* DataSet, bool& Accept) {
  if (OnFilterRecord()) OnFilterRecord()(DataSet, Accept);
}

void TvynCustomMemTable::SetFilter(const rtl::String& value) {
  db::TDataSet::SetFilter(value);
  FFilterParser.reset();
  if (!FIsOpen) return;
  MakeFilterParser(FFilterParser, value, FilterOptions());
  UpdateIsFiltered();
  if (Filtered()) First();
}

void TvynCustomMemTable::SetFiltered(bool value) {
  if (value == Filtered()) return;
  db::TDataSet::SetFiltered(value);
  if (!FIsOpen) return;
  if (value && FFilterParser == nullptr && !Filter().empty()) {
    try {
      SetFilter(Filter());
    } catch (...) {
      // The table stays open and is not filtered by an expression.
      UpdateIsFiltered();
      First();
      throw;
    }
    UpdateIsFiltered();
    return;
  }
  UpdateIsFiltered();
  First();
}

void TvynCustomMemTable::SetOnFilterRecord(const TFilterRecordEvent& value) {
  db::TDataSet::SetOnFilterRecord(value);
  UpdateIsFiltered();
}

void TvynCustomMemTable::SetStatusFilter(db::TUpdateStatusSet value) {
  if (FIsOpen) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  if (value == FStatusFilter) return;
  FStatusFilter = value;
  UpdateIsFiltered();
  if (FIsOpen) First();
}

bool TvynCustomMemTable::TestFilter(const rtl::String& AFilter, db::TFilterOptions AFilterOptions) {
  if (!FIsOpen) return false;
  std::unique_ptr<TvynExprParser> parser;
  MakeFilterParser(parser, AFilter, AFilterOptions);
  if (parser == nullptr) return true;
  PvynRecord record = CurrentRecordBuffer();
  if (record == nullptr) return false;
  return parser->Evaluate(record);
}

}  // namespace vyn
