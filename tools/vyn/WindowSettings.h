// The stored settings the phrase window gives its memory table and its binary
// stream format, so that `vyn import` writes a snapshot the way the window does.
//
// Every setting is set explicitly, even where it equals the constructor's
// default, so that a change of a default does not silently change the tool's
// output. The window's stored filter text is not applied: the tool's filter is
// its --filter option.
#pragma once

namespace vyn {
class TvynCustomMemTable;
class TvynBinaryStreamFormat;
}  // namespace vyn

namespace vyncli {

// DesignActivation, AttachedAutoRefresh, AttachMaxCount 1, no index definitions,
// empty SortOptions, PersistentBackup off, ProgressFlags [load, save, copy],
// LoadedCompletely/SavedCompletely off, empty FilterOptions, LanguageID 0,
// SortID 0, SubLanguageID 1, LocaleID 1024.
void ApplyWindowTableSettings(vyn::TvynCustomMemTable& table);

// Version "3.00" (fixed by the class), BufferSize 16384 and every flag set:
// sfUsingIndex [save], sfData [save, load], sfCalculated [], sfLookup [],
// sfNonVisible [save, load], sfBlobs [save, load], sfDef [save, load],
// sfIndexDef [save, load], sfFiltered [save], sfIgnoreRange [save],
// sfIgnoreMasterDetail [save], sfDeltas [], sfDontFilterDeltas [], sfAppend [],
// sfFieldKind [save], sfFromStart [load], sfDataTypeHeader [save, load],
// sfDisplayWidth [].
void ApplyWindowFormatSettings(vyn::TvynBinaryStreamFormat& format);

}  // namespace vyncli
