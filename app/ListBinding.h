// The list bindings: data links that show a dataset's visible records in a
// QListView as header rows and item rows.
//
// TBindSourceDB is the binding source (a TDataSource) over one dataset.
// TListBinding is a TDataLink over such a source and a component owned by the
// window; it works with any dataset of the framework. Each time its dataset
// opens, reports a change of its contents or of its layout, or closes, it
// rebuilds the row index of its model (TDataSetListModel):
//   - closed dataset: no rows;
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
// Cost: a rebuild reads only the header field of each record, in one pass,
// comparing stored bytes where they decide the comparison (TextChanges.h); item texts and pictures are read when the view draws their rows (the model
// keeps a few hundred of them). The view has uniform row heights, so it asks
// no row it does not draw.
//
// Reading records without moving the dataset: the link asks for a window
// (BufferCount) large enough to hold every visible record in the dataset's
// buffer ring (the dataset's RecordCount when it knows it, else doubling)
// until the ring holds fewer records than the window and the window starts at
// the ring's first record. It reads a record by pointing the link's
// ActiveRecord at it and puts the active record back afterwards, as a grid
// reads its visible rows. The dataset's cursor, its current record, its state
// and its events are left untouched: no scroll, no bookmark, no
// DisableControls. The price is one record buffer per visible record.
// When the dataset closes the link gives its window back (one record), so
// that whoever opens the dataset next without the list (a copy walking it
// through with its controls disabled) does not fill a ring as long as the
// list was.
//
// Invariant while the dataset is open: the record of a row is its position in
// the link's window, so selection and current record map onto each other
// without bookmarks.
//
// Following the current record (SetFollowRecord, on for lists 1 and 3): a
// scroll of the dataset selects the item row of the new current record, and
// the user selecting an item row moves the dataset to it (MoveBy). A list that
// does not follow (list 2) only fills.
//
// Holding back rebuilds (TListUpdateScope): while a scope is alive, the
// rebuilds that dataset notifications ask for are noted instead of run, and
// each binding so noted is rebuilt once when the outermost scope ends. A
// handler that changes a dataset in several steps (filter text, filter switch,
// first record) opens one, so that its list is filled once per click, not
// once per step: the user sees the same rows, since nothing is drawn until the
// handler ends. A box shown meanwhile runs FlushListUpdates first, so that it
// never stands over rows that are out of date. Explicit calls (Rebuild, the
// setters) rebuild at once.
//
// Status: when a label is given (SetStatusLabel), it shows the number of
// records the list shows ("1,234 records"), or nothing while the dataset is
// closed.
//
// Ownership: the binding owns its model and refers to (does not own) its
// source, its view and its label; the view and label must outlive the binding
// or be cleared with SetListView(nullptr) / SetStatusLabel(nullptr) first.
// Not thread-safe (user-interface thread only).
#pragma once

#include <QMetaObject>
#include <memory>

#include "app/DataSetListModel.h"
#include "dataset/DataLink.h"
#include "rtl/Component.h"
#include "rtl/StringTypes.h"

class QLabel;
class QListView;
class QModelIndex;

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

// Holds back list rebuilds asked for by dataset notifications for its lifetime
// (see above). Scopes nest; the outermost one's end rebuilds every noted
// binding, and an exception of that rebuild leaves the destructor unless
// another exception is already on its way (then it is dropped: the first
// failure is the one reported). User-interface thread only.
class TListUpdateScope {
 public:
  TListUpdateScope();
  ~TListUpdateScope() noexcept(false);
  TListUpdateScope(const TListUpdateScope&) = delete;
  TListUpdateScope& operator=(const TListUpdateScope&) = delete;

  static bool Active();

 private:
  int FUncaught;
};

// Rebuilds now every binding a live scope has noted.
void FlushListUpdates();

class TListBinding : public rtl::TComponent, public db::TDataLink, private TListRowReader {
 public:
  explicit TListBinding(rtl::TComponent* owner = nullptr);
  ~TListBinding() override;

  rtl::String ClassName() const override { return u"TListBinding"; }

  QListView* ListView() const { return FList; }
  // Shows the model in the view, connects to its selection (when following)
  // and rebuilds.
  void SetListView(QListView* list);
  QLabel* StatusLabel() const { return FStatus; }
  void SetStatusLabel(QLabel* label);
  TDataSetListModel& Model() { return *FModel; }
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
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void LayoutChanged() override { RebuildSoon(); }

 private:
  // TListRowReader: one record of the window, read in place.
  bool CanRead() override;
  rtl::String HeaderText(int record) override;
  rtl::String ItemText(int record) override;
  std::string PictureBytes(int record) override;

  // Rebuilds now, or once when the live TListUpdateScopes end.
  void RebuildSoon();
  friend void FlushListUpdates();

  void Connect();
  void Disconnect();
  // Grows the window until it holds every visible record.
  void WidenWindow();
  // Whether the dataset's ring holds records before this link's window (it
  // does when another, wider link on the dataset keeps a bigger ring).
  bool RecordsBeforeWindow();
  // The row index of every record in the window, in one pass over the
  // header texts.
  TDataSetListModel::TRowIndex IndexRows();
  void ShowStatus();
  void SelectCurrentRecord();
  void UserSelected(const QModelIndex& index);

  std::unique_ptr<TDataSetListModel> FModel;
  QListView* FList = nullptr;
  QLabel* FStatus = nullptr;
  QMetaObject::Connection FSelection;
  rtl::String FItemFieldName;
  rtl::String FImageFieldName;
  rtl::String FHeaderFieldName;
  bool FFollowRecord = true;
  bool FFilling = false;  // the list is being rebuilt or re-selected by code
  bool FMoving = false;   // the dataset is being moved by a user selection
  bool FPending = false;  // noted for a rebuild when the update scopes end
  bool FGone = false;     // being destroyed: never noted again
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
