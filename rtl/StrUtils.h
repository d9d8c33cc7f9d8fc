// String utilities of the run-time library, for String (UTF-16) and, where the
// layers above compare or clean 8-bit values, for AnsiString bytes.
//
// Conventions of the platform kept here:
// - positions are 1-based; 0 means "not found";
// - "ordinal" compares code units (UTF-16 units, or bytes taken unsigned);
// - UpperCase/LowerCase/CompareText/SameText fold the letters a-z only;
// - the Ansi* names are locale-aware (default locale of the process);
// - Trim removes every character <= ' ' (blanks and control characters);
// - comparisons answer any negative number, zero or any positive number.
// Functions taking std::string_view work on bytes; Ansi* functions on
// std::string_view first convert from the ANSI code page (CodePage.h).
//
// Thread safety: all functions are safe to call from any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "rtl/Set.h"
#include "rtl/StringTypes.h"

namespace rtl {

// Case of a-z only.
String UpperCase(StringView s);
String LowerCase(StringView s);
AnsiString UpperCase(std::string_view s);
AnsiString LowerCase(std::string_view s);

// Locale-aware case (full Unicode case mapping in the default locale).
String AnsiUpperCase(StringView s);
String AnsiLowerCase(StringView s);
AnsiString AnsiUpperCase(std::string_view s);
AnsiString AnsiLowerCase(std::string_view s);

// Remove leading and/or trailing characters <= ' '.
String Trim(StringView s);
String TrimLeft(StringView s);
String TrimRight(StringView s);
AnsiString Trim(std::string_view s);
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);

// Ordinal comparison; CompareText folds a-z to upper case first.
int CompareStr(StringView a, StringView b);
int CompareText(StringView a, StringView b);
bool SameStr(StringView a, StringView b);
bool SameText(StringView a, StringView b);
int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameStr(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// Locale-aware comparison with the default locale's collation (the root
// collation when the process locale is C/POSIX, whose collation would be plain
// ASCII order); AnsiCompareText ignores case (but not accents).
int AnsiCompareStr(StringView a, StringView b);
int AnsiCompareText(StringView a, StringView b);
bool AnsiSameText(StringView a, StringView b);
int AnsiCompareStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);

// Integers. Accepted text: leading spaces, an optional sign, then decimal
// digits, or a hexadecimal number after "$", "0x", "0X", "x" or "X".
// Nothing may follow the digits. A hexadecimal number may use the full
// unsigned width (StrToInt("$FFFFFFFF") == -1); a decimal one must fit.
// Failures throw EConvertError "'%s' is not a valid integer value".
String IntToStr(int64_t value);
int32_t StrToInt(StringView s);
int64_t StrToInt64(StringView s);
int32_t StrToIntDef(StringView s, int32_t def);
int64_t StrToInt64Def(StringView s, int64_t def);
bool TryStrToInt(StringView s, int32_t& value);
bool TryStrToInt64(StringView s, int64_t& value);
bool TryStrToInt64(std::string_view s, int64_t& value);
// Upper-case hexadecimal digits of the value's two's complement, padded with
// zeros to at least `digits` (the 32-bit overload gives at most 8 digits).
String IntToHex(int32_t value, int digits);
String IntToHex(int64_t value, int digits);

// 1-based position of `sub` in `s` at or after `offset`; 0 when absent or
// when sub is empty.
size_t Pos(StringView sub, StringView s, size_t offset = 1);
size_t Pos(std::string_view sub, std::string_view s, size_t offset = 1);
// Up to `count` characters from 1-based `index`; an index below 1 counts as 1,
// a count past the end is clamped, a negative count gives "".
String Copy(StringView s, int64_t index, int64_t count);
AnsiString Copy(std::string_view s, int64_t index, int64_t count);

enum TReplaceFlag { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = TSet<TReplaceFlag>;
// Replaces the first (or, with rfReplaceAll, every) occurrence of oldPattern.
// rfIgnoreCase matches with simple (one unit to one unit) case folding.
String StringReplace(StringView s, StringView oldPattern, StringView newPattern,
                     TReplaceFlags flags);

// Splits at every character of `delimiters`; empty parts are kept.
std::vector<String> SplitString(StringView s, StringView delimiters);

// 'text' with every quote doubled.
String QuotedStr(StringView s);
String AnsiQuotedStr(StringView s, char16_t quote);
// The text between quotes with doubled quotes made single; a text that is not
// a quoted text comes back unchanged.
String AnsiDequotedStr(StringView s, char16_t quote);

String StringOfChar(char16_t c, size_t count);

// Case-sensitive and case-insensitive (simple case folding) tests.
bool StartsStr(StringView sub, StringView s);
bool EndsStr(StringView sub, StringView s);
bool ContainsStr(StringView s, StringView sub);
bool StartsText(StringView sub, StringView s);
bool EndsText(StringView sub, StringView s);
bool ContainsText(StringView s, StringView sub);

}  // namespace rtl
