// Locale-aware text comparison for the engine: ICU collators chosen by a
// Windows-style locale identifier and five ignore flags, cached so that a
// comparison allocates nothing.
//
// LocaleID 1024 (user default) and 2048 (system default) mean the process's
// default locale; any other identifier is mapped with uloc_getLocaleForLCID.
// An identifier ICU does not know raises EMemTableInvalidLocale "Invalid locale.".
//
// Flags: ignore case / non-spacing marks / symbols / kana type / width, mapped to
// collator strength and attributes (the mapping is documented in
// vynCollation.cpp). Thread-safe: the cache is guarded by a mutex; a cached
// collator is never changed after it is published, and ICU's compare functions
// may share it between threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyn {

enum TvynCollationFlag : uint8_t {
  cfIgnoreCase = 1,
  cfIgnoreNonSpace = 2,
  cfIgnoreSymbols = 4,
  cfIgnoreKanaType = 8,
  cfIgnoreWidth = 16,
};

// -1, 0 or 1. UTF-16 texts of the given lengths (in code units).
int CollateUtf16(int32_t localeID, uint8_t flags, const char16_t* a, size_t na, const char16_t* b,
                 size_t nb);
// -1, 0 or 1. Texts in the ANSI code page (converted without heap allocation for
// short texts; compared as UTF-8 directly when the ANSI code page is UTF-8).
int CollateAnsi(int32_t localeID, uint8_t flags, const char* a, size_t na, const char* b, size_t nb);

}  // namespace vyn
