// The tags of the tagged-value encoding: the one place they are defined.
//
// A tagged value is a tag byte followed by its payload; multi-byte numbers are
// little-endian. A stream of tagged values begins with the 4-byte signature
// "TPF0". The writer (ValueWriter.h) emits only the tags marked "written";
// the reader (ValueReader.h) understands every tag below, at least well enough
// to skip it.
//
// | tag  | name       | payload                                   | written |
// |------|------------|-------------------------------------------|---------|
// | 0x00 | vaNull     | none: closes a list                       | yes     |
// | 0x01 | vaList     | none: opens a list of values              | yes     |
// | 0x02 | vaInt8     | 1 byte, signed                            | yes     |
// | 0x03 | vaInt16    | 2 bytes, signed                           | yes     |
// | 0x04 | vaInt32    | 4 bytes, signed                           | yes     |
// | 0x05 | vaExtended | 10 bytes, 80-bit extended real            | yes     |
// | 0x06 | vaString   | 1-byte length n, n single-byte chars      | yes     |
// | 0x07 | vaIdent    | 1-byte length n, n bytes                  | no      |
// | 0x08 | vaFalse    | none                                      | yes     |
// | 0x09 | vaTrue     | none                                      | yes     |
// | 0x0A | vaBinary   | 4-byte length n, n bytes                  | no      |
// | 0x0B | vaSet      | idents (1-byte length + bytes) until ""   | no      |
// | 0x0C | vaLString  | 4-byte length n, n single-byte chars      | yes     |
// | 0x0D | vaNil      | none                                      | no      |
// | 0x0E | vaCollection | items until vaNull (see SkipValue)      | no      |
// | 0x0F | vaSingle   | 4 bytes, IEEE single                      | no      |
// | 0x10 | vaCurrency | 8 bytes, int64 scaled by 10000            | no      |
// | 0x11 | vaDate     | 8 bytes, IEEE double                      | no      |
// | 0x12 | vaWString  | 4-byte unit count n, 2n bytes UTF-16LE    | yes     |
// | 0x13 | vaInt64    | 8 bytes, signed                           | yes (*) |
// | 0x14 | vaUTF8String | 4-byte length n, n bytes UTF-8          | yes     |
// | 0x15 | vaDouble   | 8 bytes, IEEE double                      | no      |
//
// (*) only for integers outside the signed 32-bit range.
#pragma once

#include <cstdint>

namespace rtl {

enum TValueType : uint8_t {
  vaNull = 0x00,
  vaList = 0x01,
  vaInt8 = 0x02,
  vaInt16 = 0x03,
  vaInt32 = 0x04,
  vaExtended = 0x05,
  vaString = 0x06,
  vaIdent = 0x07,
  vaFalse = 0x08,
  vaTrue = 0x09,
  vaBinary = 0x0A,
  vaSet = 0x0B,
  vaLString = 0x0C,
  vaNil = 0x0D,
  vaCollection = 0x0E,
  vaSingle = 0x0F,
  vaCurrency = 0x10,
  vaDate = 0x11,
  vaWString = 0x12,
  vaInt64 = 0x13,
  vaUTF8String = 0x14,
  vaDouble = 0x15,
};

// The highest tag the reader knows; anything above is malformed input.
inline constexpr uint8_t vaLastKnown = vaDouble;

// The 4 signature bytes that open a stream of tagged values.
inline constexpr uint8_t kValueSignature[4] = {0x54, 0x50, 0x46, 0x30};  // "TPF0"

// Bytes of the 80-bit extended real payload of vaExtended.
inline constexpr int kExtendedSize = 10;

// Smallest buffer the writer and reader use; smaller requests are raised to it.
inline constexpr int kMinValueBufferSize = 16384;

}  // namespace rtl
