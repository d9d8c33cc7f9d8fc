/*
 * Decodes tagged values from a stream through a read-ahead buffer. FStreamPos is the stream
 * position just past the buffered bytes, so Position() is FStreamPos minus the unconsumed bytes,
 * and every read or skip checks its size against Remaining() before it touches the buffer or
 * allocates. The typed readers consume a tag and then its payload. CheckValue and SkipValue pass
 * over whole values through SkipPayload, which pushes nested containers onto a byte stack that
 * SkipFrames then drains. FixupPosition, run again by the destructor, hands the stream back
 * positioned at the first byte not yet consumed.
 */
#include "rtl/ValueReader.h"

#include <algorithm>
#include <cstring>

#include "rtl/CodePage.h"
#include "rtl/Exception.h"
#include "rtl/Extended.h"
#include "rtl/Utf.h"

namespace rtl {

namespace {

[[noreturn]] void ReadError() { throw EReadError(SReadError); }
[[noreturn]] void PropValueError() { throw EReadError(SInvalidPropertyValue); }

// Container frames of the iterative skipper.
enum : uint8_t {
  kFrameList,        // values until vaNull
  kFrameCollection,  // items until vaNull; an item is [integer] vaList props
  kFrameProperties,  // (1-byte-length name, value) pairs until vaNull
};

}  // namespace

// The buffer starts empty, so Position() equals the stream's position at construction; buffer
// sizes below kMinValueBufferSize are raised to it.
TValueReader::TValueReader(TStream& stream, int bufferSize, int64_t end)
    : FStream(stream),
      FBuffer(static_cast<size_t>(std::max(bufferSize, kMinValueBufferSize))),
      FStreamPos(stream.Position()) {
  FEnd = end < 0 ? stream.Size() : end;
  // An input that ends before it starts is simply empty.
  if (FEnd < FStreamPos) FEnd = FStreamPos;
}

TValueReader::~TValueReader() {
  try {
    FixupPosition();
  } catch (...) {
    // A destructor must not throw; FixupPosition reports errors when called.
  }
}

// With nothing read ahead, the stream already stands at FStreamPos, because Fill, the large-read
// path and SkipBytes all leave it there.
void TValueReader::FixupPosition() {
  if (FBufPos == FBufEnd) return;
  const int64_t pos = Position();
  // Example: FStreamPos 16484, FBufEnd 16384 and FBufPos 150 give pos 250, the first unconsumed
  // byte.
  FStream.Seek(pos, soBeginning);
  FStreamPos = pos;
  FBufPos = FBufEnd = 0;
}

void TValueReader::Fill() {
  // REQUIRES: FBufPos == FBufEnd
  const int64_t want = std::min<int64_t>(static_cast<int64_t>(FBuffer.size()), FEnd - FStreamPos);
  if (want <= 0) ReadError();
  const int64_t got = FStream.Read(FBuffer.data(), want);
  // A stream that shrank under the reader holds less than promised.
  if (got <= 0) ReadError();
  FBufPos = 0;
  FBufEnd = static_cast<size_t>(got);
  FStreamPos += got;
}

uint8_t TValueReader::ReadByte() {
  if (FBufPos == FBufEnd) Fill();
  return FBuffer[FBufPos++];
}

void TValueReader::Read(void* data, int64_t count) {
  if (count <= 0) return;
  // Checking this first means a read that is too long fails before any byte is consumed.
  if (count > Remaining()) ReadError();
  uint8_t* p = static_cast<uint8_t*>(data);
  const size_t buffered = FBufEnd - FBufPos;
  if (static_cast<uint64_t>(count) <= buffered) {
    std::memcpy(p, FBuffer.data() + FBufPos, static_cast<size_t>(count));
    FBufPos += static_cast<size_t>(count);
    return;
  }
  std::memcpy(p, FBuffer.data() + FBufPos, buffered);
  p += buffered;
  count -= static_cast<int64_t>(buffered);
  FBufPos = FBufEnd = 0;
  // What remains is at least a whole buffer, so it goes straight from the stream; FStreamPos
  // advances by the same amount, which keeps Position() exact.
  if (static_cast<uint64_t>(count) >= FBuffer.size()) {
    // Large reads bypass the buffer.
    FStream.ReadBuffer(p, count);
    FStreamPos += count;
    return;
  }
  Fill();
  // Fill can return fewer bytes than the buffer holds when the stream delivers less than it was
  // asked for.
  if (static_cast<uint64_t>(count) > FBufEnd) ReadError();
  std::memcpy(p, FBuffer.data(), static_cast<size_t>(count));
  FBufPos = static_cast<size_t>(count);
}

void TValueReader::SkipBytes(int64_t count) {
  if (count <= 0) return;
  if (count > Remaining()) ReadError();
  const size_t buffered = FBufEnd - FBufPos;
  if (static_cast<uint64_t>(count) <= buffered) {
    FBufPos += static_cast<size_t>(count);
    return;
  }
  // Example: 10 bytes buffered and count 30 move FStreamPos 20 bytes past the buffered data, and
  // the stream is then sought there.
  FStreamPos += count - static_cast<int64_t>(buffered);
  FBufPos = FBufEnd = 0;
  FStream.Seek(FStreamPos, soBeginning);
}

uint64_t TValueReader::ReadLE(int bytes) {
  uint8_t b[8];
  Read(b, bytes);
  uint64_t v = 0;
  // The last byte is the most significant: {0x34, 0x12} with bytes 2 gives 0x1234. bytes must not
  // exceed 8.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}

int64_t TValueReader::ReadLength(int unit) {
  // The length is a signed 32-bit value, so any value with the top bit set is rejected. Scaling it
  // in 64 bits cannot overflow, so 0x7FFFFFFF times 2 is checked against Remaining() and fails
  // before a caller allocates.
  const int32_t n = static_cast<int32_t>(ReadLE(4));
  if (n < 0) ReadError();
  const int64_t bytes = static_cast<int64_t>(n) * unit;
  if (bytes > Remaining()) ReadError();
  return bytes;
}

void TValueReader::ReadSignature() {
  uint8_t sig[sizeof kValueSignature];
  Read(sig, sizeof sig);
  if (std::memcmp(sig, kValueSignature, sizeof sig) != 0) throw EReadError(SInvalidImage);
}

TValueType TValueReader::NextValue() {
  // Peeks by filling without advancing FBufPos.
  if (FBufPos == FBufEnd) Fill();
  return static_cast<TValueType>(FBuffer[FBufPos]);
}

TValueType TValueReader::ReadValue() { return static_cast<TValueType>(ReadByte()); }

void TValueReader::CheckValue(TValueType expected) {
  const TValueType tag = ReadValue();
  if (tag == expected) return;
  // Skipping the whole mismatched value leaves the reader just after it when the error is raised.
  std::vector<uint8_t> frames;
  SkipPayload(tag, frames);
  SkipFrames(frames);
  PropValueError();
}

int32_t TValueReader::ReadInteger() {
  switch (ReadValue()) {
    // Narrowing to the signed width sign-extends: a payload byte of 0xFF reads as -1.
    case vaInt8: return static_cast<int8_t>(ReadLE(1));
    case vaInt16: return static_cast<int16_t>(ReadLE(2));
    case vaInt32: return static_cast<int32_t>(ReadLE(4));
    default: PropValueError();
  }
}

int64_t TValueReader::ReadInt64() {
  // Only vaInt64 is consumed here; every other tag is left for ReadInteger, which consumes it
  // itself.
  if (NextValue() == vaInt64) {
    ReadValue();
    return static_cast<int64_t>(ReadLE(8));
  }
  return ReadInteger();
}

bool TValueReader::ReadBoolean() {
  switch (ReadValue()) {
    case vaFalse: return false;
    case vaTrue: return true;
    default: PropValueError();
  }
}

long double TValueReader::ReadExtended() {
  // The tag is only peeked here, so each branch consumes it itself or hands it on to ReadInt64.
  switch (NextValue()) {
    case vaExtended: {
      ReadValue();
      uint8_t bytes[kExtendedSize];
      Read(bytes, kExtendedSize);
      return Extended80ToLongDouble(bytes);
    }
    case vaDouble: {
      ReadValue();
      const uint64_t bits = ReadLE(8);
      double d;
      // Copies the bits so the eight little-endian bytes are reinterpreted as an IEEE double.
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case vaInt64: case vaInt8: case vaInt16: case vaInt32:
      return static_cast<long double>(ReadInt64());
    default:
      // The tag is consumed but its payload is not skipped.
      ReadValue();
      PropValueError();
  }
}

String TValueReader::ReadString() {
  const TValueType tag = ReadValue();
  switch (tag) {
    case vaString:
    case vaLString: {
      const int64_t n = tag == vaString ? static_cast<int64_t>(ReadByte()) : ReadLength(1);
      // The length byte alone can claim up to 255 bytes, so it is checked against Remaining()
      // before allocating.
      if (n > Remaining()) ReadError();
      std::string bytes(static_cast<size_t>(n), '\0');
      Read(bytes.data(), n);
      return BlobBytesToText(bytes);
    }
    case vaWString: {
      const int64_t n = ReadLength(2);
      // ReadLength(2) returns a byte count, twice the unit count, so n / 2 is exact.
      String s(static_cast<size_t>(n / 2), u'\0');
      // Read in place, then fix the byte order (the units are little-endian).
      Read(s.data(), n);
      // Rebuilds each unit from its stored bytes with the first as the low byte, which gives the
      // little-endian value whatever the host's byte order.
      for (char16_t& c : s) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&c);
        c = static_cast<char16_t>(b[0] | (b[1] << 8));
      }
      return s;
    }
    case vaUTF8String: {
      const int64_t n = ReadLength(1);
      std::string bytes(static_cast<size_t>(n), '\0');
      Read(bytes.data(), n);
      return FromUtf8(bytes);
    }
    default:
      PropValueError();
  }
}

std::vector<uint8_t> TValueReader::ReadBinary() {
  if (ReadValue() != vaBinary) PropValueError();
  const int64_t n = ReadLength(1);
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  Read(bytes.data(), n);
  return bytes;
}

void TValueReader::SkipPayload(TValueType tag, std::vector<uint8_t>& frames) {
  switch (tag) {
    case vaNull: case vaFalse: case vaTrue: case vaNil:
      return;
    case vaList: frames.push_back(kFrameList); return;
    case vaCollection: frames.push_back(kFrameCollection); return;
    case vaInt8: SkipBytes(1); return;
    case vaInt16: SkipBytes(2); return;
    case vaInt32: case vaSingle: SkipBytes(4); return;
    case vaInt64: case vaDouble: case vaCurrency: case vaDate: SkipBytes(8); return;
    case vaExtended: SkipBytes(kExtendedSize); return;
    // The byte read first is the length to skip.
    case vaString: case vaIdent: SkipBytes(ReadByte()); return;
    case vaLString: case vaBinary: case vaUTF8String: SkipBytes(ReadLength(1)); return;
    case vaWString: SkipBytes(ReadLength(2)); return;
    case vaSet:
      // Element names (1-byte length + bytes) until an empty one.
      for (uint8_t n = ReadByte(); n != 0; n = ReadByte()) SkipBytes(n);
      return;
  }
  // Reached for every tag the switch does not list, including any above vaLastKnown.
  PropValueError();  // an unknown tag
}

void TValueReader::SkipValue() {
  std::vector<uint8_t> frames;
  SkipPayload(ReadValue(), frames);
  SkipFrames(frames);
}

void TValueReader::SkipFrames(std::vector<uint8_t>& frames) {
  // Nesting is tracked on an explicit stack, so forged input cannot exhaust
  // the call stack; the stack grows at most one byte per input byte.
  while (!frames.empty()) {
    switch (frames.back()) {
      case kFrameList: {
        const TValueType tag = ReadValue();
        if (tag == vaNull) frames.pop_back();
        else SkipPayload(tag, frames);
        break;
      }
      case kFrameCollection: {
        TValueType tag = ReadValue();
        if (tag == vaNull) {
          frames.pop_back();
          break;
        }
        // Integer tags never push a frame, so a throwaway stack is enough to skip an item's order
        // value.
        if (tag == vaInt8 || tag == vaInt16 || tag == vaInt32) {  // item order value
          std::vector<uint8_t> none;
          SkipPayload(tag, none);
          tag = ReadValue();
        }
        if (tag != vaList) PropValueError();
        frames.push_back(kFrameProperties);
        break;
      }
      case kFrameProperties: {
        const uint8_t n = ReadByte();
        // A name length of 0 is the byte vaNull, so it closes the property list instead of naming
        // a property.
        if (n == vaNull) {  // the closing vaNull, where a name length would be
          frames.pop_back();
          break;
        }
        SkipBytes(n);
        // A nested list or collection pushes its own frame, which the next loop pass drains before
        // this one resumes.
        SkipPayload(ReadValue(), frames);
        break;
      }
    }
  }
}

}  // namespace rtl
