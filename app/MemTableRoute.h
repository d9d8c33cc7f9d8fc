// The memory-table route's stored settings: the phrase memory table
// (vynMemTable1), its persistent fields and the binary stream format
// (vynBinaryStreamFormat1) that writes its snapshot "\test\phrase.bin".
//
// The window's stored description calls these while each component is
// loading; they are kept here, free of Qt, so that the settings live in one
// place and the tests and the benchmark build the same table and format as the
// window does.
//
// The table keeps only DTYPE, DNO and PHRASE as 8-bit strings of 20, 10 and 30
// bytes of the system's code page (longer values are cut when loaded) and
// PICT1 as a graphic blob; the phrase table's NUM column has no field here.
//
// Nothing here owns anything: the callers own the components they pass.
#pragma once

#include <string_view>

#include "dataset/FieldType.h"
#include "memtable/vynMemTypes.h"
#include "rtl/StringTypes.h"

namespace db {
class TField;
}

namespace vyn {
class TvynCustomMemTable;
class TvynCustomBinaryStreamFormat;
}  // namespace vyn

namespace app {

// The snapshot file of the memory table (rooted at the current drive).
inline constexpr std::u16string_view SPhraseSnapshot = u"\\test\\phrase.bin";
// The stored filter text of vynMemTable1 (replaced before filtering is ever on).
inline constexpr std::u16string_view SStoredMemTableFilter = u"DTYPE='J'";

// One field of the phrase memory table, in the stored order.
struct TPhraseMemField {
  const char16_t* Name;  // column name
  db::TFieldType Type;
  int Size;  // bytes for strings; 0 for the graphic blob
};
inline constexpr TPhraseMemField PhraseMemFields[] = {
    {u"DTYPE", db::ftString, 20},
    {u"DNO", db::ftString, 10},
    {u"PHRASE", db::ftString, 30},
    {u"PICT1", db::ftGraphic, 0},
};

// The same structure as a field list of the command-line tool ("NAME:Type[:Size];...",
// type names of the binary format), so that the tool can write the window's snapshot.
rtl::String PhraseMemFieldsText();

// How Button3 loads the table from the table object: text arrives as UTF-8 wide
// strings, the table keeps its own structure and is emptied first.
inline const vyn::TvynMemTableCopyTableOptions PhraseLoadOptions{vyn::mtcpoWideStringUTF8};

// The memory table's stored settings: its field definitions and every stored
// property (filter text, locale, progress flags ...). The table must be closed.
void SetPhraseMemTableSettings(vyn::TvynCustomMemTable& table);

// The stored properties alone, without the field definitions and the filter
// text: what the command-line tool gives a table of any structure so that its
// snapshot is written the way the window writes its own.
void SetPhraseMemTableProperties(vyn::TvynCustomMemTable& table);

// One persistent field's stored settings: its column, size and dataset. field
// must be the class its type asks for (TStringField, TGraphicField).
void SetPhraseMemTableField(db::TField& field, const TPhraseMemField& def,
                            vyn::TvynCustomMemTable& table);

// The binary stream format's stored flags and buffer size.
void SetPhraseBinaryFormatSettings(vyn::TvynCustomBinaryStreamFormat& format);

}  // namespace app
