// Writing a checked parse tree as the canonical expression (layout in
// ExprBuffer.h): the node rewrites (sides swapped so the field comes first,
// NULL tests, compare nodes, boolean fields standing alone) and the encoding
// of every constant for the type it took.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "dataset/DBError.h"
#include "dataset/ExprTree.h"
#include "rtl/Bcd.h"
#include "rtl/CodePage.h"
#include "rtl/DateTime.h"
#include "rtl/FloatText.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf.h"

namespace db {

namespace {

constexpr const char* SExprRangeError = "Constant out of range";

// Raises the type-mismatch error naming the constant's type and never returns.
[[noreturn]] void BadConst(TFieldType t) {
  DatabaseErrorFmt("Constant is not correct type %s", {rtl::FromUtf8(FieldTypeName(t))});
}

// Appends the value's bytes as they lie in memory, sizeof(T) per call: an int16_t adds 2 bytes, a
// double 8.
template <typename T>
void Append(std::string& out, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));  // the build targets are little-endian
  out.append(b, sizeof(T));
}

// A number written in the filter ("." separator, maybe exponent).
bool ParseCanonical(const rtl::String& text, double& out) {
  // from_chars takes char, so the text is copied first; the whole text must be consumed, so "1.5x"
  // and an empty text both fail.
  std::string a(text.begin(), text.end());
  auto r = std::from_chars(a.data(), a.data() + a.size(), out);
  return r.ec == std::errc() && r.ptr == a.data() + a.size();
}

// Optional sign, then one or more digits and nothing else: "-12" and "+7" pass, "+", "1.0" and ""
// fail.
bool IsIntegerText(rtl::StringView s) {
  size_t i = (!s.empty() && (s[0] == u'-' || s[0] == u'+')) ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < u'0' || s[i] > u'9') return false;
  return true;
}

// Walks the parse tree from a root and writes each node into one TExprBufferWriter; it holds the
// caller's node vector by reference and changes string constants in it while writing compare
// nodes.
class TTreeWriter {
 public:
  TTreeWriter(std::vector<TExprNode>& nodes, TFilterOptions options, const TFieldMap& map,
              const rtl::TFormatSettings& fs)
      : N(nodes), FOptions(options), FMap(map), FFs(fs) {}

  // The root gets coNOTDEFINED as its parent, so a boolean field standing alone as the whole
  // filter is still rewritten; the size check after it covers the last literals written.
  std::vector<uint8_t> Write(int root) {
    Put(root, coNOTDEFINED);
    // Every size and offset of the buffer is 16-bit.
    if (kExprHeaderSize + FOut.NodeAreaSize() + FOut.LiteralAreaSize() > kExprMaxSize)
      DatabaseError("Filter expression is too large");
    return FOut.Finish();
  }

 private:
  std::vector<TExprNode>& N;
  TFilterOptions FOptions;
  const TFieldMap& FMap;
  const rtl::TFormatSettings& FFs;
  TExprBufferWriter FOut;

  // Narrows by truncation to the 16-bit operand slots.
  static uint16_t U16(size_t v) { return static_cast<uint16_t>(v); }

  // Returns the offset of the node it wrote; parentOp tells whether a boolean field stands as a
  // condition of its own.
  size_t Put(int i, TCANOperator parentOp) {
    // Each node is written before its operands, so checking here bounds the
    // recursion by the nodes a 16-bit buffer can hold, however deep the tree.
    if (kExprHeaderSize + FOut.NodeAreaSize() + FOut.LiteralAreaSize() > kExprMaxSize)
      DatabaseError("Filter expression is too large");
    TExprNode& n = N[i];
    switch (n.Kind) {
      case enField:
        if (n.DataType == ftBoolean && (parentOp == coOR || parentOp == coAND ||
                                        parentOp == coNOT || parentOp == coNOTDEFINED)) {
          // A boolean field alone as a condition: field <> False.
          size_t node = FOut.PutNode(nodeBINARY, coNE, 2);
          FOut.SetOperand(node, 0, U16(PutField(i)));
          // False is two zero bytes under the map's boolean code, the same layout PutConstant
          // writes for ectBoolean.
          FOut.SetOperand(node, 1, U16(PutConstBytes(U16(FMap[ftBoolean]), std::string(2, '\0'))));
          return node;
        }
        return PutField(i);
      case enConst:
        return PutConstant(i);
      case enFunc: {
        // Operand 0 is the function name with its terminator (size + 1 bytes); operand 1 is the
        // argument chain and is set only when there are arguments.
        size_t node = FOut.PutNode(nodeFUNC, coFUNC2, 2);
        rtl::AnsiString name = rtl::StringToAnsi(n.Text);
        FOut.SetOperand(node, 0, U16(FOut.PutLiteral(name, name.size() + 1)));
        // coFUNC2 as parent keeps boolean field arguments plain fields.
        if (!n.Args.empty()) FOut.SetOperand(node, 1, U16(PutList(N[i].Args, coFUNC2)));
        return node;
      }
      case enOperator:
        break;
    }
    TCANOperator op = n.Operator;
    switch (op) {
      case coIN: {
        size_t node = FOut.PutNode(nodeBINARY, coIN, 2);
        // coIN as parent keeps a boolean field on the left side a plain field.
        FOut.SetOperand(node, 0, U16(Put(N[i].Left, coIN)));
        FOut.SetOperand(node, 1, U16(PutList(N[i].Args, coIN)));
        return node;
      }
      case coNOT:
      case coISBLANK:
      case coNOTBLANK: {
        // NOT passes coNOT, so NOT on a boolean field becomes NOT (field <> False), while the NULL
        // tests keep the field plain.
        size_t node = FOut.PutNode(nodeUNARY, op, 1);
        FOut.SetOperand(node, 0, U16(Put(n.Left, op)));
        return node;
      }
      default:
        return PutBinary(i);
    }
  }

  size_t PutBinary(int i) {
    TCANOperator op = N[i].Operator;
    int l = N[i].Left, r = N[i].Right;
    // A field on the right with no field on the left is moved left, so 'J' = DTYPE is written as
    // DTYPE = 'J'; ordering operators are mirrored through kReverse, indexed from coEQ, which
    // relies on the enum order from coEQ to coLE.
    if (op >= coEQ && op <= coLE && N[r].Kind == enField && N[l].Kind != enField) {
      std::swap(l, r);
      static constexpr TCANOperator kReverse[] = {coEQ, coNE, coLT, coGT, coLE, coGE};
      op = kReverse[op - coEQ];
    }
    // A compare node is used only for field against string constant under =, <> or LIKE, and only
    // when case-insensitivity or a prefix match applies; anything else becomes a plain binary
    // node.
    if (N[l].Kind == enField && N[r].Kind == enConst &&
        (op == coEQ || op == coNE || op == coLIKE) && IsStringType(N[r].DataType)) {
      rtl::String s = ConstText(N[r]);
      bool caseInsensitive = FOptions.Contains(foCaseInsensitive);
      // A trailing "*" needs at least one character before it: "AB*" compares the prefix "AB" with
      // length 2, while "*" alone is compared as written.
      bool partial = !FOptions.Contains(foNoPartialCompare) && s.size() > 1 && s.back() == u'*';
      if (!s.empty() && (caseInsensitive || partial)) {
        size_t node = FOut.PutNode(nodeCOMPARE, op, 4);
        // Operand 0 is 1 for case-insensitive; operand 1, the prefix length, is set only for a
        // partial compare.
        FOut.SetOperand(node, 0, caseInsensitive ? 1 : 0);
        if (partial) {
          s.pop_back();
          FOut.SetOperand(node, 1, U16(s.size()));
        }
        // The constant is rewritten in place as string text without the "*", so PutConstant writes
        // "AB"; a boolean constant is turned into "True" or "False" here.
        N[r].ConstKind = ckString;
        N[r].Text = std::move(s);
        FOut.SetOperand(node, 2, U16(Put(l, op)));
        FOut.SetOperand(node, 3, U16(Put(r, op)));
        return node;
      }
    }
    size_t node = FOut.PutNode(nodeBINARY, op, 2);
    FOut.SetOperand(node, 0, U16(Put(l, op)));
    FOut.SetOperand(node, 1, U16(Put(r, op)));
    return node;
  }

  // A chain of list elements, each written before its element; returns the first.
  size_t PutList(const std::vector<int>& items, TCANOperator parentOp) {
    // An empty list writes nothing and returns 0; the last element's link operand is never set.
    size_t first = 0, prev = 0;
    for (size_t k = 0; k < items.size(); ++k) {
      // Each element is placed before its item's nodes, and the previous element's operand 1 is
      // linked to it.
      size_t elem = FOut.PutNode(nodeLISTELEM, coLISTELEM2, 2);
      if (k == 0)
        first = elem;
      else
        FOut.SetOperand(prev, 1, U16(elem));
      FOut.SetOperand(elem, 0, U16(Put(items[k], parentOp)));
      prev = elem;
    }
    return first;
  }

  size_t PutField(int i) {
    const TExprNode& n = N[i];
    // Operand 0 is the field's 1-based number, operand 1 the offset of a fixed-size name slot.
    size_t node = FOut.PutNode(nodeFIELD, coFIELD2, 2);
    FOut.SetOperand(node, 0, static_cast<uint16_t>(n.Field->FieldNo));
    // The name must keep its terminator inside the slot.
    rtl::AnsiString name = rtl::StringToAnsiCut(n.Text, kExprFieldNameSlot - 1);
    FOut.SetOperand(node, 1, U16(FOut.PutLiteral(name, kExprFieldNameSlot)));
    return node;
  }

  size_t PutConstBytes(uint16_t code, const std::string& bytes) {
    // Operands: type code, literal byte count, literal offset.
    size_t node = FOut.PutNode(nodeCONST, coCONST2, 3);
    FOut.SetOperand(node, 0, code);
    FOut.SetOperand(node, 1, U16(bytes.size()));
    FOut.SetOperand(node, 2, U16(FOut.PutLiteral(bytes)));
    return node;
  }

  // --- constant values -----------------------------------------------------

  static rtl::String ConstText(const TExprNode& c) {
    if (c.ConstKind == ckBoolean) return c.BoolValue ? u"True" : u"False";
    return c.Text;
  }

  // The constant as a number; false when it is not one.
  bool NumberValue(const TExprNode& c, double& out) const {
    // Number constants use the "." form; string constants are trimmed and read with FFs, so their
    // decimal separator follows the format settings.
    if (c.ConstKind == ckNumber) return ParseCanonical(c.Text, out);
    if (c.ConstKind == ckString) return rtl::TryStrToFloat(rtl::Trim(c.Text), out, FFs);
    return false;
  }

  // Integer text is read exactly and checked against lo..hi; anything else goes through double,
  // rounded by nearbyint and range-checked, so "1e3" gives 1000 and "40000" for a smallint raises
  // the range error.
  int64_t IntegerValue(const TExprNode& c, int64_t lo, int64_t hi) const {
    rtl::String text = c.ConstKind == ckString ? rtl::Trim(c.Text) : c.Text;
    if (c.ConstKind != ckBoolean && IsIntegerText(text)) {
      std::string a(text.begin(), text.end());
      // from_chars rejects a leading '+', so it is skipped; '-' is accepted as is.
      const char* b = a.data() + (a[0] == '+' ? 1 : 0);
      int64_t v = 0;
      auto r = std::from_chars(b, a.data() + a.size(), v);
      if (r.ec == std::errc::result_out_of_range) DatabaseError(SExprRangeError);
      if (v < lo || v > hi) DatabaseError(SExprRangeError);
      return v;
    }
    double d = 0;
    if (!NumberValue(c, d)) BadConst(c.DataType);
    d = std::nearbyint(d);
    // Compare in double: lo and hi of 64-bit types round to +-2^63.
    if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi)) ||
        d >= 9223372036854775808.0)
      DatabaseError(SExprRangeError);
    // The 2^63 test is needed because hi for 64-bit types converts to 2^63, which the <= test
    // would let through and the cast cannot hold; NaN fails both comparisons and is rejected too.
    return static_cast<int64_t>(d);
  }

  double FloatValue(const TExprNode& c) const {
    double d = 0;
    if (!NumberValue(c, d)) BadConst(c.DataType);
    if (!std::isfinite(d)) DatabaseError(SExprRangeError);
    return d;
  }

  // Numbers count as true when nonzero; strings must be True or False after trimming, in any case;
  // NULL and any other text raise the type error.
  bool BoolValue(const TExprNode& c) const {
    switch (c.ConstKind) {
      case ckBoolean: return c.BoolValue;
      case ckNumber: return FloatValue(c) != 0;
      case ckString:
        if (rtl::SameText(rtl::Trim(c.Text), u"True")) return true;
        if (rtl::SameText(rtl::Trim(c.Text), u"False")) return false;
        break;
      case ckNull: break;
    }
    BadConst(c.DataType);
  }

  // A number is taken as the raw date-time value; a string tries the field's own date or time form
  // first, then a full date-time.
  rtl::TDateTime DateTimeValue(const TExprNode& c) const {
    rtl::TDateTime dt = 0;
    bool ok = false;
    if (c.ConstKind == ckNumber) {
      ok = ParseCanonical(c.Text, dt);
    } else if (c.ConstKind == ckString) {
      rtl::String s = rtl::Trim(c.Text);
      switch (c.DataType) {
        case ftDate: ok = rtl::TryStrToDate(s, dt, FFs); break;
        case ftTime: ok = rtl::TryStrToTime(s, dt, FFs); break;
        default: break;
      }
      if (!ok) ok = rtl::TryStrToDateTime(s, dt, FFs);
    }
    if (!ok) BadConst(c.DataType);
    // 0001-01-01 .. 9999-12-31 23:59:59.999
    if (!(dt >= -693593.0 && dt < 2958466.0)) DatabaseError(SExprRangeError);
    return dt;
  }

  // BCD of precision 32 with `places` decimals: precision byte,
  // sign-and-places byte, 16 bytes holding 32 packed digits.
  std::string BcdBytes(const TExprNode& c, int places) const {
    rtl::TBcd bcd{};
    const rtl::TFormatSettings inv = rtl::TFormatSettings::Invariant();
    bool ok = false;
    // Number text uses ".", hence the invariant settings; numbers with an exponent go through
    // double instead.
    if (c.ConstKind == ckNumber && c.Text.find(u'e') == rtl::String::npos)
      ok = rtl::TryStrToBcd(c.Text, bcd, inv);
    else if (c.ConstKind == ckString)
      ok = rtl::TryStrToBcd(rtl::Trim(c.Text), bcd, FFs);
    if (!ok) bcd = rtl::DoubleToBcd(FloatValue(c));
    rtl::TBcd scaled{};
    if (!rtl::NormalizeBcd(bcd, scaled, kExprBcdPrecision, places)) DatabaseError(SExprRangeError);
    // Example, places 2, value -12.5: the text is "-12.50", so negative, intPart "12", frac "50",
    // digits are 28 zeros then "1250", byte 1 is 0x82, and the last two digit bytes are 0x12 0x50.
    rtl::String text = rtl::BcdToStr(scaled, inv);
    bool negative = !text.empty() && text[0] == u'-';
    if (negative) text.erase(0, 1);
    size_t dot = text.find(u'.');
    rtl::String intPart = text.substr(0, dot);
    rtl::String frac = dot == rtl::String::npos ? rtl::String() : text.substr(dot + 1);
    while (!intPart.empty() && intPart[0] == u'0') intPart.erase(0, 1);
    if (frac.size() > static_cast<size_t>(places) ||
        intPart.size() > static_cast<size_t>(kExprBcdPrecision - places))
      DatabaseError(SExprRangeError);
    frac.append(places - frac.size(), u'0');
    rtl::String digits(kExprBcdPrecision - places - intPart.size(), u'0');
    digits += intPart;
    digits += frac;
    std::string out(kExprBcdSize, '\0');
    out[0] = static_cast<char>(kExprBcdPrecision);
    out[1] = static_cast<char>((negative ? 0x80 : 0) | places);
    for (size_t k = 0; k < digits.size(); ++k) {
      uint8_t d = static_cast<uint8_t>(digits[k] - u'0');
      // Two digits per byte, the first in the high nibble.
      out[2 + k / 2] = static_cast<char>(out[2 + k / 2] | (k % 2 == 0 ? d << 4 : d));
    }
    return out;
  }

  size_t PutConstant(int i) {
    const TExprNode& c = N[i];
    TFieldType t = c.DataType;
    std::string bytes;
    switch (t) {
      case ftString: case ftFixedChar: case ftGuid: {
        // ANSI text cut to kExprMaxStringConst characters, followed by a terminator.
        bytes = rtl::StringToAnsiCut(ConstText(c), kExprMaxStringConst);
        bytes += '\0';
        return PutConstBytes(ectString, bytes);
      }
      case ftWideString: case ftFixedWideChar: {
        rtl::String s = ConstText(c);
        // The length prefix is in bytes, not characters: "abc" writes 6, then 6 bytes of UTF-16.
        if (s.size() > (kExprMaxSize - 2) / 2) DatabaseError(SExprRangeError);
        Append<uint16_t>(bytes, static_cast<uint16_t>(2 * s.size()));
        bytes.append(reinterpret_cast<const char*>(s.data()), 2 * s.size());
        return PutConstBytes(ectWideString, bytes);
      }
      case ftFloat: case ftCurrency: case ftExtended: case ftSingle:
        Append<double>(bytes, FloatValue(c));
        return PutConstBytes(ectFloat, bytes);
      case ftBCD: case ftFMTBcd: {
        // Decimal places come from the typing field's Size, clamped to 0..32; a constant with no
        // field gets 0.
        int places = c.Field ? c.Field->Size : 0;
        if (places < 0 || places > kExprBcdPrecision) places = places < 0 ? 0 : kExprBcdPrecision;
        return PutConstBytes(ectBCD, BcdBytes(c, places));
      }
      default:
        break;
    }
    // The layout follows the code the type map gives.
    uint16_t code = t < kFieldTypeCount ? FMap[t] : 0;
    switch (code) {
      case ectString:
        bytes = rtl::StringToAnsiCut(ConstText(c), kExprMaxStringConst);
        bytes += '\0';
        break;
      case ectSmallint: Append<int16_t>(bytes, int16_t(IntegerValue(c, -32768, 32767))); break;
      case ectInteger:
        Append<int32_t>(bytes, int32_t(IntegerValue(c, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max())));
        break;
      case ectWord: Append<uint16_t>(bytes, uint16_t(IntegerValue(c, 0, 65535))); break;
      case ectBoolean: Append<uint16_t>(bytes, BoolValue(c) ? 1 : 0); break;
      case ectLargeint:
        Append<int64_t>(bytes, IntegerValue(c, std::numeric_limits<int64_t>::min(),
                                            std::numeric_limits<int64_t>::max()));
        break;
      // Checked against the 32-bit unsigned range but written as 8 bytes.
      case ectLongWord: Append<uint64_t>(bytes, uint64_t(IntegerValue(c, 0, 4294967295LL))); break;
      case ectShortint:
        // Written as 2 bytes holding the low byte only: -1 becomes 255.
        Append<uint16_t>(bytes, uint8_t(int8_t(IntegerValue(c, -128, 127))));
        break;
      case ectByte: Append<uint16_t>(bytes, uint8_t(IntegerValue(c, 0, 255))); break;
      case ectDate:
        // Only the day part of the time stamp is kept; ectTime keeps only the time part.
        Append<int32_t>(bytes, rtl::DateTimeToTimeStamp(DateTimeValue(c)).Date);
        break;
      case ectTime:
        Append<int32_t>(bytes, rtl::DateTimeToTimeStamp(DateTimeValue(c)).Time);
        break;
      case ectDateTime:
        Append<double>(bytes, rtl::TimeStampToMSecs(rtl::DateTimeToTimeStamp(DateTimeValue(c))));
        break;
      case ectTimeStamp: {
        rtl::TSQLTimeStamp ts = rtl::DateTimeToSQLTimeStamp(DateTimeValue(c));
        // Each SQL time-stamp member is appended in its own width, in this order.
        Append(bytes, ts.Year);
        Append(bytes, ts.Month);
        Append(bytes, ts.Day);
        Append(bytes, ts.Hour);
        Append(bytes, ts.Minute);
        Append(bytes, ts.Second);
        Append(bytes, ts.Fractions);
        break;
      }
      default:
        BadConst(t);
    }
    return PutConstBytes(code, bytes);
  }
};

}  // namespace

// Writing may change string constants of `nodes` (see PutBinary), so the tree should not be
// written twice.
std::vector<uint8_t> WriteExprTree(std::vector<TExprNode>& nodes, int root,
                                   TFilterOptions options, const TFieldMap& fieldMap,
                                   const rtl::TFormatSettings& fs) {
  return TTreeWriter(nodes, options, fieldMap, fs).Write(root);
}

}  // namespace db
