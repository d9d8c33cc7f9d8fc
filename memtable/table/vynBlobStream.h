// TvynBlobStream: the stream through which a memory table's blob value is read
// and written (TvynCustomMemTable::CreateBlobStream makes one).
//
// The stream is a memory stream holding a copy of the value. Creating it loads
// the value (bmRead, bmReadWrite) or empties it (bmWrite). Writing marks the
// stream modified; destroying a modified stream stores its bytes as the value
// of the record buffer it was made for (a new block in the buffer's slot, null
// when empty), marks the field modified and sends a field-change event. The
// store record receives the value only when the record is posted.
//
// A blob slot is 5 bytes: the null byte, then the 4-byte handle of the value's
// block (vynCommon.h). A fetched buffer's slot has no block of its own: its
// value is the block of the store record it was fetched from.
//
// Lifetime: REQUIRES the stream to be destroyed before its table closes or
// moves to another record buffer. The destructor stores only while the table
// is still editing and the buffer is still the one its field access works on
// (a stream that outlives its edit stores nothing), and never throws:
// an exception there goes to the application's exception handler
// (rtl/ApplicationException.h) or is dropped.
//
// Locking: creation (reading the value) runs under the store lock; writing
// back touches only the table's own record buffer and runs without it.
#pragma once

#include <cstdint>

#include "dataset/DBTypes.h"
#include "memtable/vynMemTypes.h"
#include "rtl/Stream.h"

namespace db {
class TBlobField;
}

namespace vyn {

class TvynCustomMemTable;

class TvynBlobStream : public rtl::TMemoryStream {
 public:
  // Raises "Field %s is read only" / "Dataset is not in edit mode." (no
  // component) for a write mode the table does not allow at the moment.
  TvynBlobStream(db::TBlobField* Field, db::TBlobStreamMode Mode);
  ~TvynBlobStream() override;

  int64_t Write(const void* buffer, int64_t count) override;
  // A size change in a write mode is a change of the value.
  void SetSize(int64_t newSize) override;
  // Empties the value: the stream, the buffer's own block and its null byte.
  void Truncate();

  bool Modified() const { return FModified; }
  db::TBlobStreamMode Mode() const { return FMode; }

 private:
  void ReadBlobValue();
  void StoreBlobValue();
  // The block the work buffer's slot holds (0 = none).
  uint32_t WorkBufferBlock() const;

  PvynRecord FWorkBuffer = nullptr;   // the record buffer the stream works on
  PvynRecord FTableRecord = nullptr;  // the store record behind it, or none
  db::TBlobField* FField;
  TvynCustomMemTable* FDataSet;
  db::TBlobStreamMode FMode;
  int32_t FFieldNo;
  bool FModified = false;
  // The field's slot (null byte; the block handle follows it) in the work
  // buffer and in the store record; null when there is no such record.
  uint8_t* FpWorkBufferField = nullptr;
  uint8_t* FpTableRecordField = nullptr;
};

}  // namespace vyn
