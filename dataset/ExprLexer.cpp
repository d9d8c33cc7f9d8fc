// Tokens of the filter language (rules in ExprLexer.h).
#include "dataset/ExprLexer.h"

#include <unicode/uchar.h>

#include "dataset/DBError.h"
#include "rtl/StrUtils.h"

namespace db {

namespace {

// Accepts ASCII digits only; other Unicode digits cannot start or continue a number.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// ASCII letters are tested directly; above U+007F, ICU's alphabetic property decides, so accented
// letters can start a name.
bool IsLetter(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  return c >= 0x80 && u_isalpha(c);
}

// Because "." "[" and "]" are name characters, "Orders.Total" and "A[1]" lex as one name. A "["
// opens a bracketed name only at the start of a token.
bool IsNameChar(char16_t c) {
  return IsLetter(c) || IsDigit(c) || c == u'_' || c == u'.' || c == u'[' || c == u']' ||
         (c >= 0x80 && u_isalnum(c));
}

struct Keyword {
  const char16_t* Text;
  TExprToken Token;
};

// Compared case-insensitively in ReadName, so "and" and "And" are keywords too. A bracketed name
// such as [AND] never reaches this table.
constexpr Keyword kKeywords[] = {
    {u"AND", etAND},   {u"OR", etOR},     {u"NOT", etNOT},   {u"LIKE", etLIKE}, {u"IN", etIN},
    {u"IS", etIS},     {u"NULL", etNULL}, {u"TRUE", etTRUE}, {u"FALSE", etFALSE},
};

}  // namespace

TExprLexer::TExprLexer(rtl::StringView text, char16_t decimalSeparator)
    : FSource(text), FDecimalSeparator(decimalSeparator) {}

// Slices the source from FTokenStart to FPos, so it shows the raw token including quotes, e.g.
// 'It''s' rather than the unquoted Text.
rtl::String TExprLexer::TokenName() const {
  if (FToken == etEnd) return u"nothing";
  rtl::String s = u"'";
  s.append(FSource.substr(FTokenStart, FPos - FTokenStart));
  s += u'\'';
  return s;
}

void TExprLexer::InvalidCharacter() const {
  rtl::String c(1, FSource[FTokenStart]);
  DatabaseErrorFmt("Invalid filter expression character: '%s'", {c});
}

TExprToken TExprLexer::Next() {
  // TryReadNumber reads FPrevToken to decide whether a leading sign is an operator or part of a
  // number.
  FPrevToken = FToken;
  const size_t n = FSource.size();
  // Blanks, control characters and comments.
  while (FPos < n) {
    char16_t c = FSource[FPos];
    if (c <= u' ') {
      ++FPos;
    } else if (c == u'/' && FPos + 1 < n && FSource[FPos + 1] == u'*') {
      size_t close = FSource.find(u"*/", FPos + 2);
      // An unterminated comment swallows the rest of the text, so Next then returns etEnd.
      FPos = close == rtl::StringView::npos ? n : close + 2;
    } else {
      break;
    }
  }
  FTokenStart = FPos;
  FText.clear();
  if (FPos >= n) return FToken = etEnd;

  char16_t c = FSource[FPos];
  if (IsLetter(c) || c == u'_') {
    ReadName();
    return FToken;
  }
  if (c == u'[') {
    ReadBracketName();
    return FToken;
  }
  if (c == u'\'') {
    ReadString();
    return FToken;
  }
  // The number check runs before the operator switch, so "-5" in an operand position becomes one
  // etNumber token instead of etSUB followed by 5.
  if (TryReadNumber()) return FToken;

  char16_t next = FPos + 1 < n ? FSource[FPos + 1] : u'\0';
  ++FPos;
  switch (c) {
    case u'=': return FToken = etEQ;
    case u'+': return FToken = etADD;
    case u'-': return FToken = etSUB;
    case u'*': return FToken = etMUL;
    case u'/': return FToken = etDIV;
    case u'(': return FToken = etLParen;
    case u')': return FToken = etRParen;
    case u',': return FToken = etComma;
    case u'<':
      if (next == u'>') { ++FPos; return FToken = etNE; }
      if (next == u'=') { ++FPos; return FToken = etLE; }
      return FToken = etLT;
    case u'>':
      if (next == u'=') { ++FPos; return FToken = etGE; }
      return FToken = etGT;
    default:
      // Steps back so FPos again points at the offending character, which InvalidCharacter reports
      // via FTokenStart.
      --FPos;
      InvalidCharacter();
  }
}

void TExprLexer::ReadName() {
  const size_t n = FSource.size();
  while (FPos < n && IsNameChar(FSource[FPos])) ++FPos;
  FText.assign(FSource.substr(FTokenStart, FPos - FTokenStart));
  FToken = etName;
  for (const Keyword& k : kKeywords) {
    if (rtl::SameText(FText, k.Text)) {
      FToken = k.Token;
      return;
    }
  }
}

void TExprLexer::ReadBracketName() {
  // Takes the text up to the first "]" verbatim, spaces included, so a bracketed name cannot
  // itself contain "]".
  size_t close = FSource.find(u']', FPos + 1);
  if (close == rtl::StringView::npos) {
    FPos = FSource.size();
    DatabaseError("Unterminated field name");
  }
  FText.assign(FSource.substr(FPos + 1, close - FPos - 1));
  FPos = close + 1;
  FToken = etName;
}

void TExprLexer::ReadString() {
  const size_t n = FSource.size();
  ++FPos;  // opening quote
  for (;;) {
    if (FPos >= n) DatabaseError("Unterminated string constant");
    char16_t c = FSource[FPos++];
    // A doubled quote adds one quote and the loop continues, e.g. 'It''s' gives It's; a single
    // quote ends the literal.
    if (c == u'\'') {
      if (FPos < n && FSource[FPos] == u'\'') {
        FText += u'\'';
        ++FPos;
      } else {
        break;
      }
    } else {
      FText += c;
    }
  }
  FToken = etString;
}

bool TExprLexer::TryReadNumber() {
  const size_t n = FSource.size();
  size_t p = FPos;
  char16_t c = FSource[p];
  if (c == u'+' || c == u'-') {
    // A sign after an operand is the operator, not part of a number.
    bool afterOperand = FPrevToken == etName || FPrevToken == etString ||
                        FPrevToken == etNumber || FPrevToken == etRParen ||
                        FPrevToken == etNULL || FPrevToken == etTRUE || FPrevToken == etFALSE;
    // In "A -1" the "-" follows a name and stays etSUB; in "A = -1" it follows etEQ and starts the
    // number -1. A sign not directly followed by a digit is also left to the operator switch.
    if (afterOperand || p + 1 >= n || !IsDigit(FSource[p + 1])) return false;
    ++p;
  } else if (!IsDigit(c)) {
    return false;
  }
  rtl::String text;
  // A "+" sign is dropped; only "-" is kept in Text.
  if (c == u'-') text += u'-';
  while (p < n && IsDigit(FSource[p])) text += FSource[p++];
  // Rewrites the separator from the format settings to ".", so with "," as separator "3,5" yields
  // Text "3.5".
  if (p < n && FSource[p] == FDecimalSeparator) {
    ++p;
    text += u'.';
    while (p < n && IsDigit(FSource[p])) text += FSource[p++];
  }
  if (p < n && (FSource[p] == u'e' || FSource[p] == u'E')) {
    size_t q = p + 1;
    bool sign = q < n && (FSource[q] == u'+' || FSource[q] == u'-');
    if (sign) ++q;
    // The exponent is taken only when a digit follows "e" or its sign. In "2e" the number ends at
    // 2 and "e" starts the next token as a name.
    if (q < n && IsDigit(FSource[q])) {
      text += u'e';
      // "1.5E+3" becomes "1.5e3"; "1.5e-3" keeps its minus.
      if (sign && FSource[p + 1] == u'-') text += u'-';
      p = q;
      while (p < n && IsDigit(FSource[p])) text += FSource[p++];
    }
  }
  FPos = p;
  FText = std::move(text);
  FToken = etNumber;
  return true;
}

}  // namespace db
