// TvynCustomMemTable, lifecycle: creation and destruction, form loading,
// opening and closing over the record store, field definitions, record
// buffers, table-wide data events, the store lock held across calls, and
// progress reports.
//
// Opening (the framework's Open): DoBeforeOpen, InternalOpen, state dsBrowse,
// DoAfterOpen. InternalOpen makes the fields and definitions agree, lays the
// records out (owning table only) and builds the index set; the cursor starts
// before the first record of the row-order index.
// Closing: DoBeforeClose (runs once per close), state dsInactive, the buffers
// freed, InternalClose, which empties an owning table's store and closes every
// other table using it.
//
// Invariant while closed: an owning table's store holds no records and no
// index of the table references a record.
#include <memory>
#include <string>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "dataset/IndexDefs.h"
#include "memtable/vynMemResEng.h"
#include "memtable/table/vynDeltaHandler.h"
#include "memtable/table/vynMemTableClass.h"
#include "rtl/Stream.h"

namespace vyn {

namespace {

// True when the table's fields were made by the developer (not by the
// framework's CreateFields for this opening).
bool HasPersistentFields(const db::TDataSet& table) {
  return table.FieldCount() > 0 && !table.DefaultFields();
}

}  // namespace

// --- creation and destruction ---------------------------------------------------------

TvynCustomMemTable::TvynCustomMemTable(rtl::TComponent* AOwner)
    : db::TDataSet(AOwner), TvynStoreTable(this, *this) {
  FFormatSettings = rtl::TFormatSettings::FromLocale();
  FTableID = 0;
  FOwnCommon = std::make_unique<TvynCommon>(this);
  FCommon = FOwnCommon.get();
  FCommon->AttachTable(this);
  FIndexes = std::make_unique<TvynIndexes>(this, true);
  FCurIndex = FIndexes->RowOrderIndex();
  FMasterLink = std::make_unique<TvynMasterDataLink>(this);
}

TvynCustomMemTable::~TvynCustomMemTable() {
  // csDestroying first: closing now sends no Before/AfterClose to handlers
  // that may refer to objects already gone.
  Destroying();
  try {
    if (Active() || FIsOpen) Close();
  } catch (...) {
    // A destructor cannot report; what the close could not release the store frees.
  }

  // The master link goes with the members; meanwhile it calls back nothing
  // (the table is destroying) and MasterSource() stays readable.
  try {
    SetDeltaHandler(nullptr);
  } catch (...) {
  }
  // Tables that use this table's store get a store of their own before it goes,
  // so that none of them keeps a reference to freed memory.
  try {
    ReleaseStoreUsers();
  } catch (...) {
    // Each table left as far as it got; the store's destructor empties every slot.
  }

  FTempDataStorage.reset();
  FCurIndex = nullptr;
  if (FIndexes) FIndexes->Clear();
  FIndexes.reset();

  if (FAttachedTo != nullptr) {
    FCommon->DeAttachTable(this);
    FCommon = nullptr;
  }
  // An own store is freed with FOwnCommon.
}

// --- form loading and activation --------------------------------------------------------

void TvynCustomMemTable::Loaded() {
  // A stored Active = true is honoured only with DesignActivation.
  struct InterceptScope {
    bool& flag;
    ~InterceptScope() { flag = false; }
  } scope{FInterceptActive};
  FInterceptActive = !FDesignActivation;
  db::TDataSet::Loaded();
}

void TvynCustomMemTable::SetActive(bool value) {
  if (FInterceptActive) return;
  if (!value) SavePersistentOnClose();  // a Persistent table writes its file first
  db::TDataSet::SetActive(value);
}

void TvynCustomMemTable::Notification(rtl::TComponent* component, rtl::TOperation operation) {
  if (operation == rtl::opRemove) {
    if (component == this && Active()) Close();
    if (component != nullptr && component == FAttachedTo) {
      // Normally the owner sent this table away already; never keep its store.
      FCommon = nullptr;
      TakeOwnStore();
    }
    if (component != nullptr && FMasterLink && component == FMasterLink->DataSource())
      FMasterLink->SetDataSource(nullptr);
    if (component != nullptr && component == FDeltaHandler) FDeltaHandler = nullptr;
    StreamFormatRemoved(component);
  }
  db::TDataSet::Notification(component, operation);
}

// --- opening ----------------------------------------------------------------------------------

void TvynCustomMemTable::InternalOpen() {
  // 1. A table over another table's store needs that table open first.
  if (FAttachedTo != nullptr) {
    TvynCustomMemTable* storeOwner = FCommon->Owner()->StoreTable();
    if (storeOwner != nullptr && storeOwner != this && !storeOwner->Active()) storeOwner->Open();
  }

  auto g = FCommon->Guard();
  // 2.
  PrepareFieldDefs();

  // 3.
  if (FAttachedTo == nullptr) {
    PrepareFields();
    ResetAutoInc();
  } else {
    if (!HasPersistentFields(*this)) CreateFields();
    // The auto-increment field is the owner's, found by name among this table's fields.
    FAutoIncField = nullptr;
    TvynCustomMemTable* storeOwner = FCommon->Owner()->StoreTable();
    if (storeOwner != nullptr && storeOwner->FAutoIncField != nullptr)
      FAutoIncField = FindField(storeOwner->FAutoIncField->FieldName());
  }

  // 4.
  SetBookmarkSize(kBookmarkSlotSize);
  RebuildFieldDefList();
  BindFields(true);

  // 5.
  if (FAttachedTo == nullptr) FCommon->LayoutRecord(FieldCount());

  // 6.
  ++FFieldGeneration;
  FIsOpen = true;
  FRecNo = -1;
  FReposRecNo = -1;
  CreateIndexes();
  FCurIndex = FIndexes->RowOrderIndex();
  BuildDetailIndexList();
  ClearBuffers();
  MarkMasterDetailRelationChanged();
  FBeforeCloseCalled = false;
}

void TvynCustomMemTable::PrepareFieldDefs() { InternalInitFieldDefs(); }

void TvynCustomMemTable::InternalInitFieldDefs() {
  if (FAttachedTo != nullptr) {
    TvynCustomMemTable* storeOwner = FCommon->Owner()->StoreTable();
    if (storeOwner == nullptr || storeOwner == this) return;
    // The store's layout is the owner's; the definitions (children included)
    // must describe the same flat list.
    FieldDefs().Assign(storeOwner->FieldDefs());
    FieldDefs().SetUpdated(true);
    return;
  }
  if (HasPersistentFields(*this)) FieldDefsFromFields();
  ResetAutoInc();
}

void TvynCustomMemTable::FieldDefsFromFields() {
  db::TFieldDefs& defs = FieldDefs();
  defs.Clear();
  for (db::TField* field : Fields()) {
    db::TFieldDef* def =
        defs.Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
    if (field->FieldKind() == db::fkInternalCalc) def->SetInternalCalcField(true);
    if (field->ReadOnly()) {
      db::TFieldAttributes attributes = def->Attributes();
      attributes.Include(db::faReadonly);
      def->SetAttributes(attributes);
    }
  }
}

void TvynCustomMemTable::PrepareFields() {
  if (!HasPersistentFields(*this)) {
    if (FAttachedTo == nullptr && FieldDefs().Count() == 0) throw EMemTableError(SAtLeastOneField);
    CreateFields();
  } else {
    FieldDefsFromFields();
  }
}

void TvynCustomMemTable::ResetAutoInc() {
  FAutoIncField = nullptr;
  FCommon->SetAutoIncMax(FCommon->AutoIncMin() - 1);
  for (db::TField* field : Fields()) {
    if (field->DataType() == db::ftAutoInc) {
      FAutoIncField = field;
      break;
    }
  }
}

void TvynCustomMemTable::RebuildFieldDefList() {
  // The framework's flat list applies the naming rules: "PARENT.CHILD" for ADT
  // children (none for an unnamed child's own children) and "ARR[0]".."ARR[n-1]"
  // for the elements of an array of size n.
  FieldDefList().SetFieldDefs(&FieldDefs());
  FieldDefList().Update();
}

void TvynCustomMemTable::DoAfterOpen() {
  if (FDuringAfterOpen) return;
  FDuringAfterOpen = true;
  struct Finish {
    TvynCustomMemTable* table;
    ~Finish() {
      table->FDuringAfterOpen = false;
      if (table->FAutoUpdateFieldVariables) {
        try {
          table->UpdateFieldVariables();
        } catch (...) {
          // Renaming is a convenience; it never turns a successful open into an error.
        }
      }
    }
  } finish{this};

  FIndexes->MarkAllDirty();
  UpdateIndexes();

  // Re-apply the chosen ordering to the fresh index set.
  if (!FIndexFieldNames.empty()) {
    rtl::String names = FIndexFieldNames;
    FIndexFieldNames.clear();
    SetIndexFieldNames(names);
  } else if (!FIndexName.empty()) {
    rtl::String name = FIndexName;
    FIndexName.clear();
    SetIndexName(name);
  }

  // Records read with the form are loaded now, through FormFormat.
  LoadPendingFormData();
  LoadPersistent();  // then the persistent file, when the table has one

  UpdateIsFiltered();
  if (Filtered()) {
    // Rebuilds the filter against the now-bound fields.
    SetFiltered(false);
    SetFiltered(true);
  }
  db::TDataSet::DoAfterOpen();
  MasterChanged();
}

void TvynCustomMemTable::SetAutoUpdateFieldVariables(bool v) {
  FAutoUpdateFieldVariables = v;
  if (v && Active()) UpdateFieldVariables();
}

void TvynCustomMemTable::UpdateFieldVariables() {
  rtl::TComponent* owner = Owner();
  if (owner == nullptr || Designing()) return;
  if (ComponentCount() == 0 || owner->ComponentCount() == 0) return;
  for (int i = FieldCount(); i-- > 0;) {
    db::TField* field = Fields().Fields(i);
    if (field->Owner() != this) continue;
    rtl::String name = Name() + field->FieldName();
    if (!rtl::IsValidIdent(name) || owner->FindComponent(name) != nullptr) continue;
    field->SetName(name);
    owner->InsertComponent(field);
  }
}

// --- closing ----------------------------------------------------------------------------------

void TvynCustomMemTable::DoBeforeClose() {
  if (State() == db::dsEdit || State() == db::dsInsert) Cancel();
  if (!FBeforeCloseCalled) db::TDataSet::DoBeforeClose();
  FBeforeCloseCalled = true;
}

void TvynCustomMemTable::InternalClose() {
  // A failed opening never ran the before-close work and needs none.
  if (!FBeforeCloseCalled && FIsOpen && !IsDestroying()) DoBeforeClose();
  {
    auto g = FCommon->Guard();
    if (FAttachedTo == nullptr) {
      EmptyTable();
      FCommon->CloseTables(this);
    }
    // EmptyTable empties the indexes of active tables only; this one is no
    // longer active, so its references to the freed records go here.
    FIndexes->EmptyAll();
  }
  FRecNo = -1;
  DestroyIndexes();
  FCurIndex = FIndexes->RowOrderIndex();
  FIsOpen = false;
  FFilterParser.reset();
  ++FFieldGeneration;
  BindFields(false);
  FKeyRecord = nullptr;
  for (PvynRecord& key : FKeyBuffers) {
    if (key != nullptr) FCommon->_InternalFreeRecord(key, true, false);
    key = nullptr;
  }
  if (FLocateKey != nullptr) FCommon->_InternalFreeRecord(FLocateKey, true, false);
  FLocateKey = nullptr;
  if (DefaultFields()) DestroyFields();
}

// --- table structure --------------------------------------------------------------------------

void TvynCustomMemTable::CloseAllAttachedTables() {
  if (FCommon->IsAnyTableActive()) FCommon->CloseTables(nullptr);
}

void TvynCustomMemTable::CreateTable() {
  CloseAllAttachedTables();
  if (FieldDefs().Count() == 0) {
    for (db::TField* field : Fields()) {
      if (field->FieldKind() != db::fkData) continue;
      FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
    }
  }
  DestroyIndexes();
  FCurIndex = FIndexes->RowOrderIndex();
  DestroyFields();
  CreateFields();
  if (FAttachedTo == nullptr) {
    // The layout takes the calculation area's size and the flat field numbers
    // from the bound fields: bind the fields just made for it, so that nothing
    // is taken over from an earlier opening (or a close that stopped half-way).
    auto g = FCommon->Guard();
    RebuildFieldDefList();
    BindFields(true);
    try {
      FCommon->LayoutRecord(FieldCount());
    } catch (...) {
      BindFields(false);
      throw;
    }
    BindFields(false);
  }
  for (db::TField* field : Fields()) field->SetLifeCycle(db::lcAutomatic);
  CreateIndexes();
  FCurIndex = FIndexes->RowOrderIndex();
  ResetAutoInc();
}

void TvynCustomMemTable::DeleteTable() {
  CloseAllAttachedTables();
  DestroyFields();
}

void TvynCustomMemTable::Reset() {
  Close();
  SetMasterFields(u"");
  SetMasterSource(nullptr);
  FIndexName.clear();
  FIndexFieldNames.clear();
  FIndexes->Clear();
  FCurIndex = FIndexes->RowOrderIndex();
  DestroyFields();
  IndexDefs().Clear();
  FieldDefs().Clear();
  SetFiltered(false);
  ClearModified();
}

// --- record buffers ---------------------------------------------------------------------------

db::TRecordBuffer TvynCustomMemTable::AllocRecordBuffer() {
  return reinterpret_cast<db::TRecordBuffer>(FCommon->_InternalAllocRecord());
}

void TvynCustomMemTable::FreeRecordBuffer(db::TRecordBuffer& buffer) {
  if (buffer != nullptr) {
    // A buffer's blocks are always its own (a fetched buffer has none; an edited
    // value not posted has one), so they go with it instead of leaking.
    FCommon->_InternalFreeRecord(AsRecord(buffer), true, false);
  }
  buffer = nullptr;
}

int TvynCustomMemTable::GetRecordSize() { return FCommon->TotalRecordSize(); }

// --- events, locks, progress -----------------------------------------------------------------

void TvynCustomMemTable::DataEvent(db::TDataEvent event, intptr_t info) {
  // Browse mode is wanted: a key being entered is kept and key entry ends.
  if (event == db::deCheckBrowseMode && State() == db::dsSetKey) LeaveKeyState();
  if (FCommon != nullptr && FCommon->ThreadProtected()) {
    // Another thread may hold the store: controls hear nothing meanwhile, and a
    // field change only does the dataset-side work (modified flag, calc fields).
    if (event != db::deFieldChange) return;
    db::TDisableControlsGuard controls(*this);
    db::TDataSet::DataEvent(event, info);
    return;
  }
  db::TDataSet::DataEvent(event, info);
}

void TvynCustomMemTable::Lock() {
  FCommon->Acquire();
  FCommon->SetThreadProtected(true);
}

void TvynCustomMemTable::Unlock() {
  FCommon->SetThreadProtected(false);
  FCommon->Release();
}

void TvynCustomMemTable::SetBlockReadSize(int value) {
  if (value == BlockReadSize()) return;
  if (value > 0 || value < -1) {
    db::TDataSet::SetBlockReadSize(value);
    // Fill the buffer ring ahead of the active record.
    if (Active()) GetNextRecords();
  } else {
    db::TDataSet::SetBlockReadSize(0);
    if (Active()) {
      CursorPosChanged();
      Resync(db::TResyncMode{});
    }
  }
}

void TvynCustomMemTable::Progress(int Pct, TvynProgressCode Code) {
  if (OnProgress && FProgressFlags.Contains(Code)) OnProgress(this, Pct, Code);
}

void TvynCustomMemTable::SetStandalone(bool value) {
  if (value == Standalone()) return;
  if (Active()) throw EMemTableError(STableMustBeClosed);
  if (FAttachedTo != nullptr) throw EMemTableError(SAttachedToAnother);
  FCommon->SetStandalone(value);
}

}  // namespace vyn
