// TDataSet: the dataset framework's cursor over records, with a ring of record
// buffers, states, navigation, editing, bookmarks, calculated fields and the
// notifications that keep data sources and data links in step.
//
// A descendant supplies the storage through the record-buffer protocol (the
// protected virtuals below): it allocates buffers of its own layout, fetches a
// record into a buffer (GetRecord), positions its cursor (InternalFirst,
// InternalLast, InternalSetToRecord, InternalGotoBookmark) and applies edits
// (InternalPost, InternalDelete, ...). The framework owns the buffers.
//
// The buffer ring:
//   FBuffers holds FBufferCount + 1 buffers while the cursor is open. The first
//   FRecordCount of them hold consecutive records of the dataset, in order;
//   FActiveRecord (< FRecordCount, or 0 when there are none) is the record the
//   fields show. FBuffers[FRecordCount] is the spare buffer (TempBuffer) into
//   which the next fetch is read before it joins the ring.
//   FCurrentRecord is the ring index of the record the descendant's cursor
//   stands on, or -1 when unknown (CursorPosChanged); UpdateCursorPos moves the
//   cursor back to the active record.
//   BOF/EOF say that the last move hit the first / last record.
//   FBufferCount is the largest BufferCount of the attached data links (>= 1).
//
// States: State() is dsInactive while closed, dsBrowse while open and idle,
// dsEdit / dsInsert while the active buffer holds a record being edited.
// SetTempState switches the state for a short computation (calculated fields,
// filtering, ...) without notifying anyone; RestoreState (or TTempStateGuard)
// puts it back, and while a temporary state is in force data events stay with
// the dataset.
//
// Ownership: the dataset owns its buffers, its TFields list (which deletes the
// automatic fields left in it), its field and index definitions. Persistent
// fields are owned by their owner component. Data sources are not owned.
//
// Not thread-safe: one thread uses a dataset at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "dataset/DBError.h"
#include "dataset/DBTypes.h"
#include "rtl/Component.h"
#include "rtl/StringTypes.h"
#include "rtl/Variant.h"

namespace rtl {
class TStream;
}

namespace db {

using rtl::String;
using rtl::StringView;

class TField;
class TFields;
class TFieldDefs;
class TFieldDefList;
class TIndexDefs;
class TDataSource;
class TDataLink;

class TDataSet : public rtl::TComponent {
 public:
  using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
  using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& Accept)>;
  using TDataSetErrorEvent =
      std::function<void(TDataSet* dataSet, EDatabaseError& E, TDataAction& Action)>;

  explicit TDataSet(rtl::TComponent* owner = nullptr);
  ~TDataSet() override;

  String ClassName() const override { return u"TDataSet"; }

  // --- lifecycle ----------------------------------------------------------------
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return FState != dsInactive && FState != dsOpening; }
  // Opening: BeforeOpen, InternalOpen, state dsBrowse, AfterOpen, and AfterScroll
  // when not empty. Closing: BeforeClose, state dsInactive, InternalClose (edits
  // are discarded), AfterClose. A failed open leaves the dataset closed.
  virtual void SetActive(bool value);
  // A hint from a reader that is about to open this closed dataset, walk it
  // once from its first record to its end and close it again (a copy that
  // opened its source itself): the dataset may then read its records as the
  // walk reaches them instead of holding them all. It must answer everything
  // exactly as without the hint, falling back to holding its records when
  // asked for more than that walk. Applies to openings while set; closing
  // clears it. The base ignores it.
  virtual void SetSinglePassHint(bool value) {}
  TDataSetState State() const { return FState; }
  // True when a data field changed in the current edit.
  bool Modified() const { return FModified; }
  void Loaded() override;

  // --- navigation ---------------------------------------------------------------
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves up to `distance` records; answers the number moved (signed).
  int MoveBy(int distance);
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  bool IsEmpty() const { return FActiveRecord >= FRecordCount; }
  // Record number of the active record (from 1), -1 when unknown.
  int RecNo() { return GetRecNo(); }
  void SetRecNo(int value) { SetRecNoImpl(value); }
  // Number of records; below 1 means unknown for datasets that cannot count.
  int RecordCount() { return GetRecordCount(); }
  virtual bool IsSequenced() { return false; }
  void Refresh();

  // --- editing ------------------------------------------------------------------
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  // Insert / append a record with the given values (by field position; an empty
  // Variant leaves that field as InitRecord made it) without keeping it in edit.
  void InsertRecord(const std::vector<rtl::Variant>& values);
  void AppendRecord(const std::vector<rtl::Variant>& values);
  // Raises "Field '%s' must have a value" for a required data field left null.
  void CheckRequiredFields();
  bool CanModify() { return GetCanModify(); }
  // Puts the fields' pending values into the record (deUpdateRecord); edit modes only.
  void UpdateRecord();
  // Called by the descendant (through DataEvent) when a field value changed.
  void SetModified(bool value) { FModified = value; }

  // --- bookmarks ----------------------------------------------------------------
  int BookmarkSize() const { return FBookmarkSize; }
  // Empty when there is no current record (empty dataset, new record).
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
  virtual bool BookmarkValid(const TBookmark& bookmark) { return false; }
  // Negative, 0, positive by order; the base compares only presence.
  virtual int CompareBookmarks(const TBookmark& b1, const TBookmark& b2);
  TBookmark Bookmark() { return GetBookmark(); }
  void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
  bool BookmarkAvailable();

  // --- searching ----------------------------------------------------------------
  bool FindFirst() { return FindRecord(true, true); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool FindLast() { return FindRecord(true, false); }
  bool Found() const { return FFound; }
  // keyFields separated by ';'; keyValues one value or a one-dimensional array.
  virtual bool Locate(const String& keyFields, const rtl::Variant& keyValues,
                      TLocateOptions options);
  virtual rtl::Variant Lookup(const String& keyFields, const rtl::Variant& keyValues,
                              const String& resultFields);

  // --- filtering ----------------------------------------------------------------
  const String& Filter() const { return FFilterText; }
  virtual void SetFilter(const String& value);
  bool Filtered() const { return FFiltered; }
  virtual void SetFiltered(bool value);
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(TFilterOptions value);
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  virtual void SetOnFilterRecord(const TFilterRecordEvent& value);

  // --- controls and data events --------------------------------------------------
  // While disabled (counted), data sources hear nothing; enabling the last time
  // sends one deDataSetChange when the dataset was active before and after, and
  // deUpdateState when the state changed meanwhile.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }
  // Dataset-side handling of an event, then dispatch to the data sources
  // (unless controls are disabled, a temporary state is in force or the
  // dataset reads blocks).
  virtual void DataEvent(TDataEvent event, intptr_t info);
  int BlockReadSize() const { return FBlockReadSize; }
  virtual void SetBlockReadSize(int value);
  // The master data source of a detail dataset, or null.
  virtual TDataSource* GetDataSource() { return nullptr; }
  // True when the dataset is, directly or through its master chain, linked to source.
  bool IsLinkedTo(TDataSource* source);
  virtual TUpdateStatus UpdateStatus() { return usUnmodified; }

  // --- fields -------------------------------------------------------------------
  TFields& Fields() const { return *FFields; }
  TFieldDefs& FieldDefs() const { return *FFieldDefs; }
  // The flat list of FieldDefs (children included), refreshed by the descendant.
  TFieldDefList& FieldDefList() const { return *FFieldDefList; }
  TIndexDefs& IndexDefs() const { return *FIndexDefs; }
  TField* FindField(StringView name) const;
  // Raises "<name>: Field '%s' not found".
  TField* FieldByName(StringView name) const;
  int FieldCount() const;
  // True when the current fields were made by CreateFields (no persistent fields).
  bool DefaultFields() const { return FDefaultFields; }
  // Makes one automatic field per definition of FieldDefs (hidden ones excepted).
  virtual void CreateFields();
  // Deletes the automatic fields and empties the list of the others.
  virtual void DestroyFields();
  // Binding: resolves each data field's FieldNo from FieldDefList ("Field '%s'
  // not found" when absent), the children of ftADT and ftArray fields included
  // (their flat numbers follow the parent's), lays out the calculated and lookup fields one after
  // another in the calculation area (Offset = position, DataSize + 1 bytes each:
  // a null flag byte, then the value) and binds each field.
  virtual void BindFields(bool binding);
  // Bytes of the calculation area (0 when there are no calculated fields).
  int CalcFieldsSize() const { return FCalcFieldsSize; }
  bool InternalCalcFields() const { return FInternalCalcFields; }
  // Computes calculated and lookup fields of buffer under state dsCalcFields.
  void GetCalcFields(TRecordBuffer buffer);
  virtual void CalculateFields(TRecordBuffer buffer);
  // The fields named in fieldNames (separated by ';'), each resolved by FieldByName.
  void GetFieldList(std::vector<TField*>& list, StringView fieldNames) const;
  // Values of the fields named (';'-separated): one Variant, or an array of them.
  rtl::Variant FieldValues(StringView fieldNames) const;
  void SetFieldValues(StringView fieldNames, const rtl::Variant& value);

  // --- field data (the descendant's storage) --------------------------------------
  // Copies the field's value of the current state's buffer into buffer (when not
  // null); false when the value is null. The base has no storage: always null.
  virtual bool GetFieldData(TField* field, void* buffer, bool nativeFormat = true);
  // Stores buffer (nullptr = null) as the field's value; the base ignores it.
  virtual void SetFieldData(TField* field, const void* buffer, bool nativeFormat = true);
  virtual std::unique_ptr<rtl::TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
  // A shortcut for copying text: when the dataset holds the current value of
  // the text field `field` as well-formed UTF-8, sets value to view those bytes
  // (valid until the dataset moves or changes) and answers true; the text is
  // then exactly the field's AsString, in UTF-8. False (the base) for anything
  // else, a null value included: read the field as usual.
  virtual bool GetTextUtf8(TField* field, std::string_view& value) { return false; }
  // The same shortcut for a binary blob field: its current value's bytes,
  // exactly what a read blob stream of it holds. False (the base) for a null
  // value or anything the dataset does not hold as plain bytes.
  virtual bool GetBlobBytes(TField* field, std::string_view& value) { return false; }
  // The shortcut the other way: stores bytes as the value of the binary blob
  // field `field` of the current record, with exactly the effects of a write
  // blob stream that holds them (errors included), and answers true. False (the
  // base), with nothing done, whenever it cannot: write through a stream.
  virtual bool PutBlobBytes(TField* field, std::string_view bytes) { return false; }
  virtual void CloseBlob(TField* field) {}
  // Copies src to dest (8-bit text); answers the length. Code-page hook.
  virtual int Translate(const char* src, char* dest, bool toOem);

  // --- buffer ring (for descendants and the engine's own parts) ------------------
  TRecordBuffer ActiveBuffer() const;
  int ActiveRecord() const { return FActiveRecord; }
  int BufferCount() const { return FBufferCount; }
  // Records held in the ring (the platform's internal record count).
  int BufferRecordCount() const { return FRecordCount; }
  TRecordBuffer Buffers(int i) const { return FBuffers[static_cast<size_t>(i)]; }
  int CurrentRecord() const { return FCurrentRecord; }
  // The spare buffer after the held records.
  TRecordBuffer TempBuffer() const;
  // The buffer whose calculated fields are being computed.
  TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
  void ClearBuffers();
  // Re-reads the ring around the cursor. rmExact: the cursor's record must still
  // be there ("Record not found"); rmCenter: put it in the middle of the ring.
  void Resync(TResyncMode mode);
  void UpdateCursorPos();
  void CursorPosChanged() { FCurrentRecord = -1; }
  void CheckBrowseMode();
  void CheckActive() const;
  void CheckInactive() const;
  // Extends the ring by one record after / before the held ones.
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  // Re-computes the ring size from the data links.
  void UpdateBufferCount();

  // --- states -------------------------------------------------------------------
  void SetState(TDataSetState value);
  // Switches to a temporary state and answers the old one; no event is sent and
  // data events stay with the dataset until RestoreState.
  TDataSetState SetTempState(TDataSetState value);
  void RestoreState(TDataSetState value);

  // --- events -------------------------------------------------------------------
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

 protected:
  // --- record-buffer protocol -----------------------------------------------------
  virtual TRecordBuffer AllocRecordBuffer();
  virtual void FreeRecordBuffer(TRecordBuffer& buffer);
  virtual int GetRecordSize() { return 0; }
  virtual void InternalInitRecord(TRecordBuffer buffer) {}
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
    return grError;
  }
  virtual void InternalFirst() {}
  virtual void InternalLast() {}
  virtual void InternalSetToRecord(TRecordBuffer buffer) {}
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  virtual void SetRecNoImpl(int value) {}
  virtual bool FindRecord(bool restart, bool goForward);

  virtual void GetBookmarkData(TRecordBuffer buffer, TBookmark& data) {}
  virtual void SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) {}
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) { return bfCurrent; }
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {}
  virtual void InternalGotoBookmark(const TBookmark& bookmark) {}

  virtual void InternalOpen() {}
  virtual void InternalClose() {}
  virtual void InternalInitFieldDefs() {}
  virtual bool IsCursorOpen() { return false; }
  virtual void InternalHandleException() {}
  virtual void InternalInsert() {}
  virtual void InternalEdit() {}
  // The base checks the required fields.
  virtual void InternalPost() { CheckRequiredFields(); }
  virtual void InternalCancel() {}
  virtual void InternalDelete() {}
  virtual void InternalRefresh() {}
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) {}
  virtual bool GetCanModify() { return true; }
  // Clears the calculation area of buffer; the base does nothing.
  virtual void ClearCalcFields(TRecordBuffer buffer) {}
  // InternalInitRecord, ClearCalcFields, bookmark flag bfInserted.
  virtual void InitRecord(TRecordBuffer buffer);

  void SetBookmarkSize(int size) { FBookmarkSize = size; }
  void SetDefaultFields(bool value) { FDefaultFields = value; }
  void SetFound(bool value) { FFound = value; }
  void SetBufferCount(int value);
  void SetBufListSize(int value);
  void CheckCanModify();

  // --- hooks around the events ----------------------------------------------------
  virtual void DoBeforeOpen() { Fire(BeforeOpen); }
  virtual void DoAfterOpen() { Fire(AfterOpen); }
  virtual void DoBeforeClose() { Fire(BeforeClose); }
  virtual void DoAfterClose() { Fire(AfterClose); }
  virtual void DoBeforeInsert() { Fire(BeforeInsert); }
  virtual void DoAfterInsert() { Fire(AfterInsert); }
  virtual void DoBeforeEdit() { Fire(BeforeEdit); }
  virtual void DoAfterEdit() { Fire(AfterEdit); }
  virtual void DoBeforePost() { Fire(BeforePost); }
  virtual void DoAfterPost() { Fire(AfterPost); }
  virtual void DoBeforeCancel() { Fire(BeforeCancel); }
  virtual void DoAfterCancel() { Fire(AfterCancel); }
  virtual void DoBeforeDelete() { Fire(BeforeDelete); }
  virtual void DoAfterDelete() { Fire(AfterDelete); }
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoBeforeRefresh() { Fire(BeforeRefresh); }
  virtual void DoAfterRefresh() { Fire(AfterRefresh); }
  virtual void DoOnNewRecord() { Fire(OnNewRecord); }
  virtual void DoOnCalcFields() { Fire(OnCalcFields); }

  void Notification(rtl::TComponent* component, rtl::TOperation operation) override;

 private:
  friend class TDataSource;
  friend class TDataLink;

  void Fire(const TDataSetNotifyEvent& event) { if (event) event(this); }
  void OpenCursor();
  void CloseCursor();
  void ActivateBuffers();
  void MoveBuffer(int curIndex, int newIndex);
  void SetCurrentRecord(int index);
  void BeginInsertAppend();
  // Makes the spare buffer the active one and initializes it as a new record
  // placed before oldCurrent (or at BOF when the ring is empty).
  void PlaceNewRecordBuffer(const TBookmark& oldCurrent);
  void EndInsertAppend();
  void AddRecord(const std::vector<rtl::Variant>& values, bool append);
  // Runs op after UpdateCursorPos; on EDatabaseError asks the error event what to do.
  void CheckOperation(void (TDataSet::*op)(), const TDataSetErrorEvent& errorEvent);
  void AdjustFirstRecord(int delta);
  void UpdateCalcFields();
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);

  std::unique_ptr<TFields> FFields;
  std::unique_ptr<TFieldDefs> FFieldDefs;
  std::unique_ptr<TFieldDefList> FFieldDefList;
  std::unique_ptr<TIndexDefs> FIndexDefs;
  std::vector<TDataSource*> FDataSources;

  std::vector<TRecordBuffer> FBuffers;  // FBufferCount + 1 while open
  int FBufferCount = 0;
  int FRecordCount = 0;
  int FActiveRecord = 0;
  int FCurrentRecord = -1;
  TRecordBuffer FCalcBuffer = nullptr;
  bool FBOF = true;
  bool FEOF = true;

  TDataSetState FState = dsInactive;
  TDataSetState FDisableState = dsInactive;
  TDataEvent FEnableEvent = deDataSetChange;
  int FDisableCount = 0;
  int FTempStateCount = 0;
  bool FModified = false;
  bool FFound = false;
  bool FDefaultFields = false;
  bool FStreamedActive = false;
  bool FInternalOpenComplete = false;
  bool FInternalCalcFields = false;
  int FBookmarkSize = 0;
  int FCalcFieldsSize = 0;
  int FBlockReadSize = 0;

  String FFilterText;
  bool FFiltered = false;
  TFilterOptions FFilterOptions;
  TFilterRecordEvent FOnFilterRecord;
};

// Holds a temporary state for its lifetime; restores the old one on every way out.
class TTempStateGuard {
 public:
  TTempStateGuard(TDataSet& dataSet, TDataSetState state)
      : FDataSet(dataSet), FOldState(dataSet.SetTempState(state)) {}
  ~TTempStateGuard() { FDataSet.RestoreState(FOldState); }
  TTempStateGuard(const TTempStateGuard&) = delete;
  TTempStateGuard& operator=(const TTempStateGuard&) = delete;
  TDataSetState OldState() const { return FOldState; }

 private:
  TDataSet& FDataSet;
  TDataSetState FOldState;
};

// Keeps a dataset's controls disabled for its lifetime.
class TDisableControlsGuard {
 public:
  explicit TDisableControlsGuard(TDataSet& dataSet) : FDataSet(dataSet) {
    FDataSet.DisableControls();
  }
  ~TDisableControlsGuard() { FDataSet.EnableControls(); }
  TDisableControlsGuard(const TDisableControlsGuard&) = delete;
  TDisableControlsGuard& operator=(const TDisableControlsGuard&) = delete;

 private:
  TDataSet& FDataSet;
};

// Reads the next ';'-separated name of fieldNames from pos (0-based), skipping
// the separator, with surrounding blanks removed; pos moves past it.
String ExtractFieldName(StringView fieldNames, size_t& pos);

}  // namespace db
