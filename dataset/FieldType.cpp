/*
 * Maps a TFieldType to its display name by indexing a name table in enum order, so the table must
 * keep the enum's order and hold exactly kFieldTypeCount entries.
 */
#include "dataset/FieldType.h"

namespace db {

const char* FieldTypeName(TFieldType t) {
  static const char* const kNames[kFieldTypeCount] = {
      "Unknown",    "String",      "Smallint",     "Integer",     "Word",        "Boolean",
      "Float",      "Currency",    "BCD",          "Date",        "Time",        "DateTime",
      "Bytes",      "VarBytes",    "AutoInc",      "Blob",        "Memo",        "Graphic",
      "FmtMemo",    "ParadoxOle",  "DBaseOle",     "TypedBinary", "Cursor",      "FixedChar",
      "WideString", "Largeint",    "ADT",          "Array",       "Reference",   "DataSet",
      "OraBlob",    "OraClob",     "Variant",      "Interface",   "IDispatch",   "Guid",
      "TimeStamp",  "FMTBcd",      "FixedWideChar", "WideMemo",   "OraTimeStamp", "OraInterval",
      "LongWord",   "Shortint",    "Byte",         "Extended",    "Connection",  "Params",
      "Stream",     "TimeStampOffset", "Object",   "Single"};
  // Converting to unsigned turns any negative value into a huge one, so the single comparison
  // below sends both negatives and values past the table to "Unknown".
  unsigned i = t;
  return i < unsigned(kFieldTypeCount) ? kNames[i] : "Unknown";
}

}  // namespace db
