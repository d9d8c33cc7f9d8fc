// TValueWriter: writes tagged values (see ValueTags.h) into a TStream through
// a buffer.
//
// Encoding rules (the bytes are fixed; buffering never changes them):
//   integer  the smallest of int8 / int16 / int32 that holds the value; a value
//            outside the signed 32-bit range is written as vaInt64 (8 bytes)
//   boolean  vaFalse / vaTrue
//   real     vaExtended and the 80-bit extended form (1.0 is
//            05 00 00 00 00 00 00 00 80 FF 3F)
//   text     with u = UTF-8 form and c = UTF-16 unit count:
//              bytes(u) >= 2c        -> vaWString, c, UTF-16LE units
//              else u has a byte>7F  -> vaUTF8String, bytes(u), u
//              else bytes(u) <= 255  -> vaString, 1-byte length, u
//              else                  -> vaLString, 4-byte length, u
//            (so the empty text is 12 00 00 00 00); a text with an unpaired
//            surrogate always takes vaWString, the only form that keeps it
//
// Buffering: bytes collect in a buffer of BufferSize bytes (never less than
// kMinValueBufferSize) and go to the stream when the buffer is full and on
// FlushBuffer. Position() counts buffered bytes too.
//
// Ownership and errors: the writer does not own the stream, which must outlive
// it. Stream errors (EWriteError ...) surface from the write that fills the
// buffer or from FlushBuffer. The destructor flushes too, but a destructor must
// not throw: it swallows a failing flush, so a caller that wants to hear about
// errors calls FlushBuffer() itself before letting the writer go.
//
// Not thread-safe: one thread uses a writer at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "rtl/Stream.h"
#include "rtl/StringTypes.h"
#include "rtl/ValueTags.h"

namespace rtl {

class TValueWriter {
 public:
  // The stream is written from its current position.
  explicit TValueWriter(TStream& stream, int bufferSize = kMinValueBufferSize);
  ~TValueWriter();  // best-effort flush; never throws

  TValueWriter(const TValueWriter&) = delete;
  TValueWriter& operator=(const TValueWriter&) = delete;

  int BufferSize() const { return static_cast<int>(FBuffer.size()); }
  // Where the next byte lands in the stream: the stream's position plus the
  // bytes waiting in the buffer.
  int64_t Position() const { return FStreamPos + FBufPos; }

  // Hands the buffered bytes to the stream. Raises the stream's write error
  // when the stream takes fewer bytes (the buffer is then emptied anyway).
  void FlushBuffer();

  void WriteSignature();
  void WriteListBegin() { WriteTag(vaList); }
  void WriteListEnd() { WriteTag(vaNull); }
  void WriteInteger(int64_t value);
  void WriteBoolean(bool value) { WriteTag(value ? vaTrue : vaFalse); }
  // Both write vaExtended; a double converts to extended exactly.
  void WriteFloat(double value);
  void WriteExtended(long double value);
  void WriteString(StringView value);
  // A vaBinary value: 4-byte length then the bytes.
  void WriteBinary(const void* data, int64_t count);

  // Raw access for formats that lay out bytes of their own.
  void WriteTag(TValueType tag) { WriteByte(static_cast<uint8_t>(tag)); }
  void WriteByte(uint8_t b) {
    if (FBufPos == FBuffer.size()) FlushBuffer();
    FBuffer[FBufPos++] = b;
  }
  // Bytes that fit the buffer's free room are copied there here (most
  // values); the rest takes WriteThrough.
  void Write(const void* data, int64_t count) {
    if (count > 0 && static_cast<uint64_t>(count) < FBuffer.size() - FBufPos) {
      std::memcpy(FBuffer.data() + FBufPos, data, static_cast<size_t>(count));
      FBufPos += static_cast<size_t>(count);
      return;
    }
    WriteThrough(data, count);
  }

 private:
  void WriteThrough(const void* data, int64_t count);
  void WriteLE(uint64_t value, int bytes);

  TStream& FStream;
  std::vector<uint8_t> FBuffer;  // size() is the buffer size
  size_t FBufPos = 0;            // bytes waiting in FBuffer
  int64_t FStreamPos = 0;        // stream position of FBuffer[0]
};

}  // namespace rtl
