// TvynBlobStream: reading a blob value into a memory stream and writing it back
// into the record buffer (see vynBlobStream.h for the contract).
#include "memtable/table/vynBlobStream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

#include "dataset/DataSet.h"
#include "dataset/FieldClasses.h"
#include "memtable/vynMemResEng.h"
#include "memtable/table/vynMemTableClass.h"
#include "rtl/ApplicationException.h"

namespace vyn {

TvynBlobStream::TvynBlobStream(db::TBlobField* Field, db::TBlobStreamMode Mode)
    : FField(Field),
      FDataSet(dynamic_cast<TvynCustomMemTable*>(Field->DataSet())),
      FMode(Mode),
      FFieldNo(Field->FieldNo()) {
  if (FDataSet == nullptr) throw EMemTableError(SInvalidArgument);
  TvynCommon& common = FDataSet->Common();
  auto g = common.Guard();

  if (Mode != db::bmRead) {
    if (!FDataSet->IgnoreReadOnly() && Field->ReadOnly())
      db::DatabaseErrorFmt(SFieldReadOnlyFmt, {Field->DisplayName()});
    const db::TDataSetState state = FDataSet->State();
    if (state != db::dsEdit && state != db::dsInsert) db::DatabaseError(SNotInEditModeText);
  }

  FWorkBuffer = FDataSet->CurrentRecordBuffer();
  if (FWorkBuffer == nullptr || !common.IsVarLengthField(Field)) {
    // Nothing to read or write: the stream stays empty and stores nothing.
    FWorkBuffer = nullptr;
    return;
  }
  FpWorkBufferField = common.GetFieldPointer(FWorkBuffer, Field);
  if (FWorkBuffer->RecordID >= 0) {
    FTableRecord = common.ResolveStoreRecord(FWorkBuffer->RecordID, FWorkBuffer->UniqueRecordID);
    if (FTableRecord != nullptr) FpTableRecordField = common.GetFieldPointer(FTableRecord, Field);
  }
  if (Mode == db::bmWrite)
    Truncate();
  else
    ReadBlobValue();
}

TvynBlobStream::~TvynBlobStream() {
  if (!FModified || FWorkBuffer == nullptr) return;
  try {
    // A buffer the table no longer edits (posted, cancelled, reused or freed)
    // must not receive the value.
    const db::TDataSetState state = FDataSet->State();
    if ((state != db::dsEdit && state != db::dsInsert) ||
        FDataSet->CurrentRecordBuffer() != FWorkBuffer)
      return;
    StoreBlobValue();
    FField->SetModified(true);
    FDataSet->DataEvent(db::deFieldChange, reinterpret_cast<intptr_t>(FField));
  } catch (...) {
    rtl::ApplicationHandleException(std::current_exception());
  }
}

uint32_t TvynBlobStream::WorkBufferBlock() const {
  return FpWorkBufferField != nullptr ? TvynCommon::SlotBlock(FpWorkBufferField) : 0;
}

int64_t TvynBlobStream::Write(const void* buffer, int64_t count) {
  // A blob value is mostly written once, in one piece: grow to what the write
  // needs (half again when growing, for a run of small writes) rather than by
  // the memory stream's 8 KiB grain, which would zero-fill kilobytes per value.
  if (count > 0 && FPosition >= 0) {
    const int64_t end = FPosition + count;
    const int64_t capacity = Capacity();
    if (end > capacity) FBuffer.resize(static_cast<size_t>(std::max(end, capacity + capacity / 2)));
  }
  const int64_t written = rtl::TMemoryStream::Write(buffer, count);
  if (FMode != db::bmRead) FModified = true;
  return written;
}

void TvynBlobStream::SetSize(int64_t newSize) {
  rtl::TMemoryStream::SetSize(newSize);
  if (FMode != db::bmRead) FModified = true;
}

void TvynBlobStream::Truncate() {
  rtl::TMemoryStream::SetSize(0);
  SetPosition(0);
  if (FpWorkBufferField != nullptr) {
    TvynBlocks& blocks = FDataSet->Common().Blocks();
    const TvynBlockRef old = WorkBufferBlock();
    TvynCommon::SetSlotBlock(FpWorkBufferField, 0);
    blocks.Free(old);
    FpWorkBufferField[0] = 0;
  }
  FModified = true;
}

void TvynBlobStream::ReadBlobValue() {
  TvynBlocks& blocks = FDataSet->Common().Blocks();
  TvynBlockRef ref = WorkBufferBlock();
  if (ref == 0) {
    if (FpWorkBufferField == nullptr || FpWorkBufferField[0] == 0) return;
    if (FpTableRecordField != nullptr && FTableRecord != FWorkBuffer)
      ref = TvynCommon::SlotBlock(FpTableRecordField);
  }
  const uint8_t* block = blocks.Get(ref);
  if (block == nullptr) return;
  const uint32_t length = TvynBlocks::Length(block);
  if (FDataSet->OnDecompressBlobStream) {
    rtl::TMemoryStream compressed;
    compressed.WriteBuffer(TvynBlocks::Bytes(block), length);
    compressed.SetPosition(0);
    FDataSet->OnDecompressBlobStream(FDataSet, &compressed, this);
  } else {
    // Exactly the value's size (the memory stream's own growth rounds up to 8 KiB).
    if (length > Capacity()) FBuffer.resize(length);
    rtl::TMemoryStream::SetSize(length);
    if (length > 0) std::memcpy(Memory(), TvynBlocks::Bytes(block), length);
  }
  SetPosition(0);
  // Loading is not a change of the value.
  FModified = false;
}

void TvynBlobStream::StoreBlobValue() {
  if (FpWorkBufferField == nullptr) return;
  TvynBlocks& blocks = FDataSet->Common().Blocks();
  const TvynBlockRef old = WorkBufferBlock();
  TvynCommon::SetSlotBlock(FpWorkBufferField, 0);
  blocks.Free(old);
  FpWorkBufferField[0] = 0;

  auto makeBlock = [&](const uint8_t* bytes, int64_t size) -> TvynBlockRef {
    if (size <= 0) return 0;
    if (size > std::numeric_limits<uint32_t>::max()) throw EMemTableFatalError("Out of memory");
    return blocks.AllocateCopy(bytes, static_cast<uint32_t>(size));
  };
  TvynBlockRef ref = 0;
  if (FDataSet->OnCompressBlobStream) {
    rtl::TMemoryStream compressed;
    SetPosition(0);
    FDataSet->OnCompressBlobStream(FDataSet, this, &compressed);
    ref = makeBlock(compressed.Memory(), compressed.Size());
  } else {
    ref = makeBlock(Memory(), Size());
  }
  TvynCommon::SetSlotBlock(FpWorkBufferField, ref);
  FpWorkBufferField[0] = ref != 0 ? 2 : 0;
}

}  // namespace vyn
