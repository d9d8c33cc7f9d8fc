// TExprParser: recursive-descent parsing and type checking of a filter text
// into the tree of ExprTree.h; ExprParserWrite.cpp turns the tree into bytes.
#include "dataset/ExprParser.h"

#include "dataset/DBError.h"
#include "dataset/ExprLexer.h"
#include "dataset/ExprTree.h"
#include "rtl/StrUtils.h"

namespace db {

namespace {

constexpr const char* SExprTypeMis = "Type mismatch in expression";
constexpr const char* SExprBadNullTest = "NULL only allowed with '=' and '<>'";

// Parentheses, NOT and function calls nest by recursion; a text nested deeper
// than this is refused so that a hostile filter cannot exhaust the stack.
constexpr int kMaxNesting = 1000;

// Argument-count limits per function; a kFuncs index is cast straight to FuncId, so both lists
// must stay in the same order.
struct FuncInfo {
  const char16_t* Name;
  int MinArgs;
  int MaxArgs;
};

enum FuncId { fnUPPER, fnLOWER, fnSUBSTRING, fnTRIM, fnTRIMLEFT, fnTRIMRIGHT, fnYEAR, fnMONTH,
              fnDAY, fnHOUR, fnMINUTE, fnSECOND, fnGETDATE, fnDATE, fnTIME, fnCount };

constexpr FuncInfo kFuncs[fnCount] = {
    {u"UPPER", 1, 1},  {u"LOWER", 1, 1},  {u"SUBSTRING", 1, 3}, {u"TRIM", 1, 1},
    {u"TRIMLEFT", 1, 1}, {u"TRIMRIGHT", 1, 1}, {u"YEAR", 1, 1}, {u"MONTH", 1, 1},
    {u"DAY", 1, 1},    {u"HOUR", 1, 1},   {u"MINUTE", 1, 1},   {u"SECOND", 1, 1},
    {u"GETDATE", 0, 0}, {u"DATE", 1, 2},  {u"TIME", 1, 2},
};

// Checked before the function table, so SUM(...) gets the aggregate message rather than "Invalid
// function name".
constexpr const char16_t* kAggregates[] = {u"SUM", u"MIN", u"MAX", u"AVG", u"COUNT"};

// IsTextOperand lets these text-bearing blob types stand where text is required, although their
// category is not ecString.
bool IsMemoText(TFieldType t) {
  return t == ftMemo || t == ftFmtMemo || t == ftOraClob || t == ftWideMemo;
}

// Builds the tree; one instance per parse.
class TTreeBuilder {
 public:
  // The lexer keeps a view of `text`, so the text must outlive the builder.
  TTreeBuilder(const TExprFieldSource& fields, rtl::StringView text, char16_t decimalSeparator)
      : FFields(fields), FLexer(text, decimalSeparator) {}

  // Nodes are stored in creation order and children are referred to by index. Operands are always
  // built before their operator, so an operator's index is larger than its operands'.
  std::vector<TExprNode> Nodes;

  int Parse() {
    // Reads the first token itself; the lexer is never reset, so each builder parses only once.
    FLexer.Next();
    int root = ParseOr();
    // Catches leftovers such as a second comparison: "A = 1 = 2" stops after "A = 1" and leaves
    // "=" current here.
    if (FLexer.Token() != etEnd) DatabaseError("Filter expression incorrectly terminated");
    // The whole filter must yield a boolean: "A + 1" parses but is refused here.
    if (Nodes[root].DataType != ftBoolean) DatabaseError("Incorrectly formed filter expression");
    return root;
  }

 private:
  const TExprFieldSource& FFields;
  TExprLexer FLexer;
  int FDepth = 0;

  // Counts one level of recursive descent for as long as it lives.
  class TNestingGuard {
   public:
    explicit TNestingGuard(int& depth) : FDepth(depth) {
      // Raises on entering level 1001. The counter is stepped back first because the destructor
      // does not run when the constructor throws.
      if (++FDepth > kMaxNesting) {
        --FDepth;
        DatabaseError("Filter expression is too deeply nested");
      }
    }
    ~TNestingGuard() { --FDepth; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

   private:
    int& FDepth;
  };

  int Add(TExprNode n) {
    Nodes.push_back(std::move(n));
    return static_cast<int>(Nodes.size()) - 1;
  }

  // `right` stays -1 for the one-operand operators NOT, ISBLANK, NOTBLANK and IN; IN keeps its
  // list in Args.
  int AddOperator(TCANOperator op, TFieldType type, int left, int right = -1) {
    TExprNode n;
    n.Kind = enOperator;
    n.Operator = op;
    n.DataType = type;
    n.Left = left;
    n.Right = right;
    return Add(std::move(n));
  }

  [[noreturn]] void Expected(const char* what) {
    // `what` is a format with one %s, filled with the current token as TokenName renders it, or
    // "nothing" at the end.
    DatabaseErrorFmt(what, {FLexer.TokenName()});
  }

  bool IsNull(int i) const { return Nodes[i].Kind == enConst && Nodes[i].ConstKind == ckNull; }
  bool IsConst(int i) const { return Nodes[i].Kind == enConst; }
  bool IsField(int i) const { return Nodes[i].Kind == enField; }

  void CheckNotNull(int i) const {
    if (IsNull(i)) DatabaseError(SExprBadNullTest);
  }

  // The category of a node's value; constants by what was written.
  TExprCategory Category(int i) const {
    const TExprNode& n = Nodes[i];
    // Applies only to constants not yet typed. Once TypeConstByField or MakeLike sets Field, the
    // constant's category follows its adopted DataType.
    if (n.Kind == enConst && n.Field == nullptr) {
      switch (n.ConstKind) {
        case ckString: return ecString;
        case ckNumber: return ecNumber;
        case ckBoolean: return ecBoolean;
        case ckNull: return ecUnknown;
      }
    }
    return CategoryOf(n.DataType);
  }

  bool IsTextOperand(int i) const {
    // "Text" here is loose: the ecString category plus the memo-like blob types.
    return Category(i) == ecString || IsMemoText(Nodes[i].DataType);
  }

  // A constant compared with a field takes the field's type.
  void TypeConstByField(int c, int f) {
    // The constant keeps its Text; only DataType and Field change. TRUE or FALSE against a numeric
    // or date field is refused, while number and text constants pass this step against any field
    // type.
    TExprNode& cn = Nodes[c];
    const TExprFieldInfo* field = Nodes[f].Field;
    TExprCategory target = CategoryOf(field->DataType);
    if (cn.ConstKind == ckBoolean && (target == ecNumber || target == ecDateTime))
      DatabaseError(SExprTypeMis);
    cn.DataType = field->DataType;
    cn.Field = field;
  }

  // Two operands a comparison may put side by side.
  void CheckComparable(int l, int r) {
    // Blob-like operands, memo text included, cannot be compared at all; MakeLike is the only
    // place that accepts them.
    if (IsBlobLike(Nodes[l].DataType) || IsBlobLike(Nodes[r].DataType)) DatabaseError(SExprTypeMis);
    // A field against a constant is settled by the field's type without comparing categories, so
    // "Amount = '12'" is accepted.
    if (IsField(l) && IsConst(r)) return TypeConstByField(r, l);
    if (IsField(r) && IsConst(l)) return TypeConstByField(l, r);
    TExprCategory a = Category(l), b = Category(r);
    if (a == b) return;
    auto numeric = [](TExprCategory c) { return c == ecNumber || c == ecDateTime; };
    // Numbers and dates or times mix freely, e.g. OrderDate > 45000.
    if (numeric(a) && numeric(b)) return;
    // A text constant may stand for a date against a computed date.
    if ((a == ecDateTime && IsConst(r) && b == ecString) ||
        (b == ecDateTime && IsConst(l) && a == ecString))
      return;
    DatabaseError(SExprTypeMis);
  }

  int MakeLogical(TCANOperator op, int l, int r) {
    // NULL is refused before the boolean test, so it gets the NULL-specific message rather than a
    // type mismatch.
    CheckNotNull(l);
    CheckNotNull(r);
    if (Nodes[l].DataType != ftBoolean || Nodes[r].DataType != ftBoolean)
      DatabaseError(SExprTypeMis);
    return AddOperator(op, ftBoolean, l, r);
  }

  int MakeComparison(TCANOperator op, int l, int r) {
    // "Name = NULL" becomes ISBLANK(Name) and "NULL <> Name" becomes NOTBLANK(Name). "Name > NULL"
    // and "NULL = NULL" are refused.
    if (IsNull(l) || IsNull(r)) {
      if (op != coEQ && op != coNE) DatabaseError(SExprBadNullTest);
      if (IsNull(l) && IsNull(r)) DatabaseError(SExprTypeMis);
      return AddOperator(op == coEQ ? coISBLANK : coNOTBLANK, ftBoolean, IsNull(l) ? r : l);
    }
    CheckComparable(l, r);
    return AddOperator(op, ftBoolean, l, r);
  }

  int MakeLike(int l, int r) {
    CheckNotNull(l);
    CheckNotNull(r);
    // The left side may be a blob of any kind. A blob on the right is accepted only when it is a
    // field, so a computed blob value cannot serve as the pattern.
    bool leftOk = IsTextOperand(l) || IsBlobLike(Nodes[l].DataType);
    bool rightOk = IsTextOperand(r) || (IsField(r) && IsBlobLike(Nodes[r].DataType));
    if (!leftOk || !rightOk) DatabaseError(SExprTypeMis);
    if (IsField(l) && IsConst(r)) {
      // The pattern is text: wide when the field holds UTF-16 text.
      TFieldType ft = Nodes[l].DataType;
      TExprNode& c = Nodes[r];
      // Against a string-category field the pattern takes that field's type. Against ftWideMemo it
      // becomes ftWideString, and against any other blob it becomes ftString.
      if (CategoryOf(ft) == ecString)
        c.DataType = ft;
      else
        c.DataType = ft == ftWideMemo ? ftWideString : ftString;
      c.Field = Nodes[l].Field;
    }
    return AddOperator(coLIKE, ftBoolean, l, r);
  }

  int MakeArith(TCANOperator op, int l, int r) {
    CheckNotNull(l);
    CheckNotNull(r);
    TExprCategory a = Category(l), b = Category(r);
    auto bad = [](TExprCategory c) { return c != ecString && c != ecNumber && c != ecDateTime; };
    if (bad(a) || bad(b)) DatabaseError(SExprTypeMis);
    // Strings only concatenate: 'a' + 'b' gives ftString, while 'a' - 'b' or 'a' + 1 is refused.
    if (a == ecString || b == ecString) {
      if (op != coADD || a != b) DatabaseError(SExprTypeMis);
      return AddOperator(op, ftString, l, r);
    }
    if (op == coMUL || op == coDIV) {
      if (a != ecNumber || b != ecNumber) DatabaseError(SExprTypeMis);
      return AddOperator(op, ftFloat, l, r);
    }
    // Result types: date - number, date + number and number + date give ftDateTime, and number -
    // date is refused. Date + date gives ftDateTime, date - date stays ftFloat, and number with
    // number is ftFloat.
    TFieldType type = ftFloat;
    if (a == ecDateTime && b == ecNumber) type = ftDateTime;
    if (a == ecNumber && b == ecDateTime) {
      if (op == coSUB) DatabaseError(SExprTypeMis);
      type = ftDateTime;
    }
    if (a == ecDateTime && b == ecDateTime && op == coADD) type = ftDateTime;
    return AddOperator(op, type, l, r);
  }

  // The loop makes OR left-associative: "A OR B OR C" builds OR(OR(A, B), C). Operands come from
  // ParseAnd, so AND binds tighter than OR.
  int ParseOr() {
    int l = ParseAnd();
    while (FLexer.Token() == etOR) {
      FLexer.Next();
      l = MakeLogical(coOR, l, ParseAnd());
    }
    return l;
  }

  int ParseAnd() {
    int l = ParseNot();
    while (FLexer.Token() == etAND) {
      FLexer.Next();
      l = MakeLogical(coAND, l, ParseNot());
    }
    return l;
  }

  // Recurses for stacked NOTs, so "NOT NOT X" becomes NOT(NOT(X)); the guard bounds how many may
  // be stacked.
  int ParseNot() {
    if (FLexer.Token() != etNOT) return ParseCompare();
    TNestingGuard guard(FDepth);
    FLexer.Next();
    int operand = ParseNot();
    CheckNotNull(operand);
    if (Nodes[operand].DataType != ftBoolean) DatabaseError(SExprTypeMis);
    return AddOperator(coNOT, ftBoolean, operand);
  }

  int ParseCompare() {
    // At most one comparison per level, with operands from ParseAdd, so "A + 1 > B" compares the
    // sum.
    int l = ParseAdd();
    TCANOperator op;
    switch (FLexer.Token()) {
      case etEQ: op = coEQ; break;
      case etNE: op = coNE; break;
      case etLT: op = coLT; break;
      case etGT: op = coGT; break;
      case etLE: op = coLE; break;
      case etGE: op = coGE; break;
      case etLIKE:
        FLexer.Next();
        return MakeLike(l, ParseAdd());
      // ParseIsNull and ParseIn consume their keyword themselves, unlike the cases above.
      case etIS: return ParseIsNull(l);
      case etIN: return ParseIn(l);
      default: return l;
    }
    FLexer.Next();
    return MakeComparison(op, l, ParseAdd());
  }

  // "X IS NOT NULL" gives NOTBLANK(X). Any token other than NULL after IS or IS NOT raises
  // "Invalid use of keyword".
  int ParseIsNull(int operand) {
    FLexer.Next();
    TCANOperator op = coISBLANK;
    if (FLexer.Token() == etNOT) {
      op = coNOTBLANK;
      FLexer.Next();
    }
    if (FLexer.Token() != etNULL) DatabaseError("Invalid use of keyword");
    FLexer.Next();
    if (IsNull(operand)) DatabaseError(SExprTypeMis);
    return AddOperator(op, ftBoolean, operand);
  }

  // Each element is checked for comparability with the left operand, so with a field on the left
  // every constant element takes the field's type. The elements go into Args rather than Left or
  // Right.
  int ParseIn(int l) {
    FLexer.Next();
    if (FLexer.Token() != etLParen) Expected("'(' expected but %s found");
    FLexer.Next();
    if (FLexer.Token() == etRParen) DatabaseError("IN predicate list may not be empty");
    CheckNotNull(l);
    std::vector<int> items;
    for (;;) {
      int e = ParseAdd();
      CheckNotNull(e);
      CheckComparable(l, e);
      items.push_back(e);
      if (FLexer.Token() == etComma) {
        FLexer.Next();
      } else if (FLexer.Token() == etRParen) {
        FLexer.Next();
        break;
      } else {
        Expected("')' or ',' expected but %s found");
      }
    }
    int n = AddOperator(coIN, ftBoolean, l);
    Nodes[n].Args = std::move(items);
    return n;
  }

  // + and - bind looser than * and /, and both loops are left-associative: A - B - C becomes
  // SUB(SUB(A, B), C).
  int ParseAdd() {
    int l = ParseMul();
    for (;;) {
      TExprToken t = FLexer.Token();
      if (t != etADD && t != etSUB) return l;
      FLexer.Next();
      l = MakeArith(t == etADD ? coADD : coSUB, l, ParseMul());
    }
  }

  int ParseMul() {
    int l = ParsePrimary();
    for (;;) {
      TExprToken t = FLexer.Token();
      if (t != etMUL && t != etDIV) return l;
      FLexer.Next();
      l = MakeArith(t == etMUL ? coMUL : coDIV, l, ParsePrimary());
    }
  }

  int ParsePrimary() {
    // The guard sits here because parentheses and function arguments both recurse through
    // ParsePrimary; each primary counts one level while it is being parsed.
    TNestingGuard guard(FDepth);
    TExprNode n;
    n.Kind = enConst;
    switch (FLexer.Token()) {
      case etName: {
        rtl::String name = FLexer.Text();
        // A name directly followed by "(" is a function call. Otherwise the token after the name
        // is already read and stays current for the caller.
        if (FLexer.Next() == etLParen) return ParseFunction(std::move(name));
        return MakeField(std::move(name));
      }
      case etString:
        n.ConstKind = ckString;
        n.DataType = ftString;
        n.Text = FLexer.Text();
        break;
      case etNumber:
        n.ConstKind = ckNumber;
        n.DataType = ftFloat;
        n.Text = FLexer.Text();
        break;
      // NULL gets no DataType here. MakeComparison, ParseIsNull and the CheckNotNull calls decide
      // where it may stand.
      case etNULL:
        n.ConstKind = ckNull;
        break;
      case etTRUE:
      case etFALSE:
        n.ConstKind = ckBoolean;
        n.DataType = ftBoolean;
        n.BoolValue = FLexer.Token() == etTRUE;
        break;
      case etLParen: {
        FLexer.Next();
        int e = ParseOr();
        if (FLexer.Token() != etRParen) Expected("')' expected but %s found");
        FLexer.Next();
        return e;
      }
      case etAND:
      case etOR:
      case etNOT:
      case etLIKE:
      case etIN:
      case etIS:
        DatabaseError("Invalid use of keyword");
      default:
        Expected("Expression expected but %s found");
    }
    FLexer.Next();
    return Add(std::move(n));
  }

  // An unknown name raises. Only fields of kind fkData or fkInternalCalc may appear in a filter.
  int MakeField(rtl::String name) {
    const TExprFieldInfo* f = FFields.FindField(name);
    if (f == nullptr) DatabaseErrorFmt("Field '%s' not found", {name});
    if (f->FieldKind != fkData && f->FieldKind != fkInternalCalc)
      DatabaseErrorFmt("Field '%s' cannot be used in a filter expression", {name});
    TExprNode n;
    n.Kind = enField;
    n.DataType = f->DataType;
    n.Field = f;
    n.Text = std::move(name);
    return Add(std::move(n));
  }

  // Called with the current token on "(" after the name.
  int ParseFunction(rtl::String name) {
    for (const char16_t* agg : kAggregates)
      if (rtl::SameText(name, agg)) DatabaseError("Aggregate expressions not allowed in filters");
    int id = 0;
    while (id < fnCount && !rtl::SameText(name, kFuncs[id].Name)) ++id;
    if (id == fnCount) DatabaseErrorFmt("Invalid function name %s", {name});
    const FuncInfo& info = kFuncs[id];
    FLexer.Next();
    std::vector<int> args;
    // A function with no arguments accepts only "()", as in GETDATE().
    if (info.MaxArgs == 0) {
      if (FLexer.Token() != etRParen) Expected("')' expected but %s found");
    } else {
      for (;;) {
        // Arguments are parsed at additive level, so SUBSTRING(A, 1 + 1) works but UPPER(A = B)
        // stops at "=".
        int a = ParseAdd();
        CheckNotNull(a);
        args.push_back(a);
        // Once MaxArgs arguments are read, a comma is no longer accepted: "UPPER(A, B)" reports
        // "')' expected".
        bool more = static_cast<int>(args.size()) < info.MaxArgs;
        if (more && FLexer.Token() == etComma) {
          FLexer.Next();
          continue;
        }
        if (FLexer.Token() == etRParen) break;
        Expected(more ? "')' or ',' expected but %s found" : "')' expected but %s found");
      }
    }
    FLexer.Next();  // ")"
    TExprNode n;
    n.Kind = enFunc;
    // Types are checked after the closing ")" is consumed, once every argument is known.
    n.DataType = CheckFunctionArgs(static_cast<FuncId>(id), args);
    n.Text = std::move(name);
    n.Args = std::move(args);
    return Add(std::move(n));
  }

  // Checks the argument kinds; returns the function's result type.
  TFieldType CheckFunctionArgs(FuncId id, const std::vector<int>& args) {
    auto require = [this](bool ok) {
      if (!ok) DatabaseError(SExprTypeMis);
    };
    switch (id) {
      case fnUPPER:
      case fnLOWER:
      case fnTRIM:
      case fnTRIMLEFT:
      case fnTRIMRIGHT:
        require(IsTextOperand(args[0]));
        return ftString;
      case fnSUBSTRING:
        require(IsTextOperand(args[0]));
        // For SUBSTRING(Name, 2, 3), the second and third arguments must be numeric.
        for (size_t i = 1; i < args.size(); ++i) require(Category(args[i]) == ecNumber);
        return ftString;
      case fnYEAR:
      case fnMONTH:
      case fnDAY:
      case fnHOUR:
      case fnMINUTE:
      case fnSECOND:
        // A date part accepts a date/time value or a text constant.
        require(Category(args[0]) == ecDateTime ||
                (IsConst(args[0]) && Category(args[0]) == ecString));
        return ftInteger;
      case fnGETDATE:
        return ftDateTime;
      case fnDATE:
      case fnTIME:
        // With two arguments, DATE and TIME take two strings; with one, they take a date/time,
        // number or string.
        if (args.size() == 2) {
          require(Category(args[0]) == ecString && Category(args[1]) == ecString);
        } else {
          TExprCategory c = Category(args[0]);
          require(c == ecDateTime || c == ecNumber || c == ecString);
        }
        return id == fnDATE ? ftDate : ftTime;
      // ParseFunction never passes fnCount; returning ftUnknown only keeps the switch complete.
      case fnCount:
        break;
    }
    return ftUnknown;
  }
};

}  // namespace

// Maps field types to the coarse categories the type checks use; any type not listed becomes
// ecBlob or ecOther.
TExprCategory CategoryOf(TFieldType t) {
  switch (t) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftGuid:
    case ftOraInterval:
      return ecString;
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftAutoInc: case ftLargeint: case ftFMTBcd: case ftLongWord: case ftShortint:
    case ftByte: case ftExtended: case ftSingle:
      return ecNumber;
    case ftBoolean:
      return ecBoolean;
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
    case ftTimeStampOffset:
      return ecDateTime;
    case ftUnknown:
      return ecUnknown;
    default:
      return IsBlobLike(t) ? ecBlob : ecOther;
  }
}

bool IsBlobLike(TFieldType t) {
  // Relies on enum order: every type from ftBlob through ftTypedBinary counts as blob-like.
  return t == ftBytes || (t >= ftBlob && t <= ftTypedBinary) || t == ftOraBlob ||
         t == ftOraClob || t == ftWideMemo;
}

bool IsStringType(TFieldType t) {
  // Narrower than CategoryOf's ecString category: ftOraInterval is not included.
  return t == ftString || t == ftFixedChar || t == ftWideString || t == ftFixedWideChar ||
         t == ftGuid;
}

const TExprFieldInfo* TExprFieldList::FindField(const rtl::String& name) const {
  // A case-insensitive linear search; if two names differ only in case, the first wins.
  for (const TExprFieldInfo& f : FFields)
    if (rtl::SameText(f.FieldName, name)) return &f;
  return nullptr;
}

const TFieldMap& FilterFieldMap() {
  // Built once on first call and shared afterwards; entries not assigned keep the zero from m{}.
  static const TFieldMap map = [] {
    TFieldMap m{};
    for (int i = 0; i <= 13; ++i) m[i] = static_cast<uint8_t>(i);
    m[ftCurrency] = 6;
    m[14] = 3;
    for (int i = 15; i <= 21; ++i) m[i] = 15;
    m[22] = 0;
    m[23] = 1;
    m[24] = 24;
    m[25] = 25;
    m[26] = 26;
    m[27] = 27;
    m[30] = m[31] = 15;
    m[35] = 35;
    m[36] = 36;
    m[37] = 37;
    m[38] = 24;
    m[39] = 24;
    m[40] = 36;
    m[41] = 1;
    m[42] = 42;
    m[43] = 43;
    m[44] = 44;
    m[45] = 45;
    m[51] = 51;
    return m;
  }();
  return map;
}

TExprParser::TExprParser(const TExprFieldSource& fields, rtl::StringView text,
                         TFilterOptions options, const TFieldMap& fieldMap,
                         const rtl::TFormatSettings& fs)
    : FOptions(options) {
  // The lexer replaces this separator with "." in number Text, so later conversion can assume ".".
  TTreeBuilder builder(fields, text, fs.DecimalSeparator);
  // Parsing and type checking finish before WriteExprTree runs, so any error raises out of the
  // constructor before anything is written.
  int root = builder.Parse();
  FFilterData = WriteExprTree(builder.Nodes, root, options, fieldMap, fs);
}

TExprParser::~TExprParser() = default;

}  // namespace db
