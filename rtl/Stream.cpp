/*
 * Implements the byte streams. TStream builds Size, the checked ReadBuffer/WriteBuffer and
 * CopyFrom on top of the virtual Read, Write and Seek. TMemoryStream keeps its bytes in a vector
 * whose size is the capacity, with FSize marking the end of the data and FPosition free to lie
 * anywhere, even below 0 or past FSize. TBytesStream and TStringStream reuse that storage. The
 * string stream turns text into bytes and back with EncodeText/DecodeText in its constructors,
 * WriteString, DataString and ReadString.
 */
#include "rtl/Stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "rtl/Exception.h"
#include "rtl/Utf.h"

namespace rtl {

// ---- TStream ---------------------------------------------------------------

TStream::~TStream() = default;

// Saves the position, seeks to the end to learn the size, then seeks back, so asking for the size
// leaves the position where it was.
int64_t TStream::Size() {
  const int64_t pos = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

// Any requested size is ignored here.
void TStream::SetSize(int64_t) {}

// A count of zero or less returns without calling Read at all.
void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count <= 0) return;
  if (Read(buffer, count) != count) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count <= 0) return;
  if (Write(buffer, count) != count) throw EWriteError(SWriteError);
}

// With count <= 0 the source is rewound and the whole of it is copied. For example, a 10-byte
// source at position 4 copies all 10 bytes.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count <= 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // A memory source is written straight from its block (not when it is this
  // stream: the write may move the block being read).
  auto* mem = dynamic_cast<TMemoryStream*>(&source);
  if (mem != nullptr && static_cast<TStream*>(mem) != this) {
    const int64_t pos = mem->Position();
    // A negative source position counts as nothing available. With Size 10, position 7 and count
    // 5, avail is 3 and EReadError is raised before anything is written.
    const int64_t avail = pos >= 0 ? std::max<int64_t>(0, mem->Size() - pos) : 0;
    if (avail < count) throw EReadError(SReadError);
    WriteBuffer(mem->Memory() + pos, count);
    // Advances the source as a real read would.
    mem->Seek(count, soCurrent);
    return count;
  }
  // Here count <= 0 doubles the stream: a 10-byte stream is rewound, read to its end, then written
  // again from position 10, giving 20 bytes.
  if (&source == this) {
    // Copying a stream into itself: read the whole range first, then write it
    // at the position where the read stopped.
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    ReadBuffer(bytes.data(), count);
    WriteBuffer(bytes.data(), count);
    return count;
  }
  constexpr int64_t kMaxChunk = 64 * 1024;
  // Caps the buffer at 64 KiB. A small copy allocates only count bytes. Chunks already written
  // stay written if a later ReadBuffer raises.
  const int64_t chunk = std::min(count, kMaxChunk);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(chunk)]);
  int64_t left = count;
  while (left > 0) {
    const int64_t n = std::min(left, chunk);
    source.ReadBuffer(buffer.get(), n);
    WriteBuffer(buffer.get(), n);
    left -= n;
  }
  return count;
}

// ---- TMemoryStream ---------------------------------------------------------

TMemoryStream::~TMemoryStream() = default;

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Nothing is read at a negative position or at or past the end. With FSize 10, FPosition 8 and
  // count 5, only 2 bytes are copied.
  if (count <= 0 || FPosition < 0 || FPosition >= FSize) return 0;
  const int64_t n = std::min(count, FSize - FPosition);
  std::memcpy(buffer, FBuffer.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || FPosition < 0) return 0;
  const int64_t end = FPosition + count;
  // With FSize 4, FPosition 6 and count 2, this calls Reserve(8), zeroes bytes 4 and 5, and sets
  // FSize to 8.
  if (end > FSize) {
    Reserve(end);
    // A gap left by seeking past the end reads as zeros.
    if (FPosition > FSize)
      std::memset(FBuffer.data() + FSize, 0, static_cast<size_t>(FPosition - FSize));
    FSize = end;
  }
  std::memcpy(FBuffer.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  // No bounds are checked, so negative or past-the-end positions are kept for Read and Write to
  // deal with.
  switch (origin) {
    case soBeginning: FPosition = offset; break;
    case soCurrent: FPosition += offset; break;
    case soEnd: FPosition = FSize + offset; break;
  }
  return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) newSize = 0;
  // Growth zero-fills the new bytes. Shrinking keeps the capacity and only moves FSize.
  if (newSize > FSize) {
    Reserve(newSize);
    std::memset(FBuffer.data() + FSize, 0, static_cast<size_t>(newSize - FSize));
  }
  FSize = newSize;
  if (FPosition > FSize) FPosition = FSize;
}

void TMemoryStream::SetCapacity(int64_t newCapacity) {
  // Never cuts below FSize, so the data survives. shrink_to_fit is only a non-binding request.
  if (newCapacity < FSize) newCapacity = FSize;
  FBuffer.resize(static_cast<size_t>(newCapacity));
  FBuffer.shrink_to_fit();
}

void TMemoryStream::Reserve(int64_t needed) {
  const int64_t cap = Capacity();
  if (needed <= cap) return;
  // Grow by half again (at least to the next 8 KiB) so that a run of small
  // writes costs amortised constant time.
  constexpr int64_t kGrain = 8192;
  // With capacity 10000 and needed 10001, want is max(10001, 15000) = 15000, rounded up to 16384.
  // From an empty buffer, needed 5 gives 8192.
  int64_t want = std::max(needed, cap + cap / 2);
  want = (want + kGrain - 1) / kGrain * kGrain;
  FBuffer.resize(static_cast<size_t>(want));
}

void TMemoryStream::Clear() {
  // Swapping with an empty vector frees the storage, which clear() alone would not.
  std::vector<uint8_t>().swap(FBuffer);
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  const int64_t size = source.Size();
  // Sizes the block first so the source bytes can be read straight into it. A short source raises
  // EReadError through ReadBuffer.
  SetSize(size);
  if (size > 0) source.ReadBuffer(FBuffer.data(), size);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) const {
  // Writes only the FSize bytes of data, never the spare capacity.
  if (FSize > 0) dest.WriteBuffer(FBuffer.data(), FSize);
}

void TMemoryStream::LoadFromFile(const String& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const String& fileName) const {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

// ---- TBytesStream ----------------------------------------------------------

TBytesStream::TBytesStream(const std::vector<uint8_t>& bytes) {
  // The capacity equals the byte count and the position stays 0.
  FBuffer = bytes;
  FSize = static_cast<int64_t>(bytes.size());
}

std::vector<uint8_t> TBytesStream::Bytes() const {
  // Copies only the first FSize bytes, leaving out any spare capacity.
  return std::vector<uint8_t>(FBuffer.begin(), FBuffer.begin() + FSize);
}

// ---- text encodings --------------------------------------------------------

std::string EncodeText(StringView text, TTextEncoding encoding) {
  std::string out;
  switch (encoding) {
    case TTextEncoding::teUTF8:
      return ToUtf8(text);
    case TTextEncoding::teUTF16LE:
      // Each UTF-16 unit becomes two bytes, low byte first: u'A' (0x0041) gives 0x41 then 0x00.
      // Surrogates are written unit by unit.
      out.reserve(text.size() * 2);
      for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
      }
      return out;
    case TTextEncoding::teLatin1:
      out.reserve(text.size());
      // Units above 0xFF become '?', so only codes 0 to 255 survive a round trip.
      for (char16_t c : text) out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
      return out;
  }
  return out;
}

String DecodeText(const uint8_t* bytes, size_t count, TTextEncoding encoding) {
  String out;
  switch (encoding) {
    case TTextEncoding::teUTF8:
      return FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes), count));
    case TTextEncoding::teUTF16LE:
      out.reserve(count / 2);
      // The i + 1 < count test drops an odd trailing byte, so 5 bytes give 2 units.
      for (size_t i = 0; i + 1 < count; i += 2)
        out.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
      return out;
    case TTextEncoding::teLatin1:
      out.reserve(count);
      // Each byte becomes the code point of the same value, so no byte value is lost.
      for (size_t i = 0; i < count; ++i) out.push_back(static_cast<char16_t>(bytes[i]));
      return out;
  }
  return out;
}

// ---- TStringStream ---------------------------------------------------------

TStringStream::TStringStream() : FEncoding(TTextEncoding::teUTF8) {}

TStringStream::TStringStream(StringView text, TTextEncoding encoding) : FEncoding(encoding) {
  const std::string bytes = EncodeText(text, encoding);
  // Writing goes through Write, which grows the block. The rewind afterwards makes reads start at
  // the first byte.
  WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  FPosition = 0;
}

TStringStream::TStringStream(const std::string& bytes, TTextEncoding encoding) : FEncoding(encoding) {
  // The bytes are stored unchecked; the encoding is applied only when they are decoded.
  WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  FPosition = 0;
}

String TStringStream::DataString() const {
  // Decodes all FSize bytes whatever the current position is.
  return DecodeText(FBuffer.data(), static_cast<size_t>(FSize), FEncoding);
}

std::string TStringStream::DataBytes() const {
  return std::string(reinterpret_cast<const char*>(FBuffer.data()), static_cast<size_t>(FSize));
}

void TStringStream::WriteString(StringView text) {
  const std::string bytes = EncodeText(text, FEncoding);
  WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// count is in bytes, not characters. In UTF-16LE a count of 3 decodes one unit yet still advances
// the position by 3.
String TStringStream::ReadString(int64_t count) {
  if (count <= 0 || FPosition < 0 || FPosition >= FSize) return String();
  const int64_t n = std::min(count, FSize - FPosition);
  String s = DecodeText(FBuffer.data() + FPosition, static_cast<size_t>(n), FEncoding);
  FPosition += n;
  return s;
}

}  // namespace rtl
