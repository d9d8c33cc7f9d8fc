// TFDFilter: compiles the canonical expression into a small node tree once
// (checking that every node is one this evaluator supports), then evaluates
// that tree per row over the row's cells.
#include "phrasedb/FDFilter.h"

#include <cstring>
#include <optional>

#include "dataset/ExprBuffer.h"
#include "dataset/ExprParser.h"
#include "phrasedb/FDError.h"
#include "rtl/CodePage.h"
#include "rtl/FloatText.h"
#include "rtl/Mask.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf.h"

namespace phrasedb {

namespace {

using rtl::String;
using TView = std::u16string_view;

// A value during evaluation. Text may view a constant of the tree or this
// value's own Owned text (a text cell, converted from UTF-8); Bytes views a
// blob cell.
struct TValue {
  // Null is the value of a null cell, of a failed arithmetic or function, and of an incomparable
  // result. Truth treats it as false.
  enum TKind : uint8_t { Null, Bool, Int, Float, Text, Blob } Kind = Null;
  bool B = false;
  int64_t I = 0;
  double F = 0;
  // A Text value reads from View unless IsOwned is set, in which case it reads from Owned. Only
  // OfText sets IsOwned.
  TView View;
  std::string_view Bytes;
  String Owned;
  bool IsOwned = false;

  // A copy of a viewing value still points at the text it viewed, so it must not outlive that
  // text.
  TView TextView() const { return IsOwned ? TView(Owned) : View; }
  bool IsNumber() const { return Kind == Int || Kind == Float; }
  double AsDouble() const { return Kind == Int ? static_cast<double>(I) : F; }
  // The value as text for LIKE and the text functions.
  String AsText() const {
    switch (Kind) {
      case Text: return String(TextView());
      case Blob: return rtl::BlobBytesToText(Bytes);
      case Int: return rtl::IntToStr(I);
      case Float: return rtl::FloatToStr(F);
      case Bool: return B ? u"True" : u"False";
      default: return String();
    }
  }
  static TValue OfBool(bool b) {
    TValue v;
    v.Kind = Bool;
    v.B = b;
    return v;
  }
  static TValue OfText(String s) {
    TValue v;
    v.Kind = Text;
    v.Owned = std::move(s);
    v.IsOwned = true;
    return v;
  }
};

// Index into the name table in Compile. Only SUBSTRING takes more than one argument.
enum TFunction : uint8_t { fnUpper, fnLower, fnTrim, fnTrimLeft, fnTrimRight, fnSubstring };

// One compiled node. Left, Right and List hold indices into TImpl::Nodes, not buffer offsets.
struct TNode {
  uint32_t Class = 0;
  uint32_t Op = 0;
  int Left = -1;   // first operand (unary, binary, compare)
  int Right = -1;  // second operand
  int Column = -1;                   // field
  TValue Constant;                   // constant (owns its text)
  bool CaseInsensitive = false;      // compare
  int Partial = 0;                   // compare
  TFunction Function = fnUpper;      // function
  std::vector<int> List;             // IN list, function arguments
  std::optional<rtl::TMask> Mask;    // LIKE with a constant pattern, compiled once
};

// For example, Unsupported("node class", 9) raises "Filter expression not supported: node class
// 9".
[[noreturn]] void Unsupported(const char* what, int64_t code) {
  RaiseFDError(u"Filter expression not supported: " + rtl::FromUtf8(what) + u" " +
                   rtl::IntToStr(code),
               nullptr);
}

// 3-way compare of two non-null values; nullopt when they cannot be compared.
std::optional<int> CompareValues(const TValue& a, const TValue& b) {
  auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  if (a.Kind == TValue::Text && b.Kind == TValue::Text) {
    // Text against text compares UTF-16 code units in order, so the comparison is case-sensitive.
    int c = a.TextView().compare(b.TextView());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (a.Kind == TValue::Int && b.Kind == TValue::Int) return sign(a.I, b.I);
  // Int against Float compares both as double. Only two Ints stay exact at 64 bits.
  if (a.IsNumber() && b.IsNumber()) return sign(a.AsDouble(), b.AsDouble());
  if (a.Kind == TValue::Bool && b.Kind == TValue::Bool) return sign(int(a.B), int(b.B));
  // A text against a number: the text read as a number, else incomparable.
  const TValue* text = a.Kind == TValue::Text ? &a : (b.Kind == TValue::Text ? &b : nullptr);
  const TValue* number = a.IsNumber() ? &a : (b.IsNumber() ? &b : nullptr);
  if (text && number) {
    double d = 0;
    if (!rtl::TryStrToFloat(text->TextView(), d, rtl::TFormatSettings::Invariant()))
      return std::nullopt;
    // The operands keep their order. For a = "12.5" and b = Int 12, d is 12.5 and sign(12.5, 12)
    // gives 1.
    return text == &a ? sign(d, number->AsDouble()) : sign(number->AsDouble(), d);
  }
  // Bool against a number, a blob against anything, and text that is not a number all land here.
  // Callers then give False.
  return std::nullopt;
}

// Only a true Bool or a nonzero number is true. Null, text and blobs are false.
bool Truth(const TValue& v) {
  if (v.Kind == TValue::Bool) return v.B;
  if (v.IsNumber()) return v.AsDouble() != 0;
  return false;
}

}  // namespace

// Compile pushes a node only after its operands, so Nodes is in post-order. Root is the index of
// the node at buffer offset 0, the last one pushed.
struct TFDFilter::TImpl {
  std::vector<TNode> Nodes;
  int Root = -1;

  // --- compiling ------------------------------------------------------------

  // Operand i of node, as a node offset. Every node is written before its
  // operands, so an operand at or before its node means a damaged buffer (and
  // following it could loop).
  static size_t Child(const db::TExprBufferView& buf, size_t node, int i) {
    size_t child = buf.Operand(node, i);
    // Rejecting a backward offset also stops Compile from recursing forever on a cycle.
    if (child <= node) Unsupported("node offset", static_cast<int64_t>(child));
    return child;
  }

  // Compiles the buffer node at offset node and its operands recursively, and returns the new
  // node's index in Nodes. Any class, operator, function or constant it does not handle raises
  // EFDException.
  int Compile(const db::TExprBufferView& buf, size_t node,
              const std::vector<TFDFilterField>& fields) {
    uint32_t cls = buf.NodeClass(node);
    uint32_t op = buf.NodeOperator(node);
    TNode n;
    n.Class = cls;
    n.Op = op;
    switch (cls) {
      case db::nodeFIELD: {
        uint16_t no = buf.Operand(node, 0);
        // Field numbers are 1-based, as the constructor assigns FieldNo. For example, no = 2 maps
        // to fields[1].Column.
        if (no < 1 || no > fields.size()) Unsupported("field number", no);
        n.Column = fields[no - 1].Column;
        break;
      }
      case db::nodeCONST:
        n.Constant = DecodeConstant(buf, node);
        break;
      case db::nodeUNARY:
        if (op != db::coISBLANK && op != db::coNOTBLANK && op != db::coNOT && op != db::coMINUS &&
            op != db::coUPPER && op != db::coLOWER)
          Unsupported("operator", op);
        n.Left = Compile(buf, Child(buf, node, 0), fields);
        break;
      case db::nodeBINARY:
        switch (op) {
          case db::coEQ: case db::coNE: case db::coGT: case db::coLT: case db::coGE:
          case db::coLE: case db::coAND: case db::coOR: case db::coADD: case db::coSUB:
          case db::coMUL: case db::coDIV: case db::coLIKE:
            n.Left = Compile(buf, Child(buf, node, 0), fields);
            n.Right = Compile(buf, Child(buf, node, 1), fields);
            break;
          case db::coIN:
            n.Left = Compile(buf, Child(buf, node, 0), fields);
            n.List = CompileList(buf, Child(buf, node, 1), fields);
            break;
          default:
            Unsupported("operator", op);
        }
        break;
      case db::nodeCOMPARE:
        if (op != db::coEQ && op != db::coNE && op != db::coLIKE) Unsupported("operator", op);
        // For COMPARE, operands 0 and 1 are the case flag and the partial length. The operands to
        // compare are the child offsets at 2 and 3.
        n.CaseInsensitive = buf.Operand(node, 0) != 0;
        n.Partial = buf.Operand(node, 1);
        n.Left = Compile(buf, Child(buf, node, 2), fields);
        n.Right = Compile(buf, Child(buf, node, 3), fields);
        break;
      case db::nodeFUNC: {
        if (op != db::coFUNC2) Unsupported("operator", op);
        // The name is uppercased first, so "substring" and "SubString" both match.
        String name = rtl::UpperCase(rtl::AnsiToString(buf.LiteralText(buf.Operand(node, 0))));
        static constexpr std::pair<const char16_t*, TFunction> kFunctions[] = {
            {u"UPPER", fnUpper}, {u"LOWER", fnLower}, {u"TRIM", fnTrim},
            {u"TRIMLEFT", fnTrimLeft}, {u"TRIMRIGHT", fnTrimRight}, {u"SUBSTRING", fnSubstring}};
        bool found = false;
        // The loop runs to the end without breaking. The names in the table are distinct, so at
        // most one matches.
        for (auto [fname, fn] : kFunctions)
          if (name == fname) {
            n.Function = fn;
            found = true;
          }
        if (!found)
          RaiseFDError(u"Filter expression not supported: function " + name, nullptr);
        // An argument offset of 0 means "no arguments".
        if (buf.Operand(node, 1) != 0) n.List = CompileList(buf, Child(buf, node, 1), fields);
        size_t want = FunctionArity(n.Function);
        // SUBSTRING needs 2 or 3 arguments and every other function exactly 1. So TRIM(a, b) and
        // SUBSTRING(a) both raise.
        if (n.List.size() < want || (n.Function != fnSubstring && n.List.size() != 1) ||
            n.List.size() > 3)
          RaiseFDError(u"Invalid or missing parameter for function " + name, nullptr);
        break;
      }
      default:
        Unsupported("node class", cls);
    }
    Nodes.push_back(std::move(n));
    int index = static_cast<int>(Nodes.size()) - 1;
    // The reference is taken only after push_back. The recursive calls above also pushed, and an
    // earlier reference could have been left dangling.
    TNode& added = Nodes.back();
    // A LIKE against a constant pattern: compile (and so check) the mask once.
    if ((cls == db::nodeBINARY || cls == db::nodeCOMPARE) && op == db::coLIKE &&
        Nodes[added.Right].Class == db::nodeCONST &&
        Nodes[added.Right].Constant.Kind == TValue::Text) {
      String pattern(Nodes[added.Right].Constant.TextView());
      // For a partial compare, a '*' is appended to the constant pattern before the mask is built.
      if (cls == db::nodeCOMPARE && added.Partial > 0) pattern += u'*';
      added.Mask.emplace(pattern);
    }
    return index;
  }

  static size_t FunctionArity(TFunction f) { return f == fnSubstring ? 2 : 1; }

  // Walks a chain of LISTELEM nodes. Operand 0 is the element and operand 1 is the next element's
  // offset, where 0 ends the chain.
  std::vector<int> CompileList(const db::TExprBufferView& buf, size_t elem,
                               const std::vector<TFDFilterField>& fields) {
    std::vector<int> list;
    // Each element is written before the next, so offsets only grow.
    for (;;) {
      if (buf.NodeClass(elem) != db::nodeLISTELEM) Unsupported("node class", buf.NodeClass(elem));
      list.push_back(Compile(buf, Child(buf, elem, 0), fields));
      size_t next = buf.Operand(elem, 1);
      if (next == 0) break;
      if (next <= elem) Unsupported("node offset", static_cast<int64_t>(next));
      elem = next;
    }
    return list;
  }

  // Operand 0 is the constant's type code, operand 1 its byte size and operand 2 the offset of its
  // literal.
  static TValue DecodeConstant(const db::TExprBufferView& buf, size_t node) {
    uint16_t code = buf.Operand(node, 0);
    uint16_t size = buf.Operand(node, 1);
    const uint8_t* p = buf.Literal(buf.Operand(node, 2), size);
    // The argument only fixes the type. The size is checked before the memcpy so that no read goes
    // past the literal, and the memcpy also avoids an unaligned load.
    auto read = [&](auto zero) {
      decltype(zero) v{};
      if (size < sizeof(v)) Unsupported("constant size", size);
      std::memcpy(&v, p, sizeof(v));
      return v;
    };
    TValue v;
    switch (code) {
      case db::ectString: {
        // The text ends at the first NUL byte or at size bytes, whichever comes first.
        size_t len = strnlen(reinterpret_cast<const char*>(p), size);
        v = TValue::OfText(rtl::AnsiToString(std::string_view(reinterpret_cast<const char*>(p), len)));
        break;
      }
      case db::ectWideString: {
        // A wide string starts with a 2-byte byte count, followed by UTF-16 units. For example, a
        // count of 10 gives 5 characters, and an odd count drops its last byte.
        uint16_t bytes = read(uint16_t{});
        const uint8_t* q = buf.Literal(buf.Operand(node, 2) + 2, bytes);
        String s(bytes / 2, u'\0');
        std::memcpy(s.data(), q, s.size() * 2);
        v = TValue::OfText(std::move(s));
        break;
      }
      case db::ectSmallint: v.Kind = TValue::Int; v.I = read(int16_t{}); break;
      case db::ectInteger: v.Kind = TValue::Int; v.I = read(int32_t{}); break;
      case db::ectWord: v.Kind = TValue::Int; v.I = read(uint16_t{}); break;
      case db::ectLargeint: v.Kind = TValue::Int; v.I = read(int64_t{}); break;
      case db::ectLongWord: v.Kind = TValue::Int; v.I = static_cast<uint32_t>(read(uint64_t{})); break;
      // The low byte is sign-extended, so 0x00FF gives -1 here but 255 as ectByte below.
      case db::ectShortint: v.Kind = TValue::Int; v.I = static_cast<int8_t>(read(uint16_t{}) & 0xFF); break;
      case db::ectByte: v.Kind = TValue::Int; v.I = read(uint16_t{}) & 0xFF; break;
      case db::ectBoolean: v.Kind = TValue::Bool; v.B = read(uint16_t{}) != 0; break;
      case db::ectFloat: v.Kind = TValue::Float; v.F = read(double{}); break;
      default:
        Unsupported("constant type", code);
    }
    return v;
  }

  // --- evaluating -----------------------------------------------------------

  TValue Eval(int index, const TFDRowSet& rows, int row) const {
    // Evaluation recurses from the given node over its operands. The row's cells are read through
    // rows.Cell for the node's column.
    const TNode& n = Nodes[static_cast<size_t>(index)];
    switch (n.Class) {
      case db::nodeFIELD: return FieldValue(rows.Cell(row, n.Column));
      // The returned value borrows the node's text, so it stays valid only while this filter
      // lives.
      case db::nodeCONST: {
        // The constant's text is viewed, not copied.
        const TValue& c = n.Constant;
        TValue v;
        v.Kind = c.Kind;
        v.B = c.B;
        v.I = c.I;
        v.F = c.F;
        v.View = c.TextView();
        return v;
      }
      case db::nodeUNARY: return EvalUnary(n, rows, row);
      case db::nodeBINARY: return EvalBinary(n, rows, row);
      case db::nodeCOMPARE: return EvalCompare(n, rows, row);
      case db::nodeFUNC: return EvalFunction(n, rows, row);
      default: return TValue();  // refused when compiled
    }
  }

  static TValue FieldValue(const TFDCell& cell) {
    TValue v;
    switch (cell.Kind) {
      case TFDCellKind::Null: break;
      case TFDCellKind::Integer: v.Kind = TValue::Int; v.I = cell.Int; break;
      case TFDCellKind::Float: v.Kind = TValue::Float; v.F = cell.Float; break;
      // A text cell is converted into an owned value, because the cell's own storage is not
      // UTF-16.
      case TFDCellKind::Text: return TValue::OfText(TFDRowSet::Text(cell));
      case TFDCellKind::Blob: v.Kind = TValue::Blob; v.Bytes = cell.Data; break;
    }
    return v;
  }

  TValue EvalUnary(const TNode& n, const TFDRowSet& rows, int row) const {
    TValue a = Eval(n.Left, rows, row);
    switch (n.Op) {
      case db::coISBLANK: return TValue::OfBool(a.Kind == TValue::Null);
      case db::coNOTBLANK: return TValue::OfBool(a.Kind != TValue::Null);
      case db::coNOT:
        // NOT of Null stays Null, and Matches then treats it as false.
        if (a.Kind == TValue::Null) return a;
        return TValue::OfBool(!Truth(a));
      case db::coMINUS:
        // Negating anything but a number gives Null.
        if (a.Kind == TValue::Int) a.I = -a.I;
        else if (a.Kind == TValue::Float) a.F = -a.F;
        else return TValue();
        return a;
      default:  // coUPPER, coLOWER
        if (a.Kind == TValue::Null) return a;
        return TValue::OfText(n.Op == db::coUPPER ? rtl::UpperCase(a.AsText())
                                                  : rtl::LowerCase(a.AsText()));
    }
  }

  bool Like(const TNode& n, const TValue& text, const TValue& pattern) const {
    // A mask compiled in Compile is reused. Otherwise the pattern is evaluated per row and matched
    // with MatchesMask.
    if (n.Mask) return n.Mask->Matches(text.AsText());
    return rtl::MatchesMask(text.AsText(), pattern.AsText());
  }

  TValue EvalBinary(const TNode& n, const TFDRowSet& rows, int row) const {
    TValue a = Eval(n.Left, rows, row);
    // IN against a Null left side is False. Null items and items that cannot be compared are
    // skipped, so they never match.
    if (n.Op == db::coIN) {
      if (a.Kind == TValue::Null) return TValue::OfBool(false);
      for (int item : n.List) {
        TValue b = Eval(item, rows, row);
        if (b.Kind == TValue::Null) continue;
        std::optional<int> c = CompareValues(a, b);
        if (c && *c == 0) return TValue::OfBool(true);
      }
      return TValue::OfBool(false);
    }
    TValue b = Eval(n.Right, rows, row);
    // Any Null operand makes AND, OR, LIKE and the comparisons False, and arithmetic Null. So Null
    // OR True gives False.
    bool anyNull = a.Kind == TValue::Null || b.Kind == TValue::Null;
    switch (n.Op) {
      case db::coAND: return TValue::OfBool(!anyNull && Truth(a) && Truth(b));
      case db::coOR: return TValue::OfBool(!anyNull && (Truth(a) || Truth(b)));
      case db::coLIKE: return TValue::OfBool(!anyNull && Like(n, a, b));
      case db::coADD: case db::coSUB: case db::coMUL: case db::coDIV:
        return anyNull ? TValue() : Arith(n.Op, a, b);
      default: break;
    }
    if (anyNull) return TValue::OfBool(false);
    std::optional<int> c = CompareValues(a, b);
    if (!c) return TValue::OfBool(false);
    switch (n.Op) {
      case db::coEQ: return TValue::OfBool(*c == 0);
      case db::coNE: return TValue::OfBool(*c != 0);
      case db::coGT: return TValue::OfBool(*c > 0);
      case db::coLT: return TValue::OfBool(*c < 0);
      case db::coGE: return TValue::OfBool(*c >= 0);
      default: return TValue::OfBool(*c <= 0);  // coLE
    }
  }

  // Text with ADD concatenates the two operands as text, so "A" + 1 gives "A1". Text with any
  // other operator gives Null.
  static TValue Arith(uint32_t op, const TValue& a, const TValue& b) {
    if (a.Kind == TValue::Text || b.Kind == TValue::Text) {
      if (op != db::coADD) return TValue();
      String s = a.AsText();
      s += b.AsText();
      return TValue::OfText(std::move(s));
    }
    if (!a.IsNumber() || !b.IsNumber()) return TValue();
    TValue v;
    // Int with Int stays Int unless the result overflows. The overflow check uses GCC/Clang
    // builtins. On overflow, for example INT64_MAX + 1, the code falls through to a Float result.
    if (a.Kind == TValue::Int && b.Kind == TValue::Int && op != db::coDIV) {
      int64_t r = 0;
      bool overflow = op == db::coADD   ? __builtin_add_overflow(a.I, b.I, &r)
                      : op == db::coSUB ? __builtin_sub_overflow(a.I, b.I, &r)
                                        : __builtin_mul_overflow(a.I, b.I, &r);
      if (!overflow) {
        v.Kind = TValue::Int;
        v.I = r;
        return v;
      }
    }
    double x = a.AsDouble(), y = b.AsDouble();
    // Division by zero has no value: the row's comparison is then False.
    if (op == db::coDIV && y == 0) return TValue();
    v.Kind = TValue::Float;
    v.F = op == db::coADD ? x + y : op == db::coSUB ? x - y : op == db::coMUL ? x * y : x / y;
    return v;
  }

  // A case-insensitive or partial compare. Both sides are compared as text after optional
  // uppercasing and cutting to Partial characters.
  TValue EvalCompare(const TNode& n, const TFDRowSet& rows, int row) const {
    TValue a = Eval(n.Left, rows, row);
    TValue b = Eval(n.Right, rows, row);
    if (a.Kind == TValue::Null || b.Kind == TValue::Null) return TValue::OfBool(false);
    if (n.Op == db::coLIKE) return TValue::OfBool(Like(n, a, b));
    String x = a.AsText(), y = b.AsText();
    if (n.CaseInsensitive) {
      x = rtl::AnsiUpperCase(x);
      y = rtl::AnsiUpperCase(y);
    }
    if (n.Partial > 0) {
      // With Partial 3, "Smith" and "Smythe" become "Smi" and "Smy", which are not equal, while
      // "Abc" and "Abcd" are equal.
      if (x.size() > static_cast<size_t>(n.Partial)) x.resize(static_cast<size_t>(n.Partial));
      if (y.size() > static_cast<size_t>(n.Partial)) y.resize(static_cast<size_t>(n.Partial));
    }
    // For coEQ this is x == y. For coNE it is the negation.
    return TValue::OfBool((x == y) == (n.Op == db::coEQ));
  }

  TValue EvalFunction(const TNode& n, const TFDRowSet& rows, int row) const {
    TValue a = Eval(n.List[0], rows, row);
    // A Null first argument makes every function Null. Non-text arguments go through AsText.
    if (a.Kind == TValue::Null) return a;
    String s = a.AsText();
    switch (n.Function) {
      case fnUpper: return TValue::OfText(rtl::UpperCase(s));
      case fnLower: return TValue::OfText(rtl::LowerCase(s));
      case fnTrim: return TValue::OfText(rtl::Trim(s));
      case fnTrimLeft: return TValue::OfText(rtl::TrimLeft(s));
      case fnTrimRight: return TValue::OfText(rtl::TrimRight(s));
      case fnSubstring: {
        TValue start = Eval(n.List[1], rows, row);
        TValue count = n.List.size() > 2 ? Eval(n.List[2], rows, row) : TValue();
        if (!start.IsNumber()) return TValue();
        // The start is truncated toward zero. A missing, non-numeric or non-positive count becomes
        // the whole text length.
        int64_t from = static_cast<int64_t>(start.AsDouble());
        int64_t len = count.IsNumber() ? static_cast<int64_t>(count.AsDouble()) : 0;
        if (len <= 0) len = static_cast<int64_t>(s.size());
        return TValue::OfText(rtl::Copy(s, from, len));
      }
    }
    return TValue();
  }
};

// Parses text once and compiles the parser's buffer into Nodes. A parse or compile failure raises,
// so a constructed filter always has a compiled root.
TFDFilter::TFDFilter(const std::vector<TFDFilterField>& fields, rtl::StringView text,
                     db::TFilterOptions options)
    : FImpl(std::make_unique<TImpl>()) {
  // Text columns are offered as strings so that they compare with constants.
  db::TExprFieldList source;
  for (size_t i = 0; i < fields.size(); ++i) {
    db::TExprFieldInfo info;
    info.FieldName = fields[i].Name;
    // Memo columns are offered as string types so that the parser accepts comparisons with string
    // constants.
    info.DataType = fields[i].DataType == db::ftWideMemo ? db::ftWideString
                    : fields[i].DataType == db::ftMemo   ? db::ftString
                                                         : fields[i].DataType;
    info.Size = fields[i].Size;
    // FieldNo is 1-based, which is what Compile expects when it maps a field back to fields[no -
    // 1].
    info.FieldNo = static_cast<int>(i) + 1;
    source.Add(std::move(info));
  }
  db::TExprParser parser(source, text, options);
  db::TExprBufferView view(parser.FilterData());
  FImpl->Nodes.reserve(16);
  // The parser writes the root node at offset 0 of its filter buffer.
  FImpl->Root = FImpl->Compile(view, 0, fields);
}

TFDFilter::~TFDFilter() = default;

// A root that evaluates to Null, text or a blob does not match. Only a true Bool or a nonzero
// number matches.
bool TFDFilter::Matches(const TFDRowSet& rows, int row) const {
  return Truth(FImpl->Eval(FImpl->Root, rows, row));
}

}  // namespace phrasedb
