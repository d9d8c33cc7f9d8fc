// TvynExprProgram, evaluation of nodes and operators.
//
// Null rules ("null" = null or empty): comparisons, LIKE, IN, AND and OR with a
// null operand give False; arithmetic with a null operand gives null; NOT of
// null is null; both operands of every binary node are always evaluated.
// Texts compare ordinally by UTF-16 code units (the variant comparison).
#include <algorithm>

#include "memtable/filter/vynExprNodes.h"
#include "memtable/filter/vynRestoreOnExit.h"
#include "memtable/vynMemTypes.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"

namespace vyn::expr {

namespace {

// An empty variant and a null are treated alike by every null rule in this file.
bool IsNullish(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); }

// Formats the message with a single integer and throws EMemTableFilterError.
[[noreturn]] void RaiseFilter(const char* fmt, int value) {
  throw EMemTableFilterError(rtl::Format(fmt, {value}));
}

// The mask for `pattern`, rebuilt only when the pattern changes.
const rtl::TMask& MaskFor(std::unique_ptr<rtl::TMask>& mask, rtl::String& maskText,
                          rtl::StringView pattern) {
  // The cache is keyed on the pattern text. A pattern taken from a field that changes per record
  // rebuilds the mask on each change. If building the mask throws, mask stays empty and the next
  // call tries again.
  if (!mask || maskText != pattern) {
    mask.reset();
    mask = std::make_unique<rtl::TMask>(pattern);  // EMaskException passes out
    maskText.assign(pattern);
  }
  return *mask;
}

// Turns a three-way result into the operator's answer. Every operator other than the five listed
// is answered as coLE, so callers pass only comparisons.
bool CompareResult(uint32_t op, int c) {
  switch (op) {
    case db::coEQ: return c == 0;
    case db::coNE: return c != 0;
    case db::coGT: return c > 0;
    case db::coLT: return c < 0;
    case db::coGE: return c >= 0;
    default: return c <= 0;  // coLE
  }
}

// This test relies on coEQ through coLE forming one contiguous range of operator values.
bool IsComparison(uint32_t op) { return op >= db::coEQ && op <= db::coLE; }

void UpperAscii(TShortText& t) {
  for (int i = 0; i < t.Length; ++i)
    if (t.Chars[i] >= u'a' && t.Chars[i] <= u'z') t.Chars[i] = static_cast<char16_t>(t.Chars[i] - 32);
}

}  // namespace

bool TvynExprProgram::Evaluate(PvynRecord record) {
  ResolveFields();
  TvynRestoreOnExit<PvynRecord> restore(FRecord);
  FRecord = record;
  bool result = false;
  // The allocation-free path is tried first; only when it declines is the tree evaluated with
  // variants.
  if (FastBool(FRoot, result)) return result;
  rtl::Variant v = Eval(FRoot);
  // A null or empty result means the record does not match.
  if (IsNullish(v)) return false;
  return v.AsBoolean();
}

bool TvynExprProgram::FastBool(int index, bool& result) {
  TExprNode& node = FNodes[static_cast<size_t>(index)];
  // Fast is a flag on the node. Answering false means "cannot say", and the caller then evaluates
  // through Eval.
  if (!node.Fast) return false;
  if (node.Class == db::nodeCOMPARE) return FastCompareText(node, result);
  if (node.Chain.size() == 1 && node.Chain[0].Op != db::coAND && node.Chain[0].Op != db::coOR)
    return FastBinaryText(node, result);
  // An AND/OR chain of fast nodes: both operands of every step are evaluated (no
  // short-circuit); a comparison is never null, so the null rule of AND and OR
  // does not arise.
  bool value = false;
  // If any operand declines, the whole chain falls back to Eval, which evaluates every node again;
  // results already computed here are discarded.
  if (!FastBool(node.A, value)) return false;
  for (const TChainStep& step : node.Chain) {
    bool right = false;
    if (!FastBool(step.Right, right)) return false;
    value = step.Op == db::coAND ? (value && right) : (value || right);
  }
  result = value;
  return true;
}

rtl::Variant TvynExprProgram::Eval(int index) {
  TExprNode& node = FNodes[static_cast<size_t>(index)];
  switch (node.Class) {
    case db::nodeFIELD:
      // Operator checks happen here, at evaluation time, so a malformed node fails only when it is
      // reached.
      if (node.Op != db::coFIELD2) RaiseFilter("Unknown operator (%d)", static_cast<int>(node.Op));
      return FieldValue(node.FieldSlot);
    case db::nodeCONST:
      if (node.Op != db::coCONST2) return rtl::Variant();
      if (!node.ConstKnown) RaiseFilter("Unknown fieldtype (%d)", node.ConstType);
      return node.Value;
    case db::nodeUNARY:
      return EvalUnary(node);
    case db::nodeBINARY:
      return EvalBinary(node);
    case db::nodeCOMPARE:
      return EvalCompare(node);
    case db::nodeLISTELEM:
      if (node.Op != db::coLISTELEM2)
        RaiseFilter("Operator not supported (%d).", static_cast<int>(node.Op));
      return EvalList(node);
    case db::nodeFUNC:
      if (node.Op != db::coFUNC2)
        RaiseFilter("Operator not supported (%d).", static_cast<int>(node.Op));
      return EvalFunction(node);
    default:
      RaiseFilter("iClass Out of range (%d)", static_cast<int>(node.Class));
  }
}

rtl::Variant TvynExprProgram::EvalUnary(TExprNode& node) {
  switch (node.Op) {
    case db::coISBLANK:
      // ISBLANK and NOTBLANK never answer null. NOT, MINUS, UPPER and LOWER pass a null operand
      // through as null, and an unknown unary operator gives an empty variant.
      return rtl::Variant(IsNullish(Eval(node.A)));
    case db::coNOTBLANK:
      return rtl::Variant(!IsNullish(Eval(node.A)));
    case db::coNOT: {
      rtl::Variant v = Eval(node.A);
      if (IsNullish(v)) return rtl::Null();
      return rtl::VarNot(v);
    }
    case db::coMINUS: {
      rtl::Variant v = Eval(node.A);
      if (IsNullish(v)) return rtl::Null();
      return -v;
    }
    case db::coUPPER:
    case db::coLOWER: {
      rtl::Variant v = Eval(node.A);
      if (IsNullish(v)) return rtl::Null();
      const rtl::String text = rtl::VarToStr(v);
      return rtl::Variant(node.Op == db::coUPPER ? rtl::UpperCase(text) : rtl::LowerCase(text));
    }
    default:
      return rtl::Variant();
  }
}

rtl::Variant TvynExprProgram::EvalBinary(TExprNode& node) {
  bool fast = false;
  // Only a single-step chain can take the text shortcut. Longer chains fold left to right, so "a -
  // b - c" is computed as (a - b) - c.
  if (node.Chain.size() == 1 && FastBinaryText(node, fast)) return rtl::Variant(fast);
  rtl::Variant value = Eval(node.A);
  for (TChainStep& step : node.Chain) {
    rtl::Variant right = Eval(step.Right);
    value = ApplyBinary(step, value, right);
  }
  return value;
}

rtl::Variant TvynExprProgram::ApplyBinary(TChainStep& step, const rtl::Variant& left,
                                          const rtl::Variant& right) {
  // Comparisons with a null operand answer False rather than null, so with a null field "X = 5" is
  // False and "NOT (X = 5)" is True. AND and OR answer False as well, even "null OR True".
  const bool anyNull = IsNullish(left) || IsNullish(right);
  switch (step.Op) {
    case db::coEQ: return rtl::Variant(!anyNull && left == right);
    case db::coNE: return rtl::Variant(!anyNull && left != right);
    case db::coGT: return rtl::Variant(!anyNull && left > right);
    case db::coLT: return rtl::Variant(!anyNull && left < right);
    case db::coGE: return rtl::Variant(!anyNull && left >= right);
    case db::coLE: return rtl::Variant(!anyNull && left <= right);
    case db::coAND:
      if (anyNull) return rtl::Variant(false);
      return rtl::VarAnd(left, right);
    case db::coOR:
      if (anyNull) return rtl::Variant(false);
      return rtl::VarOr(left, right);
    case db::coADD: return anyNull ? rtl::Null() : left + right;
    case db::coSUB: return anyNull ? rtl::Null() : left - right;
    case db::coMUL: return anyNull ? rtl::Null() : left * right;
    case db::coDIV: return anyNull ? rtl::Null() : left / right;
    case db::coMOD:
    case db::coREM: return anyNull ? rtl::Null() : left % right;
    case db::coLIKE: {
      if (anyNull) return rtl::Variant(false);
      const rtl::String pattern = rtl::VarToStr(right);
      const rtl::TMask& mask = MaskFor(step.Mask, step.MaskText, pattern);
      return rtl::Variant(mask.Matches(rtl::VarToStr(left)));
    }
    case db::coIN: {
      if (anyNull) return rtl::Variant(false);
      // A non-array right side comes from a one-item list (see EvalList) and is compared directly.
      // In an array, items are scanned up to the first empty element and nulls are skipped, so 3
      // IN (1, null, 3) is True.
      if (!right.IsArray()) return rtl::Variant(left == right);
      const int lo = rtl::VarArrayLowBound(right, 1);
      const int hi = rtl::VarArrayHighBound(right, 1);
      for (int i = lo; i <= hi; ++i) {
        rtl::Variant item = right.GetElement(i);
        if (item.IsEmpty()) break;
        if (!item.IsNull() && left == item) return rtl::Variant(true);
      }
      return rtl::Variant(false);
    }
    default:
      RaiseFilter("Operator not supported (%d).", static_cast<int>(step.Op));
  }
}

rtl::Variant TvynExprProgram::EvalCompare(TExprNode& node) {
  bool fast = false;
  // Both operands are evaluated before the operator is checked, so an error inside an operand
  // surfaces first.
  if (FastCompareText(node, fast)) return rtl::Variant(fast);
  rtl::Variant left = Eval(node.A);
  rtl::Variant right = Eval(node.B);
  if (node.Op != db::coEQ && node.Op != db::coNE && node.Op != db::coLIKE)
    RaiseFilter("Operator not supported (%d).", static_cast<int>(node.Op));
  if (IsNullish(left) || IsNullish(right)) return rtl::Variant(false);
  rtl::String lt = rtl::VarToStr(left);
  const TExprNode& constant = FNodes[static_cast<size_t>(node.B)];
  // Prepared is valid only when B is a string constant; it is then already upper-cased and cut.
  // The field side is processed on every call.
  const bool prepared = constant.Class == db::nodeCONST && rtl::VarIsStr(constant.Value);
  if (node.Op == db::coLIKE) {
    rtl::String pattern = prepared ? node.Prepared : rtl::VarToStr(right);
    // A pattern that is not a string constant gets its "*" here on every call, just as
    // PrepareCompare adds it once for a constant.
    if (!prepared && node.Partial > 0) pattern += u"*";
    const rtl::TMask& mask = MaskFor(node.Mask, node.MaskText, pattern);
    return rtl::Variant(mask.Matches(lt));
  }
  rtl::String rt = prepared ? node.Prepared : rtl::VarToStr(right);
  if (node.CaseInsensitive) {
    lt = rtl::AnsiUpperCase(lt);
    if (!prepared) rt = rtl::AnsiUpperCase(rt);
  }
  // For example, with Partial 3 and the case flag set, a field holding "smithers" becomes "SMI"
  // and equals the prepared "SMI" taken from "Smith".
  if (node.Partial > 0) {
    const size_t n = static_cast<size_t>(node.Partial);
    if (lt.size() > n) lt.resize(n);
    if (rt.size() > n) rt.resize(n);
  }
  const bool equal = lt == rt;
  return rtl::Variant(node.Op == db::coEQ ? equal : !equal);
}

rtl::Variant TvynExprProgram::EvalList(TExprNode& node) {
  // A single item is returned unwrapped rather than as a one-element array, which sends IN down
  // its direct comparison.
  if (node.Items.size() == 1) return Eval(node.Items[0]);
  std::vector<rtl::Variant> values;
  values.reserve(node.Items.size());
  for (int item : node.Items) {
    rtl::Variant v = Eval(item);
    // Arrays from items are flattened one level and cut at their first empty element, the same
    // rule IN uses when scanning.
    if (v.IsArray()) {
      const int lo = rtl::VarArrayLowBound(v, 1);
      const int hi = rtl::VarArrayHighBound(v, 1);
      for (int i = lo; i <= hi; ++i) {
        rtl::Variant e = v.GetElement(i);
        if (e.IsEmpty()) break;
        values.push_back(std::move(e));
      }
    } else {
      values.push_back(std::move(v));
    }
  }
  return rtl::VarArrayOf(values);
}

// --- allocation-free text comparisons ------------------------------------------------

TvynExprProgram::TFastRead TvynExprProgram::ReadFieldForConstant(int fieldNode, int constNode,
                                                                 TShortText& text) {
  const TExprNode& constant = FNodes[static_cast<size_t>(constNode)];
  // This applies only when the constant is a decoded coCONST2 UTF-16 string and the field is short
  // text; ReadShortText may still decline. A null field answers Null, which callers turn into
  // False.
  if (constant.Class != db::nodeCONST || constant.Op != db::coCONST2 ||
      constant.Value.VarType() != rtl::varUString || !IsShortTextField(fieldNode))
    return TFastRead::NotApplicable;
  bool isNull = false;
  if (!ReadShortText(FNodes[static_cast<size_t>(fieldNode)].FieldSlot, text, isNull))
    return TFastRead::NotApplicable;
  return isNull ? TFastRead::Null : TFastRead::Value;
}

// A single comparison or LIKE step between a short text field and a string constant is answered
// without building variants. compare() orders by UTF-16 code units, matching the variant
// comparison, and LIKE uses the constant itself as the pattern.
bool TvynExprProgram::FastBinaryText(TExprNode& node, bool& result) {
  TChainStep& step = node.Chain[0];
  if (!IsComparison(step.Op) && step.Op != db::coLIKE) return false;
  const TExprNode& constant = FNodes[static_cast<size_t>(step.Right)];
  TShortText text;
  switch (ReadFieldForConstant(node.A, step.Right, text)) {
    case TFastRead::NotApplicable: return false;
    case TFastRead::Null: result = false; return true;
    case TFastRead::Value: break;
  }
  const rtl::StringView value(text.Chars, static_cast<size_t>(text.Length));
  const rtl::String& c = constant.Value.RawString();
  if (step.Op == db::coLIKE)
    result = MaskFor(step.Mask, step.MaskText, c).Matches(value);
  else
    result = CompareResult(step.Op, value.compare(c));
  return true;
}

bool TvynExprProgram::FastCompareText(TExprNode& node, bool& result) {
  if (node.Op != db::coEQ && node.Op != db::coNE && node.Op != db::coLIKE) return false;
  TShortText text;
  switch (ReadFieldForConstant(node.A, node.B, text)) {
    case TFastRead::NotApplicable: return false;
    case TFastRead::Null: result = false; return true;
    case TFastRead::Value: break;
  }
  if (node.Op == db::coLIKE) {
    const rtl::StringView value(text.Chars, static_cast<size_t>(text.Length));
    // This reaches here only when B is a string constant, so Prepared already holds the pattern
    // with its trailing "*" restored.
    result = MaskFor(node.Mask, node.MaskText, node.Prepared).Matches(value);
    return true;
  }
  // A non-ASCII unit makes this path decline; EvalCompare then applies AnsiUpperCase to the text.
  if (node.CaseInsensitive) {
    // Locale-aware upper-casing equals a-z folding only for plain ASCII.
    for (int i = 0; i < text.Length; ++i)
      if (text.Chars[i] >= 0x80) return false;
    UpperAscii(text);
  }
  int n = text.Length;
  // Only the field text is cut here, because Prepared was cut at compile time. With Partial 3,
  // "ABCDE" is compared as "ABC".
  if (node.Partial > 0) n = std::min(n, node.Partial);
  const bool equal = rtl::StringView(text.Chars, static_cast<size_t>(n)) == node.Prepared;
  result = node.Op == db::coEQ ? equal : !equal;
  return true;
}

}  // namespace vyn::expr
