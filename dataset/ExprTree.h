// The parse tree TExprParser builds before it writes the canonical buffer.
// Internal to the parser (ExprParser.cpp builds it, ExprParserWrite.cpp writes
// it); nothing outside dataset/Expr*.cpp includes this header.
//
// Nodes live in one vector and refer to each other by index, so a tree is one
// allocation plus the argument lists. A constant compared with a field carries
// the field's type in DataType and the field in Field (for BCD places); its
// value stays as written until the writer converts it.
#pragma once

#include <vector>

#include "dataset/ExprBuffer.h"
#include "dataset/ExprParser.h"

namespace db {

enum TExprNodeKind { enField, enConst, enOperator, enFunc };

enum TExprConstKind { ckNull, ckString, ckNumber, ckBoolean };

struct TExprNode {
  TExprNodeKind Kind = enConst;
  TCANOperator Operator = coNOTDEFINED;  // enOperator
  TFieldType DataType = ftUnknown;       // type of the node's value
  TExprConstKind ConstKind = ckNull;     // enConst
  bool BoolValue = false;                // enConst, ckBoolean
  // enField and enFunc: the name as written; enConst: the string value, or the
  // number with "." as decimal separator.
  rtl::String Text;
  // enField: the field; enConst typed by a field: that field.
  const TExprFieldInfo* Field = nullptr;
  int Left = -1;
  int Right = -1;
  std::vector<int> Args;  // IN list elements, function arguments
};

// Writes the tree under `root` as a canonical expression.
std::vector<uint8_t> WriteExprTree(std::vector<TExprNode>& nodes, int root,
                                   TFilterOptions options, const TFieldMap& fieldMap,
                                   const rtl::TFormatSettings& fs);

// Value categories used by type checking.
enum TExprCategory { ecUnknown, ecString, ecNumber, ecBoolean, ecDateTime, ecBlob, ecOther };

TExprCategory CategoryOf(TFieldType t);
// Types that only LIKE and the NULL tests may use.
bool IsBlobLike(TFieldType t);
// Types whose constants are text (ANSI or UTF-16).
bool IsStringType(TFieldType t);

}  // namespace db
