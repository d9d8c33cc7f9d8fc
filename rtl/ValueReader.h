// TValueReader: reads tagged values (see ValueTags.h) from a TStream through a
// buffer, checking every length against the end of its input.
//
// Input: the bytes from the stream's position at construction up to `end`
// (by default the stream's size then). Nothing past `end` is ever read.
//
// Accepted tags per kind of value:
//   integer  vaInt8, vaInt16, vaInt32 (ReadInt64 also vaInt64)
//   boolean  vaFalse, vaTrue
//   real     vaExtended; vaDouble; vaInt64 and vaInt8..vaInt32 (converted)
//   text     vaString and vaLString (bytes decoded in the system's single-byte
//            code page, see BlobBytesToText in CodePage.h), vaWString
//            (UTF-16LE), vaUTF8String (UTF-8)
// Errors (all EReadError):
//   "Stream read error"       the input ends before the value does, or a length
//                             claims more bytes than remain (checked before any
//                             allocation, so a forged length costs nothing)
//   "Invalid stream format"   ReadSignature found something other than "TPF0"
//   "Invalid property value"  a tag of the wrong kind, or an unknown tag. A wrong
//                             tag where a list begin or end was required is
//                             first skipped as a whole value (so reading can go
//                             on after the error).
//
// Position: the reader reads ahead into its buffer. Its destructor moves the
// stream back to just after the last byte consumed, so that a second reader (or
// any other code) continues exactly where this one stopped; FixupPosition()
// does the same explicitly and reports errors. The reader does not own the
// stream, which must outlive it.
//
// Not thread-safe: one thread uses a reader at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/Stream.h"
#include "rtl/StringTypes.h"
#include "rtl/ValueTags.h"

namespace rtl {

class TValueReader {
 public:
  // end < 0: the stream's size at construction.
  explicit TValueReader(TStream& stream, int bufferSize = kMinValueBufferSize,
                        int64_t end = -1);
  ~TValueReader();  // FixupPosition, swallowing any error

  TValueReader(const TValueReader&) = delete;
  TValueReader& operator=(const TValueReader&) = delete;

  int BufferSize() const { return static_cast<int>(FBuffer.size()); }
  // Stream position of the next byte to be consumed.
  int64_t Position() const { return FStreamPos - static_cast<int64_t>(FBufEnd - FBufPos); }
  // Bytes left before the end of the input.
  int64_t Remaining() const { return FEnd - Position(); }
  // Seeks the stream to Position() and drops the read-ahead.
  void FixupPosition();

  void ReadSignature();
  // The next tag, not consumed. "Stream read error" at the end of the input.
  TValueType NextValue();
  // The next tag, consumed (its payload is not).
  TValueType ReadValue();
  // True when the next tag is vaNull (the end of the current list).
  bool EndOfList() { return NextValue() == vaNull; }

  void ReadListBegin() { CheckValue(vaList); }
  void ReadListEnd() { CheckValue(vaNull); }
  int32_t ReadInteger();
  int64_t ReadInt64();
  bool ReadBoolean();
  long double ReadExtended();
  double ReadFloat() { return static_cast<double>(ReadExtended()); }
  String ReadString();
  // A vaBinary value's bytes.
  std::vector<uint8_t> ReadBinary();

  // Skips one whole value of any known tag; lists and collections are skipped
  // with everything they contain, however deep (no recursion).
  void SkipValue();

  // Raw access for formats that lay out bytes of their own.
  uint8_t ReadByte();
  // Reads exactly count bytes or raises "Stream read error" (nothing consumed).
  void Read(void* data, int64_t count);
  // Skips exactly count bytes or raises "Stream read error" (nothing consumed).
  void SkipBytes(int64_t count);

 private:
  // Consumes the next tag; when it is not `expected`, skips that value and
  // raises "Invalid property value".
  void CheckValue(TValueType expected);
  // Skips the payload of `tag` (already consumed); pushes container frames.
  void SkipPayload(TValueType tag, std::vector<uint8_t>& frames);
  // Skips the rest of every open container frame, innermost first.
  void SkipFrames(std::vector<uint8_t>& frames);
  // Makes at least one byte available in the buffer (input must remain).
  void Fill();
  uint64_t ReadLE(int bytes);
  // Reads a 4-byte length and checks that `unit` * length bytes remain.
  int64_t ReadLength(int unit);

  TStream& FStream;
  std::vector<uint8_t> FBuffer;
  size_t FBufPos = 0;      // next byte to consume
  size_t FBufEnd = 0;      // end of the valid bytes in FBuffer
  int64_t FStreamPos = 0;  // stream position of FBuffer[FBufEnd]
  int64_t FEnd = 0;        // end of the input (stream position)
};

}  // namespace rtl
