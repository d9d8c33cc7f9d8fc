// TListBinding: the row index of a list from the visible records of a dataset,
// and the records read in place for the rows a view draws.
#include "app/ListBinding.h"

#include <algorithm>
#include <exception>
#include <vector>

#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPalette>

#include "app/Handlers.h"
#include "app/TextChanges.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldClasses.h"

namespace app {
namespace {

// The smallest window asked for.
constexpr int InitialWindow = 64;

// Memo fields give their whole text (their display text is "(MEMO)");
// others their display text.
rtl::String FieldText(const db::TField* field) { return TTextChanges::TextOf(field); }

std::string FieldBytes(const db::TField* field) {
  if (field == nullptr || field->IsNull()) return {};
  if (auto* blob = dynamic_cast<const db::TBlobField*>(field)) return blob->GetBlobBytes();
  std::vector<uint8_t> raw = field->AsBytes();
  return std::string(raw.begin(), raw.end());
}

// Restores a flag on every way out.
class TFlagGuard {
 public:
  explicit TFlagGuard(bool& flag) : FFlag(flag), FOld(flag) { FFlag = true; }
  ~TFlagGuard() { FFlag = FOld; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

// Points a link's active record at another record of its window for its
// lifetime; the dataset's own active record comes back on every way out.
class TActiveRecordGuard {
 public:
  explicit TActiveRecordGuard(db::TDataLink& link) : FLink(link), FRecord(link.ActiveRecord()) {}
  ~TActiveRecordGuard() { FLink.SetActiveRecord(FRecord); }
  TActiveRecordGuard(const TActiveRecordGuard&) = delete;
  TActiveRecordGuard& operator=(const TActiveRecordGuard&) = delete;

 private:
  db::TDataLink& FLink;
  int FRecord;
};

// The live update scopes and the bindings they noted, in the order noted.
int UpdateScopeDepth = 0;
std::vector<TListBinding*>& PendingBindings() {
  static std::vector<TListBinding*> pending;
  return pending;
}

}  // namespace

TListUpdateScope::TListUpdateScope() : FUncaught(std::uncaught_exceptions()) {
  ++UpdateScopeDepth;
}

TListUpdateScope::~TListUpdateScope() noexcept(false) {
  if (--UpdateScopeDepth > 0) return;
  if (std::uncaught_exceptions() > FUncaught) {
    try {
      FlushListUpdates();
    } catch (...) {
      // The exception already on its way is the one reported.
    }
    return;
  }
  FlushListUpdates();
}

bool TListUpdateScope::Active() { return UpdateScopeDepth > 0; }

void FlushListUpdates() {
  std::vector<TListBinding*> pending;
  pending.swap(PendingBindings());
  std::exception_ptr first;
  for (TListBinding* binding : pending) {
    binding->FPending = false;
    try {
      binding->Rebuild();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void TListBinding::RebuildSoon() {
  if (FGone) return;
  if (!TListUpdateScope::Active()) {
    Rebuild();
    return;
  }
  if (FPending) return;
  FPending = true;
  PendingBindings().push_back(this);
}

TListBinding::TListBinding(rtl::TComponent* owner)
    : rtl::TComponent(owner),
      FModel(std::make_unique<TDataSetListModel>(static_cast<TListRowReader*>(this))),
      FItemFieldName(u"DNO"),
      FImageFieldName(u"PICT1"),
      FHeaderFieldName(u"PHRASE") {}

TListBinding::~TListBinding() {
  // Leaving the source below reports a change: no scope may note this binding
  // again once it has left the noted list.
  FGone = true;
  if (FPending) {
    auto& pending = PendingBindings();
    pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
    FPending = false;
  }
  Disconnect();
  if (FList != nullptr) FList->setModel(nullptr);
  // Leave the source before the list goes: the base destructor would tell the
  // dataset, which may resize its ring, but must not call back into a binding
  // that is half destroyed.
  FList = nullptr;
  FStatus = nullptr;
  SetDataSource(nullptr);
}

void TListBinding::SetListView(QListView* list) {
  if (list == FList) return;
  Disconnect();
  if (FList != nullptr) FList->setModel(nullptr);
  FList = list;
  if (FList != nullptr) {
    FModel->SetIconSize(FList->iconSize());
    FModel->SetHeaderBrush(FList->palette().alternateBase());
    FList->setModel(FModel.get());
  }
  Connect();
  Rebuild();
}

void TListBinding::SetStatusLabel(QLabel* label) {
  FStatus = label;
  ShowStatus();
}

void TListBinding::SetItemFieldName(const rtl::String& name) {
  if (name == FItemFieldName) return;
  FItemFieldName = name;
  Rebuild();
}

void TListBinding::SetImageFieldName(const rtl::String& name) {
  if (name == FImageFieldName) return;
  FImageFieldName = name;
  Rebuild();
}

void TListBinding::SetHeaderFieldName(const rtl::String& name) {
  if (name == FHeaderFieldName) return;
  FHeaderFieldName = name;
  Rebuild();
}

void TListBinding::SetFollowRecord(bool value) {
  if (value == FFollowRecord) return;
  FFollowRecord = value;
  Disconnect();
  Connect();
  Rebuild();
}

void TListBinding::Connect() {
  if (FList == nullptr || !FFollowRecord) return;
  FSelection = QObject::connect(FList->selectionModel(), &QItemSelectionModel::currentChanged,
                                FList, [this](const QModelIndex& current, const QModelIndex&) {
                                  CallHandler([&] { UserSelected(current); });
                                });
}

void TListBinding::Disconnect() {
  if (FSelection) QObject::disconnect(FSelection);
  FSelection = {};
}

void TListBinding::ActiveChanged() {
  // A closed dataset keeps no window for this list: whoever opens it next (a
  // copy that only walks it through) gets a ring of one record, not one per
  // record the list showed; the list widens it again when it fills.
  if (!Active()) SetBufferCount(1);
  RebuildSoon();
}

void TListBinding::DataSetChanged() {
  // A move that this binding asked for changes no contents.
  if (FMoving) return;
  RebuildSoon();
}

void TListBinding::DataSetScrolled(int distance) {
  // The ring shifted: the window no longer starts at the first record.
  if (distance != 0) {
    RebuildSoon();
    return;
  }
  // A noted rebuild selects the current record when it runs.
  if (!FMoving && !FPending) SelectCurrentRecord();
}

void TListBinding::WidenWindow() {
  SetBufferCount(std::max(BufferCount(), InitialWindow));
  // When the ring fills the window, a dataset that knows how many records it
  // shows gets a window for all of them (and one more, so that the ring holds
  // fewer than the window) at once. Asked only then: counting may walk every
  // record (a filtered memory table), and a window that is already wide
  // enough (a filter switched on) needs no count.
  if (RecordCount() >= BufferCount())
    SetBufferCount(std::max(BufferCount(), DataSet()->RecordCount() + 1));
  // A ring that fills the whole window may hold only part of the records; a
  // window that starts past the ring's first record misses the ones before
  // it. Once the window is as wide as the ring, it starts at the ring's start.
  while (RecordCount() >= BufferCount() || RecordsBeforeWindow())
    SetBufferCount(BufferCount() * 2);
}

bool TListBinding::RecordsBeforeWindow() {
  // Pointing one before the window lands there only when the ring has a
  // record there (SetActiveRecord clamps to the ring's first record).
  TActiveRecordGuard restore(*this);
  SetActiveRecord(-1);
  return ActiveRecord() < 0;
}

void TListBinding::Rebuild() {
  TFlagGuard filling(FFilling);
  if (FList == nullptr || !Active() || IsDestroying()) {
    FModel->Reset({});
    ShowStatus();
    return;
  }
  // A record being edited or inserted: the rows stay until the edit ends
  // (posting or cancelling reports a data-set change).
  if (DataSet()->State() != db::dsBrowse) return;
  WidenWindow();
  FModel->Reset(IndexRows());
  ShowStatus();
  SelectCurrentRecord();
}

TDataSetListModel::TRowIndex TListBinding::IndexRows() {
  const db::TField* headerField = DataSet()->FindField(FHeaderFieldName);
  TActiveRecordGuard restore(*this);
  const int count = RecordCount();
  TDataSetListModel::TRowIndex rows;
  rows.reserve(static_cast<size_t>(count));
  TTextChanges headers(headerField);  // the walk starts from an empty header text
  for (int record = 0; record < count; ++record) {
    SetActiveRecord(record);
    if (headers.Next()) rows.push_back(TDataSetListModel::HeaderRow(record));
    rows.push_back(TDataSetListModel::ItemRow(record));
  }
  return rows;
}

void TListBinding::ShowStatus() {
  if (FStatus == nullptr) return;
  if (!Active() || FList == nullptr) {
    FStatus->clear();
    return;
  }
  const int records = FModel->ItemRowCount();
  const QString count = QLocale(QLocale::English).toString(records);
  FStatus->setText(records == 1 ? QStringLiteral("1 record")
                                : QStringLiteral("%1 records").arg(count));
}

bool TListBinding::CanRead() {
  return Active() && !IsDestroying() && DataSet()->State() == db::dsBrowse;
}

rtl::String TListBinding::HeaderText(int record) {
  if (record >= RecordCount()) return {};
  TActiveRecordGuard restore(*this);
  SetActiveRecord(record);
  return FieldText(DataSet()->FindField(FHeaderFieldName));
}

rtl::String TListBinding::ItemText(int record) {
  if (record >= RecordCount()) return {};
  TActiveRecordGuard restore(*this);
  SetActiveRecord(record);
  return FieldText(DataSet()->FindField(FItemFieldName));
}

std::string TListBinding::PictureBytes(int record) {
  if (record >= RecordCount()) return {};
  TActiveRecordGuard restore(*this);
  SetActiveRecord(record);
  return FieldBytes(DataSet()->FindField(FImageFieldName));
}

void TListBinding::SelectCurrentRecord() {
  if (FList == nullptr || !FFollowRecord || !Active()) return;
  TFlagGuard filling(FFilling);
  const int row = FModel->RowOfRecord(ActiveRecord());
  if (row < 0) {
    FList->selectionModel()->clear();
    return;
  }
  const QModelIndex index = FModel->index(row);
  FList->setCurrentIndex(index);
  FList->scrollTo(index);
}

void TListBinding::UserSelected(const QModelIndex& index) {
  if (FFilling || !index.isValid() || !Active()) return;
  if (index.data(RowKindRole).toInt() != rkItem) return;
  const int distance = index.data(RecordRole).toInt() - ActiveRecord();
  if (distance == 0) return;
  TFlagGuard moving(FMoving);
  DataSet()->MoveBy(distance);
}

}  // namespace app
