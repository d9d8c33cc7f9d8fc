// Code pages: the process-wide ANSI code page and conversions between String
// (UTF-16) and byte texts in a code page.
//
// The ANSI code page is what an AnsiString's bytes mean. It is chosen once,
// lazily, from the C library's locale codeset of the environment:
//   a UTF-8 codeset                         -> "UTF-8"
//   "C"/POSIX ("ANSI_X3.4-1968", "ASCII")   -> "windows-1252"
//   any other codeset the converter knows   -> that codeset
//   anything else                           -> "windows-1252"
// SetAnsiCodePage overrides the choice (tests set it whenever a result depends
// on it). The process locale itself is never changed.
//
// Conversions never fail on text: a character the target page lacks becomes
// "?", an invalid byte sequence becomes U+FFFD. Only an unknown code page name
// raises EConvertError.
//
// Single-byte pages are converted through a 256-entry table that is a
// bijection between byte values and UTF-16 code units: bytes the page leaves
// undefined (windows-1252's 0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the C1
// control of the same value, so every byte survives String -> bytes -> String.
//
// Thread safety: every function may be called from any thread. Changing the
// ANSI page while other threads convert is allowed; each conversion uses the
// page that was current when it started.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rtl/StringTypes.h"

namespace rtl {

// Makes `name` (any name or alias the converter library knows, e.g.
// "windows-950", "UTF-8", "ISO-8859-1") the ANSI code page.
// Throws EConvertError when the name is unknown; the old page then stays.
void SetAnsiCodePage(const char* name);
// The name of the ANSI code page as chosen or set (e.g. "windows-1252").
std::string AnsiCodePageName();
bool AnsiCodePageIsUtf8();
// Largest number of bytes one character takes: 1 for single-byte pages,
// 2 for the double-byte pages, 3 for UTF-8 (one UTF-16 unit), ...
int AnsiCodePageMaxCharSize();

// String <-> ANSI code page.
AnsiString StringToAnsi(StringView s);
String AnsiToString(std::string_view bytes);

// String <-> an explicit code page. Throws EConvertError for an unknown name.
std::string ConvertToCodePage(StringView s, const char* codePage);
String ConvertFromCodePage(std::string_view bytes, const char* codePage);

// The longest prefix of `bytes` (text in `codePage`, nullptr = the ANSI page)
// that is at most `maxBytes` long and does not end inside a multi-byte
// character: the cut falls after the last whole character that fits.
AnsiString CutToByteSize(std::string_view bytes, size_t maxBytes,
                         const char* codePage = nullptr);
// StringToAnsi(s) cut to at most maxBytes on a character boundary.
AnsiString StringToAnsiCut(StringView s, size_t maxBytes);

// Blob bytes read as text in the system's single-byte code page: the ANSI page
// when it has one byte per character, else ISO-8859-1. Each byte becomes one
// UTF-16 unit, and BlobTextToBytes(BlobBytesToText(b)) == b for every byte
// string b. A character no byte maps to becomes "?".
String BlobBytesToText(std::string_view bytes);
std::string BlobTextToBytes(StringView text);

}  // namespace rtl
