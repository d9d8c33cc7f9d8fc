// TDataSetListModel: header and item rows read on demand, with small caches.
#include "app/DataSetListModel.h"

#include <QFont>
#include <QIcon>

namespace app {
namespace {

// Copies the UTF-16 code units with an explicit length, so the text needs no terminator.
QString ToQString(const rtl::String& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TDataSetListModel::TDataSetListModel(TListRowReader* reader, QObject* parent)
    : QAbstractListModel(parent), FReader(reader) {
  // Builds the transparent blank at the default 32 by 32 size, so an item row has a decoration
  // even before any view sets its icon size.
  SetIconSize(FIconSize);
}

void TDataSetListModel::SetIconSize(QSize size) {
  FIconSize = size;
  // The fill is needed because a new QPixmap's pixels are undefined.
  FBlank = QPixmap(size);
  FBlank.fill(Qt::transparent);
}

void TDataSetListModel::Reset(TRowIndex rows) {
  beginResetModel();
  FRows = std::move(rows);
  FItemRowOfRecord.clear();
  FItemCount = 0;
  // Negative entries are header rows and are skipped. For example, rows {-1, 0, 1, -3, 2} give
  // FItemRowOfRecord {1, 2, 4} and an FItemCount of 3.
  for (size_t row = 0; row < FRows.size(); ++row) {
    if (FRows[row] < 0) continue;
    const auto record = static_cast<size_t>(FRows[row]);
    // Grows with -1 so that a record without an item row maps to -1.
    if (FItemRowOfRecord.size() <= record) FItemRowOfRecord.resize(record + 1, -1);
    FItemRowOfRecord[record] = static_cast<int32_t>(row);
    ++FItemCount;
  }
  // Both caches are keyed by row, so entries cached under the old index would show the wrong
  // records.
  FTexts.clear();
  FPictures.clear();
  endResetModel();
}

int TDataSetListModel::RowOfRecord(int record) const {
  // A record outside the map gives -1, the same as a record that has no item row.
  if (record < 0 || static_cast<size_t>(record) >= FItemRowOfRecord.size()) return -1;
  return FItemRowOfRecord[static_cast<size_t>(record)];
}

int TDataSetListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

QString TDataSetListModel::Text(int row) const {
  // A cached text is served even while the reader cannot read; an empty text returned on the next
  // line is not cached, so that row is read again later.
  if (const QString* cached = FTexts.object(row)) return *cached;
  if (FReader == nullptr || !FReader->CanRead()) return {};
  const int32_t entry = FRows[static_cast<size_t>(row)];
  // A header entry holds -record - 1, so -entry - 1 recovers the record: -3 gives record 2.
  QString text = ToQString(entry < 0 ? FReader->HeaderText(-entry - 1) : FReader->ItemText(entry));
  FTexts.insert(row, new QString(text));
  return text;
}

QPixmap TDataSetListModel::Picture(int row) const {
  if (const QPixmap* cached = FPictures.object(row)) return *cached;
  if (FReader == nullptr || !FReader->CanRead()) return {};
  QPixmap picture;
  // Empty bytes or undecodable data leave the pixmap null, and a null pixmap is not scaled.
  const std::string bytes = FReader->PictureBytes(FRows[static_cast<size_t>(row)]);
  if (!bytes.empty())
    picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                         static_cast<uint>(bytes.size()));
  // Pictures are shown at most at the icon's size: keep no more pixels.
  if (picture.width() > FIconSize.width() || picture.height() > FIconSize.height())
    picture = picture.scaled(FIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // Null pictures are cached as well, so a record without a picture is not read again while its
  // row stays cached.
  FPictures.insert(row, new QPixmap(picture));
  return picture;
}

QVariant TDataSetListModel::data(const QModelIndex& index, int role) const {
  // A row past the index gives no data for any role.
  if (!index.isValid() || index.row() >= static_cast<int>(FRows.size())) return {};
  const int row = index.row();
  const bool header = FRows[static_cast<size_t>(row)] < 0;
  switch (role) {
    case Qt::DisplayRole:
      return Text(row);
    case RowKindRole:
      return header ? rkHeader : rkItem;
    case RecordRole:
      return header ? QVariant() : QVariant(FRows[static_cast<size_t>(row)]);
    case Qt::DecorationRole: {
      if (header) return {};
      QPixmap picture = Picture(row);
      return QIcon(picture.isNull() ? FBlank : picture);
    }
    case HasPictureRole:
      // Answers through Picture, so the decoded picture is also cached for a later
      // Qt::DecorationRole request.
      return header ? false : !Picture(row).isNull();
    case Qt::FontRole: {
      if (!header) return {};
      QFont font;
      font.setBold(true);
      return font;
    }
    case Qt::BackgroundRole:
      return header ? QVariant(FHeaderBrush) : QVariant();
    default:
      return {};
  }
}

Qt::ItemFlags TDataSetListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Header rows are enabled but not selectable.
  if (FRows[static_cast<size_t>(index.row())] < 0) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace app
