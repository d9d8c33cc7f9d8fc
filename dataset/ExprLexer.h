// TExprLexer: splits a filter text into tokens for TExprParser.
//
// Skipped: blanks and control characters (<= U+0020) and comments "/* ... */".
// Names: a run of letters, digits, "_", ".", "[", "]" that starts with a letter
// or "_", or any text between "[" and "]" (a quoted field name; the brackets
// are not part of the name). The words AND OR NOT LIKE IN IS NULL TRUE FALSE,
// in any case and not bracketed, are keywords.
// String literals: single quotes, a quote inside written twice.
// Numbers: digits with an optional leading sign, the decimal separator of the
// format settings and an exponent ("E"/"e", optional sign, digits). A sign
// right after a name, literal or ")" is an operator, never part of a number.
// Operators: = <> < > <= >= + - * / ( ) ,
// Any other character raises EDatabaseError
// "Invalid filter expression character: '%s'".
//
// The lexer keeps a view of the text it is given: the text must outlive it.
#pragma once

#include <cstddef>

#include "rtl/StringTypes.h"

namespace db {

enum TExprToken {
  etEnd,
  etName,      // field or function name; Text is the name without brackets
  etString,    // Text is the unquoted value
  etNumber,    // Text is the number with "." as separator, ready for parsing
  etLParen,
  etRParen,
  etComma,
  etEQ,
  etNE,
  etLT,
  etGT,
  etLE,
  etGE,
  etADD,
  etSUB,
  etMUL,
  etDIV,
  etAND,
  etOR,
  etNOT,
  etLIKE,
  etIN,
  etIS,
  etNULL,
  etTRUE,
  etFALSE,
};

class TExprLexer {
 public:
  TExprLexer(rtl::StringView text, char16_t decimalSeparator);

  // Reads the next token; after etEnd it keeps returning etEnd.
  TExprToken Next();

  TExprToken Token() const { return FToken; }
  const rtl::String& Text() const { return FText; }
  // The token as it stands in the source, quoted ("'DTYPE'"), or "nothing"
  // at the end: the form error messages show.
  rtl::String TokenName() const;
  bool IsKeyword() const { return FToken >= etAND; }

 private:
  void ReadName();
  void ReadBracketName();
  void ReadString();
  bool TryReadNumber();
  [[noreturn]] void InvalidCharacter() const;

  rtl::StringView FSource;
  char16_t FDecimalSeparator;
  size_t FPos = 0;         // next character to read
  size_t FTokenStart = 0;  // first character of the current token
  TExprToken FToken = etEnd;
  TExprToken FPrevToken = etEnd;
  rtl::String FText;
};

}  // namespace db
