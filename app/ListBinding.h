// The list bindings: data links that show a dataset's visible records in a
// QListWidget as header rows and item rows.
//
// TBindSourceDB is the binding source (a TDataSource) over one dataset.
// TListBinding is a TDataLink over such a source and a component owned by the
// window. Each time its dataset opens, reports a change of its contents or of
// its layout, or closes, it rebuilds its list from scratch:
//   - closed dataset: the list is empty;
//   - a record being edited or inserted: the rows stay as they are until the
//     edit ends;
//   - otherwise, for each visible record in the dataset's order: when the text
//     of the header field (PHRASE) differs from the previous record's (exact
//     comparison; the walk starts from an empty text, so a first record with
//     an empty text gets no header) a header row with that text; then an item
//     row with the text of the item field (DNO) and, as its icon, the picture
//     held in the image field (PICT1: PNG, JPEG, BMP or GIF; a null or
//     unreadable value shows no image).
// Memo fields give their whole text; other fields their display text.
//
// Reading every record without moving the dataset: the link asks for a window
// (BufferCount) large enough to hold every visible record in the dataset's
// buffer ring, doubling it until the ring holds fewer records than the window
// and the window starts at the ring's first record.
// It then reads each record by pointing the link's ActiveRecord at it and puts
// the active record back afterwards, as a grid reads its visible rows. The
// dataset's cursor, its current record, its state and its events are left
// untouched: no scroll, no bookmark, no DisableControls (whose EnableControls
// would send every link a data-set change). The price is one record buffer per
// visible record while the list is filled, which is what a list of every
// record costs anyway.
//
// Invariant while the dataset is open: item row k (the k-th item row, headers
// not counted) is the record at the link's window position k, so selection
// and current record map onto each other without bookmarks.
//
// Following the current record (SetFollowRecord, on for lists 1 and 3): a
// scroll of the dataset selects the item row of the new current record, and
// the user selecting an item row moves the dataset to it (MoveBy). A list that
// does not follow (list 2) only fills.
//
// Ownership: the binding refers to (does not own) its source and its list
// widget; the list widget must outlive the binding or be cleared with
// SetListWidget(nullptr) first. Not thread-safe (user-interface thread only).
#pragma once

#include <QMetaObject>

#include "dataset/DataLink.h"
#include "rtl/Component.h"
#include "rtl/StringTypes.h"

class QListWidget;
class QListWidgetItem;

namespace app {

class TBindSourceDB : public db::TDataSource {
 public:
  explicit TBindSourceDB(rtl::TComponent* owner = nullptr) : db::TDataSource(owner) {}
  rtl::String ClassName() const override { return u"TBindSourceDB"; }
};

// Holds the window's list bindings (by name only; the window owns them).
class TBindingsList : public rtl::TComponent {
 public:
  explicit TBindingsList(rtl::TComponent* owner = nullptr) : rtl::TComponent(owner) {}
  rtl::String ClassName() const override { return u"TBindingsList"; }
};

// Data roles of a row: which kind it is (RowKindRole: 0 header, 1 item) and,
// for item rows, the record's window position (RecordRole) and whether its
// icon shows the record's picture (HasPictureRole; rows without one carry a
// blank icon so that every item text lines up).
inline constexpr int RowKindRole = 0x0100 + 1;     // Qt::UserRole + 1
inline constexpr int RecordRole = 0x0100 + 2;      // Qt::UserRole + 2
inline constexpr int HasPictureRole = 0x0100 + 3;  // Qt::UserRole + 3
enum TRowKind { rkHeader = 0, rkItem = 1 };

class TListBinding : public rtl::TComponent, public db::TDataLink {
 public:
  explicit TListBinding(rtl::TComponent* owner = nullptr);
  ~TListBinding() override;

  rtl::String ClassName() const override { return u"TListBinding"; }

  QListWidget* ListWidget() const { return FList; }
  // Connects to the list's selection (when following) and rebuilds it.
  void SetListWidget(QListWidget* list);
  // Field names; each change rebuilds the list.
  const rtl::String& ItemFieldName() const { return FItemFieldName; }
  void SetItemFieldName(const rtl::String& name);
  const rtl::String& ImageFieldName() const { return FImageFieldName; }
  void SetImageFieldName(const rtl::String& name);
  const rtl::String& HeaderFieldName() const { return FHeaderFieldName; }
  void SetHeaderFieldName(const rtl::String& name);
  bool FollowRecord() const { return FFollowRecord; }
  void SetFollowRecord(bool value);

  // Empties the list and, when the dataset is open, fills it again.
  void Rebuild();

 protected:
  void ActiveChanged() override { Rebuild(); }
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void LayoutChanged() override { Rebuild(); }

 private:
  void Connect();
  void Disconnect();
  // Grows the window until it holds every visible record.
  void WidenWindow();
  // Whether the dataset's ring holds records before this link's window (it
  // does when another, wider link on the dataset keeps a bigger ring).
  bool RecordsBeforeWindow();
  // Adds the header and item rows of every record in the window.
  void FillRows();
  void SelectCurrentRecord();
  void UserSelected(QListWidgetItem* item);

  QListWidget* FList = nullptr;
  QMetaObject::Connection FSelection;
  rtl::String FItemFieldName;
  rtl::String FImageFieldName;
  rtl::String FHeaderFieldName;
  bool FFollowRecord = true;
  bool FFilling = false;  // the list is being rebuilt or re-selected by code
  bool FMoving = false;   // the dataset is being moved by a user selection
};

// The list binding of lists 1 and 3 (follows the current record).
class TLinkListControlToField : public TListBinding {
 public:
  explicit TLinkListControlToField(rtl::TComponent* owner = nullptr) : TListBinding(owner) {}
  rtl::String ClassName() const override { return u"TLinkListControlToField"; }
};

// The fill binding of list 2: only fills (does not follow the current record).
class TLinkFillControlToField : public TListBinding {
 public:
  explicit TLinkFillControlToField(rtl::TComponent* owner = nullptr) : TListBinding(owner) {
    SetFollowRecord(false);
  }
  rtl::String ClassName() const override { return u"TLinkFillControlToField"; }
};

}  // namespace app
