// TvynCustomBinaryStreamFormat / TvynBinaryStreamFormat: the binary snapshot
// format of a memory table — its field definitions, index definitions and
// records (optionally with every record version) as one stream of tagged values.
//
// This header is the one place where the snapshot layout is drawn. The tagged
// values themselves (tags, payloads, which tag a text gets) are encoded and
// decoded only by rtl's TValueWriter / TValueReader (rtl/ValueTags.h).
//
//   offset  bytes                     meaning
//   ------  ------------------------  ---------------------------------------------
//   0       54 50 46 30               signature "TPF0"
//   4       03 FB 00                  format version 251 (int16)
//           01                        field definitions: list begin
//             per written field (sfSaveDef; none without it), ten values:
//               name                  text
//               type name             text, FieldTypeNames (e.g. "String", "Graphic")
//               size                  integer (text length; 0 for sizeless types)
//               display name          text (label, or the name)
//               edit mask             text
//               display width         integer
//               required, read-only   boolean, boolean
//               kind                  text, "Data" "Calculated" "Lookup"
//                                     "InternalCalc" "Aggregate" ("Data" for all
//                                     without sfSaveFieldKind)
//               default expression    text
//           00                        list end
//           01 [index entries] 00     index definitions (sfSaveIndexDef), seven values
//                                     each: name, fields ("A;B"), display name
//                                     ("<Primary>" for an unnamed primary), then
//                                     descending, case-insensitive, non-maintained,
//                                     unique as booleans
//           01 k t1 .. tk 00          data type header (sfSaveDataTypeHeader only):
//                                     k integers, each written field's type ordinal
//           01                        records: list begin
//             per record:  01  version+  00
//               version:   status     integer 0 unmodified 1 modified 2 inserted 3 deleted
//                          per written field: null marker (boolean, true = null),
//                          then, when not null, the value by type:
//                            SmallInt Integer Word AutoInc  integer
//                            Boolean                        boolean
//                            Float Date Time DateTime       real (extended)
//                            Currency BCD                   real: scaled value / 10000
//                            LargeInt                       real (exact in extended)
//                            WideString                     text
//                            String FixedChar and the rest  text value of the field
//                            blobs                          bytes as text: one char per
//                                                           byte (WideMemo: UTF-16LE)
//                            Bytes VarBytes                 stored bytes packed two per
//                                                           UTF-16 unit, low byte first;
//                                                           VarBytes: the 16-bit length
//                                                           first, as stored
//                            ADT Array                      refused (no place for the
//                                                           child fields)
//               the first version is the current record; with sfSaveDeltas the
//               older versions follow, newest first
//           00                        records: list end
//
// Older versions a reader accepts (the integer after the signature; a list tag
// there instead means version 100 and no integer):
//   < 200  no index definitions list      < 230  a record is its values alone
//   < 249  no null markers                < 250  no kind (kind "Data")
//   < 251  no default expression          (no version is rejected)
//
// Worked example (the phrase table: DTYPE String 20, DNO String 10, PHRASE
// String 30, PICT1 Graphic): after the field entries come 00, 01 00 (no index
// definitions), 01 02 04 02 01 02 01 02 01 02 11 00 (type header 1 1 1 17),
// 01, and the record (J, 12, AB, null) is
//   01 | 02 00 | 08 06 01 4A | 08 06 02 31 32 | 08 06 02 41 42 | 09 | 00.
//
// Exactness: LargeInt and Currency values travel as extended reals (64-bit
// significand), which hold every 64-bit integer and every scaled currency value
// closely enough; the reader converts them back to integers directly instead of
// through a double, so a round trip never changes a value.
//
// Ownership and state: Writer exists from PrepareSave to CompleteSave, Reader from
// PrepareLoad to CompleteLoad; both buffer BufferSize bytes. The format never
// owns the table or the caller's stream.
#pragma once

#include <memory>

#include "rtl/ValueReader.h"
#include "streamformats/vynBinaryDirectValues.h"
#include "rtl/ValueWriter.h"
#include "streamformats/vynStreamFormat.h"

namespace vyn {

enum TvynStreamFlagUsingIndex : uint8_t { sfSaveUsingIndex };
enum TvynStreamFlagDataTypeHeader : uint8_t { sfSaveDataTypeHeader, sfLoadDataTypeHeader };
using TvynStreamFlagUsingIndexs = rtl::TSet<TvynStreamFlagUsingIndex>;
using TvynStreamFlagDataTypeHeaders = rtl::TSet<TvynStreamFlagDataTypeHeader>;

// ADT and Array fields have no place in the layout: a field entry cannot
// describe their child fields, and their values are their children's. Saving
// or loading one raises this (EMemTableError; %s: field name, type name).
inline constexpr const char* SObjectFieldNotInSnapshot =
    "Field '%s' of type %s cannot be stored in a binary snapshot";

// The version the writer always writes.
inline constexpr int kBinaryFormatVersion = 251;

// The type name of ordinal t ("Unknown" .. "Single"); "" outside the table.
const char16_t* BinaryFieldTypeName(int t);
// The first ordinal whose name equals text exactly, or -1.
int BinaryFieldTypeFromName(rtl::StringView text);
// "Data", "Calculated", "Lookup", "InternalCalc", "Aggregate".
const char16_t* BinaryFieldKindName(db::TFieldKind kind);
// The first kind whose name equals text; fkData when none does.
db::TFieldKind BinaryFieldKindFromName(rtl::StringView text);

class TvynCustomBinaryStreamFormat : public TvynCustomStreamFormat {
 public:
  explicit TvynCustomBinaryStreamFormat(rtl::TComponent* AOwner = nullptr);
  ~TvynCustomBinaryStreamFormat() override;
  rtl::String ClassName() const override { return u"TvynCustomBinaryStreamFormat"; }
  rtl::String Version() const override { return u"3.00"; }

  TvynStreamFlagUsingIndexs sfUsingIndex() const { return FUsingIndex; }
  void SetsfUsingIndex(TvynStreamFlagUsingIndexs v) { FUsingIndex = v; }
  TvynStreamFlagDataTypeHeaders sfDataTypeHeader() const { return FDataTypeHeader; }
  void SetsfDataTypeHeader(TvynStreamFlagDataTypeHeaders v) { FDataTypeHeader = v; }
  int BufferSize() const { return FBufferSize; }
  // Values below 16384 store 16384.
  void SetBufferSize(int v) { FBufferSize = v < rtl::kMinValueBufferSize ? rtl::kMinValueBufferSize : v; }

  // Reader state of the current load.
  int FileVersion() const { return FFileVersion; }
  bool InitIndexDef() const { return FInitIndexDef; }

  // --- save (vynBinaryWriter.cpp) ------------------------------------------------------
  void PrepareSave(TvynCustomMemTable* Table) override;
  void WriteDefinitions(TvynCustomMemTable* Table) override;
  void WriteRecords(TvynCustomMemTable* Table) override;
  void CompleteSave(TvynCustomMemTable* Table) override;

  // --- load (vynBinaryReader.cpp) ------------------------------------------------------
  void MatchLoadField(TvynCustomMemTable* Table, const rtl::String& Name, int Situation,
                      int& Index, int Position, int Count) override;
  void PrepareLoad(TvynCustomMemTable* Table) override;
  void ReadDefinitions(TvynCustomMemTable* Table) override;
  void ReadRecords(TvynCustomMemTable* Table) override;
  void CompleteLoad(TvynCustomMemTable* Table) override;

 protected:
  rtl::TValueWriter* Writer() const { return FWriter.get(); }
  rtl::TValueReader* Reader() const { return FReader.get(); }

 private:
  // One version's values: the null marker and value of every written field.
  void WriteVersion(TvynCustomMemTable* Table, PvynRecord Version, bool Current);
  void WriteFieldValue(db::TField* Field);
  // Reads one record entry (all its versions) into a new store record; null
  // when the entry ended in an error (the records are freed then).
  void ReadRecordEntry(TvynCustomMemTable* Table, const std::vector<int>& HeaderTypes);
  void ReadFieldValue(db::TField* Field, size_t Position);
  void SkipFieldValue(int TypeOrdinal);
  void ReadFieldEntry(TvynCustomMemTable* Table, bool Rebuild);
  // EMemTableError SObjectFieldNotInSnapshot for an ADT or Array field.
  static void RefuseObjectField(const rtl::String& Name, int Type);
  // One value of a field that travels straight from the stream into the record.
  void ReadDirectFieldValue(TvynCustomMemTable* Table, db::TField* Field, size_t Position,
                            uint8_t* Slot);

  TvynStreamFlagUsingIndexs FUsingIndex{sfSaveUsingIndex};
  TvynStreamFlagDataTypeHeaders FDataTypeHeader{sfSaveDataTypeHeader, sfLoadDataTypeHeader};
  int FBufferSize = rtl::kMinValueBufferSize;

  std::unique_ptr<rtl::TValueWriter> FWriter;
  std::unique_ptr<rtl::TValueReader> FReader;
  int FFileVersion = kBinaryFormatVersion;
  bool FInitIndexDef = false;
  int FProgressCnt = 0;
  int64_t FStreamSize = 0;
  // Per written field (save) or per stream position (load): how its values
  // travel (vynBinaryDirectValues.h); computed once per run.
  std::vector<TvynDirectField> FDirect;
  std::unique_ptr<TvynDirectSave> FDirectSave;  // save: texts and blocks for the direct path
  // Save: the written fields in field order, each with its index (the field
  // list cannot change while the table is being saved); computed once per save.
  struct TvynWrittenField {
    int Index;
    db::TField* Field;
  };
  std::vector<TvynWrittenField> FWritten;
  bool FDirectMarked = false;  // load: the direct fields' modified flags are set
  std::string FScratch;
  rtl::String FText;
};

// The component placed on forms: adds no behaviour.
class TvynBinaryStreamFormat : public TvynCustomBinaryStreamFormat {
 public:
  using TvynCustomBinaryStreamFormat::TvynCustomBinaryStreamFormat;
  rtl::String ClassName() const override { return u"TvynBinaryStreamFormat"; }
};

}  // namespace vyn
