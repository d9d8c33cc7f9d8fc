// TvynCommon::CompareRecords: a key record against a record, field by field
// along a field list.
//
// Per field: a null key under mtifoIgnoreNull matches anything; otherwise nulls
// order after every value (before, for a descending field), and two nulls are
// equal unless NullsUnequal. Values stored out of line are read from their block
// (or from the stored record the buffer came from); compressed ones are
// decompressed first. A non-zero result, or a partial match shorter than the
// value, ends the walk.
//
// REQUIRES: the caller holds the store lock (index operations do).
#include <cstring>
#include <vector>

#include "dataset/Field.h"
#include "memtable/store/vynCommon.h"
#include "memtable/compare/vynCompare.h"
#include "memtable/compare/vynFieldList.h"

namespace vyn {
namespace {

// The value behind a slot of record `rec` for `field`.
struct ValueReader {
  TvynCommon& Common;
  TvynFieldOwner* Table;

  // fromHook: set when the bytes are the OnDecompressField handler's result,
  // which need stay valid only until the handler's next call.
  TvynValueRef Read(PvynRecord rec, const uint8_t* slot, const db::TField* field,
                    bool& fromHook) const {
    fromHook = false;
    if (!Common.IsVarLengthField(field)) {
      // Calculated values lie in the framework's calculation area, DataSize wide.
      const int width = field->FieldNo() < 1
                            ? field->DataSize()
                            : TvynCommon::GetFieldSize(field->DataType(), field->Size());
      return TvynValueRef{slot + 1, static_cast<uint32_t>(width)};
    }
    const uint8_t* block = Common.ResolveVarBlock(rec, field);
    if (!block) return TvynValueRef{slot + 1, 0};  // present but empty
    const uint8_t* bytes = TvynBlocks::Bytes(block);
    int size = static_cast<int>(TvynBlocks::Length(block));
    if (Common.IsCompressedField(field)) {
      if (Table && Table->OnDecompressField) {
        const uint8_t* result = bytes;
        Table->OnDecompressField(Table->HostTable(), const_cast<db::TField*>(field), bytes, size,
                                 result);
        bytes = result;
        fromHook = true;
      } else {
        Common.DecompressFieldBuffer(field, bytes, size);
      }
    }
    return TvynValueRef{bytes, static_cast<uint32_t>(size < 0 ? 0 : size)};
  }
};

}  // namespace

int TvynCommon::CompareRecords(const TvynFieldList& FieldList, int MaxFields, PvynRecord KeyRecord,
                               PvynRecord ARecord, bool Partial, bool NullsUnequal) {
  if (!KeyRecord || !ARecord || !KeyRecord->Data || !ARecord->Data) return 0;
  const int count = FieldList.Count();
  const int n = MaxFields > 0 && MaxFields < count ? MaxFields : count;
  bool fullCompare = true;
  int result = 0;
  // The table whose events apply: the one the list's fields belong to (found
  // once per call), else the store's owner.
  TvynFieldOwner* table = nullptr;
  bool tableKnown = false;
  // A decompressed key value (only filled when OnDecompressField is assigned).
  std::vector<uint8_t> keyCopy;
  for (int i = 0; i < n; ++i) {
    db::TField* field = FieldList.Fields(i);
    TvynifoOptions options = FieldList.Options(i);
    if (Partial) options.Include(mtifoPartial);
    int ofs = FieldList.FieldOfs(i);
    if (ofs < 0) {
      // The list was built before the store laid the record out: take the
      // offset from the layout now; a field it does not cover compares equal.
      ofs = TvynFieldList::LaidOutOffset(*this, field);
      if (ofs < 0) continue;
    }
    const uint8_t* keySlot = KeyRecord->Data + ofs;
    const uint8_t* recSlot = ARecord->Data + ofs;
    const bool keyNull = keySlot[0] == 0;
    const bool recNull = recSlot[0] == 0;
    if (keyNull && options.Contains(mtifoIgnoreNull)) continue;

    if (keyNull || recNull) {
      if (!keyNull)
        result = -1;
      else if (!recNull)
        result = 1;
      else
        result = NullsUnequal ? -1 : 0;
      if (options.Contains(mtifoDescending)) result = -result;
    } else {
      if (!tableKnown) {
        table = CompareEventOwner(FieldList.FieldTable(i), *this);
        tableKnown = true;
      }
      const ValueReader reader{*this, table};
      bool keyFromHook = false;
      bool recFromHook = false;
      TvynValueRef key = reader.Read(KeyRecord, keySlot, field, keyFromHook);
      if (keyFromHook && key.Data != nullptr && key.Length > 0) {
        // The handler may reuse its result buffer for the record's value:
        // keep the key's bytes apart first.
        keyCopy.assign(key.Data, key.Data + key.Length);
        key.Data = keyCopy.data();
      }
      const TvynValueRef rec = reader.Read(ARecord, recSlot, field, recFromHook);
      if (table && table->OnCompareFields) {
        result = 0;
        table->OnCompareFields(table->HostTable(), field, key.Data, rec.Data, field->DataType(),
                               options, fullCompare, result);
      } else {
        result = CompareFieldValues(key, rec, field->DataType(), FLocaleID, options, fullCompare);
      }
    }
    if (result != 0) return result;
    if (!fullCompare) return 0;
  }
  return result;
}

}  // namespace vyn
