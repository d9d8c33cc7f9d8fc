// Data sources and data links: how a dataset's changes reach the objects that
// show or follow it.
//
// TDataSet --DataEvent--> TDataSource (one per binding) --DataEvent--> TDataLink(s)
//
// A TDataSource is a component pointing at one dataset; it is listed (not owned)
// by that dataset. A TDataLink is a plain object pointing at one data source;
// it is listed (not owned) by that source, and unlinks itself when destroyed.
// A data source that dies first detaches its links (their DataSource becomes
// null), and a dataset that dies first detaches its sources.
//
// A data link sees a window of BufferCount records of the dataset's buffer ring
// starting at ring index FFirstRecord; ActiveRecord is the active record's place
// in that window. The window follows the dataset's active record on every
// data-set change or scroll; DataSetScrolled gets the number of rows the window
// moved by.
//
// Not thread-safe: links live on the user-interface thread with their dataset.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dataset/DBTypes.h"
#include "rtl/Component.h"
#include "rtl/StringTypes.h"

namespace db {

using rtl::String;

class TDataSet;
class TDataLink;
class TField;

class TDataSource : public rtl::TComponent {
 public:
  using TNotifyEvent = std::function<void(TDataSource* sender)>;
  using TDataChangeEvent = std::function<void(TDataSource* sender, TField* field)>;

  explicit TDataSource(rtl::TComponent* owner = nullptr);
  ~TDataSource() override;

  String ClassName() const override { return u"TDataSource"; }

  TDataSet* DataSet() const { return FDataSet; }
  // Raises "Circular datalinks are not allowed" when the dataset is linked to
  // this source (directly or through its master chain).
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool value) { FAutoEdit = value; }
  // The dataset's state as this source last saw it; dsInactive when disabled.
  TDataSetState State() const { return FState; }
  // Puts the dataset in edit mode when AutoEdit and it browses.
  void Edit();
  bool IsLinkedTo(TDataSet* dataSet) const;
  int DataLinkCount() const { return static_cast<int>(FDataLinks.size()); }

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

  // Called by the dataset.
  void DataEvent(TDataEvent event, intptr_t info);

 protected:
  void Notification(rtl::TComponent* component, rtl::TOperation operation) override;

 private:
  friend class TDataLink;
  friend class TDataSet;
  void UpdateState();
  void SetState(TDataSetState value);
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);
  void NotifyLinks(TDataEvent event, intptr_t info);

  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FDataLinks;
  bool FEnabled = true;
  bool FAutoEdit = true;
  TDataSetState FState = dsInactive;
};

class TDataLink {
 public:
  TDataLink();
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  // Raises "Circular datalinks are not allowed" when the source's dataset is
  // this link's own detail dataset. Ignored while DataSourceFixed.
  void SetDataSource(TDataSource* source);
  bool DataSourceFixed() const { return FDataSourceFixed; }
  void SetDataSourceFixed(bool value) { FDataSourceFixed = value; }
  TDataSet* DataSet() const;
  // True while the source is enabled and its dataset is open.
  bool Active() const { return FActive; }
  // True while the dataset edits and this link may modify.
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // Records this link wants to see at once (>= 1).
  int BufferCount() const { return FBufferCount; }
  void SetBufferCount(int value);
  // The active record's place in this link's window (0 in dsSetKey).
  int ActiveRecord() const;
  void SetActiveRecord(int value);
  // Records in this link's window (at most BufferCount).
  int RecordCount() const;
  // Asks the source to edit; answers Editing().
  bool Edit();
  // Runs UpdateData (the link writes its pending value into the field).
  void UpdateRecord();
  // The detail dataset of a master link, or null.
  virtual TDataSet* GetDetailDataSet() { return nullptr; }

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField** field) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  friend class TDataSet;
  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();
  void SetActive(bool value);
  void SetEditing(bool value);
  void UpdateRange();
  // Called when the source dies.
  void SourceGone() { FDataSource = nullptr; FActive = false; FEditing = false; }

  TDataSource* FDataSource = nullptr;
  int FFirstRecord = 0;
  int FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FUpdating = false;
  bool FReadOnly = false;
  bool FDataSourceFixed = false;
};

// A link that follows a master dataset on behalf of a detail dataset.
class TDetailDataLink : public TDataLink {
 public:
  TDataSet* GetDetailDataSet() override { return nullptr; }
};

// The link of a detail dataset to its master: holds the master field names
// (';'-separated) and, while the master is open, the master's field objects.
//
// Notifications (each only while the detail dataset is open and not being
// destroyed):
//   OnMasterChange  - the master opened and its fields resolved to at least one
//                     field; or the master's record changed: any record change
//                     in browse state, in edit state only a change of one of
//                     the master fields; never in dsSetKey;
//   OnMasterDisable - the master closed, or the master field names are empty.
class TMasterDataLink : public TDetailDataLink {
 public:
  using TNotifyEvent = std::function<void()>;

  explicit TMasterDataLink(TDataSet* detailDataSet);
  ~TMasterDataLink() override;

  TDataSet* GetDetailDataSet() override { return FDataSet; }
  const String& FieldNames() const { return FFieldNames; }
  // Stores the names and, when the master is open, resolves them again.
  void SetFieldNames(const String& value);
  // The master's fields named by FieldNames; empty while the master is closed.
  const std::vector<TField*>& Fields() const { return FFields; }

  TNotifyEvent OnMasterChange;
  TNotifyEvent OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* field) override;

 private:
  bool DetailUsable() const;

  TDataSet* FDataSet;  // the detail dataset (not owned)
  String FFieldNames;
  std::vector<TField*> FFields;
};

}  // namespace db
