// TDataSetListModel: the rows of one record list (header rows and item rows)
// as a Qt list model, read on demand.
//
// The model holds only the row index: one entry per row, naming the record it
// shows (a position in the binding's window, 0 = first visible record) and
// whether it is that record's header row or its item row. Texts and pictures
// are asked of a TListRowReader when a view draws a row, and kept in small
// caches (texts of the last TextCacheSize rows asked for, pictures of the last
// PictureCacheSize item rows), so a list costs what the screen shows, not what
// the dataset holds. Reset() replaces the index and empties both caches.
//
// Roles: Qt::DisplayRole the row's text; Qt::DecorationRole an item row's
// picture as an icon (a blank of IconSize when the record has none, so that
// every item text lines up; pictures larger than IconSize are kept scaled
// down to it); Qt::FontRole bold for header rows; Qt::BackgroundRole a
// header row's shade; RowKindRole (rkHeader / rkItem); RecordRole the record;
// HasPictureRole whether an item row shows a picture. Header rows are enabled
// but not selectable.
//
// While the reader cannot read (its dataset edits or inserts a record), rows
// already cached show as before and the others show empty until the next
// Reset.
//
// Ownership: the model refers to (does not own) its reader, which must outlive
// it or be replaced first. Not thread-safe (user-interface thread only).
#pragma once

#include <QAbstractListModel>
#include <QBrush>
#include <QCache>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/StringTypes.h"

namespace app {

// Data roles of a row: which kind it is (RowKindRole: 0 header, 1 item) and,
// for item rows, the record's window position (RecordRole) and whether it
// shows the record's picture (HasPictureRole).
inline constexpr int RowKindRole = 0x0100 + 1;     // Qt::UserRole + 1
inline constexpr int RecordRole = 0x0100 + 2;      // Qt::UserRole + 2
inline constexpr int HasPictureRole = 0x0100 + 3;  // Qt::UserRole + 3
enum TRowKind { rkHeader = 0, rkItem = 1 };

// Reads one record's values for the model.
class TListRowReader {
 public:
  virtual ~TListRowReader() = default;
  // False while the records cannot be read (the model then serves its caches).
  virtual bool CanRead() = 0;
  virtual rtl::String HeaderText(int record) = 0;
  virtual rtl::String ItemText(int record) = 0;
  // The picture's bytes; empty for none.
  virtual std::string PictureBytes(int record) = 0;
};

class TDataSetListModel : public QAbstractListModel {
 public:
  static constexpr int TextCacheSize = 2048;
  static constexpr int PictureCacheSize = 256;

  explicit TDataSetListModel(TListRowReader* reader, QObject* parent = nullptr);

  // One entry per row; see HeaderRow / ItemRow.
  using TRowIndex = std::vector<int32_t>;
  static int32_t HeaderRow(int record) { return -record - 1; }
  static int32_t ItemRow(int record) { return record; }

  // Replaces every row (an empty index empties the list).
  void Reset(TRowIndex rows);
  int ItemRowCount() const { return FItemCount; }
  // The row of the record's item row, or -1.
  int RowOfRecord(int record) const;

  QSize IconSize() const { return FIconSize; }
  void SetIconSize(QSize size);
  // The shade of header rows.
  void SetHeaderBrush(const QBrush& brush) { FHeaderBrush = brush; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QString Text(int row) const;
  // The decoded picture of an item row (null when none); cached.
  QPixmap Picture(int row) const;

  TListRowReader* FReader;
  TRowIndex FRows;
  std::vector<int32_t> FItemRowOfRecord;  // record -> row of its item row
  int FItemCount = 0;
  QSize FIconSize{32, 32};
  QPixmap FBlank;
  QBrush FHeaderBrush;
  mutable QCache<int, QString> FTexts{TextCacheSize};
  mutable QCache<int, QPixmap> FPictures{PictureCacheSize};
};

}  // namespace app
