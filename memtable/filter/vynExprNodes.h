// TvynExprProgram: the canonical filter expression compiled for evaluation.
//
// Compilation (vynExprCompile.cpp) reads the buffer once: node classes,
// operators and operands become TExprNode entries that refer to each other by
// index, constants are decoded into variants, names are copied out of the
// literal area. Nothing the evaluator reads is looked up in the buffer again.
//
// Shape of the tree:
//  - a binary node (class 2) holds its left-most operand in A and the chain of
//    (operator, right operand) pairs up its left spine in Chain, bottom first:
//    "a AND b AND c" is one node with A = a and Chain = [(AND, b), (AND, c)].
//    The evaluation applies the pairs in order, which is exactly the left-deep
//    recursion without its depth (long chains cannot exhaust the stack);
//  - a list element (class 11) holds its whole chain in Items;
//  - a function (class 10) holds its argument list (a class-11 node) in A, or -1;
//  - node classes and operators are kept as written: an unknown one raises its
//    error when it is evaluated, not when the program is made.
//
// Field nodes name a slot of Fields; the slots are resolved to the table's field
// objects (vynExprFields.cpp) once per field generation of the table.
//
// Evaluation (vynExprEval.cpp, vynExprFunctions.cpp) returns variants; null and
// empty count as null. A comparison of a text field with a text constant reads
// the field into a stack buffer when the text is short and plain ASCII (or
// UTF-16 for wide fields), so the common filter allocates nothing per record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataset/ExprBuffer.h"
#include "memtable/vynMemTypes.h"
#include "rtl/FormatSettings.h"
#include "rtl/Mask.h"
#include "rtl/StringTypes.h"
#include "rtl/Variant.h"

namespace db {
class TField;
}

namespace vyn {

class TvynCustomMemTable;

namespace expr {

// One (operator, right operand) step of a binary chain.
struct TChainStep {
  uint32_t Op = 0;
  int Right = -1;
  // LIKE against a constant pattern: the compiled mask, made on first use.
  std::unique_ptr<rtl::TMask> Mask;
  rtl::String MaskText;  // the pattern Mask was made from
};

struct TExprNode {
  uint32_t Class = 0;
  uint32_t Op = 0;
  int A = -1;  // unary operand, binary left-most operand, compare field, function arguments
  int B = -1;  // compare: the constant
  std::vector<TChainStep> Chain;  // binary
  std::vector<int> Items;         // list element chain
  bool CaseInsensitive = false;   // compare
  int Partial = 0;                // compare: characters compared, 0 = all
  uint16_t ConstType = 0;         // constant: the type code
  bool ConstKnown = true;         // constant: the type code is one the evaluator reads
  rtl::Variant Value;             // constant: the decoded value
  rtl::String Name;               // field or function name as written
  int FieldSlot = -1;             // field: index into TvynExprProgram's field slots
  // Compare node against a text constant: the constant prepared once
  // (upper-cased when case-insensitive, cut to Partial).
  rtl::String Prepared;
  std::unique_ptr<rtl::TMask> Mask;  // compare node LIKE
  rtl::String MaskText;
  // A text comparison of a short text field with a text constant, or an AND/OR
  // chain of such nodes: FastBool may evaluate it (set when fields are resolved).
  bool Fast = false;
};

// A field named by the expression, resolved per field generation of the table.
struct TFieldSlot {
  rtl::String Name;
  db::TField* Field = nullptr;
  // The field's value can be read as short text without allocation.
  bool ShortText = false;
  bool Wide = false;       // UTF-16 storage (wide string types)
  bool FixedChar = false;  // trailing blanks are not part of the value
  int Size = 0;            // characters
  // Short text readable straight from a record's layout (a data field, stored
  // uncompressed): the slot offset, whether the value lies in a block, and the
  // bytes a field read would copy (DataSize, and the inline slot width).
  bool Direct = false;
  bool VarLength = false;
  int Offset = 0;
  int DataSize = 0;
  int InlineWidth = 0;
};

// The whole expression as one comparison of a narrow text field, read straight
// from the record layout, with a plain-ASCII text constant ("DTYPE = 'J'"):
// evaluated without walking the tree. Set when fields are resolved.
struct TDirectTest {
  bool Active = false;
  int Slot = -1;          // field slot
  uint32_t Op = 0;        // coEQ .. coLE
  std::string Constant;   // the constant's code units, one byte each
};

// Text of a field read into a caller's stack buffer.
inline constexpr int kShortTextMax = 255;
struct TShortText {
  char16_t Chars[kShortTextMax + 1];
  int Length = 0;
};

class TvynExprProgram {
 public:
  // Compiles `buffer`. REQUIRES: the buffer outlives nothing here (all is copied).
  TvynExprProgram(const std::vector<uint8_t>& buffer, TvynCustomMemTable* table);

  // Evaluates the root for `record`, which the table exposes now (its
  // active-record override points at it); short text fields are read straight
  // from its layout. A null record: whatever the table exposes, read through
  // the fields.
  bool Evaluate(PvynRecord record = nullptr);
  // Asks the processor to fetch the parts of `record` that Evaluate will read
  // straight from its layout (the slot, or the block behind it). Reads only
  // the record's slots; never raises.
  void Prefetch(PvynRecord record) const;
  // Evaluates a TDirectTest expression for `record` (a record of the table);
  // false when the expression is not one or the value needs the general path
  // (non-ASCII bytes, a value kept in another record, fields not resolved yet).
  bool TryDirect(PvynRecord record, bool& result);

 private:
  // --- compilation (vynExprCompile.cpp) ---
  int Compile(const db::TExprBufferView& view, size_t offset, int depth);
  int CompileBinary(const db::TExprBufferView& view, size_t offset, int depth);
  void CompileConstant(const db::TExprBufferView& view, size_t offset, TExprNode& node);
  int FieldSlotFor(const rtl::String& name);
  void PrepareCompare(TExprNode& node);

  // --- evaluation (vynExprEval.cpp) ---
  rtl::Variant Eval(int index);
  rtl::Variant EvalUnary(TExprNode& node);
  rtl::Variant EvalBinary(TExprNode& node);
  rtl::Variant ApplyBinary(TChainStep& step, const rtl::Variant& left, const rtl::Variant& right);
  rtl::Variant EvalCompare(TExprNode& node);
  rtl::Variant EvalList(TExprNode& node);
  // Reads a short-text field node compared with a text constant node.
  enum class TFastRead { NotApplicable, Null, Value };
  TFastRead ReadFieldForConstant(int fieldNode, int constNode, TShortText& text);
  // Fast paths; return false when they do not apply to this record's value.
  bool FastBinaryText(TExprNode& node, bool& result);
  bool FastCompareText(TExprNode& node, bool& result);
  // The node as a boolean without variants: a text comparison with a constant,
  // or an AND/OR chain of them (every operand evaluated). False when some part
  // does not take the fast path for this record; the caller then evaluates the
  // node with variants, with the same result.
  bool FastBool(int index, bool& result);

  // --- functions (vynExprFunctions.cpp) ---
  rtl::Variant EvalFunction(TExprNode& node);

  // --- fields (vynExprFields.cpp) ---
  void ResolveFields();
  db::TField* SlotField(int slot);
  rtl::Variant FieldValue(int slot);
  // Reads a short-text field; false when the value does not fit the fast path
  // (long, non-ASCII narrow text, or a field that is not short text). isNull is
  // set when the value is null.
  bool ReadShortText(int slot, TShortText& out, bool& isNull);
  // The same read straight from FRecord's layout; false when the value is not
  // there in plain form (no block behind a var-length slot, a closed table).
  bool ReadDirect(const TFieldSlot& slot, TShortText& out, bool& isNull);
  // The stored bytes of a Direct slot's value in `record` (at most `available`
  // of them count), or isNull; false when they are not there in plain form.
  bool DirectBytes(const TFieldSlot& slot, PvynRecord record, const uint8_t*& bytes,
                   size_t& available, bool& isNull) const;
  // True when node `index` is a field node whose slot holds short text.
  bool IsShortTextField(int index);
  // True when node `index` is a text constant.
  bool IsTextConstant(int index) const;
  // Sets every node's Fast flag (children come before their parents in FNodes).
  void MarkFastNodes();
  // Sets FDirect when the whole expression is a TDirectTest.
  void PlanDirectTest();

  std::vector<TExprNode> FNodes;
  std::vector<TFieldSlot> FFields;
  TvynCustomMemTable* FTable;
  uint64_t FFieldGeneration = 0;
  bool FResolved = false;
  int FRoot = -1;
  PvynRecord FRecord = nullptr;  // the record under evaluation, or null
  TDirectTest FDirect;
};

}  // namespace expr
}  // namespace vyn
