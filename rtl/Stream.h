// Byte streams: the abstract TStream and its memory, bytes and string kinds.
//
// A stream is a sequence of bytes with a current position. Read and Write move
// the position by the number of bytes transferred and return that number; they
// never raise for a short transfer. ReadBuffer and WriteBuffer are the checked
// forms: anything short of the full count raises EReadError "Stream read error"
// or EWriteError "Stream write error".
//
// Positions are 64-bit. The position may lie beyond the end of a stream (after
// a Seek or SetPosition past Size); a Read there transfers nothing and a Write
// there first fills the gap with zero bytes. A memory stream accepts a negative
// position and then transfers nothing either way; a file stream refuses one
// (EStreamError).
//
// SetSize truncates or extends (with zero bytes); the position is kept, except
// that a position beyond the new size moves to the new end.
//
// Streams are not thread-safe; one thread uses a stream at a time.
// The file stream lives in rtl/FileStream.h (included at the end).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/StringTypes.h"

namespace rtl {

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  virtual ~TStream();

  // Transfer up to count bytes at the position; return the number transferred
  // (0 at or beyond the end, or for count <= 0).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Move the position; return the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  virtual int64_t Size();
  // The base does nothing (a stream whose size cannot be set).
  virtual void SetSize(int64_t newSize);

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }

  // Checked transfers: raise EReadError / EWriteError unless all count bytes move.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);

  // Copies count bytes from source's position into this stream. A count of 0
  // or less copies the whole source from its start. Raises EReadError when the
  // source holds fewer bytes, EWriteError when this stream takes fewer.
  // Returns the number of bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);

 protected:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
};

// A stream over one contiguous block of memory that the stream owns.
//
// Invariants: 0 <= FSize <= FBuffer.size() (the capacity); bytes in
// [FSize, capacity) are unspecified and never read. Memory() is valid until
// the next call that changes the size or capacity.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return FSize; }
  void SetSize(int64_t newSize) override;

  // The first Size() bytes of the stream (may be null when nothing was ever held).
  uint8_t* Memory() { return FBuffer.data(); }
  const uint8_t* Memory() const { return FBuffer.data(); }
  int64_t Capacity() const { return static_cast<int64_t>(FBuffer.size()); }
  void SetCapacity(int64_t newCapacity);

  // Size and position become 0 and the memory is released.
  void Clear();
  // Replace the contents by the whole of source (from its start); position 0.
  void LoadFromStream(TStream& source);
  // Write all bytes into dest at dest's position (this stream's position is untouched).
  void SaveToStream(TStream& dest) const;
  void LoadFromFile(const String& fileName);
  void SaveToFile(const String& fileName) const;

 protected:
  // Grow the capacity so that at least `needed` bytes fit.
  void Reserve(int64_t needed);

  std::vector<uint8_t> FBuffer;  // size() is the capacity
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

// A memory stream that starts from a given byte array and hands its bytes back.
class TBytesStream : public TMemoryStream {
 public:
  TBytesStream() = default;
  explicit TBytesStream(const std::vector<uint8_t>& bytes);
  // A copy of the Size() bytes of the stream.
  std::vector<uint8_t> Bytes() const;
};

// How a TStringStream turns text into bytes and back.
//   teUTF8    - UTF-8 (the default);
//   teUTF16LE - two bytes per UTF-16 code unit, low byte first;
//   teLatin1  - one byte per character, codes 0-255 (others become '?');
//               every byte value survives a round trip.
// Other code pages are the caller's business: write the converted bytes with
// the byte constructor and read DataBytes().
enum class TTextEncoding { teUTF8, teUTF16LE, teLatin1 };

// A memory stream of text bytes.
class TStringStream : public TBytesStream {
 public:
  TStringStream();
  explicit TStringStream(StringView text, TTextEncoding encoding = TTextEncoding::teUTF8);
  // Raw bytes, taken as they are (the encoding says how DataString reads them).
  explicit TStringStream(const std::string& bytes, TTextEncoding encoding = TTextEncoding::teUTF8);

  TTextEncoding Encoding() const { return FEncoding; }
  // The whole contents decoded as text (an odd trailing byte of UTF-16 is dropped).
  String DataString() const;
  // The whole contents as raw bytes.
  std::string DataBytes() const;
  // Encode text and write it at the position.
  void WriteString(StringView text);
  // Read count bytes from the position (fewer at the end) and decode them.
  String ReadString(int64_t count);

 private:
  TTextEncoding FEncoding;
};

// Text <-> bytes in the encodings above (shared by TStringStream and its users).
std::string EncodeText(StringView text, TTextEncoding encoding);
String DecodeText(const uint8_t* bytes, size_t count, TTextEncoding encoding);

}  // namespace rtl

// Users of Stream.h also get the file stream.
#include "rtl/FileStream.h"
