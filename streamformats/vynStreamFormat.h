// TvynCustomStreamFormat: the framework every stream format builds on.
//
// A memory table saves and loads only through a format component handed to it
// for one run (the table calls the steps of TvynStreamFormatSteps). This class
// fixes what every format shares: the flag sets that say which fields and what
// parts of the table take part, the events around a run, the field maps, and
// what a save or load switches off on the table and restores afterwards. Its own
// definition and record steps are empty; a concrete format (the binary format,
// vynMemBinaryStreamFormat.h) overrides them.
//
// One run, save:  PrepareSave -> RunSave (OnBeforeSave, WriteDefinitions,
//                 WriteRecords, OnAfterSave) -> CompleteSave
//           load: PrepareLoad -> RunLoad (OnBeforeLoad, ReadDefinitions,
//                 MapLoadFields(1), ReadRecords, OnAfterLoad) -> CompleteLoad
//
// What a run does to the table, undone on every way out of Complete*:
//   save: controls disabled, store lock held, TableState mtstSave; filter, range
//         and master/detail restriction lifted as the flags say; a compress work
//         stream.
//   load: controls disabled, store lock held, TableState mtstLoad; Persistent and
//         EnableIndexes off, IgnoreReadOnly and IgnoreAutoIncPopulation on; a
//         decompress work stream; the current record's bookmark (AutoReposition).
//   A PrepareSave that fails undoes its own work (the pipeline runs no
//   CompleteSave after it); a failed PrepareLoad is followed by CompleteLoad,
//   which undoes only what was done (the Applied* flags below).
//
// State: none between runs. The streams, remembered flags and field maps are
// valid from the first to the last step of one run. Not thread-safe: one run at
// a time, on the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dataset/DataSet.h"
#include "memtable/vynMemTable.h"
#include "rtl/Set.h"
#include "rtl/Stream.h"
#include "rtl/StringList.h"

namespace vyn {

// Flag elements; each is its bit number in its set.
enum TvynStreamFlagData : uint8_t { sfSaveData, sfLoadData };
enum TvynStreamFlagCalculated : uint8_t { sfSaveCalculated, sfLoadCalculated };
enum TvynStreamFlagLookup : uint8_t { sfSaveLookup, sfLoadLookup };
enum TvynStreamFlagNonVisible : uint8_t { sfSaveNonVisible, sfLoadNonVisible };
enum TvynStreamFlagBlobs : uint8_t { sfSaveBlobs, sfLoadBlobs };
enum TvynStreamFlagDef : uint8_t { sfSaveDef, sfLoadDef, sfAutoLayoutDef, sfLoadByFieldNo };
enum TvynStreamFlagIndexDef : uint8_t { sfSaveIndexDef, sfLoadIndexDef };
enum TvynStreamFlagFiltered : uint8_t { sfSaveFiltered };
enum TvynStreamFlagIgnoreRange : uint8_t { sfSaveIgnoreRange };
enum TvynStreamFlagIgnoreMasterDetail : uint8_t { sfSaveIgnoreMasterDetail };
enum TvynStreamFlagDeltas : uint8_t { sfSaveDeltas, sfLoadDeltas };
enum TvynStreamFlagDontFilterDeltas : uint8_t { sfSaveDontFilterDeltas };
enum TvynStreamFlagAppend : uint8_t { sfSaveAppend, sfSaveInsert };
enum TvynStreamFlagFieldKind : uint8_t { sfSaveFieldKind, sfLoadFieldKind };
enum TvynStreamFlagFromStart : uint8_t { sfLoadFromStart };
enum TvynStreamFlagDisplayWidth : uint8_t { sfLoadDetermineWidth };

using TvynStreamFlagsData = rtl::TSet<TvynStreamFlagData>;
using TvynStreamFlagsCalculated = rtl::TSet<TvynStreamFlagCalculated>;
using TvynStreamFlagsLookup = rtl::TSet<TvynStreamFlagLookup>;
using TvynStreamFlagsNonVisible = rtl::TSet<TvynStreamFlagNonVisible>;
using TvynStreamFlagsBlobs = rtl::TSet<TvynStreamFlagBlobs>;
using TvynStreamFlagsDef = rtl::TSet<TvynStreamFlagDef>;
using TvynStreamFlagsIndexDef = rtl::TSet<TvynStreamFlagIndexDef>;
using TvynStreamFlagsFiltered = rtl::TSet<TvynStreamFlagFiltered>;
using TvynStreamFlagsIgnoreRange = rtl::TSet<TvynStreamFlagIgnoreRange>;
using TvynStreamFlagsIgnoreMasterDetail = rtl::TSet<TvynStreamFlagIgnoreMasterDetail>;
using TvynStreamFlagsDeltas = rtl::TSet<TvynStreamFlagDeltas>;
using TvynStreamFlagsDontFilterDeltas = rtl::TSet<TvynStreamFlagDontFilterDeltas>;
using TvynStreamFlagsAppend = rtl::TSet<TvynStreamFlagAppend>;
using TvynStreamFlagsFieldKind = rtl::TSet<TvynStreamFlagFieldKind>;
using TvynStreamFlagsFromStart = rtl::TSet<TvynStreamFlagFromStart>;
using TvynStreamFlagsDisplayWidth = rtl::TSet<TvynStreamFlagDisplayWidth>;

class TvynCustomStreamFormat;
using TvynFormatNotifyEvent = std::function<void(TvynCustomStreamFormat* Sender)>;
using TvynOnCompress = std::function<void(TvynCustomMemTable* Dataset,
                                          rtl::TStream* UnCompressedStream,
                                          rtl::TStream* CompressedStream)>;
using TvynOnDeCompress = std::function<void(TvynCustomMemTable* Dataset,
                                            rtl::TStream* CompressedStream,
                                            rtl::TStream* DeCompressedStream)>;

// True for the types whose values are blobs (the blob rules of the field maps).
bool IsStreamBlobType(db::TFieldType t);

class TvynCustomStreamFormat : public TvynStreamFormatSteps {
 public:
  explicit TvynCustomStreamFormat(rtl::TComponent* AOwner = nullptr);
  ~TvynCustomStreamFormat() override;

  rtl::String ClassName() const override { return u"TvynCustomStreamFormat"; }
  // Copies the fifteen sets sfData .. sfFromStart from another format; nothing else.
  virtual void Assign(const TvynCustomStreamFormat& Source);

  virtual rtl::String Version() const { return u"1.00"; }
  void SetVersion(const rtl::String&) {}

  // --- flags -------------------------------------------------------------------------
  TvynStreamFlagsData sfData() const { return FData; }
  void SetsfData(TvynStreamFlagsData v) { FData = v; }
  TvynStreamFlagsCalculated sfCalculated() const { return FCalculated; }
  void SetsfCalculated(TvynStreamFlagsCalculated v) { FCalculated = v; }
  TvynStreamFlagsLookup sfLookup() const { return FLookup; }
  void SetsfLookup(TvynStreamFlagsLookup v) { FLookup = v; }
  TvynStreamFlagsNonVisible sfNonVisible() const { return FNonVisible; }
  void SetsfNonVisible(TvynStreamFlagsNonVisible v) { FNonVisible = v; }
  TvynStreamFlagsBlobs sfBlobs() const { return FBlobs; }
  void SetsfBlobs(TvynStreamFlagsBlobs v) { FBlobs = v; }
  TvynStreamFlagsDef sfDef() const { return FDef; }
  void SetsfDef(TvynStreamFlagsDef v) { FDef = v; }
  TvynStreamFlagsIndexDef sfIndexDef() const { return FIndexDef; }
  void SetsfIndexDef(TvynStreamFlagsIndexDef v) { FIndexDef = v; }
  TvynStreamFlagsFiltered sfFiltered() const { return FFiltered; }
  void SetsfFiltered(TvynStreamFlagsFiltered v) { FFiltered = v; }
  TvynStreamFlagsIgnoreRange sfIgnoreRange() const { return FIgnoreRange; }
  void SetsfIgnoreRange(TvynStreamFlagsIgnoreRange v) { FIgnoreRange = v; }
  TvynStreamFlagsIgnoreMasterDetail sfIgnoreMasterDetail() const { return FIgnoreMasterDetail; }
  void SetsfIgnoreMasterDetail(TvynStreamFlagsIgnoreMasterDetail v) { FIgnoreMasterDetail = v; }
  TvynStreamFlagsDeltas sfDeltas() const { return FDeltas; }
  void SetsfDeltas(TvynStreamFlagsDeltas v) { FDeltas = v; }
  TvynStreamFlagsDontFilterDeltas sfDontFilterDeltas() const { return FDontFilterDeltas; }
  void SetsfDontFilterDeltas(TvynStreamFlagsDontFilterDeltas v) { FDontFilterDeltas = v; }
  TvynStreamFlagsAppend sfAppend() const { return FAppend; }
  void SetsfAppend(TvynStreamFlagsAppend v) { FAppend = v; }
  TvynStreamFlagsFieldKind sfFieldKind() const { return FFieldKind; }
  void SetsfFieldKind(TvynStreamFlagsFieldKind v) { FFieldKind = v; }
  TvynStreamFlagsFromStart sfFromStart() const { return FFromStart; }
  void SetsfFromStart(TvynStreamFlagsFromStart v) { FFromStart = v; }
  TvynStreamFlagsDisplayWidth sfDisplayWidth() const { return FDisplayWidth; }
  void SetsfDisplayWidth(TvynStreamFlagsDisplayWidth v) { FDisplayWidth = v; }

  // --- events ------------------------------------------------------------------------
  TvynFormatNotifyEvent OnBeforeSave, OnAfterSave, OnBeforeLoad, OnAfterLoad;
  TvynOnCompress OnCompress;
  TvynOnDeCompress OnDeCompress;

  // --- run state (valid during one run) --------------------------------------------
  const std::vector<int>& SaveFields() const { return FSaveFields; }
  const std::vector<int>& LoadFields() const { return FLoadFields; }
  const std::vector<int>& LoadFieldWidths() const { return FLoadFieldWidths; }
  rtl::TStream* WorkStream() const { return FWorkStream; }
  rtl::TStream* OrigStream() const { return FOrigStream; }

  // --- the pipeline steps (TvynStreamFormatSteps) ------------------------------------
  void BeginRun(rtl::TStream* Stream) override;
  void EndRun() noexcept override;
  bool WantsAppend() const override { return FAppend.Contains(sfSaveAppend); }

  virtual void MapSaveFields(TvynCustomMemTable* Table);
  void PrepareSave(TvynCustomMemTable* Table) override;
  virtual void WriteDefinitions(TvynCustomMemTable* Table) {}
  virtual void WriteRecords(TvynCustomMemTable* Table) {}
  void RunSave(TvynCustomMemTable* Table) override;
  void CompleteSave(TvynCustomMemTable* Table) override;

  virtual void ListLoadFieldNames(TvynCustomMemTable* Table, rtl::TStringList& List,
                                  int Situation);
  virtual void MapLoadFields(TvynCustomMemTable* Table, int Situation);
  virtual void MatchLoadField(TvynCustomMemTable* Table, const rtl::String& Name, int Situation,
                              int& Index, int Position, int Count) {}
  void PrepareLoad(TvynCustomMemTable* Table) override;
  virtual void ReadDefinitions(TvynCustomMemTable* Table) {}
  virtual void ReadRecords(TvynCustomMemTable* Table) {}
  void RunLoad(TvynCustomMemTable* Table) override;
  void CompleteLoad(TvynCustomMemTable* Table) override;
  virtual void RestoreCursor(TvynCustomMemTable* Table);
  virtual void RefreshAfterLoad(TvynCustomMemTable* Table);

 protected:
  std::vector<int> FSaveFields;
  std::vector<int> FLoadFields;
  std::vector<int> FLoadFieldWidths;

 private:
  // Undoes what PrepareSave did to the table so far (also used by CompleteSave).
  void RestoreAfterSave(TvynCustomMemTable* Table);
  // Releases the store lock and enables the controls, if this run took them.
  void GiveBackTable(TvynCustomMemTable* Table) noexcept;
  // Frees a format-owned work stream and forgets it.
  void DropWorkStream() noexcept;

  TvynStreamFlagsData FData{sfSaveData, sfLoadData};
  TvynStreamFlagsCalculated FCalculated;
  TvynStreamFlagsLookup FLookup;
  TvynStreamFlagsNonVisible FNonVisible{sfSaveNonVisible, sfLoadNonVisible};
  TvynStreamFlagsBlobs FBlobs{sfSaveBlobs, sfLoadBlobs};
  TvynStreamFlagsDef FDef{sfSaveDef, sfLoadDef};
  TvynStreamFlagsIndexDef FIndexDef{sfSaveIndexDef, sfLoadIndexDef};
  TvynStreamFlagsFiltered FFiltered{sfSaveFiltered};
  TvynStreamFlagsIgnoreRange FIgnoreRange{sfSaveIgnoreRange};
  TvynStreamFlagsIgnoreMasterDetail FIgnoreMasterDetail{sfSaveIgnoreMasterDetail};
  TvynStreamFlagsDeltas FDeltas;
  TvynStreamFlagsDontFilterDeltas FDontFilterDeltas;
  TvynStreamFlagsAppend FAppend;
  TvynStreamFlagsFieldKind FFieldKind{sfSaveFieldKind};
  TvynStreamFlagsFromStart FFromStart{sfLoadFromStart};
  TvynStreamFlagsDisplayWidth FDisplayWidth;

  rtl::TStream* FOrigStream = nullptr;
  rtl::TStream* FWorkStream = nullptr;
  std::unique_ptr<rtl::TMemoryStream> FOwnWorkStream;  // the compress/decompress stream
  db::TBookmark FBookmark;

  // Remembered by a save.
  bool FWasFiltered = false;
  bool FWasRangeActive = false;
  bool FWasMasterLinkUsed = false;
  TvynIndex* FRangeIndex = nullptr;   // the range index lifted by the save
  TvynIndex* FDetailIndex = nullptr;  // the detail index lifted by the save
  // Remembered by a load.
  bool FWasEnableIndexes = true;
  bool FWasPersistent = false;

  // What the current run has applied to the table (so that cleanup undoes only that).
  bool FAppliedControls = false;
  bool FAppliedLock = false;
  bool FAppliedLoadFlags = false;
};

}  // namespace vyn
