// The canonical filter expression: a self-contained little-endian byte buffer of
// nodes and literals. TExprParser writes it (TExprBufferWriter); the engine's
// evaluator reads it (TExprBufferView). This header is the one place that
// defines its node classes, operator codes, constant type codes and offsets.
//
// Layout (all integers little-endian, all offsets in bytes):
//
//   Header, 10 bytes
//   +--------+-------+------------------------------+----------------------------+
//   | offset | width | meaning                      | value written              |
//   +--------+-------+------------------------------+----------------------------+
//   |   0    |  u16  | format version               | 2                          |
//   |   2    |  u16  | total size of the buffer     | 10 + nodes + literals      |
//   |   4    |  u16  | node count                   | 0xFFFF (not kept)          |
//   |   6    |  u16  | start of the node area       | 10                         |
//   |   8    |  u16  | start of the literal area    | 10 + size of the node area |
//   +--------+-------+------------------------------+----------------------------+
//
//   Node area: nodes back to back. A node is
//     u32 node class | u32 operator (TCANOperator) | u16 operand * n
//   Node offsets (in operands) count from the start of the node area; the root
//   is the node at offset 0, because every node is written before its operands.
//
//   +-------+-----------+----------------------------------+--------------------------------+
//   | class | size      | operators                        | operands, in order             |
//   +-------+-----------+----------------------------------+--------------------------------+
//   |  1    | 10        | ISBLANK NOTBLANK NOT             | operand node                   |
//   |  2    | 12        | EQ NE GT LT GE LE AND OR ADD SUB | left node, right node          |
//   |       |           | MUL DIV LIKE IN                  | (IN: first list-element node)  |
//   |  3    | 16        | EQ NE LIKE                       | case-insensitive (1/0), partial|
//   |       |           |                                  | length (0 = whole), field node,|
//   |       |           |                                  | string constant node           |
//   |  4    | 12        | FIELD2                           | field number (1-based),        |
//   |       |           |                                  | literal offset of the name     |
//   |  5    | 14        | CONST2                           | type code, size, literal offset|
//   | 10    | 12        | FUNC2                            | literal offset of the name,    |
//   |       |           |                                  | first list element (0 = none)  |
//   | 11    | 12        | LISTELEM2                        | element node, next list element|
//   |       |           |                                  | (0 = last)                     |
//   +-------+-----------+----------------------------------+--------------------------------+
//
//   Literal area: runs from its start to the end of the buffer; literal offsets
//   count from its start. A field name takes a 257-byte slot: the name as
//   written, null-terminated ANSI, zero-filled after the terminator. A function
//   name is null-terminated ANSI. Constant values, by type code:
//
//   +-------+------------+-----------------------------------------------------+
//   | code  | size       | value                                               |
//   +-------+------------+-----------------------------------------------------+
//   |   1   | len + 1    | null-terminated ANSI text, at most 255 bytes        |
//   |   2   | 2          | i16                                                 |
//   |   3   | 4          | i32                                                 |
//   |   4   | 2          | u16                                                 |
//   |   5   | 2          | u16, 0 = False                                      |
//   |   6   | 8          | IEEE double                                         |
//   |   8   | 18         | BCD: precision, sign-and-places, 16 packed bytes    |
//   |   9   | 4          | i32 day number (days since 0001-01-01, plus one)    |
//   |  10   | 4          | i32 milliseconds since midnight                     |
//   |  11   | 8          | double: day number * 86400000 + ms of the day       |
//   |  25   | 8          | i64                                                 |
//   |  36   | 16         | SQL time stamp: y m d h n s (i16/u16) + u32 ms      |
//   |  42   | 8          | u64 (reader takes the low 32 bits, unsigned)        |
//   |  43   | 2          | value in the low byte, 8-bit signed                 |
//   |  44   | 2          | value in the low byte, 8-bit unsigned               |
//   | 4103  | 2 + 2*len  | u16 byte length, then UTF-16 code units, no NUL     |
//   +-------+------------+-----------------------------------------------------+
//
// Invariants of a buffer made by TExprBufferWriter: total size <= 65535; every
// operand that names a node or literal lies inside its area.
// TExprBufferView checks every read against the end of the buffer, so a
// damaged buffer raises EExprBufferError instead of reading past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "rtl/Exception.h"

namespace db {

// Node classes.
enum TNodeClass : uint32_t {
  nodeNULL = 0,
  nodeUNARY = 1,
  nodeBINARY = 2,
  nodeCOMPARE = 3,
  nodeFIELD = 4,
  nodeCONST = 5,
  nodeTUPLE = 6,
  nodeCONTINUE = 7,
  nodeUDF = 8,
  nodeLIST = 9,
  nodeFUNC = 10,
  nodeLISTELEM = 11,
};

// Operators, with the platform's ordinals.
enum TCANOperator : uint32_t {
  coNOTDEFINED = 0,
  coISBLANK = 1,
  coNOTBLANK = 2,
  coEQ = 3,
  coNE = 4,
  coGT = 5,
  coLT = 6,
  coGE = 7,
  coLE = 8,
  coNOT = 9,
  coAND = 10,
  coOR = 11,
  coTUPLE2 = 12,
  coFIELD2 = 13,
  coCONST2 = 14,
  coMINUS = 15,
  coADD = 16,
  coSUB = 17,
  coMUL = 18,
  coDIV = 19,
  coMOD = 20,
  coREM = 21,
  coSUM = 22,
  coCOUNT = 23,
  coMIN = 24,
  coMAX = 25,
  coAVG = 26,
  coCONT = 27,
  coUDF2 = 28,
  coCONTINUE2 = 29,
  coLIKE = 30,
  coIN = 31,
  coLIST2 = 32,
  coUPPER = 33,
  coLOWER = 34,
  coFUNC2 = 35,
  coLISTELEM2 = 36,
  coASSIGN = 37,
};

// Constant type codes written by the parser (see the table above). The reader
// also accepts a few more (7, 14, 23, 37, 40, 41, 45); those are the engine's
// business.
enum TExprConstType : uint16_t {
  ectString = 1,
  ectSmallint = 2,
  ectInteger = 3,
  ectWord = 4,
  ectBoolean = 5,
  ectFloat = 6,
  ectBCD = 8,
  ectDate = 9,
  ectTime = 10,
  ectDateTime = 11,
  ectLargeint = 25,
  ectTimeStamp = 36,
  ectLongWord = 42,
  ectShortint = 43,
  ectByte = 44,
  ectWideString = 4103,
};

inline constexpr uint16_t kExprVersion = 2;
inline constexpr size_t kExprHeaderSize = 10;
inline constexpr size_t kExprMaxSize = 0xFFFF;
// Header field offsets.
inline constexpr size_t kExprHdrVersion = 0;
inline constexpr size_t kExprHdrTotalSize = 2;
inline constexpr size_t kExprHdrNodeCount = 4;
inline constexpr size_t kExprHdrNodeStart = 6;
inline constexpr size_t kExprHdrLiteralStart = 8;
inline constexpr uint16_t kExprNodeCountNotKept = 0xFFFF;
// A node: 4-byte class, 4-byte operator, then 2-byte operands.
inline constexpr size_t kExprNodeHeaderSize = 8;
inline constexpr size_t kExprOperandSize = 2;
// The slot a field name takes in the literal area.
inline constexpr size_t kExprFieldNameSlot = 257;
// Longest ANSI text of a string constant, in bytes (without the terminator).
inline constexpr size_t kExprMaxStringConst = 255;
// Size of a BCD constant: precision, sign-and-places, 16 bytes of digits.
inline constexpr size_t kExprBcdSize = 18;
inline constexpr uint8_t kExprBcdPrecision = 32;

// Operand counts of the node classes the parser writes (0 for other classes).
constexpr int ExprOperandCount(uint32_t nodeClass) {
  switch (nodeClass) {
    case nodeUNARY: return 1;
    case nodeBINARY: return 2;
    case nodeCOMPARE: return 4;
    case nodeFIELD: return 2;
    case nodeCONST: return 3;
    case nodeFUNC: return 2;
    case nodeLISTELEM: return 2;
    default: return 0;
  }
}

// A damaged buffer: a read beyond its end, a bad header.
class EExprBufferError : public rtl::Exception {
 public:
  using Exception::Exception;
};

// Appends nodes and literals and joins them behind the header. Node and
// literal offsets returned are relative to their areas.
class TExprBufferWriter {
 public:
  // Appends a node with `operandCount` zeroed operands; returns its offset.
  size_t PutNode(TNodeClass nodeClass, TCANOperator op, int operandCount);
  // REQUIRES: `node` was returned by PutNode and i < its operand count.
  void SetOperand(size_t node, int i, uint16_t value);
  // Appends `size` bytes (zero-filled past `bytes.size()`); returns the offset.
  size_t PutLiteral(std::string_view bytes, size_t size);
  size_t PutLiteral(std::string_view bytes) { return PutLiteral(bytes, bytes.size()); }
  size_t NodeAreaSize() const { return FNodes.size(); }
  size_t LiteralAreaSize() const { return FLiterals.size(); }
  // The finished buffer. Raises EExprBufferError when it would exceed 65535
  // bytes or an offset does not fit in 16 bits.
  std::vector<uint8_t> Finish() const;

 private:
  std::vector<uint8_t> FNodes;
  std::vector<uint8_t> FLiterals;
};

// Bounds-checked reading of a canonical expression. Does not own the bytes.
class TExprBufferView {
 public:
  // Checks the header: at least 10 bytes, literal start inside the buffer.
  TExprBufferView(const uint8_t* data, size_t size);
  explicit TExprBufferView(const std::vector<uint8_t>& buf)
      : TExprBufferView(buf.data(), buf.size()) {}

  uint16_t HeaderWord(size_t offset) const { return ReadU16(offset); }
  size_t LiteralStart() const { return FLiteralStart; }
  size_t Size() const { return FSize; }

  // Node accessors; `node` is an offset into the node area (which starts at 10).
  uint32_t NodeClass(size_t node) const { return ReadU32(kExprHeaderSize + node); }
  uint32_t NodeOperator(size_t node) const { return ReadU32(kExprHeaderSize + node + 4); }
  uint16_t Operand(size_t node, int i) const {
    return ReadU16(kExprHeaderSize + node + kExprNodeHeaderSize + kExprOperandSize * i);
  }
  // `size` bytes of the literal at `offset` in the literal area.
  const uint8_t* Literal(size_t offset, size_t size) const;
  // The null-terminated text at `offset` in the literal area (without the NUL).
  std::string_view LiteralText(size_t offset) const;

  uint16_t ReadU16(size_t at) const;
  uint32_t ReadU32(size_t at) const;

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FLiteralStart;
};

}  // namespace db
