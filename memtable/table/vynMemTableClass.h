// TvynCustomMemTable / TvynMemTable: the memory table as a dataset.
//
// The table opens and closes over a record store (TvynCommon, its own or the
// store of the table it is attached to), lays the records out, keeps an index set
// whose current index the cursor walks, and turns the framework's record-buffer
// protocol into operations on stored records.
//
// Implementation files, by responsibility:
//   vynMemTable.cpp          creation, properties, opening and closing, locks, progress
//   vynMemTableCursor.cpp    record fetch, navigation, record numbers, bookmarks
//   vynMemTableFieldData.cpp field values, calculated fields, PopulateField/Record
//   vynBlobStream.cpp        TvynBlobStream
//   vynMemTableEditing.cpp   insert, edit, post, cancel, delete, auto-increment, bulk ops
//   vynMemTableIndexes.cpp   AddIndex, SwitchToIndex, IndexFieldNames, IndexName, ...
//   vynMemTableStoreTable.cpp what the record store asks of the table (TvynStoreTable)
//   vynMemTableFilter.cpp    Filter, Filtered, StatusFilter, the filter test, TestFilter
//   vynMemTableSearch.cpp    Locate, Lookup, LookupByIndex, the key-buffer searches
//   vynMemTableRange.cpp     ranges (the "__MT__RANGE_" index)
//   vynMemTableSort.cpp      Sort, SortOn (the "__MT__DEFSORT_" index)
//   vynMemTableStreams.cpp   saving and loading through stream formats, AllData, form data
//   vynMemTableCopy*.cpp     loading from and writing back to other datasets; the bulk load
//   vynMemTablePersistent.cpp the persistent file, CommaText
//   vynMemTableCheckPoint.cpp CheckPoint, CheckPointRecord
//
// Cursor state: FRecNo is an index into FCurIndex's references; -1 = before the
// first record, FCurIndex->Count() = after the last. FReposRecNo is the position a
// posted change landed at (-1 none); FInsertRecNo the record number (from 1) that
// was current when the last insert began.
//
// Ownership: the table owns its store unless attached (FAttachedTo), its index
// set (with the row-order index), FIndexList, the key records and the filter
// parser. It refers to, but does not own, the stream formats it is handed.
//
// Locking: every access to store records, counters or indexes runs under the
// store lock (FCommon->Guard()), released on every way out. Lock()/Unlock() hold
// it across calls; meanwhile only field-change data events reach the controls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "dataset/DataSet.h"
#include "dataset/IndexDefs.h"
#include "memtable/store/vynCommon.h"
#include "memtable/compare/vynFieldList.h"
#include "memtable/index/vynIndex.h"
#include "memtable/filter/vynExprParser.h"
#include "memtable/index/vynIndexes.h"
#include "memtable/table/vynMasterDataLink.h"
#include "memtable/table/vynStreamFormatSteps.h"
#include "memtable/vynMemTypes.h"
#include "rtl/FormatSettings.h"

namespace rtl {
class TStream;
class TMemoryStream;
class TStrings;
}  // namespace rtl

namespace db {
class TField;
class TBlobField;
class TDataSource;
}  // namespace db

namespace vyn {
struct TvynCopyPair;
}  // namespace vyn

namespace vyn {

class TvynCustomMemTable;
class TvynCustomDeltaHandler;

using TvynOnProgress =
    std::function<void(TvynCustomMemTable* DataSet, int Percentage, TvynProgressCode Code)>;
// TvynOnSetupField: store/vynStoreTable.h; TvynOnCompareFields and
// TvynOnCompressField: compare/vynFieldOwner.h.
using TvynOnCompressBlobStream = std::function<void(
    TvynCustomMemTable* DataSet, rtl::TStream* UnCompressedStream, rtl::TStream* CompressedStream)>;
using TvynOnDecompressBlobStream = std::function<void(
    TvynCustomMemTable* DataSet, rtl::TStream* CompressedStream, rtl::TStream* DeCompressedStream)>;
using TvynOnSetupFieldProperties =
    std::function<void(TvynCustomMemTable* DataSet, db::TField* Field)>;
// Copy events (vynMemTableCopy*.cpp).
using TvynOnLoadSave = std::function<void(TvynCustomMemTable* DataSet,
                                          TvynMemTableStorageType StorageType, rtl::TStream* Stream)>;
using TvynOnCopyRecord = std::function<void(TvynCustomMemTable* DataSet, bool& Accept)>;
using TvynOnCopyField =
    std::function<void(TvynCustomMemTable* DataSet, int FieldNo, db::TField* Field)>;
// Grouping and aggregation (vynMemTableGroup.cpp): computes a user aggregate
// (UserFunction 1-3) by folding Value into Accumulator, which starts as NaN
// ("no value yet"); Count is the number of records of the group (or table)
// before this one.
using TvynOnUserAggregate = std::function<void(TvynCustomMemTable* DataSet, int UserFunction,
                                               int Count, double Value, double& Accumulator)>;

// The table is seen from below through three narrow interfaces: TvynIndexHost
// by its indexes (and, as TvynFieldOwner, by the field lists and comparisons),
// TvynStoreTable by the record store.
class TvynCustomMemTable : public db::TDataSet, public TvynIndexHost, public TvynStoreTable {
 public:
  explicit TvynCustomMemTable(rtl::TComponent* AOwner = nullptr);
  ~TvynCustomMemTable() override;

  rtl::String ClassName() const override { return u"TvynCustomMemTable"; }

  // ===== lifecycle (vynMemTable.cpp) ===================================================
  void SetActive(bool value) override;
  void Loaded() override;
  void CreateTable();
  void DeleteTable();
  void Reset();
  void Lock();
  void Unlock();
  // Raises OnProgress when assigned and Code is in ProgressFlags. A subclass
  // that overrides it to hear searches overrides SearchObserved as well.
  virtual void Progress(int Pct, TvynProgressCode Code);
  void DataEvent(db::TDataEvent event, intptr_t info) override;
  void SetBlockReadSize(int value) override;

  TvynCommon& Common() const { return *FCommon; }
  TvynState TableState() const override { return FState; }
  void SetTableState(TvynState value) override { FState = value; }
  bool DesignActivation() const { return FDesignActivation; }
  void SetDesignActivation(bool value) { FDesignActivation = value; }
  rtl::String Version() const { return u"7.64.00 Tarnel Edition"; }
  void SetVersion(const rtl::String&) {}
  const rtl::TFormatSettings& FormatSettings() const { return FFormatSettings; }
  void SetFormatSettings(const rtl::TFormatSettings& value) { FFormatSettings = value; }
  TvynProgressCodes ProgressFlags() const { return FProgressFlags; }
  void SetProgressFlags(TvynProgressCodes value) { FProgressFlags = value; }
  // The table slot number in the store.
  int TableID() const { return FTableID; }
  void SetTableID(int value) override { FTableID = value; }
  TvynCustomMemTable* AttachedTo() const { return FAttachedTo; }

  // Store settings reached through the table.
  TvynPerformance Performance() const { return FCommon->Performance(); }
  void SetPerformance(TvynPerformance value) { FCommon->SetPerformance(value); }
  int32_t AutoIncMinValue() const { return FCommon->AutoIncMin(); }
  void SetAutoIncMinValue(int32_t value) { FCommon->SetAutoIncMin(value); }
  int32_t AutoIncValue() const { return FCommon->AutoIncMax(); }
  int Capacity() const { return FCommon->Capacity(); }
  void SetCapacity(int value) { FCommon->SetCapacity(value); }
  int AttachMaxCount() const { return FCommon->AttachMaxCount(); }
  void SetAttachMaxCount(int value) { FCommon->SetAttachMaxCount(value); }
  int AttachCount() const { return FCommon->AttachCount(); }
  bool IsDataModified() const { return FCommon->IsDataModified(); }
  int32_t TransactionLevel() const { return FCommon->TransactionLevel(); }
  int DeletedRecordsCount() const { return FCommon->DeletedRecordCount(); }
  int32_t LanguageID() const { return FCommon->LanguageID(); }
  void SetLanguageID(int32_t v) { FCommon->SetLanguageID(v); }
  int32_t SubLanguageID() const { return FCommon->SubLanguageID(); }
  void SetSubLanguageID(int32_t v) { FCommon->SetSubLanguageID(v); }
  int32_t SortID() const { return FCommon->SortID(); }
  void SetSortID(int32_t v) { FCommon->SetSortID(v); }
  int32_t LocaleID() const { return FCommon->LocaleID(); }
  void SetLocaleID(int32_t v) { FCommon->SetLocaleID(v); }
  bool EnableVersioning() const { return FCommon->EnableVersioning(); }
  void SetEnableVersioning(bool v) { FCommon->SetEnableVersioning(v); }
  TvynVersioningMode VersioningMode() const { return FCommon->VersioningMode(); }
  void SetVersioningMode(TvynVersioningMode v) { FCommon->SetVersioningMode(v); }
  // True when deletes keep usDeleted versions.
  bool IsVersioning() const { return FCommon->EnableVersioning(); }
  bool Standalone() const { return FCommon->Standalone(); }
  void SetStandalone(bool value);

  // Properties of later layers, present with their defaults.
  bool AttachedAutoRefresh() const { return FAttachedAutoRefresh; }
  void SetAttachedAutoRefresh(bool v) { FAttachedAutoRefresh = v; }
  bool AutoReposition() const { return FAutoReposition; }
  void SetAutoReposition(bool v) { FAutoReposition = v; }
  bool RecalcOnFetch() const { return FRecalcOnFetch; }
  void SetRecalcOnFetch(bool v) { FRecalcOnFetch = v; }
  bool RecalcOnIndex() const { return FRecalcOnIndex; }
  void SetRecalcOnIndex(bool v) override { FRecalcOnIndex = v; }
  bool RangeIgnoreNullKeyValues() const { return FRangeIgnoreNullKeyValues; }
  void SetRangeIgnoreNullKeyValues(bool v) { FRangeIgnoreNullKeyValues = v; }
  bool StoreDataOnForm() const { return FStoreDataOnForm; }
  void SetStoreDataOnForm(bool v) { FStoreDataOnForm = v; }
  bool Persistent() const { return FPersistent; }
  void SetPersistent(bool v) { FPersistent = v; }
  bool PersistentBackup() const { return FPersistentBackup; }
  void SetPersistentBackup(bool v) { FPersistentBackup = v; }
  const rtl::String& PersistentFile() const { return FPersistentFile; }
  void SetPersistentFile(const rtl::String& v) { FPersistentFile = v; }
  const rtl::String& PersistentBackupExt() const { return FPersistentBackupExt; }
  void SetPersistentBackupExt(const rtl::String& v) { FPersistentBackupExt = v; }
  bool AutoUpdateFieldVariables() const { return FAutoUpdateFieldVariables; }
  // Setting true on an open table runs UpdateFieldVariables at once.
  void SetAutoUpdateFieldVariables(bool v);
  // Gives the table's own fields the component names "<table><field>" under the
  // table's owner (skipping names the owner already holds) and moves them there.
  void UpdateFieldVariables();
  int LoadLimit() const { return FLoadLimit; }
  void SetLoadLimit(int v) { FLoadLimit = v; }
  int SaveLimit() const { return FSaveLimit; }
  void SetSaveLimit(int v) { FSaveLimit = v; }
  int LoadCount() const { return FLoadCount; }
  int SaveCount() const { return FSaveCount; }
  bool LoadedCompletely() const { return FLoadedCompletely; }
  void SetLoadedCompletely(bool v) { FLoadedCompletely = v; }
  bool SavedCompletely() const { return FSavedCompletely; }
  void SetSavedCompletely(bool v) { FSavedCompletely = v; }

  // ===== cursor (vynMemTableCursor.cpp) ================================================
  bool IsSequenced() override;
  bool BookmarkValid(const db::TBookmark& bookmark) override;
  int CompareBookmarks(const db::TBookmark& b1, const db::TBookmark& b2) override;
  void GotoCurrent(TvynCustomMemTable* DataSet);
  virtual void CursorBeforeFirst();
  virtual void CursorAfterLast();
  virtual bool CursorNext(bool ForceUseFilter);
  virtual bool CursorPrior(bool ForceUseFilter);
  int CursorRecNo() const override { return FRecNo; }
  void SetCursorRecNo(int value) override { FRecNo = value; }
  int ReposRecNo() const { return FReposRecNo; }
  void SetReposRecNo(int value) override { FReposRecNo = value; }
  int InsertRecNo() const { return FInsertRecNo; }

  // The record filter hook: true when the cursor must run the filter test
  // (expression, OnFilterRecord, status filter or deleted records in the store).
  virtual bool IsFiltered() const { return FIsFiltered; }

  // ===== field values (vynMemTableFieldData.cpp) ========================================
  bool GetFieldData(db::TField* field, void* buffer, bool nativeFormat = true) override;
  void SetFieldData(db::TField* field, const void* buffer, bool nativeFormat = true) override;
  std::unique_ptr<rtl::TStream> CreateBlobStream(db::TField* field,
                                                 db::TBlobStreamMode mode) override;
  void CloseBlob(db::TField* field) override;
  // Stores a blob value as a write blob stream would, without the stream, where
  // the stream would only copy the bytes (see the .cpp); false otherwise.
  bool PutBlobBytes(db::TField* field, std::string_view bytes) override;
  // The record field access works on (see the state table in the .cpp).
  PvynRecord CurrentRecordBuffer();
  PvynRecord OverrideActiveRecordBuffer() const { return FOverrideActiveRecordBuffer; }
  void SetOverrideActiveRecordBuffer(PvynRecord value) { FOverrideActiveRecordBuffer = value; }
  void PopulateField(PvynRecord ARecord, db::TField* Field, const rtl::Variant& AValue);
  void PopulateRecord(PvynRecord ARecord, const rtl::String& FieldNames,
                      const rtl::Variant& AValues);
  // The same over a field list built from the field names.
  void PopulateRecord(PvynRecord ARecord, const TvynFieldList& List, const rtl::Variant& AValues);
  // Blob bytes into d's slot of record, as the engine's write stream of d
  // stores them when destroyed (without its notification; vynMemTableCopyBulk.cpp).
  void StoreBlobBytes(PvynRecord record, db::TField* d, std::string_view bytes);
  // A value in storage form into record, as SetFieldData stores it, without
  // validation, modified flag or notification (vynMemTableFieldData.cpp).
  void StoreLoadedValue(PvynRecord record, db::TField* field, const void* buffer);
  // Public wrappers over framework internals for the engine's other parts.
  db::TDataSetState __SetTempState(db::TDataSetState state) { return SetTempState(state); }
  void __RestoreState(db::TDataSetState state) { RestoreState(state); }
  void __ClearBuffers() { ClearBuffers(); }
  int __CalcFieldsSize() const { return CalcFieldsSize(); }
  void __ClearCalcFields(PvynRecord record) { ClearCalcFields(reinterpret_cast<db::TRecordBuffer>(record)); }
  void __GetCalcFields(PvynRecord record) { GetCalcFields(reinterpret_cast<db::TRecordBuffer>(record)); }
  void __SetBlockReadSize(int value) { db::TDataSet::SetBlockReadSize(value); }
  // The record behind a framework buffer (the buffer is a TvynRecord).
  static PvynRecord AsRecord(db::TRecordBuffer buffer) { return reinterpret_cast<PvynRecord>(buffer); }

  // ===== editing (vynMemTableEditing.cpp) ==============================================
  db::TUpdateStatus UpdateStatus() override;
  void EmptyTable();
  int DeleteRecords();
  bool MoveRecord(int Source, int Destination);
  bool MoveCurRecord(int Destination) { return MoveRecord(RecNo(), Destination); }
  bool CopyRecord(int Source, int Destination);
  void ClearModified();
  bool GetModifiedFlags(int i);
  int32_t RecordTag();
  void SetRecordTag(int32_t value);
  void PopulateAutoInc(PvynRecord ARecord = nullptr);
  void UpdateAutoIncMax(PvynRecord ARecord = nullptr);
  db::TField* AutoIncField() const { return FAutoIncField; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  bool IgnoreReadOnly() const { return FIgnoreReadOnly; }
  void SetIgnoreReadOnly(bool v) { FIgnoreReadOnly = v; }
  bool IgnoreAutoIncPopulation() const { return FIgnoreAutoIncPopulation; }
  void SetIgnoreAutoIncPopulation(bool v) { FIgnoreAutoIncPopulation = v; }

  // ===== indexes (vynMemTableIndexes.cpp) ===============================================
  TvynIndex* AddIndex(const rtl::String& Name, const rtl::String& Fields,
                      db::TIndexOptions Options, db::TUpdateStatusSet AUpdateStatus);
  TvynIndex* AddIndex(const rtl::String& Name, const rtl::String& Fields,
                      db::TIndexOptions Options);
  TvynIndex* AddFilteredIndex(const rtl::String& Name, const rtl::String& Fields,
                              db::TIndexOptions Options, db::TUpdateStatusSet AUpdateStatus,
                              const rtl::String& Filter, db::TFilterOptions FilterOptions,
                              TvynOnFilterIndex FilterFunc);
  TvynIndex* AddFilteredIndex(const rtl::String& Name, const rtl::String& Fields,
                              db::TIndexOptions Options, const rtl::String& Filter,
                              db::TFilterOptions FilterOptions, TvynOnFilterIndex FilterFunc);
  void DeleteIndex(const rtl::String& Name);
  void SwitchToIndex(TvynIndex* Index);
  TvynIndex* GetIndexByName(const rtl::String& IndexName) const;
  int IndexFieldCount() const;
  db::TField* GetIndexField(int Index) const;
  bool GetIsIndexField(const db::TField* Field) const;
  void UpdateIndexes() override;
  void CreateIndexes();
  void DestroyIndexes();
  // Called when one of the table's indexes is destroyed.
  virtual void IndexRemoved(TvynIndex* Index);
  const rtl::String& IndexFieldNames() const { return FIndexFieldNames; }
  void SetIndexFieldNames(const rtl::String& value);
  const rtl::String& IndexName() const { return FIndexName; }
  void SetIndexName(const rtl::String& value);
  void SetIndexDefs(const db::TIndexDefs& value);
  TvynIndexes& Indexes() const { return *FIndexes; }
  TvynIndex* CurIndex() const { return FCurIndex; }
  void SetCurIndex(TvynIndex* index) { FCurIndex = index; }
  TvynFieldList& IndexList() { return FIndexList; }
  bool EnableIndexes() const { return FEnableIndexes; }
  void SetEnableIndexes(bool v) { FEnableIndexes = v; }
  bool AutoAddIndexes() const { return FAutoAddIndexes; }
  void SetAutoAddIndexes(bool v) { FAutoAddIndexes = v; }
  // Indexes made by later layers; IndexRemoved clears these references.
  TvynIndex* SortIndex() const { return FSortIndex; }
  TvynIndex* DetailIndex() const { return FDetailIndex; }
  TvynIndex* RangeIndex() const { return FRangeIndex; }
  TvynIndex* GroupIndex() const { return FGroupIndex; }
  void MarkMasterDetailRelationChanged() { FMasterDetailRelationChanged = true; }

  // The five format references (not owned; cleared when the format is destroyed).
  TvynStreamFormatSteps* DefaultFormat() const { return FDefaultFormat; }
  void SetDefaultFormat(TvynStreamFormatSteps* value) { SetFormatRef(FDefaultFormat, value); }
  TvynStreamFormatSteps* CommaTextFormat() const { return FCommaTextFormat; }
  void SetCommaTextFormat(TvynStreamFormatSteps* value) { SetFormatRef(FCommaTextFormat, value); }
  TvynStreamFormatSteps* PersistentFormat() const { return FPersistentFormat; }
  void SetPersistentFormat(TvynStreamFormatSteps* value) { SetFormatRef(FPersistentFormat, value); }
  TvynStreamFormatSteps* FormFormat() const { return FFormFormat; }
  void SetFormFormat(TvynStreamFormatSteps* value) { SetFormatRef(FFormFormat, value); }
  TvynStreamFormatSteps* AllDataFormat() const { return FAllDataFormat; }
  void SetAllDataFormat(TvynStreamFormatSteps* value) { SetFormatRef(FAllDataFormat, value); }

  void SaveToFileViaFormat(const rtl::String& FileName, TvynStreamFormatSteps* Format);
  void SaveToFile(const rtl::String& FileName) { SaveToFileViaFormat(FileName, FDefaultFormat); }
  void SaveToStreamViaFormat(rtl::TStream& Stream, TvynStreamFormatSteps* Format);
  void SaveToStream(rtl::TStream& Stream) { SaveToStreamViaFormat(Stream, FDefaultFormat); }
  void LoadFromFileViaFormat(const rtl::String& FileName, TvynStreamFormatSteps* Format);
  void LoadFromFile(const rtl::String& FileName) { LoadFromFileViaFormat(FileName, FDefaultFormat); }
  void LoadFromStreamViaFormat(rtl::TStream& Stream, TvynStreamFormatSteps* Format);
  void LoadFromStream(rtl::TStream& Stream) { LoadFromStreamViaFormat(Stream, FDefaultFormat); }
  // The pipeline runners the operations above end in; "No format specified."
  // for a missing format.
  virtual void SaveThroughFormat(rtl::TStream& Stream, TvynStreamFormatSteps* Format);
  virtual void LoadThroughFormat(rtl::TStream& Stream, TvynStreamFormatSteps* Format);
  // The whole table as a byte array (0-based) through AllDataFormat; empty when closed.
  rtl::Variant AllData();
  void SetAllData(const rtl::Variant& value);
  // The form property "Data": stored only when StoreDataOnForm. WriteFormData
  // saves through FormFormat (a closed table writes nothing); ReadFormData keeps
  // the bytes until the table next opens, when they are loaded through FormFormat.
  bool FormDataStored() const { return FStoreDataOnForm; }
  void WriteFormData(rtl::TStream& Stream);
  void ReadFormData(rtl::TStream& Stream);
  bool HasPendingFormData() const { return FTempDataStorage != nullptr; }

  void SetLoadCount(int v) { FLoadCount = v; }
  void SetSaveCount(int v) { FSaveCount = v; }
  // True while the current index is the detail index of a master/detail link.
  bool DetailIndexCurrent() const { return FDetailIndex != nullptr && FCurIndex == FDetailIndex; }
  // Public access for formats to steps the table otherwise keeps to itself.
  void __ResetAutoInc() { ResetAutoInc(); }
  // OnSave, OnLoad, OnSaveRecord, OnLoadRecord, OnSaveField, OnLoadField: see events.
  // ===== filtering (vynMemTableFilter.cpp) ================================================
  void SetFilter(const rtl::String& value) override;
  void SetFiltered(bool value) override;
  void SetOnFilterRecord(const TFilterRecordEvent& value) override;
  db::TUpdateStatusSet StatusFilter() const { return FStatusFilter; }
  void SetStatusFilter(db::TUpdateStatusSet value);
  // Recomputes whether the cursor must run the filter test.
  virtual void UpdateIsFiltered();
  // The filter test: true when the record passes (ForceUseFilter: apply the
  // filter expression and event even while Filtered is false).
  virtual bool FilterRecord(PvynRecord ARecord, bool ForceUseFilter);
  virtual void DoFilterRecordEvent(db::TDataSet* DataSet, bool& Accept);
  // Evaluates AFilter on the current record without touching Filter/Filtered.
  bool TestFilter(const rtl::String& AFilter, db::TFilterOptions AFilterOptions);
  TvynExprParser* FilterParser() const { return FFilterParser.get(); }
  // Moves each time the table's fields are bound anew (opening, closing); parsed
  // filters resolve their field names again when it moves.
  uint64_t FieldGeneration() const { return FFieldGeneration; }
  // The cursor is open: field reads see record values (GetFieldData answers null otherwise).
  bool CursorIsOpen() const { return FIsOpen; }
  // Frees slot, then parses the trimmed text into it (nothing for an empty text).
  void MakeFilterParser(std::unique_ptr<TvynExprParser>& slot, const rtl::String& text,
                        db::TFilterOptions options);

  // ===== searching (vynMemTableSearch.cpp) =================================================
  bool Locate(const rtl::String& KeyFields, const rtl::Variant& KeyValues,
              db::TLocateOptions Options) override;
  rtl::Variant Lookup(const rtl::String& KeyFields, const rtl::Variant& KeyValues,
                      const rtl::String& ResultFields) override;
  rtl::Variant LookupByIndex(const rtl::String& IndexName, const rtl::Variant& KeyValues,
                             const rtl::String& ResultFields, bool RespFilter);
  void SetKey();
  void EditKey();
  bool GotoKey();
  bool FindKey(const std::vector<rtl::Variant>& KeyValues);
  bool GotoNearest();
  bool FindNearest(const std::vector<rtl::Variant>& KeyValues);
  // Key buffer n (0 search key, 1 range start, 2 range end, 3 master key), or null.
  PvynRecord KeyBuffer(int n) const { return FKeyBuffers[n]; }

  // ===== ranges (vynMemTableRange.cpp) =====================================================
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  void ApplyRange();
  void CancelRange();
  void SetRange(const std::vector<rtl::Variant>& StartValues,
                const std::vector<rtl::Variant>& EndValues);
  void SetRange(const rtl::String& AFields, const std::vector<rtl::Variant>& StartValues,
                const std::vector<rtl::Variant>& EndValues);
  int DeleteRange(const rtl::String& AFields, const std::vector<rtl::Variant>& StartValues,
                  const std::vector<rtl::Variant>& EndValues);
  bool RangeActive() const;

  // ===== sorting (vynMemTableSort.cpp) =====================================================
  void Sort(TvynMemTableCompareOptions Options);
  void SortOn(const rtl::String& FieldNames, TvynMemTableCompareOptions Options);
  void SortDefault() { Sort(FSortOptions); }
  const rtl::String& SortFields() const { return FSortFields; }
  void SetSortFields(const rtl::String& v) { FSortFields = v; }
  TvynMemTableCompareOptions SortOptions() const { return FSortOptions; }
  void SetSortOptions(TvynMemTableCompareOptions v) { FSortOptions = v; }
  // ===== copying between datasets (vynMemTableCopy*.cpp) ================================
  // Loading runs in TableState mtstLoad, SaveToDataSet in mtstSave, the update
  // loop in mtstUpdate; each restores both datasets on every way out (source
  // position, open state, controls, filtering, index upkeep).
  // Empties the table (unless mtcpoAppend), copies every record of Source into
  // it with index upkeep off, rebuilds the indexes once, and leaves the table
  // open on its first record. Raises "Cannot both append and copy structure."
  // for mtcpoAppend with mtcpoStructure or mtcpoProperties.
  virtual void LoadFromDataSet(db::TDataSet* Source, TvynMemTableCopyTableOptions CopyOptions,
                               const rtl::String& Mapping);
  // The one record-copy loop between any two datasets: appends a record to
  // Destination per record of Source from its current one to its end (at most
  // Count when Count > 0); answers the records counted as copied.
  virtual int CopyRecords(db::TDataSet* Source, db::TDataSet* Destination, int Count,
                          bool IgnoreErrors, const rtl::String& Mapping, bool WideStringAsUTF8);
  // Appends the table's records (current index, filter and range) to Destination.
  virtual void SaveToDataSet(db::TDataSet* Destination, TvynMemTableCopyTableOptions CopyOptions,
                             const rtl::String& Mapping);
  // Matches each record with Destination's by KeyFields (its Locate) and edits
  // the match (mtufEdit) or appends a new record (mtufAppend); values as text.
  virtual void UpdateToDataSet(db::TDataSet* Destination, const rtl::String& KeyFields,
                               TvynMemTableUpdateFlags Flags, const rtl::String& Mapping);
  virtual void UpdateToDataSet(db::TDataSet* Destination, const rtl::String& KeyFields,
                               const rtl::String& Mapping);
  // Gives the table Source's structure (definitions, fields, properties by CopyOptions).
  void CreateTableAs(db::TDataSet* Source, TvynMemTableCopyTableOptions CopyOptions);
  // A new field of Field's class on this table; null when the type is not supported.
  db::TField* CreateFieldAs(db::TField* Field, bool AForceAsData);
  void CopyFieldProperties(db::TField* Source, db::TField* Destination);
  void CopyFieldsProperties(db::TDataSet* Source, db::TDataSet* Destination);
  // Copies Source's current record onto Destination's current record (by name).
  void AssignRecord(db::TDataSet* Source, db::TDataSet* Destination);
  TvynOnLoadSave OnLoad;
  TvynOnLoadSave OnSave;
  TvynOnCopyRecord OnLoadRecord;
  TvynOnCopyRecord OnSaveRecord;
  TvynOnCopyField OnLoadField;
  TvynOnCopyField OnSaveField;

  // ===== saving and loading through formats (vynMemTableStreams.cpp) ===========
  // ===== events ========================================================================
  TvynOnProgress OnProgress;
  // OnSetupField (TvynStoreTable), OnCompareFields and OnDecompressField
  // (TvynFieldOwner) are members of the interfaces whose code raises them.
  TvynOnSetupFieldProperties OnSetupFieldProperties;
  TvynOnCompressField OnCompressField;
  TvynOnCompressBlobStream OnCompressBlobStream;
  TvynOnDecompressBlobStream OnDecompressBlobStream;
  TvynOnFilterIndex OnFilterIndex;

  // ===== attached tables, master/detail, delta handler ===================================
  // (vynMemTableAttach.cpp, vynMemTableMasterDetail.cpp, vynDeltaHandler.cpp)
  // Shares Value's store; null gives the table a fresh store of its own. The
  // table is closed first. Raises "Cant attach memorytable to it self." and
  // "Cant attach to another table which itself is an attachment."; any failure
  // leaves the table closed, on a store of its own, not attached.
  void SetAttachedTo(TvynCustomMemTable* Value);
  // The master: the dataset of this data source (null: no master).
  db::TDataSource* MasterSource() const { return FMasterLink->DataSource(); }
  // Refuses a source whose dataset is this table or follows it (a database
  // error "Selfreferencing master/detail relations not allowed.").
  void SetMasterSource(db::TDataSource* Value);
  const rtl::String& MasterFields() const { return FMasterLink->FieldNames(); }
  void SetMasterFields(const rtl::String& Value);
  // This table's fields matched with the master fields; empty: the current index's.
  const rtl::String& DetailFields() const { return FDetailFields; }
  void SetDetailFields(const rtl::String& Value);
  bool IsMasterDetailActive() const;
  TvynMasterDataLink& MasterLink() const { return *FMasterLink; }
  const TvynFieldList& DetailIndexList() const { return FDetailIndexList; }
  // On from creation; stream formats switch it off while they save without the
  // master/detail restriction.
  bool MasterLinkUsed() const { return FMasterLinkUsed; }
  void SetMasterLinkUsed(bool value) { FMasterLinkUsed = value; }
  db::TDataSource* GetDataSource() override { return MasterSource(); }
  // The handler that resolves this table's changes (not owned). Assigning one
  // unlinks the previous handler (its DataSet becomes null) and links the new one.
  TvynCustomDeltaHandler* DeltaHandler() const { return FDeltaHandler; }
  void SetDeltaHandler(TvynCustomDeltaHandler* Value);

  // ===== grouping, aggregation, extraction (vynMemTableGroup.cpp, vynMemTableExtract.cpp) =====
  // Field texts name aggregates as "name:SUM" (MIN, MAX, COUNT, AVG, STDDEV,
  // USR1-USR3) and extraction options as "name:DATE" (TIME, DATETIME, N; a
  // further ":N" skips records where the field is null). Null values take no
  // part in SUM, MIN, MAX, AVG, STDDEV or a user aggregate; COUNT counts records.
  //
  // Resets ADestDataset, gives it one field per item of AAggregateFields (an
  // aggregate named by GetAggregateFieldName, ftFloat for AVG, STDDEV and USR1-3,
  // else the source field's type and size), opens it and fills it: one record
  // per group of equal AGroupFields values, in the group index's order.
  void GroupBy(TvynCustomMemTable* ADestDataset, const rtl::String& AGroupFields,
               const rtl::String& AAggregateFields);
  // Fills the open ADestDataset, whose ADestAggregateFieldList matches
  // ASourceAggregateFieldList entry by entry. Groups walk the group index: a
  // borrowed index of this table that already orders the group fields over the
  // current index's records, or an owned "__MT__GROUP_" index built on the
  // current index; either stays until the next grouping releases it.
  virtual void GroupBy(TvynCustomMemTable* ADestDataset, const TvynFieldList& ASourceGroupFieldList,
                       const TvynFieldList& ASourceAggregateFieldList,
                       const TvynFieldList& ADestAggregateFieldList);
  // The aggregates over every record of the current index (no record filter):
  // null for no items, the one value for one item, else a 0-based array.
  rtl::Variant Aggregate(const rtl::String& AAggregateFields);
  // One line per record of the current index that the record filter accepts:
  // AFormat filled with the fields' values, or the values' texts joined by
  // blanks when AFormat is empty. Holds the store lock for the walk. Answers
  // AStringList's line count (cleared first; 0 for a closed table).
  int Extract(const rtl::String& AExtractFields, rtl::TStrings& AStringList,
              const rtl::String& AFormat);
  // Up to Rows records (-1: to the end) from Start (empty or 0: here, 1: first,
  // 2: last, a byte-array bookmark: that record) as a [field][row] array of the
  // Fields (empty: all; field numbers; field names; one number or name).
  rtl::Variant GetRows(int Rows, const rtl::Variant& Start, const rtl::Variant& Fields);
  // The vocabulary of field texts, asked by TvynFieldList::Build (upper-cased).
  rtl::String GetAggregateFieldName(const rtl::String& AFieldName,
                                    TvynifoOptions AOptions) const override;
  TvynifoOptions GetAggregateFieldOption(const rtl::String& AFunction) const override;
  TvynifoOptions GetExtractFieldOption(const rtl::String& AOption) const override;
  bool GroupIndexOwned() const { return FGroupIndex != nullptr && FGroupIndexOwned; }
  TvynOnUserAggregate OnUserAggregate;

  // ===== persistence and checkpoints (vynMemTablePersistent.cpp, vynMemTableCheckPoint.cpp) =====
  // Writes the open table to PersistentFile through PersistentFormat, by way of
  // a temporary file with the extension ".$$$" that then takes the file's place
  // (keeping the previous file under PersistentBackupExt when PersistentBackup).
  // Does nothing unless the table is open, not designed, Persistent, with a file
  // name and a format, and not yet saved since it was opened. A failing write
  // passes its error on and leaves the file and its backup as they were; a
  // failing rename is not reported: the new contents stay in the temporary file
  // and PersistentSaved stays false.
  void SavePersistent();
  // Loads PersistentFile through PersistentFormat when Persistent and the file
  // exists (Persistent is off meanwhile), then goes to the first record;
  // PersistentSaved is false afterwards in every case. Runs after every open.
  void LoadPersistent();
  // True when PersistentFile names an existing file.
  bool Exists() const;
  // True once the table was written to its persistent file since it was opened.
  bool PersistentSaved() const { return FPersistentSaved; }
  // The table saved through CommaTextFormat, its bytes read as text in the
  // system's single-byte code page (one character per byte).
  rtl::String CommaText();
  // Empties the table and loads the text's bytes through CommaTextFormat.
  void SetCommaText(const rtl::String& value);
  // Makes the current state of every record its base state: older versions are
  // freed, deleted records leave the indexes and the store, every remaining
  // status becomes usUnmodified (usInserted with AMarkAsInserted). Records whose
  // checkpoint bit is set are left alone unless AForce. Runs under the store
  // lock in TableState mtstCheckPoint with mtpcCheckPoint progress; raises
  // "Cannot checkpoint attached table." for a table over another table's store.
  void CheckPoint(bool AForce, bool AMarkAsInserted);
  // The checkpoint of the record at RecordIndex of the store's record list;
  // answers its status afterwards (usDeleted for one removed, usUnmodified for
  // no record there).
  db::TUpdateStatus CheckPointRecord(int RecordIndex, bool AForce, bool AMarkAsInserted);

 protected:
  // ----- framework overrides: lifecycle (vynMemTable.cpp) -----
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() override { return FIsOpen; }

  // ----- what the indexes and field lists see of the table (TvynIndexHost) -----
  TvynCustomMemTable* HostTable() override { return this; }
  db::TDataSet& OwnerDataSet() override { return *this; }
  bool HostIsOpen() const override { return FIsOpen; }
  bool HasIndexFilterEvent() const override { return static_cast<bool>(OnFilterIndex); }
  bool SearchObserved(const TvynFieldList& list) const override;  // vynMemTableEditing.cpp
  bool IndexFilterAccepts(TvynIndex* Index) override {
    bool accept = true;
    OnFilterIndex(this, Index, accept);
    return accept;
  }
  void RecalcRecord(PvynRecord record) override {
    __ClearCalcFields(record);
    __GetCalcFields(record);
  }

  // ----- what the store sees of the table (TvynStoreTable; vynMemTableStoreTable.cpp) -----
  void LeaveStore(const TvynCommon& store) override;
  void EmptyIndexes() override;
  void RebuildIndexes() override;
  void MarkIndexesDirty() override;
  void ReflectToIndexes(TvynIndexUpdateHow how, PvynRecord oldRecord, PvynRecord newRecord,
                        int recordPos, bool dontVersion) override;
  void InternalHandleException() override {}
  db::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(db::TRecordBuffer& buffer) override;
  int GetRecordSize() override;
  void DoAfterOpen() override;
  void DoBeforeClose() override;
  void Notification(rtl::TComponent* component, rtl::TOperation operation) override;
  virtual void PrepareFieldDefs();
  virtual void PrepareFields();
  void ResetAutoInc();
  // Rebuilds FieldDefs from the table's fields (one definition per field).
  void FieldDefsFromFields();
  void RebuildFieldDefList();
  virtual void CloseAllAttachedTables();
  // Rebuilds the detail field list from DetailFields (empty when it is empty).
  virtual void BuildDetailIndexList();
  // The master's record (or its master fields) changed, or the master opened:
  // the table shows its records whose key fields hold the master's values.
  virtual void MasterChanged();
  // The master closed or has no master fields: the last detail range stays.
  virtual void MasterDisabled();

  // ----- framework overrides: cursor (vynMemTableCursor.cpp) -----
  db::TGetResult GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool doCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(db::TRecordBuffer buffer) override;
  int GetRecordCount() override;
  int GetRecNo() override;
  void SetRecNoImpl(int value) override;
  bool FindRecord(bool restart, bool goForward) override;
  void GetBookmarkData(db::TRecordBuffer buffer, db::TBookmark& data) override;
  void SetBookmarkData(db::TRecordBuffer buffer, const db::TBookmark& data) override;
  db::TBookmarkFlag GetBookmarkFlag(db::TRecordBuffer buffer) override;
  void SetBookmarkFlag(db::TRecordBuffer buffer, db::TBookmarkFlag value) override;
  void InternalGotoBookmark(const db::TBookmark& bookmark) override;
  // This table's 12-byte bookmark slot in a record.
  uint8_t* BookmarkSlot(PvynRecord record) const;

  // ----- framework overrides: field values (vynMemTableFieldData.cpp) -----
  void ClearCalcFields(db::TRecordBuffer buffer) override;

  // ----- framework overrides: editing (vynMemTableEditing.cpp) -----
  bool GetCanModify() override;
  void InternalInitRecord(db::TRecordBuffer buffer) override;
  void InternalAddRecord(db::TRecordBuffer buffer, bool append) override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void DoOnNewRecord() override;
  void DoBeforeInsert() override;
  void DoBeforePost() override;
  void DoAfterPost() override;
  void DoAfterDelete() override;

 private:
  // ----- filtering, searching, ranges (vynMemTableFilter/Search/Range.cpp) -----
  // Allocates key buffer n on first use, makes it FKeyRecord, clears it when asked.
  void SelectKeyBuffer(int n, bool Clear);
  // Position of the first record matching the key in the current index, or -1.
  int LocateRecord(const rtl::String& KeyFields, const rtl::Variant& KeyValues,
                   db::TLocateOptions Options);
  // Enters dsSetKey on key buffer n.
  void EnterKeyState(int n, bool Clear);
  // Copies the current index's field list to FIndexList and enters dsSetKey on key buffer n.
  void EnterRangeKey(int n, bool Clear);
  // Leaves dsSetKey (the key buffers keep their values).
  void LeaveKeyState();
  // Assigns values to the first fields of FIndexList in the key record (dsSetKey).
  void AssignKeyValues(const std::vector<rtl::Variant>& KeyValues);
  bool GotoKeyWith(const TvynFieldList* FieldList, TvynSearchType SearchType, bool MoveAlways);
  // Reads ResultFields from the stored record at position of index (dsCalcFields).
  rtl::Variant ReadResultFields(TvynIndex* Index, int Position, const rtl::String& ResultFields);
  void MakeRangeIndex(const rtl::String& Fields, PvynRecord StartKey, PvynRecord EndKey);
  void DropRangeIndex();
  // ----- field values (vynMemTableFieldData.cpp) -----
  // CurrentRecordBuffer for a caller that already holds the store lock.
  PvynRecord CurrentRecordBufferHeld();

  friend class TvynBlobStream;

  // The bulk load (vynMemTableCopyBulk.cpp): records of a load that nothing
  // observes record by record are built in store records and placed directly.
  // True when every record of this load may go that way (see the file).
  bool CanLoadInBulk(const std::vector<TvynCopyPair>& pairs);
  // Places the source's current record; false, with nothing changed, when one
  // of its values needs the general path.
  bool LoadRecordInBulk(std::vector<TvynCopyPair>& pairs);
  // What the last record's post leaves that the bulk records did not do.
  void FinishBulkRecords();
  // The bulk load's texts without a scratch buffer (vynMemTableFieldData.cpp).
  // Stores what StoreLoadedValue stores for a buffer of field's DataSize bytes
  // holding bytes[0..count) and zeros after them. REQUIRES: field is not compressed.
  void StoreLoadedText(PvynRecord record, db::TField* field, const char* bytes, size_t count);
  // Set by LoadFromDataSet while its CopyRecords runs (the load moves to its
  // first record afterwards, so no record's post needs to leave the cursor).
  bool FBulkLoadAllowed = false;

  // The update loop of UpdateToDataSet (vynMemTableCopyBack.cpp); answers the posts.
  int UpdateRecords(db::TDataSet* Source, db::TDataSet* Destination, const rtl::String& KeyFields,
                    int Limit, TvynMemTableUpdateFlags Flags, const rtl::String& Mapping);
  // Stream formats (vynMemTableStreams.cpp).
  void SetFormatRef(TvynStreamFormatSteps*& ref, TvynStreamFormatSteps* value);
  // Clears every reference to a format being destroyed.
  void StreamFormatRemoved(rtl::TComponent* component);
  // Loads and drops the form data read by ReadFormData (on open).
  void LoadPendingFormData();
  TvynStreamFormatSteps* FDefaultFormat = nullptr;
  TvynStreamFormatSteps* FCommaTextFormat = nullptr;
  TvynStreamFormatSteps* FPersistentFormat = nullptr;
  TvynStreamFormatSteps* FFormFormat = nullptr;
  TvynStreamFormatSteps* FAllDataFormat = nullptr;

  // Store and identity.
  int FTableID = 0;
  TvynCommon* FCommon = nullptr;        // owned unless FAttachedTo is set
  std::unique_ptr<TvynCommon> FOwnCommon;
  TvynCustomMemTable* FAttachedTo = nullptr;

  // Indexes.
  std::unique_ptr<TvynIndexes> FIndexes;
  TvynIndex* FCurIndex = nullptr;
  TvynIndex* FSortIndex = nullptr;
  TvynIndex* FDetailIndex = nullptr;
  TvynIndex* FRangeIndex = nullptr;
  TvynIndex* FGroupIndex = nullptr;
  TvynFieldList FIndexList;
  rtl::String FIndexFieldNames;
  rtl::String FIndexName;
  bool FEnableIndexes = true;
  bool FAutoAddIndexes = false;
  bool FMasterDetailRelationChanged = false;

  // Cursor.
  bool FIsOpen = false;
  int FRecNo = -1;
  int FReposRecNo = -1;
  int FInsertRecNo = -1;
  bool FBeforeCloseCalled = false;
  bool FDuringAfterOpen = false;
  bool FDesignActivation = true;
  bool FInterceptActive = false;
  PvynRecord FOverrideActiveRecordBuffer = nullptr;
  PvynRecord FFilterRecord = nullptr;
  PvynRecord FKeyRecord = nullptr;
  PvynRecord FKeyBuffers[4] = {nullptr, nullptr, nullptr, nullptr};
  TvynState FState = mtstBrowse;
  std::unique_ptr<rtl::TMemoryStream> FTempDataStorage;

  // Filtering and sorting.
  std::unique_ptr<TvynExprParser> FFilterParser;
  bool FIsFiltered = false;
  db::TUpdateStatusSet FStatusFilter;
  uint64_t FFieldGeneration = 0;
  rtl::String FSortFields;
  TvynMemTableCompareOptions FSortOptions;
  // Locate's field list for FLocateFields and FLocateOptions, kept while the field
  // generation stays FLocateGeneration (vynMemTableSearch.cpp); a Locate run while
  // it is in use (FLocateListBusy: from an event of the search) builds its own.
  TvynFieldList FLocateList;
  rtl::String FLocateFields;
  db::TLocateOptions FLocateOptions;
  uint64_t FLocateGeneration = 0;
  bool FLocateListValid = false;
  bool FLocateListBusy = false;
  // Locate's key record, made on first use and freed with the key buffers when the
  // table closes; all null between calls (vynMemTableSearch.cpp).
  PvynRecord FLocateKey = nullptr;

  // Editing.
  db::TField* FAutoIncField = nullptr;
  bool FReadOnly = false;
  bool FIgnoreReadOnly = false;
  bool FIgnoreAutoIncPopulation = false;

  // Settings.
  rtl::TFormatSettings FFormatSettings;
  TvynProgressCodes FProgressFlags{mtpcLoad, mtpcSave, mtpcCopy};
  bool FAttachedAutoRefresh = true;
  bool FAutoReposition = false;
  bool FRecalcOnFetch = true;
  bool FRecalcOnIndex = false;
  bool FRangeIgnoreNullKeyValues = true;
  bool FStoreDataOnForm = false;
  bool FPersistent = false;
  bool FPersistentBackup = false;
  rtl::String FPersistentFile;
  rtl::String FPersistentBackupExt;
  bool FAutoUpdateFieldVariables = false;
  int FLoadLimit = -1;
  int FSaveLimit = -1;
  int FLoadCount = -1;
  int FSaveCount = -1;
  bool FLoadedCompletely = false;
  bool FSavedCompletely = false;

  // Attached tables, master/detail and the delta handler.
  friend class TvynMasterDataLink;
  // Leaves the current store's slot and takes a fresh store of its own (slot 0,
  // a cleared row-order index). REQUIRES: the table is closed.
  void TakeOwnStore();
  // Every other table in this table's own store leaves it for a store of its own.
  void ReleaseStoreUsers();
  // Field definitions and missing fields copied from the table attached to.
  void CopyStructureFrom(TvynCustomMemTable* Value);
  // The key fields a master change fills: the detail field list, else the
  // detail index's (or the current index's) primary fields.
  std::vector<db::TField*> DetailKeyFields() const;
  void ApplyDetailRange();
  void RemoveDetailIndex();
  // A new record takes the master's values in its key fields (DoOnNewRecord).
  void CopyMasterValues();
  std::unique_ptr<TvynMasterDataLink> FMasterLink;
  TvynFieldList FDetailIndexList;
  rtl::String FDetailFields;
  bool FMasterLinkUsed = true;
  TvynCustomDeltaHandler* FDeltaHandler = nullptr;

  // Grouping (vynMemTableGroup.cpp): FGroupIndex is deleted with the next
  // grouping when owned, merely forgotten when borrowed.
  bool FGroupIndexOwned = false;
  void ReleaseGroupIndex();
  TvynIndex* PrepareGroupIndex(const TvynFieldList& AGroupFieldList);

  // Persistence and checkpoints (vynMemTablePersistent.cpp).
  // The save on close: SavePersistent, except after a failed persistent load
  // (the file it could not read is not overwritten unasked) and without errors
  // while the table is being destroyed (the close goes on).
  void SavePersistentOnClose();
  // PersistentFile with the extension ".$$$" (never PersistentFile itself).
  rtl::String PersistentTempName() const;
  bool FPersistentSaved = false;
  // The last LoadPersistent failed; cleared by the next one.
  bool FPersistentLoadFailed = false;
};

// The component placed on forms: adds no behaviour.
class TvynMemTable : public TvynCustomMemTable {
 public:
  using TvynCustomMemTable::TvynCustomMemTable;
  rtl::String ClassName() const override { return u"TvynMemTable"; }
};

}  // namespace vyn
