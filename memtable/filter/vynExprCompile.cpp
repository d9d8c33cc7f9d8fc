// TvynExprProgram, compilation: the canonical buffer becomes a node tree with
// decoded constants (see vynExprNodes.h for the tree's shape).
//
// Node classes and operators are copied as written; whether they are valid is
// the evaluator's business, so a node the evaluator cannot handle raises its
// error when (and only when) it is evaluated. A damaged buffer (an operand
// outside its area) raises db::EExprBufferError here.
#include <cmath>
#include <cstring>

#include "dataset/ExprBuffer.h"
#include "memtable/filter/vynExprNodes.h"
#include "memtable/vynMemTypes.h"
#include "rtl/Bcd.h"
#include "rtl/CodePage.h"
#include "rtl/Currency.h"
#include "rtl/DateTime.h"
#include "rtl/Extended.h"
#include "rtl/StrUtils.h"

namespace vyn::expr {

namespace {

// Deeper than any buffer the parser writes (its nesting limit is 1000 and
// chains are flattened); guards against a damaged buffer that loops.
constexpr int kMaxCompileDepth = 4000;

// Copies sizeof(T) bytes with memcpy instead of dereferencing a cast pointer, so a literal may sit
// at any offset in the buffer, with no alignment required for T.
template <class T>
T ReadAt(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Literal text in the buffer is 8-bit; it is widened through the ANSI code page into a UTF-16
// string variant.
rtl::Variant AnsiText(std::string_view bytes) { return rtl::Variant(rtl::AnsiToString(bytes)); }

}  // namespace

// The whole buffer is compiled from offset 0 at depth 0; FRoot is the index in FNodes of the root
// node.
TvynExprProgram::TvynExprProgram(const std::vector<uint8_t>& buffer, TvynCustomMemTable* table)
    : FTable(table) {
  db::TExprBufferView view(buffer);
  FRoot = Compile(view, 0, 0);
}

// Answers the node's index in FNodes. Children are compiled and pushed before their parent, so a
// parent's index is always higher than those of its operands.
int TvynExprProgram::Compile(const db::TExprBufferView& view, size_t offset, int depth) {
  // Operands that point back to an ancestor would otherwise recurse until the stack runs out; the
  // depth bound turns that into EExprBufferError.
  if (depth > kMaxCompileDepth) throw db::EExprBufferError("Filter expression is too deeply nested");
  const uint32_t nodeClass = view.NodeClass(offset);
  if (nodeClass == db::nodeBINARY) return CompileBinary(view, offset, depth);

  TExprNode node;
  node.Class = nodeClass;
  node.Op = view.NodeOperator(offset);
  switch (nodeClass) {
    case db::nodeUNARY:
      node.A = Compile(view, view.Operand(offset, 0), depth + 1);
      break;
    case db::nodeCOMPARE:
      // Operand 0 is the case flag, operand 1 the partial length (0 or less means whole texts),
      // and operands 2 and 3 are the offsets of the two compared nodes.
      node.CaseInsensitive = view.Operand(offset, 0) != 0;
      node.Partial = view.Operand(offset, 1);
      node.A = Compile(view, view.Operand(offset, 2), depth + 1);
      node.B = Compile(view, view.Operand(offset, 3), depth + 1);
      break;
    case db::nodeFIELD:
      node.Name = rtl::AnsiToString(view.LiteralText(view.Operand(offset, 1)));
      // Names that differ only in letter case share one slot, so each field is resolved once
      // however often the expression names it.
      node.FieldSlot = FieldSlotFor(node.Name);
      break;
    case db::nodeCONST:
      // Constants under any other operator keep an empty Value; Eval answers an empty variant for
      // them, which counts as null.
      if (node.Op == db::coCONST2) CompileConstant(view, offset, node);
      break;
    case db::nodeFUNC:
      node.Name = rtl::AnsiToString(view.LiteralText(view.Operand(offset, 0)));
      // An argument offset of 0 means the function has no argument, and A is left as it is.
      if (view.Operand(offset, 1) != 0) node.A = Compile(view, view.Operand(offset, 1), depth + 1);
      break;
    case db::nodeLISTELEM: {
      // The chain is walked here, not by recursion; each element is compiled.
      size_t at = offset;
      for (;;) {
        if (view.NodeClass(at) != db::nodeLISTELEM) break;
        node.Items.push_back(Compile(view, view.Operand(at, 0), depth + 1));
        const uint16_t next = view.Operand(at, 1);
        // The next links are followed without recursion. A chain that holds more items than the
        // buffer holds bytes can only come from links that loop, so the walk stops there.
        if (next == 0 || node.Items.size() > view.Size()) break;
        at = next;
      }
      break;
    }
    default:
      break;
  }
  FNodes.push_back(std::move(node));
  const int index = static_cast<int>(FNodes.size()) - 1;
  // FNodes is indexed again after push_back because the vector may have reallocated.
  // PrepareCompare reads node.B, which was compiled earlier.
  if (nodeClass == db::nodeCOMPARE) PrepareCompare(FNodes[static_cast<size_t>(index)]);
  return index;
}

// Flattens a left-deep run of binary nodes into one chain. For example, "a + b - c" arrives as (-,
// (+, a, b), c); the spine is [-, +], A becomes a, and Chain becomes [(+, b), (-, c)]. This keeps
// recursion depth flat on long chains.
int TvynExprProgram::CompileBinary(const db::TExprBufferView& view, size_t offset, int depth) {
  // The left spine, top first.
  std::vector<size_t> spine{offset};
  for (;;) {
    const size_t left = view.Operand(spine.back(), 0);
    // A spine longer than the buffer's size means the left links loop.
    if (view.NodeClass(left) != db::nodeBINARY || spine.size() > view.Size()) break;
    spine.push_back(left);
  }
  TExprNode node;
  node.Class = db::nodeBINARY;
  node.Op = view.NodeOperator(offset);
  node.A = Compile(view, view.Operand(spine.back(), 0), depth + 1);
  // The spine is walked from the innermost node back to the top, so the steps apply left to right.
  for (size_t k = spine.size(); k-- > 0;) {
    TChainStep step;
    step.Op = view.NodeOperator(spine[k]);
    step.Right = Compile(view, view.Operand(spine[k], 1), depth + 1);
    node.Chain.push_back(std::move(step));
  }
  FNodes.push_back(std::move(node));
  return static_cast<int>(FNodes.size()) - 1;
}

void TvynExprProgram::CompileConstant(const db::TExprBufferView& view, size_t offset,
                                      TExprNode& node) {
  // Operand 0 selects how the literal at operand 2 is decoded. A type with no case below leaves
  // ConstKnown false, and the error is raised only if the constant is evaluated.
  const uint16_t type = view.Operand(offset, 0);
  const uint16_t size = view.Operand(offset, 1);
  const size_t lit = view.Operand(offset, 2);
  node.ConstType = type;
  auto bytes = [&](size_t n) { return view.Literal(lit, n); };
  switch (type) {
    case 1: case 23: case 41:
      node.Value = AnsiText(view.LiteralText(lit));
      break;
    case 2:
      node.Value = rtl::Variant(ReadAt<int16_t>(bytes(2)));
      break;
    case 3: case 14:
      node.Value = rtl::Variant(ReadAt<int32_t>(bytes(4)));
      break;
    case 4:
      node.Value = rtl::Variant(ReadAt<uint16_t>(bytes(2)));
      break;
    case 5:
      node.Value = rtl::Variant(ReadAt<uint16_t>(bytes(2)) != 0);
      break;
    case 6: case 7:
      node.Value = rtl::Variant(ReadAt<double>(bytes(8)));
      break;
    case 8: case 37: {
      rtl::TBcd bcd{};
      const uint8_t* p = bytes(db::kExprBcdSize);
      bcd.Precision = p[0];
      bcd.SignSpecialPlaces = p[1];
      std::memcpy(bcd.Fraction, p + 2, db::kExprBcdSize - 2);
      // Through the text form, as four-decimal fixed point.
      const rtl::TFormatSettings inv = rtl::TFormatSettings::Invariant();
      node.Value = rtl::Variant(rtl::StrToCurr(rtl::BcdToStr(bcd, inv), inv));
      break;
    }
    case 9: {
      // The read value fills the Date member and Time is 0, so the result is midnight of that day.
      rtl::TTimeStamp ts{0, ReadAt<int32_t>(bytes(4))};
      node.Value = rtl::Variant::Date(rtl::TimeStampToDateTime(ts));
      break;
    }
    case 10: {
      // The read value fills Time, and Date is the day that date-time 0 maps to, so the result
      // carries only a time of day.
      rtl::TTimeStamp ts{ReadAt<int32_t>(bytes(4)), rtl::DateTimeToTimeStamp(0).Date};
      node.Value = rtl::Variant::Date(rtl::TimeStampToDateTime(ts));
      break;
    }
    case 11: {
      // The stored milliseconds are rounded to a whole number first; 1.6 becomes 2.
      const double ms = std::round(ReadAt<double>(bytes(8)));
      node.Value = rtl::Variant::Date(rtl::TimeStampToDateTime(rtl::MSecsToTimeStamp(ms)));
      break;
    }
    case 25:
      node.Value = rtl::Variant(static_cast<long long>(ReadAt<int64_t>(bytes(8))));
      break;
    case 36: case 40: {
      // There are 16 bytes: six 2-byte parts (year through second) at offsets 0 to 10, then 4-byte
      // fractions at offset 12.
      const uint8_t* p = bytes(16);
      rtl::TSQLTimeStamp ts{};
      ts.Year = ReadAt<int16_t>(p);
      ts.Month = ReadAt<uint16_t>(p + 2);
      ts.Day = ReadAt<uint16_t>(p + 4);
      ts.Hour = ReadAt<uint16_t>(p + 6);
      ts.Minute = ReadAt<uint16_t>(p + 8);
      ts.Second = ReadAt<uint16_t>(p + 10);
      ts.Fractions = ReadAt<uint32_t>(p + 12);
      node.Value = rtl::Variant(ts);
      break;
    }
    case 42:
      node.Value = rtl::Variant(static_cast<unsigned int>(ReadAt<uint32_t>(bytes(4))));
      break;
    case 43:
      node.Value = rtl::Variant(static_cast<signed char>(bytes(1)[0]));
      break;
    case 44:
      node.Value = rtl::Variant(static_cast<unsigned char>(bytes(1)[0]));
      break;
    case 45:
      node.Value = rtl::Variant(rtl::Extended80ToDouble(bytes(10)));
      break;
    case 4103: {
      // The literal starts with a 2-byte byte count, followed by UTF-16 units. A count of 6 gives
      // 3 characters, and an odd last byte is dropped.
      const uint16_t byteLength = ReadAt<uint16_t>(bytes(2));
      const uint8_t* p = view.Literal(lit + 2, byteLength);
      rtl::String text(byteLength / 2, u'\0');
      std::memcpy(text.data(), p, text.size() * 2);
      node.Value = rtl::Variant(std::move(text));
      break;
    }
    default:
      node.ConstKnown = false;  // "Unknown fieldtype" when evaluated
      break;
  }
  (void)size;  // the size operand is the writer's business
}

// Works out once, at compile time, the comparison form of a string constant on the right. A right
// side that is not a string constant is left to EvalCompare on every evaluation.
void TvynExprProgram::PrepareCompare(TExprNode& node) {
  const TExprNode& constant = FNodes[static_cast<size_t>(node.B)];
  if (constant.Class != db::nodeCONST || !rtl::VarIsStr(constant.Value)) return;
  rtl::String text = rtl::VarToStr(constant.Value);
  if (node.Op == db::coLIKE) {
    // A LIKE whose trailing "*" the writer removed still means "begins with a
    // match of the shortened pattern".
    node.Prepared = node.Partial > 0 ? text + u"*" : text;
    return;
  }
  // For example, with the case flag set and Partial 3, "Smith" is prepared as "SMI".
  if (node.CaseInsensitive) text = rtl::AnsiUpperCase(text);
  if (node.Partial > 0 && text.size() > static_cast<size_t>(node.Partial))
    text.resize(static_cast<size_t>(node.Partial));
  node.Prepared = std::move(text);
}

// This is a linear, case-insensitive search, and it appends a slot only for a name not seen
// before.
int TvynExprProgram::FieldSlotFor(const rtl::String& name) {
  for (size_t i = 0; i < FFields.size(); ++i)
    if (rtl::SameText(FFields[i].Name, name)) return static_cast<int>(i);
  FFields.push_back(TFieldSlot{name});
  return static_cast<int>(FFields.size()) - 1;
}

}  // namespace vyn::expr
