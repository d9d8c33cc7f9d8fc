// TvynCommon, part 3: creation and destruction, the store settings, the table
// slots and the operations that fan a change out to every attached table.
//
// Table slots: FAttachedTables always has FAttachMaxCount entries; entry t is
// empty or the table whose FTableID is t (its bookmark slot in every record).
// A slot never holds a table whose FTableID lies beyond the bookmark area, so
// shrinking the slot list refuses to drop an occupied slot.
//
// Every operation here runs under the store lock (Guard(), inert when the store
// is standalone) and releases it on every way out.
#include <utility>

#include "memtable/store/vynCommon.h"
#include "dataset/DataSet.h"
#include "memtable/vynMemResEng.h"
#include "rtl/Format.h"
#include "rtl/Random.h"

namespace vyn {

namespace {

// Sets a table's TableState for a scope and puts the old one back on every way out.
class TTableStateScope {
 public:
  TTableStateScope(TvynStoreTable& table, TvynState state)
      : FTable(table), FOld(table.TableState()) {
    FTable.SetTableState(state);
  }
  ~TTableStateScope() { FTable.SetTableState(FOld); }
  TTableStateScope(const TTableStateScope&) = delete;
  TTableStateScope& operator=(const TTableStateScope&) = delete;

 private:
  TvynStoreTable& FTable;
  TvynState FOld;
};

// Data generations lie in 0 .. 0x3FFFFFFF.
constexpr int32_t kDataIDRange = 0x40000000;

}  // namespace

// --- creation and destruction ---------------------------------------------------------

TvynCommon::TvynCommon(TvynStoreTable* owner)
    : FAttachedTables(static_cast<size_t>(FAttachMaxCount), nullptr), FOwner(owner) {
  NewDataID();
}

TvynCommon::~TvynCommon() {
  // The records were freed when the owner closed; what is left to do is to
  // send the other tables still using this store away, so that none keeps a
  // reference to it.
  {
    auto g = Guard();
    try {
      DeAttachAllTables(FOwner);
    } catch (...) {
      // A destructor cannot report; every slot is emptied below regardless.
    }
    for (TvynStoreTable*& table : FAttachedTables) table = nullptr;
  }
  ClearAllRecords();  // normally nothing left; frees what a failed close kept
}

// --- settings -----------------------------------------------------------------------------

void TvynCommon::SetStandalone(bool value) {
  auto g = Guard();  // taken only when the store was shared before the change
  if (FAttachedTables.size() > 1) throw EMemTableError(SChildrenAttached);
  FStandalone = value;
}

void TvynCommon::NewDataID() {
  int32_t id;
  do {
    id = rtl::Random(kDataIDRange);
  } while (id == FDataID);
  FDataID = id;
}

void TvynCommon::SetAutoIncMin(int32_t value) {
  auto g = Guard();
  FAutoIncMin = value;
  if (FAutoIncMax < value) FAutoIncMax = value - 1;
}

void TvynCommon::SetAutoIncMax(int32_t value) {
  auto g = Guard();
  FAutoIncMax = value;
}

void TvynCommon::SetCapacity(int value) {
  auto g = Guard();
  if (value > 0 && static_cast<size_t>(value) > FRecords.capacity())
    FRecords.reserve(static_cast<size_t>(value));
}

void TvynCommon::CheckFlagIndex(int i) const {
  if (i < 0 || i >= FFieldCount || static_cast<size_t>(i) >= FFieldFlags.size())
    throw rtl::ERangeError(rtl::Format(SOutOfRange, {i}));
}

bool TvynCommon::GetModifiedFlag(int i) {
  auto g = Guard();
  CheckFlagIndex(i);
  return (FFieldFlags[static_cast<size_t>(i)] & kFieldFlagModified) != 0;
}

void TvynCommon::SetModifiedFlag(int i, bool value) {
  auto g = Guard();
  CheckFlagIndex(i);
  uint8_t& flags = FFieldFlags[static_cast<size_t>(i)];
  if (value)
    flags |= kFieldFlagModified;
  else
    flags &= static_cast<uint8_t>(~kFieldFlagModified);
}

void TvynCommon::ClearModifiedFlags() {
  auto g = Guard();
  for (uint8_t& flags : FFieldFlags) flags &= static_cast<uint8_t>(~kFieldFlagModified);
}

// LocaleID = SortID (bits 16-19) | SubLanguageID (bits 10-15) | LanguageID (bits 0-7).
// Unsigned arithmetic: the store does not validate, and negative values must
// not reach a signed shift.
void TvynCommon::SetLocaleID(int32_t value) {
  auto g = Guard();
  const uint32_t v = static_cast<uint32_t>(value);
  FLocaleID = value;
  FSortID = static_cast<int32_t>((v >> 16) & 15u);
  FLanguageID = static_cast<int32_t>(v & 255u);
  FSubLanguageID = static_cast<int32_t>((v >> 10) & 63u);
}

namespace {
int32_t ComposeLocaleID(int32_t language, int32_t subLanguage, int32_t sort) {
  const uint32_t lang = static_cast<uint32_t>(language);
  const uint32_t sub = static_cast<uint32_t>(subLanguage);
  const uint32_t srt = static_cast<uint32_t>(sort);
  return static_cast<int32_t>((((sub << 10) | lang) & 65535u) | (srt << 16));
}
}  // namespace

void TvynCommon::SetLanguageID(int32_t value) {
  auto g = Guard();
  FLanguageID = value;
  FLocaleID = ComposeLocaleID(FLanguageID, FSubLanguageID, FSortID);
}

void TvynCommon::SetSubLanguageID(int32_t value) {
  auto g = Guard();
  FSubLanguageID = value;
  FLocaleID = ComposeLocaleID(FLanguageID, FSubLanguageID, FSortID);
}

void TvynCommon::SetSortID(int32_t value) {
  auto g = Guard();
  FSortID = value;
  FLocaleID = ComposeLocaleID(FLanguageID, FSubLanguageID, FSortID);
}

// --- table slots ---------------------------------------------------------------------

void TvynCommon::SetAttachMaxCount(int value) {
  auto g = Guard();
  if (value == FAttachMaxCount) return;
  if (value < 1) throw rtl::ERangeError(SInvalidArgument);
  if (IsAnyTableActive()) throw EMemTableError(STableMustBeClosed);
  // A table left in a dropped slot would write its bookmark slot past the end
  // of every record at the next opening.
  for (size_t t = static_cast<size_t>(value); t < FAttachedTables.size(); ++t)
    if (FAttachedTables[t]) throw EMemTableError(SChildrenAttached);
  FAttachedTables.resize(static_cast<size_t>(value), nullptr);
  FAttachMaxCount = value;
}

int TvynCommon::AttachCount() const {
  auto g = const_cast<TvynCommon*>(this)->Guard();
  int count = 0;
  for (TvynStoreTable* table : FAttachedTables)
    if (table) ++count;
  return count;
}

void TvynCommon::AttachTable(TvynStoreTable* table) {
  auto g = Guard();
  for (size_t t = 0; t < FAttachedTables.size(); ++t)
    if (FAttachedTables[t] == table) return;  // already attached
  for (size_t t = 0; t < FAttachedTables.size(); ++t) {
    if (!FAttachedTables[t]) {
      FAttachedTables[t] = table;
      table->SetTableID(static_cast<int>(t));
      return;
    }
  }
  if (IsAnyTableActive()) throw EMemTableError(STableMustBeClosed);
  FAttachedTables.push_back(table);
  FAttachMaxCount = static_cast<int>(FAttachedTables.size());
  table->SetTableID(FAttachMaxCount - 1);
}

void TvynCommon::DeAttachTable(TvynStoreTable* table) {
  auto g = Guard();
  for (TvynStoreTable*& slot : FAttachedTables)
    if (slot == table) slot = nullptr;
}

void TvynCommon::DeAttachAllTables(TvynStoreTable* exceptTable) {
  auto g = Guard();
  for (size_t t = FAttachedTables.size(); t-- > 0;) {
    TvynStoreTable* table = FAttachedTables[t];
    if (!table || table == exceptTable) continue;
    table->LeaveStore(*this);
    FAttachedTables[t] = nullptr;
  }
}

// --- fan-out ---------------------------------------------------------------------------

bool TvynCommon::IsAnyTableActive() {
  auto g = Guard();
  for (TvynStoreTable* table : FAttachedTables)
    if (table && table->StoreDataSet().Active()) return true;
  return false;
}

void TvynCommon::CloseTables(TvynStoreTable* caller) {
  auto g = Guard();
  for (size_t t = FAttachedTables.size(); t-- > 0;) {
    TvynStoreTable* table = FAttachedTables[t];
    if (table && table != caller) table->StoreDataSet().Close();
  }
}

void TvynCommon::RefreshTables(TvynStoreTable* caller) {
  auto g = Guard();
  for (TvynStoreTable* table : FAttachedTables)
    if (table && table != caller) {
      db::TDataSet& ds = table->StoreDataSet();
      if (ds.Active() && ds.State() == db::dsBrowse) ds.Refresh();
    }
}

void TvynCommon::ResyncTables() {
  auto g = Guard();
  for (TvynStoreTable* table : FAttachedTables)
    if (table && table->StoreDataSet().Active()) table->StoreDataSet().Resync(db::TResyncMode{});
}

void TvynCommon::EmptyTables() {
  auto g = Guard();
  for (TvynStoreTable* table : FAttachedTables) {
    if (!table) continue;
    db::TDataSet& ds = table->StoreDataSet();
    if (!ds.Active()) continue;
    TTableStateScope state(*table, mtstEmpty);
    ds.CheckBrowseMode();
    ds.ClearBuffers();
    ds.DataEvent(db::deDataSetChange, 0);
    table->EmptyIndexes();
    table->SetCursorRecNo(-1);
    table->SetReposRecNo(-1);
  }
  ClearAllRecords();
}

void TvynCommon::RebuildIndexes() {
  auto g = Guard();
  for (TvynStoreTable* table : FAttachedTables)
    if (table && table->StoreDataSet().Active()) table->RebuildIndexes();
}

void TvynCommon::MarkIndexesDirty() {
  auto g = Guard();
  for (TvynStoreTable* table : FAttachedTables)
    if (table && table->StoreDataSet().Active()) table->MarkIndexesDirty();
}

void TvynCommon::ClearIndexes() {
  auto g = Guard();
  for (TvynStoreTable* table : FAttachedTables)
    if (table && table->StoreDataSet().Active()) table->EmptyIndexes();
}

void TvynCommon::UpdateIndexes() {
  auto g = Guard();
  for (TvynStoreTable* table : FAttachedTables)
    if (table && table->StoreDataSet().Active()) table->UpdateIndexes();
}

void TvynCommon::ReflectToIndexes(TvynStoreTable* caller, TvynIndexUpdateHow how,
                                  PvynRecord oldRecord, PvynRecord newRecord, int recordPos,
                                  bool dontVersion) {
  auto g = Guard();
  for (TvynStoreTable* table : FAttachedTables)
    if (table && table->StoreDataSet().Active())
      table->ReflectToIndexes(how, oldRecord, newRecord, table == caller ? recordPos : -1,
                              dontVersion);
}

}  // namespace vyn
