// Writing and bounds-checked reading of the canonical expression buffer.
#include "dataset/ExprBuffer.h"

#include <cassert>

namespace db {

namespace {

// Little-endian: the low byte goes first, so 0x0102 is stored as 02 01. ReadU16 reads it back in
// the same order.
void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Uses the same byte order for 32 bits, so 0x01020304 becomes 04 03 02 01.
void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

[[noreturn]] void TooLarge() { throw EExprBufferError("Filter expression is too large"); }

[[noreturn]] void Damaged() { throw EExprBufferError("Filter expression buffer is damaged"); }

}  // namespace

// Reserves the 8-byte class/operator header plus two zeroed bytes per operand at the end of the
// node area, and returns the node's offset within that area. For example, a binary node put into
// an empty writer returns 0 and grows the area to 12 bytes.
size_t TExprBufferWriter::PutNode(TNodeClass nodeClass, TCANOperator op, int operandCount) {
  size_t at = FNodes.size();
  FNodes.resize(at + kExprNodeHeaderSize + kExprOperandSize * operandCount, 0);
  StoreU32(&FNodes[at], nodeClass);
  StoreU32(&FNodes[at + 4], op);
  return at;
}

void TExprBufferWriter::SetOperand(size_t node, int i, uint16_t value) {
  // For node 12 and operand 1, the value lands at 12 + 8 + 2 = 22 in the node area.
  size_t at = node + kExprNodeHeaderSize + kExprOperandSize * i;
  assert(at + 2 <= FNodes.size());
  StoreU16(&FNodes[at], value);
}

// Copies at most `size` bytes of the input and zero-fills the rest. So PutLiteral(name,
// kExprFieldNameSlot) always takes 257 bytes, whatever the name's length.
size_t TExprBufferWriter::PutLiteral(std::string_view bytes, size_t size) {
  size_t at = FLiterals.size();
  FLiterals.resize(at + size, 0);
  std::memcpy(&FLiterals[at], bytes.data(), bytes.size() < size ? bytes.size() : size);
  return at;
}

std::vector<uint8_t> TExprBufferWriter::Finish() const {
  size_t total = kExprHeaderSize + FNodes.size() + FLiterals.size();
  // Checking the total against 65535 also keeps both area starts within 16 bits, since each lies
  // below the total.
  if (total > kExprMaxSize) TooLarge();
  std::vector<uint8_t> buf(total);
  StoreU16(&buf[kExprHdrVersion], kExprVersion);
  StoreU16(&buf[kExprHdrTotalSize], static_cast<uint16_t>(total));
  StoreU16(&buf[kExprHdrNodeCount], kExprNodeCountNotKept);
  StoreU16(&buf[kExprHdrNodeStart], static_cast<uint16_t>(kExprHeaderSize));
  StoreU16(&buf[kExprHdrLiteralStart], static_cast<uint16_t>(kExprHeaderSize + FNodes.size()));
  if (!FNodes.empty()) std::memcpy(&buf[kExprHeaderSize], FNodes.data(), FNodes.size());
  if (!FLiterals.empty())
    std::memcpy(&buf[kExprHeaderSize + FNodes.size()], FLiterals.data(), FLiterals.size());
  return buf;
}

TExprBufferView::TExprBufferView(const uint8_t* data, size_t size)
    : FData(data), FSize(size), FLiteralStart(0) {
  // Only the literal start is validated up front; each node read is checked on its own by ReadU32
  // or ReadU16.
  if (size < kExprHeaderSize) Damaged();
  FLiteralStart = ReadU16(kExprHdrLiteralStart);
  if (FLiteralStart < kExprHeaderSize || FLiteralStart > size) Damaged();
}

uint16_t TExprBufferView::ReadU16(size_t at) const {
  // Written as FSize - at rather than at + 2 > FSize, so a huge `at` cannot wrap around and pass
  // the check.
  if (at > FSize || FSize - at < 2) Damaged();
  return static_cast<uint16_t>(FData[at] | (FData[at + 1] << 8));
}

uint32_t TExprBufferView::ReadU32(size_t at) const {
  if (at > FSize || FSize - at < 4) Damaged();
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | FData[at + i];
  return v;
}

const uint8_t* TExprBufferView::Literal(size_t offset, size_t size) const {
  size_t at = FLiteralStart + offset;
  // The offset > FSize test keeps FLiteralStart + offset from wrapping before the remaining-size
  // test runs. With size 0, only the start is checked to lie inside the buffer.
  if (offset > FSize || at > FSize || FSize - at < size) Damaged();
  return FData + at;
}

std::string_view TExprBufferView::LiteralText(size_t offset) const {
  // The scan below bounds the text by the end of the whole buffer, not by any literal length. A
  // text with no zero byte before that end raises.
  const uint8_t* p = Literal(offset, 0);
  const uint8_t* end = FData + FSize;
  const uint8_t* q = p;
  while (q < end && *q != 0) ++q;
  if (q == end) Damaged();  // no terminator before the end
  return std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p));
}

}  // namespace db
