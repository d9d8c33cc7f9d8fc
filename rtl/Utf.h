// Lossless conversion between UTF-16 (String) and UTF-8 (std::string).
//
// These never consult the ANSI code page and never fail: an unpaired surrogate
// becomes U+FFFD on the way to UTF-8, and a malformed UTF-8 sequence becomes
// U+FFFD on the way to UTF-16. Code-page conversions live in CodePage.h.
#pragma once

#include "rtl/StringTypes.h"

namespace rtl {

std::string ToUtf8(StringView s);
String FromUtf8(std::string_view s);

// Convenience for literals and messages written in UTF-8 source text.
inline String U(const char* utf8) { return FromUtf8(utf8); }

}  // namespace rtl
