// TListBinding: rebuilding a list from the visible records of a dataset.
#include "app/ListBinding.h"

#include <algorithm>

#include <QFont>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QString>

#include "app/Handlers.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldClasses.h"

namespace app {
namespace {

// The first window asked for; doubled until every visible record fits.
constexpr int InitialWindow = 64;

QString ToQString(const rtl::String& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Memo fields give their whole text (their display text is "(MEMO)");
// others their display text.
rtl::String FieldText(const db::TField* field) {
  if (field == nullptr) return {};
  return field->IsBlob() ? field->AsString() : field->DisplayText();
}

// The picture held in field, or a null pixmap when there is none or the
// bytes are not a picture Qt can read.
QPixmap FieldPicture(const db::TField* field) {
  QPixmap picture;
  if (field == nullptr || field->IsNull()) return picture;
  std::string bytes;
  if (auto* blob = dynamic_cast<const db::TBlobField*>(field)) {
    bytes = blob->GetBlobBytes();
  } else {
    std::vector<uint8_t> raw = field->AsBytes();
    bytes.assign(raw.begin(), raw.end());
  }
  if (!bytes.empty())
    picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                         static_cast<uint>(bytes.size()));
  return picture;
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

}  // namespace

TListBinding::TListBinding(rtl::TComponent* owner)
    : rtl::TComponent(owner),
      FItemFieldName(u"DNO"),
      FImageFieldName(u"PICT1"),
      FHeaderFieldName(u"PHRASE") {}

TListBinding::~TListBinding() {
  Disconnect();
  // Leave the source before the list goes: the base destructor would tell the
  // dataset, which may resize its ring, but must not call back into a binding
  // that is half destroyed.
  FList = nullptr;
  SetDataSource(nullptr);
}

void TListBinding::SetListWidget(QListWidget* list) {
  if (list == FList) return;
  Disconnect();
  if (FList != nullptr) FList->clear();
  FList = list;
  Connect();
  Rebuild();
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
  FSelection = QObject::connect(FList, &QListWidget::currentItemChanged, FList,
                                [this](QListWidgetItem* current, QListWidgetItem*) {
                                  CallHandler([&] { UserSelected(current); });
                                });
}

void TListBinding::Disconnect() {
  if (FSelection) QObject::disconnect(FSelection);
  FSelection = {};
}

void TListBinding::DataSetChanged() {
  // A move that this binding asked for changes no contents.
  if (FMoving) return;
  Rebuild();
}

void TListBinding::DataSetScrolled(int distance) {
  // The ring shifted: the window no longer starts at the first record.
  if (distance != 0) {
    Rebuild();
    return;
  }
  if (!FMoving) SelectCurrentRecord();
}

void TListBinding::WidenWindow() {
  int window = std::max(BufferCount(), InitialWindow);
  SetBufferCount(window);
  // A ring that fills the whole window may hold only part of the records; a
  // window that starts past the ring's first record misses the ones before
  // it. Once the window is as wide as the ring, it starts at the ring's start.
  while (RecordCount() >= BufferCount() || RecordsBeforeWindow())
    SetBufferCount(BufferCount() * 2);
}

bool TListBinding::RecordsBeforeWindow() {
  // Pointing one before the window lands there only when the ring has a
  // record there (SetActiveRecord clamps to the ring's first record).
  const int active = ActiveRecord();
  SetActiveRecord(-1);
  const bool before = ActiveRecord() < 0;
  SetActiveRecord(active);
  return before;
}

void TListBinding::Rebuild() {
  if (FList == nullptr) return;
  TFlagGuard filling(FFilling);
  if (!Active() || IsDestroying()) {
    FList->clear();
    return;
  }
  // A record being edited or inserted: the rows stay until the edit ends
  // (posting or cancelling reports a data-set change).
  if (DataSet()->State() != db::dsBrowse) return;
  FList->clear();
  WidenWindow();
  FillRows();
  SelectCurrentRecord();
}

void TListBinding::FillRows() {
  db::TDataSet* dataSet = DataSet();
  const db::TField* itemField = dataSet->FindField(FItemFieldName);
  const db::TField* imageField = dataSet->FindField(FImageFieldName);
  const db::TField* headerField = dataSet->FindField(FHeaderFieldName);
  QFont headerFont = FList->font();
  headerFont.setBold(true);
  QPixmap blank(FList->iconSize());
  blank.fill(Qt::transparent);
  const QIcon blankIcon(blank);

  // Each record is read by pointing the window's active record at it; the
  // dataset's own active record comes back on every way out.
  struct TRestoreActive {
    TListBinding* link;
    int record;
    ~TRestoreActive() { link->SetActiveRecord(record); }
  } restore{this, ActiveRecord()};

  const int count = RecordCount();
  rtl::String previousHeader;  // the walk starts from an empty header text
  for (int record = 0; record < count; ++record) {
    SetActiveRecord(record);
    rtl::String header = FieldText(headerField);
    if (header != previousHeader) {
      auto* row = new QListWidgetItem(ToQString(header), FList);
      row->setData(RowKindRole, rkHeader);
      row->setFlags(Qt::ItemIsEnabled);
      row->setFont(headerFont);
      row->setBackground(FList->palette().alternateBase());
      previousHeader = std::move(header);
    }
    auto* row = new QListWidgetItem(ToQString(FieldText(itemField)), FList);
    row->setData(RowKindRole, rkItem);
    row->setData(RecordRole, record);
    QPixmap picture = FieldPicture(imageField);
    row->setData(HasPictureRole, !picture.isNull());
    row->setIcon(picture.isNull() ? blankIcon : QIcon(picture));
  }
}

void TListBinding::SelectCurrentRecord() {
  if (FList == nullptr || !FFollowRecord || !Active()) return;
  TFlagGuard filling(FFilling);
  const int active = ActiveRecord();
  for (int row = 0; row < FList->count(); ++row) {
    QListWidgetItem* item = FList->item(row);
    if (item->data(RowKindRole).toInt() == rkItem && item->data(RecordRole).toInt() == active) {
      FList->setCurrentItem(item);
      FList->scrollToItem(item);
      return;
    }
  }
  FList->setCurrentItem(nullptr);
}

void TListBinding::UserSelected(QListWidgetItem* item) {
  if (FFilling || item == nullptr || !Active()) return;
  if (item->data(RowKindRole).toInt() != rkItem) return;
  int distance = item->data(RecordRole).toInt() - ActiveRecord();
  if (distance == 0) return;
  TFlagGuard moving(FMoving);
  DataSet()->MoveBy(distance);
}

}  // namespace app
