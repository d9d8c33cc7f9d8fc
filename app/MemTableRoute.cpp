// The memory-table route's stored settings.
#include "app/MemTableRoute.h"

#include <string>

#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "dataset/FieldDefs.h"
#include "memtable/vynMemTable.h"
#include "streamformats/vynMemBinaryStreamFormat.h"

namespace app {

// Entries follow PhraseMemFields in order and are joined by ';'. The size part is written only
// when Size > 0, so DTYPE ends in ":20" and PICT1 has no size part.
rtl::String PhraseMemFieldsText() {
  rtl::String text;
  for (const TPhraseMemField& def : PhraseMemFields) {
    // The separator goes before every entry except the first, so the text never ends in ';'.
    if (!text.empty()) text += u';';
    text += def.Name;
    text += u':';
    text += vyn::BinaryFieldTypeName(static_cast<int>(def.Type));
    if (def.Size > 0) {
      text += u':';
      // std::to_string gives ASCII digits, and each is widened on its own, so 30 becomes u"30".
      for (char c : std::to_string(def.Size)) text += static_cast<char16_t>(c);
    }
  }
  return text;
}

// The field definitions are added first, then the shared properties, then the filter text.
void SetPhraseMemTableSettings(vyn::TvynCustomMemTable& table) {
  for (const TPhraseMemField& def : PhraseMemFields)
    table.FieldDefs().Add(def.Name, def.Type, def.Size);
  SetPhraseMemTableProperties(table);
  // The stored filter text is set, but filtering stays off, so it selects nothing until
  // SetFiltered(true).
  table.SetFilter(rtl::String(SStoredMemTableFilter));
  table.SetFiltered(false);
}

void SetPhraseMemTableProperties(vyn::TvynCustomMemTable& table) {
  table.SetDesignActivation(true);
  table.SetAttachedAutoRefresh(true);
  table.SetAttachMaxCount(1);
  // No index definitions.
  table.SetSortOptions({});
  table.SetPersistentBackup(false);
  table.SetProgressFlags({vyn::mtpcLoad, vyn::mtpcSave, vyn::mtpcCopy});
  table.SetLoadedCompletely(false);
  table.SetSavedCompletely(false);
  table.SetFilterOptions({});
  // The locale parts first, then the whole identifier (language neutral,
  // sub-language default, sort 0), as they are stored.
  table.SetLanguageID(0);
  table.SetSortID(0);
  table.SetSubLanguageID(1);
  table.SetLocaleID(1024);
  table.SetVersion(u"7.64.00 Tarnel Edition");  // the table reports its own
}

// The name is always set. The size is set only for a positive Size, so the graphic field, with
// Size 0, keeps its own. The dataset is assigned last.
void SetPhraseMemTableField(db::TField& field, const TPhraseMemField& def,
                            vyn::TvynCustomMemTable& table) {
  field.SetFieldName(def.Name);
  if (def.Size > 0) field.SetSize(def.Size);
  // For a string field the cast yields null and no blob type is set.
  if (auto* blob = dynamic_cast<db::TBlobField*>(&field)) blob->SetBlobType(def.Type);
  field.SetDataSet(&table);
}

void SetPhraseBinaryFormatSettings(vyn::TvynCustomBinaryStreamFormat& format) {
  using namespace vyn;
  format.SetVersion(u"3.00");  // the format reports its own
  format.SetsfUsingIndex({sfSaveUsingIndex});
  format.SetsfData({sfSaveData, sfLoadData});
  // An empty set clears every flag of that option.
  format.SetsfCalculated({});
  format.SetsfLookup({});
  format.SetsfNonVisible({sfSaveNonVisible, sfLoadNonVisible});
  format.SetsfBlobs({sfSaveBlobs, sfLoadBlobs});
  format.SetsfDef({sfSaveDef, sfLoadDef});
  format.SetsfIndexDef({sfSaveIndexDef, sfLoadIndexDef});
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
  // The buffer size is passed as a byte count.
  format.SetBufferSize(16384);
}

}  // namespace app
