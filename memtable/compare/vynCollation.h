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

// The first eight bytes of a text's sort key under the same collator, read as a
// big-endian number (a shorter key padded with zero bytes). Sort keys order
// bytewise exactly as the collator does, and cutting them keeps that order
// loosely: Collate(a, b) < 0 implies prefix(a) <= prefix(b), and texts that
// collate equal have equal prefixes.
// Texts that begin with ASCII characters get their prefix from tables learned
// from the collator (compare/vynAsciiSortKey.h) where the collator allows it;
// the bytes are the collator's own either way.
uint64_t CollationPrefixUtf16(int32_t localeID, uint8_t flags, const char16_t* s, size_t n);
uint64_t CollationPrefixAnsi(int32_t localeID, uint8_t flags, const char* s, size_t n);

// A collator of the process-wide cache, found once by whoever asks for the
// prefixes of many texts under one locale and flag set (so each later prefix
// skips the cache look-up). Raises EMemTableInvalidLocale as the functions above
// do; an entry found stays valid until the process ends.
struct TvynCollatorEntry;
TvynCollatorEntry* FindCollator(int32_t localeID, uint8_t flags);
uint64_t CollationPrefixUtf16(TvynCollatorEntry* entry, const char16_t* s, size_t n);
uint64_t CollationPrefixAnsi(TvynCollatorEntry* entry, const char* s, size_t n);
// CollationPrefixAnsi(entry, s, n) with n the offset of the first zero byte in
// s[0..maxBytes), or maxBytes when there is none (a stored 8-bit text).
uint64_t CollationPrefixAnsiUpToZero(TvynCollatorEntry* entry, const char* s, size_t maxBytes);

// The same prefix made by the collator every time (no tables, nothing
// remembered): the reference the fast ways are checked against.
uint64_t CollationPrefixByCollatorUtf16(int32_t localeID, uint8_t flags, const char16_t* s,
                                        size_t n);
// True when prefixes under this collator may come from the ASCII tables.
bool CollationHasAsciiTables(int32_t localeID, uint8_t flags);

}  // namespace vyn
