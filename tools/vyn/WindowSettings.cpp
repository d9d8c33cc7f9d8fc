// The phrase window's stored settings for its memory table and stream format.
#include "tools/vyn/WindowSettings.h"

#include "memtable/vynMemTable.h"
#include "streamformats/vynMemBinaryStreamFormat.h"

namespace vyncli {

using namespace vyn;

// Sets every table property in turn; clearing IndexDefs drops whatever definitions the table
// already held.
void ApplyWindowTableSettings(TvynCustomMemTable& table) {
  table.SetDesignActivation(true);
  table.SetAttachedAutoRefresh(true);
  table.SetAttachMaxCount(1);
  table.IndexDefs().Clear();
  table.SetSortOptions({});
  table.SetPersistentBackup(false);
  // Progress events are raised for the load, save and copy phases.
  table.SetProgressFlags({mtpcLoad, mtpcSave, mtpcCopy});
  table.SetLoadedCompletely(false);
  table.SetSavedCompletely(false);
  table.SetFilterOptions({});
  table.SetLanguageID(0);
  table.SetSortID(0);
  table.SetSubLanguageID(1);
  table.SetLocaleID(1024);
}

// Each option is a set of directions: save only, load only, both, or an empty set that turns the
// option off both ways.
void ApplyWindowFormatSettings(TvynBinaryStreamFormat& format) {
  format.SetBufferSize(16384);
  format.SetsfUsingIndex({sfSaveUsingIndex});
  format.SetsfData({sfSaveData, sfLoadData});
  format.SetsfCalculated({});
  format.SetsfLookup({});
  format.SetsfNonVisible({sfSaveNonVisible, sfLoadNonVisible});
  format.SetsfBlobs({sfSaveBlobs, sfLoadBlobs});
  format.SetsfDef({sfSaveDef, sfLoadDef});
  format.SetsfIndexDef({sfSaveIndexDef, sfLoadIndexDef});
  // Filtered, range and master-detail options apply on save only, so they do not change how a
  // snapshot is loaded.
  format.SetsfFiltered({sfSaveFiltered});
  format.SetsfIgnoreRange({sfSaveIgnoreRange});
  format.SetsfIgnoreMasterDetail({sfSaveIgnoreMasterDetail});
  format.SetsfDeltas({});
  format.SetsfDontFilterDeltas({});
  format.SetsfAppend({});
  format.SetsfFieldKind({sfSaveFieldKind});
  format.SetsfFromStart({sfLoadFromStart});
  format.SetsfDataTypeHeader({sfSaveDataTypeHeader, sfLoadDataTypeHeader});
  format.SetsfDisplayWidth({});
}

}  // namespace vyncli
