// Field values copied straight between a stored record and the snapshot stream.
//
// Most values of a snapshot are short ASCII texts, integers, booleans and
// doubles held inline in the record. Going through the field object for each of
// them converts every text to UTF-16 and back and runs the field's checks and
// events per value; this path reads and writes the record's slot instead, with
// exactly the bytes (stream side) and the stored form (record side) that the
// field object would have produced. A field takes this path only when nothing
// it would have done can differ:
//   - a data field (FieldNo >= 1) stored inline, of the dataset framework's own
//     class for its type (no derived class with behaviour of its own);
//   - on load: no OnValidate or OnChange handler, and no MinValue/MaxValue
//     range (the type's own range is checked here);
//   - texts: ftString only (not fixed-char, whose value is trimmed). A load
//     takes the path only while the ANSI code page maps 7-bit bytes to the same
//     characters, and a text with a byte above 0x7F falls back to the field
//     object, per value. A save writes every text the text writer can vouch
//     for (vynBinaryDirectTexts.h) and hands the others to the field object;
//   - wide strings (save only): ftWideString of the framework's own class,
//     inline or in a block of its own, no OnDecompressField; the text is the UTF-16
//     units before the first zero, at most Size, as the field reads it;
//   - blobs (save only): the blob types read as one character per byte (all but
//     ftWideMemo), stored out of line without a decompression event; a value
//     whose slot holds no block of its own (an older version sharing the store
//     record's block) goes through the field object.
// Every other field and value goes through the field object as before.
//
// The record side is the layout of vynCommon.h: a null byte (0 = null, 2 = a
// value the engine wrote) followed by the value in the framework's native form
// (dataset/FieldClasses.h): ftWideString (Size + 1) * 2 bytes of UTF-16,
// ftString Size + 1 bytes of zero-terminated ANSI
// text, int16/uint16/int32/int64 little-endian, 16-bit booleans, doubles.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/ValueReader.h"
#include "rtl/ValueWriter.h"
#include "streamformats/vynBinaryDirectTexts.h"

namespace db {
class TField;
}

namespace vyn {

class TvynCustomMemTable;
class TvynBlocks;

enum class TvynDirectKind : uint8_t {
  None,      // through the field object
  Ascii,     // ftString
  Int16,     // ftSmallint
  UInt16,    // ftWord
  Int32,     // ftInteger
  AutoInc,   // ftAutoInc (int32; a load raises the store's high-water mark)
  Boolean,   // ftBoolean
  Float,     // ftFloat
  LargeInt,  // ftLargeint (an extended real in the stream)
  Blob,      // the blob types but ftWideMemo (save only)
  Wide,      // ftWideString, inline or in a block (save only)
};

struct TvynDirectField {
  TvynDirectKind Kind = TvynDirectKind::None;
  int Offset = 0;  // of the null byte in the record's data area
  int Width = 0;   // value bytes after the null byte
  int Size = 0;    // ftString: the most bytes the value holds
};

// How Field of Table travels; Kind None when it must go through the field object.
TvynDirectField PlanDirectField(TvynCustomMemTable& Table, db::TField* Field, bool ForLoad);

// What a save needs beside the plan: the text writer and the store's blocks.
struct TvynDirectSave {
  explicit TvynDirectSave(TvynCustomMemTable& Table);
  TvynTextWriter Texts;
  TvynBlocks& Blocks;
};

// Writes the non-null value of the slot (its null byte first, the value after
// it). False when this value must go through the field object instead
// (nothing written then).
bool WriteDirectValue(rtl::TValueWriter& Writer, const TvynDirectField& Plan, const uint8_t* Slot,
                      TvynDirectSave& Save);

// The outcome of reading one value into a record slot.
enum class TvynDirectRead : uint8_t {
  Stored,    // the value is in the slot
  Fallback,  // nothing consumed: read it through the field object
  Number,    // an integer was consumed but is outside the type's range: Number holds it
  Text,      // a text was consumed that is not 7-bit: Text holds it
};

// Reads one value for Plan into slot (the field's null byte). TextLength gets
// the text's length in UTF-16 units when a text was read. Scratch is reused
// between calls to spare allocations.
TvynDirectRead ReadDirectValue(rtl::TValueReader& Reader, const TvynDirectField& Plan,
                               uint8_t* Slot, int32_t& Number, rtl::String& Text,
                               int& TextLength, std::string& Scratch);

// A real read back as a 64-bit integer exactly (rounded half to even, never
// through a double); outside the 64-bit range: "Invalid property value".
int64_t ExactInt64(long double Value);

}  // namespace vyn
