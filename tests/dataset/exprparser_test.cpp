// Filter texts -> canonical expression buffers (or errors).
//
// Most cases decode the buffer into a compact tree text, so a table row reads
// like the expression it checks: EQ(F1:DTYPE,'J') is a binary "=" node over
// field 1 named DTYPE and the ANSI string constant J. The decoder checks the
// header, that every node lies before its operands, and that each constant's
// size fits its type code. The worked example is compared byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dataset/DBError.h"
#include "dataset/ExprBuffer.h"
#include "dataset/ExprParser.h"
#include "rtl/CodePage.h"
#include "rtl/FormatSettings.h"
#include "rtl/Utf.h"

namespace db {
namespace {

using rtl::U;

// --- decoding -------------------------------------------------------------

const char* OpName(uint32_t op) {
  // Turns an operator code into the name used in tree text. An unknown code becomes "?OP", so the
  // expectation fails visibly instead of crashing.
  switch (op) {
    case coISBLANK: return "ISBLANK";
    case coNOTBLANK: return "NOTBLANK";
    case coEQ: return "EQ";
    case coNE: return "NE";
    case coGT: return "GT";
    case coLT: return "LT";
    case coGE: return "GE";
    case coLE: return "LE";
    case coNOT: return "NOT";
    case coAND: return "AND";
    case coOR: return "OR";
    case coADD: return "ADD";
    case coSUB: return "SUB";
    case coMUL: return "MUL";
    case coDIV: return "DIV";
    case coLIKE: return "LIKE";
    case coIN: return "IN";
    default: return "?OP";
  }
}

// Copies the bytes with memcpy, so reads at unaligned offsets are well defined; values come out in
// host byte order.
template <typename T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// Two uppercase hex digits per byte with no separators, for example bytes 0x12 0xAB become "12AB".
std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02X", p[i]);
    s += b;
  }
  return s;
}

// Renders a whole expression buffer as tree text, checking the layout with EXPECT as it goes.
// Failures are recorded and the walk continues.
class Decoder {
 public:
  // Keeps a reference to buf, so the buffer must outlive the decoder.
  explicit Decoder(const std::vector<uint8_t>& buf) : V(buf), FBuf(buf) {}

  // Checks the header against the buffer size, then decodes from the root node at offset 0.
  std::string Root() {
    EXPECT_EQ(V.HeaderWord(kExprHdrVersion), 2);
    EXPECT_EQ(V.HeaderWord(kExprHdrTotalSize), FBuf.size());
    EXPECT_EQ(V.HeaderWord(kExprHdrNodeCount), 0xFFFF);
    EXPECT_EQ(V.HeaderWord(kExprHdrNodeStart), 10);
    return Node(0);
  }

 private:
  TExprBufferView V;
  const std::vector<uint8_t>& FBuf;

  // Every operand offset must be greater than its parent's, because the writer puts each node
  // before its operands.
  std::string Child(size_t parent, int i) {
    size_t c = V.Operand(parent, i);
    EXPECT_GT(c, parent) << "operand written before its node";
    return Node(c);
  }

  // A list is a chain of element nodes. Operand 0 is the value and operand 1 the next element,
  // with 0 ending the chain. Each next element must lie later in the buffer; the output looks like
  // "[a,b]".
  std::string List(size_t first) {
    std::string s = "[";
    size_t at = first;
    while (true) {
      EXPECT_EQ(V.NodeClass(at), nodeLISTELEM);
      EXPECT_EQ(V.NodeOperator(at), coLISTELEM2);
      s += Child(at, 0);
      size_t next = V.Operand(at, 1);
      if (next == 0) break;
      EXPECT_GT(next, at);
      s += ",";
      at = next;
    }
    return s + "]";
  }

  std::string Node(size_t at) {
    uint32_t cls = V.NodeClass(at);
    uint32_t op = V.NodeOperator(at);
    switch (cls) {
      case nodeUNARY:
        return std::string(OpName(op)) + "(" + Child(at, 0) + ")";
      case nodeBINARY:
        // For IN, the second operand is the head of the value list, not a single node.
        if (op == coIN) return "IN(" + Child(at, 0) + "," + List(V.Operand(at, 1)) + ")";
        return std::string(OpName(op)) + "(" + Child(at, 0) + "," + Child(at, 1) + ")";
      case nodeCOMPARE:
        // The first two operands are plain numbers printed in braces (the case flag and the
        // partial length); operands 2 and 3 are the compared nodes.
        return std::string("CMP_") + OpName(op) + "{" + std::to_string(V.Operand(at, 0)) + "," +
               std::to_string(V.Operand(at, 1)) + "}(" + Child(at, 2) + "," + Child(at, 3) + ")";
      case nodeFIELD: {
        EXPECT_EQ(op, coFIELD2);
        size_t lit = V.Operand(at, 1);
        // The result is discarded; the call is made for its bounds check on the whole name slot.
        V.Literal(lit, kExprFieldNameSlot);  // the whole slot lies in the buffer
        return "F" + std::to_string(V.Operand(at, 0)) + ":" + std::string(V.LiteralText(lit));
      }
      case nodeCONST:
        EXPECT_EQ(op, coCONST2);
        // The operands are the type code, the size, and the literal offset of the value.
        return Const(V.Operand(at, 0), V.Operand(at, 1), V.Operand(at, 2));
      case nodeFUNC: {
        EXPECT_EQ(op, coFUNC2);
        std::string s(V.LiteralText(V.Operand(at, 0)));
        size_t args = V.Operand(at, 1);
        // An argument offset of 0 means the function has no arguments, shown as "[]".
        return s + (args == 0 ? std::string("[]") : List(args));
      }
      default:
        return "?CLASS" + std::to_string(cls);
    }
  }

  // Reads size bytes at the literal and checks the size against what the type code requires. A
  // wrong size breaks out to "?SIZE".
  std::string Const(uint16_t code, uint16_t size, uint16_t lit) {
    const uint8_t* p = V.Literal(lit, size);
    auto sized = [&](size_t want) {
      EXPECT_EQ(size, want) << "constant of type " << code;
      return size == want;
    };
    char b[64];
    switch (code) {
      case ectString: {
        // A string constant ends with a zero byte, and its size counts that terminator: 'J' has
        // size 2.
        std::string s(reinterpret_cast<const char*>(p));
        sized(s.size() + 1);
        return "'" + s + "'";
      }
      case ectWideString: {
        // A wide string starts with a 2-byte byte count followed by UTF-16 units, so its size is 2
        // plus that count.
        uint16_t bytes = Get<uint16_t>(p);
        sized(2u + bytes);
        std::u16string s(bytes / 2, u'\0');
        std::memcpy(s.data(), p + 2, bytes);
        return "W'" + rtl::ToUtf8(s) + "'";
      }
      case ectSmallint: if (!sized(2)) break; return "i16:" + std::to_string(Get<int16_t>(p));
      case ectInteger: if (!sized(4)) break; return "i32:" + std::to_string(Get<int32_t>(p));
      case ectWord: if (!sized(2)) break; return "u16:" + std::to_string(Get<uint16_t>(p));
      case ectBoolean: if (!sized(2)) break; return "bool:" + std::to_string(Get<uint16_t>(p));
      case ectFloat:
        if (!sized(8)) break;
        std::snprintf(b, sizeof b, "f64:%.17g", Get<double>(p));
        return b;
      case ectBCD: if (!sized(18)) break; return "bcd:" + Hex(p, 18);
      case ectDate: if (!sized(4)) break; return "date:" + std::to_string(Get<int32_t>(p));
      case ectTime: if (!sized(4)) break; return "time:" + std::to_string(Get<int32_t>(p));
      case ectDateTime:
        if (!sized(8)) break;
        std::snprintf(b, sizeof b, "dt:%.0f", Get<double>(p));
        return b;
      case ectLargeint: if (!sized(8)) break; return "i64:" + std::to_string(Get<int64_t>(p));
      case ectTimeStamp:
        if (!sized(16)) break;
        std::snprintf(b, sizeof b, "ts:%d-%u-%u %u:%u:%u.%u", Get<int16_t>(p), Get<uint16_t>(p + 2),
                      Get<uint16_t>(p + 4), Get<uint16_t>(p + 6), Get<uint16_t>(p + 8),
                      Get<uint16_t>(p + 10), Get<uint32_t>(p + 12));
        return b;
      case ectLongWord: if (!sized(8)) break; return "u64:" + std::to_string(Get<uint64_t>(p));
      // A one-byte value occupies two bytes with the second byte zero.
      case ectShortint:
        if (!sized(2)) break;
        EXPECT_EQ(p[1], 0);
        return "i8:" + std::to_string(static_cast<int8_t>(p[0]));
      case ectByte:
        if (!sized(2)) break;
        EXPECT_EQ(p[1], 0);
        return "u8:" + std::to_string(p[0]);
      default:
        return "?TYPE" + std::to_string(code);
    }
    return "?SIZE";
  }
};

// --- fixture --------------------------------------------------------------

TExprFieldInfo Field(const char* name, TFieldType type, int no, int size = 0,
                     TFieldKind kind = fkData, int precision = 0) {
  TExprFieldInfo f;
  f.FieldName = U(name);
  f.DataType = type;
  f.Size = size;
  f.Precision = precision;
  f.FieldNo = no;
  f.FieldKind = kind;
  return f;
}

// Built once. Field numbers run 1..32, and the list includes calculated, internal-calc and lookup
// kinds so the tests can check which kinds a filter may use.
const TExprFieldList& Fields() {
  static const TExprFieldList list = {
      Field("DTYPE", ftString, 1, 20),     Field("DNO", ftString, 2, 10),
      Field("NUM", ftFloat, 3),            Field("WNAME", ftWideString, 4, 30),
      Field("D", ftDate, 5),               Field("T", ftTime, 6),
      Field("DT", ftDateTime, 7),          Field("TS", ftTimeStamp, 8),
      Field("B", ftBoolean, 9),            Field("I", ftInteger, 10),
      Field("SI", ftSmallint, 11),         Field("W", ftWord, 12),
      Field("L", ftLargeint, 13),          Field("BC", ftBCD, 14, 2),
      Field("FB", ftFMTBcd, 15, 4, fkData, 18), Field("MEMO", ftMemo, 16),
      Field("BLOB", ftBlob, 17),           Field("BYTES", ftBytes, 18, 8),
      Field("CALC", ftString, 19, 10, fkCalculated), Field("ICALC", ftInteger, 20, 0, fkInternalCalc),
      Field("LW", ftLongWord, 21),         Field("SH", ftShortint, 22),
      Field("BY", ftByte, 23),             Field("AI", ftAutoInc, 24),
      Field("CUR", ftCurrency, 25),        Field("MY FIELD", ftString, 26, 10),
      Field("V", ftVariant, 27),           Field("LK", ftString, 28, 10, fkLookup),
      Field("WMEMO", ftWideMemo, 29),      Field("FW", ftFixedWideChar, 30, 4),
      Field("OTS", ftOraTimeStamp, 31),    Field("EXT", ftExtended, 32),
  };
  return list;
}

rtl::TFormatSettings Settings() {
  // Fixed separators and date and time formats, so date and time constants parse the same on any
  // machine.
  rtl::TFormatSettings fs = rtl::TFormatSettings::Invariant();
  fs.DateSeparator = u'-';
  fs.ShortDateFormat = u"yyyy-mm-dd";
  fs.TimeSeparator = u':';
  fs.ShortTimeFormat = u"hh:nn";
  fs.LongTimeFormat = u"hh:nn:ss";
  return fs;
}

// Parses against the shared field list and returns the finished buffer; any error propagates as an
// exception.
std::vector<uint8_t> Parse(const char* text, TFilterOptions options = {},
                           const rtl::TFormatSettings& fs = Settings()) {
  TExprParser p(Fields(), U(text), options, FilterFieldMap(), fs);
  return p.FilterData();
}

std::string Tree(const char* text, TFilterOptions options = {}) {
  std::vector<uint8_t> buf = Parse(text, options);
  return Decoder(buf).Root();
}

// The message of the EDatabaseError the text raises, or a note that it did not.
std::string ErrorOf(const char* text, TFilterOptions options = {}) {
  // Any other std::exception is reported as the wrong class so the comparison fails; "no error"
  // marks a text that parsed.
  try {
    Parse(text, options);
  } catch (const EDatabaseError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("wrong exception class: ") + e.what();
  }
  return "no error";
}

class ExprParserTest : public ::testing::Test {
 protected:
  // Saves the ANSI code page and sets windows-1252 so string constants become predictable bytes.
  // TearDown restores it, including after a test switches to UTF-8.
  void SetUp() override {
    FSavedPage = rtl::AnsiCodePageName();
    rtl::SetAnsiCodePage("windows-1252");
  }
  void TearDown() override { rtl::SetAnsiCodePage(FSavedPage.c_str()); }

 private:
  std::string FSavedPage;
};

// --- the worked example, byte for byte ---------------------------------------

std::vector<uint8_t> WorkedCaseBytes() {
  // After the nodes comes the literal area: the name padded with zeros to the slot size, then J
  // with its terminator, which node 24 addresses at 257.
  std::vector<uint8_t> b = {
      2, 0, 0x33, 1, 0xFF, 0xFF, 10, 0, 48, 0,               // header: 2, 307, FFFF, 10, 48
      2, 0, 0, 0, 3, 0, 0, 0, 12, 0, 24, 0,                  // node 0: binary EQ 12 24
      4, 0, 0, 0, 13, 0, 0, 0, 1, 0, 0, 0,                   // node 12: field 1, literal 0
      5, 0, 0, 0, 14, 0, 0, 0, 1, 0, 2, 0, 0x01, 0x01,       // node 24: const type 1 size 2 @257
  };
  const char name[] = "DTYPE";
  std::vector<uint8_t> slot(kExprFieldNameSlot, 0);
  std::memcpy(slot.data(), name, sizeof name - 1);
  b.insert(b.end(), slot.begin(), slot.end());
  b.push_back('J');
  b.push_back(0);
  return b;
}

TEST_F(ExprParserTest, WorkedCaseBufferIsExact) {
  std::vector<uint8_t> expected = WorkedCaseBytes();
  ASSERT_EQ(expected.size(), 307u);
  // Extra spaces, brackets, tabs, newlines, swapped sides and a comment must all give exactly the
  // same bytes.
  for (const char* text : {"DTYPE= 'J'", "DTYPE= 'J' ", "DTYPE='J'", "  [DTYPE]\t=\n'J'",
                           "'J' = DTYPE", "DTYPE /* the type */ = 'J'"}) {
    EXPECT_EQ(Parse(text), expected) << text;
  }
}

// The name literal keeps the text's spelling, while the field number is found regardless of case;
// a bracketed name may contain a space.
TEST_F(ExprParserTest, NameLiteralKeepsTheSpellingOfTheText) {
  EXPECT_EQ(Tree("dtype = 'J'"), "EQ(F1:dtype,'J')");
  EXPECT_EQ(Tree("[MY FIELD] = 'x'"), "EQ(F26:MY FIELD,'x')");
}

// --- table of texts and their trees -------------------------------------------

struct TreeCase {
  const char* Text;
  TFilterOptions Options;
  const char* Expected;
};

// Option sets for the table: none, case-insensitive, no partial compare, and both.
const TFilterOptions kNone{};
const TFilterOptions kCI{foCaseInsensitive};
const TFilterOptions kNoPartial{foNoPartialCompare};
const TFilterOptions kCINoPartial{foCaseInsensitive, foNoPartialCompare};

class TreeTable : public ExprParserTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(TreeTable, Decodes) {
  const TreeCase& c = GetParam();
  EXPECT_EQ(Tree(c.Text, c.Options), c.Expected) << c.Text;
}

// Operators, precedence, grouping and the rewrites of the writer.
INSTANTIATE_TEST_SUITE_P(Structure, TreeTable, ::testing::Values(
    TreeCase{"DTYPE <> 'J'", kNone, "NE(F1:DTYPE,'J')"},
    TreeCase{"NUM > 1.5", kNone, "GT(F3:NUM,f64:1.5)"},
    TreeCase{"NUM >= 2 AND NUM <= 3", kNone, "AND(GE(F3:NUM,f64:2),LE(F3:NUM,f64:3))"},
    TreeCase{"NUM < 1 OR NUM > 2 AND I = 3", kNone,
             "OR(LT(F3:NUM,f64:1),AND(GT(F3:NUM,f64:2),EQ(F10:I,i32:3)))"},
    TreeCase{"(NUM < 1 OR NUM > 2) AND I = 3", kNone,
             "AND(OR(LT(F3:NUM,f64:1),GT(F3:NUM,f64:2)),EQ(F10:I,i32:3))"},
    TreeCase{"I = 1 OR I = 2 OR I = 3", kNone,
             "OR(OR(EQ(F10:I,i32:1),EQ(F10:I,i32:2)),EQ(F10:I,i32:3))"},
    TreeCase{"NOT I = 1 AND I = 2", kNone, "AND(NOT(EQ(F10:I,i32:1)),EQ(F10:I,i32:2))"},
    TreeCase{"NOT NOT B", kNone, "NOT(NOT(NE(F9:B,bool:0)))"},
    TreeCase{"NUM + 2 * 3 = 7", kNone, "EQ(ADD(F3:NUM,MUL(f64:2,f64:3)),f64:7)"},
    TreeCase{"(NUM + 2) * 3 = 7", kNone, "EQ(MUL(ADD(F3:NUM,f64:2),f64:3),f64:7)"},
    TreeCase{"NUM - 1 - 2 > 0", kNone, "GT(SUB(SUB(F3:NUM,f64:1),f64:2),f64:0)"},
    TreeCase{"NUM / 2 / 4 > 0", kNone, "GT(DIV(DIV(F3:NUM,f64:2),f64:4),f64:0)"},
    TreeCase{"NUM-1 > -1.5e2", kNone, "GT(SUB(F3:NUM,f64:1),f64:-150)"},
    TreeCase{"NUM > +3", kNone, "GT(F3:NUM,f64:3)"},
    TreeCase{"DTYPE + DNO = 'AB'", kNone, "EQ(ADD(F1:DTYPE,F2:DNO),'AB')"},
    // A constant before the field: sides swap and the order operators turn.
    TreeCase{"5 < I", kNone, "GT(F10:I,i32:5)"},
    TreeCase{"5 > I", kNone, "LT(F10:I,i32:5)"},
    TreeCase{"5 <= I", kNone, "GE(F10:I,i32:5)"},
    TreeCase{"5 >= I", kNone, "LE(F10:I,i32:5)"},
    TreeCase{"5 <> I", kNone, "NE(F10:I,i32:5)"},
    TreeCase{"NUM * 2 > I", kNone, "LT(F10:I,MUL(F3:NUM,f64:2))"},
    TreeCase{"NUM = I", kNone, "EQ(F3:NUM,F10:I)"},
    // NULL tests.
    TreeCase{"DTYPE = NULL", kNone, "ISBLANK(F1:DTYPE)"},
    TreeCase{"DTYPE <> NULL", kNone, "NOTBLANK(F1:DTYPE)"},
    TreeCase{"NULL = DTYPE", kNone, "ISBLANK(F1:DTYPE)"},
    TreeCase{"DTYPE IS NULL", kNone, "ISBLANK(F1:DTYPE)"},
    TreeCase{"dtype is not null", kNone, "NOTBLANK(F1:dtype)"},
    TreeCase{"MEMO IS NULL OR BYTES IS NOT NULL", kNone,
             "OR(ISBLANK(F16:MEMO),NOTBLANK(F18:BYTES))"},
    // Boolean fields standing alone mean "<> False"; compared, they stay fields.
    TreeCase{"B", kNone, "NE(F9:B,bool:0)"},
    TreeCase{"B AND NOT B OR B", kNone,
             "OR(AND(NE(F9:B,bool:0),NOT(NE(F9:B,bool:0))),NE(F9:B,bool:0))"},
    TreeCase{"B = True", kNone, "EQ(F9:B,bool:1)"},
    TreeCase{"B <> false", kNone, "NE(F9:B,bool:0)"},
    TreeCase{"B IS NULL", kNone, "ISBLANK(F9:B)"},
    TreeCase{"TRUE", kNone, "bool:1"},
    // IN lists.
    TreeCase{"DNO IN ('1','2')", kNone, "IN(F2:DNO,['1','2'])"},
    TreeCase{"DNO IN ('1')", kNone, "IN(F2:DNO,['1'])"},
    TreeCase{"I IN (1, 2, 3)", kNone, "IN(F10:I,[i32:1,i32:2,i32:3])"},
    TreeCase{"WNAME IN ('a', 'b')", kNone, "IN(F4:WNAME,[W'a',W'b'])"},
    TreeCase{"UPPER(DNO) IN ('A', 'B')", kNone, "IN(UPPER[F2:DNO],['A','B'])"},
    // Functions: names as written; constants not tied to a field keep their own type.
    TreeCase{"UPPER(DTYPE) LIKE '*AB*'", kNone, "LIKE(UPPER[F1:DTYPE],'*AB*')"},
    TreeCase{"lower(DTYPE) = 'a'", kNone, "EQ(lower[F1:DTYPE],'a')"},
    TreeCase{"SUBSTRING(DTYPE, 2, 3) = 'bcd'", kNone,
             "EQ(SUBSTRING[F1:DTYPE,f64:2,f64:3],'bcd')"},
    TreeCase{"SUBSTRING(DTYPE, 2) = 'bcd'", kNone, "EQ(SUBSTRING[F1:DTYPE,f64:2],'bcd')"},
    TreeCase{"TRIM(DTYPE) = 'a' AND TRIMLEFT(DNO) = 'b' AND TRIMRIGHT(MEMO) = 'c'", kNone,
             "AND(AND(EQ(TRIM[F1:DTYPE],'a'),EQ(TRIMLEFT[F2:DNO],'b')),"
             "EQ(TRIMRIGHT[F16:MEMO],'c'))"},
    TreeCase{"YEAR(D) = 2015", kNone, "EQ(YEAR[F5:D],f64:2015)"},
    TreeCase{"MONTH(DT) = 3 AND DAY(TS) = 1", kNone,
             "AND(EQ(MONTH[F7:DT],f64:3),EQ(DAY[F8:TS],f64:1))"},
    TreeCase{"HOUR(T) + MINUTE(T) + SECOND(T) > 0", kNone,
             "GT(ADD(ADD(HOUR[F6:T],MINUTE[F6:T]),SECOND[F6:T]),f64:0)"},
    TreeCase{"DT < GETDATE()", kNone, "LT(F7:DT,GETDATE[])"},
    TreeCase{"GETDATE() > DT", kNone, "LT(F7:DT,GETDATE[])"},
    TreeCase{"DATE(DT) = DATE('01/03/2015', 'dd/mm/yyyy')", kNone,
             "EQ(DATE[F7:DT],DATE['01/03/2015','dd/mm/yyyy'])"},
    TreeCase{"TIME(DT) > 0.5", kNone, "GT(TIME[F7:DT],f64:0.5)"},
    TreeCase{"ICALC = 1", kNone, "EQ(F20:ICALC,i32:1)"}));

// When a comparison becomes a compare node (case flag, partial length).
INSTANTIATE_TEST_SUITE_P(CompareNodes, TreeTable, ::testing::Values(
    TreeCase{"DTYPE = 'j'", kCI, "CMP_EQ{1,0}(F1:DTYPE,'j')"},
    TreeCase{"'j' = DTYPE", kCI, "CMP_EQ{1,0}(F1:DTYPE,'j')"},
    TreeCase{"DTYPE <> 'j'", kCI, "CMP_NE{1,0}(F1:DTYPE,'j')"},
    TreeCase{"DTYPE LIKE 'a?c'", kCI, "CMP_LIKE{1,0}(F1:DTYPE,'a?c')"},
    TreeCase{"DTYPE = 'AB*'", kNone, "CMP_EQ{0,2}(F1:DTYPE,'AB')"},
    TreeCase{"DTYPE = 'AB*'", kCI, "CMP_EQ{1,2}(F1:DTYPE,'AB')"},
    TreeCase{"DTYPE = 'AB*'", kNoPartial, "EQ(F1:DTYPE,'AB*')"},
    TreeCase{"DTYPE = 'AB*'", kCINoPartial, "CMP_EQ{1,0}(F1:DTYPE,'AB*')"},
    TreeCase{"DTYPE <> 'A*'", kNone, "CMP_NE{0,1}(F1:DTYPE,'A')"},
    TreeCase{"DTYPE LIKE 'A?C*'", kNone, "CMP_LIKE{0,3}(F1:DTYPE,'A?C')"},
    TreeCase{"DTYPE = '*'", kNone, "EQ(F1:DTYPE,'*')"},
    TreeCase{"DTYPE = '*'", kCI, "CMP_EQ{1,0}(F1:DTYPE,'*')"},
    TreeCase{"DTYPE = ''", kCI, "EQ(F1:DTYPE,'')"},
    TreeCase{"DTYPE > 'AB*'", kCI, "GT(F1:DTYPE,'AB*')"},
    TreeCase{"DTYPE LIKE 'A?C'", kNone, "LIKE(F1:DTYPE,'A?C')"},
    TreeCase{"DTYPE LIKE 'A%'", kNone, "LIKE(F1:DTYPE,'A%')"},
    TreeCase{"WNAME = 'ab*'", kNone, "CMP_EQ{0,2}(F4:WNAME,W'ab')"},
    TreeCase{"MEMO LIKE '*x*'", kNone, "CMP_LIKE{0,2}(F16:MEMO,'*x')"},
    TreeCase{"UPPER(DTYPE) = 'AB*'", kNone, "EQ(UPPER[F1:DTYPE],'AB*')"},
    TreeCase{"DNO IN ('A*')", kCI, "IN(F2:DNO,['A*'])"},
    TreeCase{"DTYPE = DNO", kCI, "EQ(F1:DTYPE,F2:DNO)"}));

// A constant compared with a field is written in the field's type.
INSTANTIATE_TEST_SUITE_P(ConstantTyping, TreeTable, ::testing::Values(
    TreeCase{"WNAME = 'x'", kNone, "EQ(F4:WNAME,W'x')"},
    TreeCase{"FW = 'ab'", kNone, "EQ(F30:FW,W'ab')"},
    TreeCase{"WMEMO LIKE 'a?'", kNone, "LIKE(F29:WMEMO,W'a?')"},
    TreeCase{"BLOB LIKE 'a?'", kNone, "LIKE(F17:BLOB,'a?')"},
    TreeCase{"DTYPE = 5", kNone, "EQ(F1:DTYPE,'5')"},
    TreeCase{"D = '2015-03-01'", kNone, "EQ(F5:D,date:735658)"},
    TreeCase{"T = '10:30:00'", kNone, "EQ(F6:T,time:37800000)"},
    TreeCase{"DT = '2015-03-01 10:30:00'", kNone, "EQ(F7:DT,dt:63560889000000)"},
    TreeCase{"TS >= '2015-03-01 10:30:15'", kNone, "GE(F8:TS,ts:2015-3-1 10:30:15.0)"},
    TreeCase{"OTS < '2015-03-01'", kNone, "LT(F31:OTS,ts:2015-3-1 0:0:0.0)"},
    TreeCase{"I = '7'", kNone, "EQ(F10:I,i32:7)"},
    TreeCase{"I = -2147483648", kNone, "EQ(F10:I,i32:-2147483648)"},
    TreeCase{"AI = 3", kNone, "EQ(F24:AI,i32:3)"},
    TreeCase{"SI = -32768", kNone, "EQ(F11:SI,i16:-32768)"},
    TreeCase{"W = 65535", kNone, "EQ(F12:W,u16:65535)"},
    TreeCase{"L = 9000000000", kNone, "EQ(F13:L,i64:9000000000)"},
    TreeCase{"LW = 4000000000", kNone, "EQ(F21:LW,u64:4000000000)"},
    TreeCase{"SH = -5", kNone, "EQ(F22:SH,i8:-5)"},
    TreeCase{"BY = 200", kNone, "EQ(F23:BY,u8:200)"},
    TreeCase{"CUR = 1.25", kNone, "EQ(F25:CUR,f64:1.25)"},
    TreeCase{"EXT = 2", kNone, "EQ(F32:EXT,f64:2)"},
    TreeCase{"B = 'False'", kNone, "EQ(F9:B,bool:0)"},
    // BCD: precision 32, the field's size as places, 32 digits left-aligned.
    TreeCase{"BC = 12.5", kNone,
             "EQ(F14:BC,bcd:2002" "0000000000000000000000000000" "1250)"},
    TreeCase{"BC = -3", kNone,
             "EQ(F14:BC,bcd:2082" "0000000000000000000000000000" "0300)"},
    TreeCase{"BC = '0.015'", kNone,
             "EQ(F14:BC,bcd:2002" "0000000000000000000000000000" "0002)"},
    TreeCase{"FB = 1.25", kNone,
             "EQ(F15:FB,bcd:2004" "000000000000000000000000000" "12500)"}));

// --- errors -------------------------------------------------------------------

struct ErrorCase {
  const char* Text;
  const char* Message;
};

class ErrorTable : public ExprParserTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorTable, Raises) {
  const ErrorCase& c = GetParam();
  EXPECT_EQ(ErrorOf(c.Text), c.Message) << c.Text;
}

// Double-quoted names and a number starting with "." are rejected characters. A bracketed name
// keeps its trailing space, and a bracketed keyword is a field name. A lone non-boolean field is
// not a condition, and two constants cannot be compared.
INSTANTIATE_TEST_SUITE_P(Messages, ErrorTable, ::testing::Values(
    ErrorCase{"DTYPE = 'J' !", "Invalid filter expression character: '!'"},
    ErrorCase{"\"DTYPE\" = 'J'", "Invalid filter expression character: '\"'"},
    ErrorCase{"DTYPE = .5", "Invalid filter expression character: '.'"},
    ErrorCase{"DTYPE = 'J", "Unterminated string constant"},
    ErrorCase{"DTYPE = 'it''s", "Unterminated string constant"},
    ErrorCase{"[DTYPE = 'J'", "Unterminated field name"},
    ErrorCase{"DTYPE = AND", "Invalid use of keyword"},
    ErrorCase{"DTYPE IS 5", "Invalid use of keyword"},
    ErrorCase{"DTYPE IS NOT 'J'", "Invalid use of keyword"},
    ErrorCase{"DTYPE = ", "Expression expected but nothing found"},
    ErrorCase{"DTYPE = )", "Expression expected but ')' found"},
    ErrorCase{"UPPER() = 'A'", "Expression expected but ')' found"},
    ErrorCase{"", "Expression expected but nothing found"},
    ErrorCase{"DNO IN '1'", "'(' expected but ''1'' found"},
    ErrorCase{"(DTYPE = 'J'", "')' expected but nothing found"},
    ErrorCase{"UPPER(DTYPE, 1) = 'A'", "')' expected but ',' found"},
    ErrorCase{"GETDATE(1) > DT", "')' expected but '1' found"},
    ErrorCase{"DNO IN ('1' '2')", "')' or ',' expected but ''2'' found"},
    ErrorCase{"SUBSTRING(DTYPE 1) = 'A'", "')' or ',' expected but '1' found"},
    ErrorCase{"DNO IN ()", "IN predicate list may not be empty"},
    ErrorCase{"XYZ = 1", "Field 'XYZ' not found"},
    ErrorCase{"[DTYPE ] = 'J'", "Field 'DTYPE ' not found"},
    ErrorCase{"[NOT] = 1", "Field 'NOT' not found"},
    ErrorCase{"CALC = 'a'", "Field 'CALC' cannot be used in a filter expression"},
    ErrorCase{"LK = 'a'", "Field 'LK' cannot be used in a filter expression"},
    ErrorCase{"DTYPE = 1 AND NUM", "Type mismatch in expression"},
    ErrorCase{"NOT DTYPE", "Type mismatch in expression"},
    ErrorCase{"DTYPE = NUM", "Type mismatch in expression"},
    ErrorCase{"I = True", "Type mismatch in expression"},
    ErrorCase{"NUM LIKE '1*'", "Type mismatch in expression"},
    ErrorCase{"MEMO = 'a'", "Type mismatch in expression"},
    ErrorCase{"BYTES > 'a'", "Type mismatch in expression"},
    ErrorCase{"BLOB IN ('a')", "Type mismatch in expression"},
    ErrorCase{"UPPER(NUM) = 'A'", "Type mismatch in expression"},
    ErrorCase{"YEAR(DTYPE) = 2015", "Type mismatch in expression"},
    ErrorCase{"DTYPE * 2 = 'A'", "Type mismatch in expression"},
    ErrorCase{"'a' = 1", "Type mismatch in expression"},
    ErrorCase{"DTYPE LIKE NULL", "NULL only allowed with '=' and '<>'"},
    ErrorCase{"I > NULL", "NULL only allowed with '=' and '<>'"},
    ErrorCase{"I IN (1, NULL)", "NULL only allowed with '=' and '<>'"},
    ErrorCase{"NUM + NULL = 1", "NULL only allowed with '=' and '<>'"},
    ErrorCase{"SI = 32768", "Constant out of range"},
    ErrorCase{"W = -1", "Constant out of range"},
    ErrorCase{"BY = 256", "Constant out of range"},
    ErrorCase{"SH = 128", "Constant out of range"},
    ErrorCase{"I = 3000000000", "Constant out of range"},
    ErrorCase{"LW = 4294967296", "Constant out of range"},
    ErrorCase{"L = 99999999999999999999", "Constant out of range"},
    ErrorCase{"BC = 1e40", "Constant out of range"},
    ErrorCase{"I = 'abc'", "Constant is not correct type Integer"},
    ErrorCase{"D = 'not a date'", "Constant is not correct type Date"},
    ErrorCase{"B = 'maybe'", "Constant is not correct type Boolean"},
    ErrorCase{"V = 1", "Constant is not correct type Variant"},
    ErrorCase{"SUM(NUM) > 1", "Aggregate expressions not allowed in filters"},
    ErrorCase{"count(DNO) > 1", "Aggregate expressions not allowed in filters"},
    ErrorCase{"FOO(DTYPE) = 1", "Invalid function name FOO"},
    ErrorCase{"DTYPE", "Incorrectly formed filter expression"},
    ErrorCase{"NUM + 1", "Incorrectly formed filter expression"},
    ErrorCase{"NULL", "Incorrectly formed filter expression"},
    ErrorCase{"DTYPE = 'J' 'K'", "Filter expression incorrectly terminated"},
    ErrorCase{"I = 1 = 2", "Filter expression incorrectly terminated"},
    ErrorCase{"DTYPE = 'J')", "Filter expression incorrectly terminated"}));

// --- single behaviours --------------------------------------------------------

TEST_F(ExprParserTest, QuoteInsideStringIsDoubled) {
  // A doubled quote inside a string stands for one quote character.
  EXPECT_EQ(Tree("DTYPE = 'it''s'"), "EQ(F1:DTYPE,'it's')");
  EXPECT_EQ(Tree("DTYPE = ''''"), "EQ(F1:DTYPE,''')");
}

TEST_F(ExprParserTest, NumbersUseTheDecimalSeparatorOfTheSettings) {
  rtl::TFormatSettings fs = Settings();
  fs.DecimalSeparator = u',';
  // With ',' as the decimal separator, "1,5" is one number rather than two tokens.
  std::vector<uint8_t> buf = Parse("NUM > 1,5", {}, fs);
  EXPECT_EQ(Decoder(buf).Root(), "GT(F3:NUM,f64:1.5)");
  // Tree uses the default settings with '.', and the BCD value is written with the field's two
  // places.
  EXPECT_EQ(Tree("BC = 1.5"), "EQ(F14:BC,bcd:2002" "0000000000000000000000000000" "0150)");
}

TEST_F(ExprParserTest, StringConstantsAreWrittenInTheAnsiCodePage) {
  // U+00E9 is one byte (0xE9) in windows-1252.
  std::vector<uint8_t> buf = Parse("DTYPE = 'caf\xC3\xA9'");
  // The buffer holds 48 node bytes, the 257-byte name slot, and 5 constant bytes: "caf", 0xE9 and
  // the terminator.
  ASSERT_EQ(buf.size(), 48u + 257u + 5u);
  EXPECT_EQ(buf[48 + 257 + 3], 0xE9);
  EXPECT_EQ(buf[48 + 257 + 4], 0);
}

TEST_F(ExprParserTest, LongStringConstantIsCutTo255BytesOnACharacterBoundary) {
  std::string text = "DTYPE = '" + std::string(300, 'x') + "'";
  // 300 single-byte characters are cut to the 255-byte limit.
  EXPECT_EQ(Tree(text.c_str()), "EQ(F1:DTYPE,'" + std::string(255, 'x') + "')");

  rtl::SetAnsiCodePage("UTF-8");
  // Under UTF-8, 127 characters take 254 bytes; a 128th would need 256, so the cut falls before it
  // without splitting a character.
  std::string two;  // 200 two-byte characters: 127 fit in 255 bytes
  for (int i = 0; i < 200; ++i) two += "\xC3\xA9";
  text = "DTYPE = '" + two + "'";
  std::string expected;
  for (int i = 0; i < 127; ++i) expected += "\xC3\xA9";
  EXPECT_EQ(Tree(text.c_str()), "EQ(F1:DTYPE,'" + expected + "')");
}

TEST_F(ExprParserTest, WideConstantKeepsEveryUtf16Unit) {
  // U+4E2D has no windows-1252 byte: the wide form keeps it.
  EXPECT_EQ(Tree("WNAME = '\xE4\xB8\xAD*'"), "CMP_EQ{0,1}(F4:WNAME,W'\xE4\xB8\xAD')");
}

TEST_F(ExprParserTest, ListElementsAndFunctionArgumentsFollowTheLayout) {
  // IN over two values: binary IN, field, element 1 -> '1', element 2 -> '2'.
  std::vector<uint8_t> buf = Parse("DNO IN ('1','2')");
  TExprBufferView v(buf);
  EXPECT_EQ(v.NodeClass(0), nodeBINARY);
  EXPECT_EQ(v.NodeOperator(0), coIN);
  size_t first = v.Operand(0, 1);
  EXPECT_EQ(v.NodeClass(first), nodeLISTELEM);
  size_t second = v.Operand(first, 1);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(v.Operand(second, 1), 0);
  // Sizes: binary 12, field 12, two list elements and two constants (12 + 14 each).
  EXPECT_EQ(v.LiteralStart(), 10u + 12 + 12 + 2 * (12 + 14));

  buf = Parse("GETDATE() > DT");
  TExprBufferView g(buf);
  // The sides are swapped, so the function call is operand 1 of the comparison, and it has no
  // argument list.
  size_t func = g.Operand(0, 1);
  EXPECT_EQ(g.NodeClass(func), nodeFUNC);
  EXPECT_EQ(g.Operand(func, 1), 0);
  EXPECT_EQ(g.LiteralText(g.Operand(func, 0)), "GETDATE");
}

TEST_F(ExprParserTest, ExpressionTooLargeForSixteenBitSizesIsRefused) {
  // Each "DTYPE = 'J'" costs 38 node bytes and 259 literal bytes.
  std::string text = "DTYPE = 'J'";
  // 231 comparisons with 230 ORs need 10 + 231·38 + 230·12 + 231·259 = 71377 bytes, more than
  // 16-bit sizes allow.
  for (int i = 0; i < 230; ++i) text += " OR DTYPE = 'J'";
  try {
    Parse(text.c_str());
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError&) {
  }
  std::string fits = "DTYPE = 'J'";
  // 201 comparisons need 10 + 201·38 + 200·12 + 201·259 = 62107 bytes, which still fits.
  for (int i = 0; i < 200; ++i) fits += " OR DTYPE = 'J'";
  EXPECT_LE(Parse(fits.c_str()).size(), 65535u);
}

TEST_F(ExprParserTest, DeeplyNestedTextIsRefusedWithoutExhaustingTheStack) {
  // Each of these texts nests far deeper than any expression whose buffer
  // fits in 16-bit sizes; each must raise a parser error, not overflow.
  const int depth = 200000;
  std::string parens(depth, '(');
  parens += "I = 1";
  parens += std::string(depth, ')');
  std::string nots;
  for (int i = 0; i < depth; ++i) nots += "NOT ";
  nots += "B";
  std::string funcs;
  for (int i = 0; i < depth; ++i) funcs += "UPPER(";
  funcs += "DTYPE";
  funcs += std::string(depth, ')');
  funcs += " = 'A'";
  std::string chain = "I = 1";
  for (int i = 0; i < depth; ++i) chain += " OR B";
  for (const std::string* text : {&parens, &nots, &funcs, &chain}) {
    EXPECT_THROW(Parse(text->c_str()), EDatabaseError) << text->substr(0, 40);
  }
  // The parentheses fail on nesting depth, while the flat OR chain fails on size instead.
  EXPECT_EQ(ErrorOf(parens.c_str()), "Filter expression is too deeply nested");
  EXPECT_EQ(ErrorOf(chain.c_str()), "Filter expression is too large");
  // Moderate nesting still parses.
  std::string ok(900, '(');
  ok += "I = 1";
  ok += std::string(900, ')');
  EXPECT_EQ(Tree(ok.c_str()), "EQ(F10:I,i32:1)");
}

TEST_F(ExprParserTest, ParserKeepsItsOptions) {
  TExprParser p(Fields(), U("DTYPE = 'J'"), kCI, FilterFieldMap(), Settings());
  EXPECT_EQ(p.Options(), kCI);
  // DataSize reports the same length as the buffer returned.
  EXPECT_EQ(p.DataSize(), p.FilterData().size());
}

TEST_F(ExprParserTest, FieldMapHasTheEngineEntries) {
  const TFieldMap& m = FilterFieldMap();
  // Each row pairs a field type index with the code the map must hold at that index.
  struct { int Type, Code; } rows[] = {{0, 0},   {1, 1},   {7, 6},   {13, 13}, {14, 3},
                                       {15, 15}, {21, 15}, {22, 0},  {23, 1},  {24, 24},
                                       {28, 0},  {29, 0},  {30, 15}, {31, 15}, {32, 0},
                                       {34, 0},  {38, 24}, {39, 24}, {40, 36}, {41, 1},
                                       {45, 45}, {46, 0},  {50, 0},  {51, 51}};
  for (auto r : rows) EXPECT_EQ(m[r.Type], r.Code) << "type " << r.Type;
}

// --- the buffer reader refuses damaged input ----------------------------------

TEST(ExprBufferViewTest, ReadsPastTheEndRaise) {
  std::vector<uint8_t> good = WorkedCaseBytes();
  // A 9-byte buffer is refused when the view is built.
  EXPECT_THROW(TExprBufferView(good.data(), 9), EExprBufferError);

  std::vector<uint8_t> badStart = good;
  // A literal start beyond the end of the buffer is also refused when the view is built.
  badStart[8] = 0xFF;  // literal area beyond the end
  badStart[9] = 0xFF;
  EXPECT_THROW(TExprBufferView(badStart.data(), badStart.size()), EExprBufferError);

  TExprBufferView v(good);
  EXPECT_THROW(v.NodeClass(300), EExprBufferError);
  // The worked buffer is 307 bytes with literals from 48, so 10 bytes at literal offset 250 would
  // end at byte 308.
  EXPECT_THROW(v.Literal(250, 10), EExprBufferError);
  std::vector<uint8_t> noTerminator = good;
  // LiteralText looks for a terminator within the buffer; when the last byte is no longer zero, it
  // raises instead of reading past the end.
  noTerminator.back() = 'K';  // "J" loses its terminator at the very end
  TExprBufferView t(noTerminator);
  EXPECT_THROW(t.LiteralText(257), EExprBufferError);
  EXPECT_EQ(v.LiteralText(257), "J");
}

}  // namespace
}  // namespace db
