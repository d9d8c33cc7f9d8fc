// ICU collators for the engine's locale-aware comparisons.
//
// Locale identifiers: 1024 (user default) and 2048 (system default) use ICU's
// default locale; 127 (the invariant locale) uses the root collation; any other
// identifier goes through uloc_getLocaleForLCID, and one it rejects raises
// EMemTableInvalidLocale. A default locale of "C"/POSIX (ICU: en_US_POSIX, whose
// collation is plain code point order) is replaced by the root collation, so
// that the user-default locale always compares linguistically.
//
// Ignore flags -> collator settings. ICU ranks differences by level: primary
// (base letters), secondary (accents), tertiary (case, width, kana type), so
// the flags choose the strength and turn the case level on where case must
// still count once the tertiary level is dropped:
//   ignore non-space                 strength primary (accents ignored)
//   ignore case, kana type or width  strength secondary (tertiary ignored)
//   none of these                    strength tertiary (quaternary unless
//                                    symbols are ignored: Japanese tailoring
//                                    ranks kana type there)
//   case level                       on when case is not ignored and the strength
//                                    is below tertiary (keeps "a" != "A")
//   ignore symbols                   alternate handling "shifted" with every
//                                    variable group up to currency symbols, so
//                                    spaces, punctuation and symbols are ignored
// Consequence: ignore-kana-type, ignore-width and ignore-case each also ignore
// the other two tertiary differences (ICU cannot drop one of them alone).
// Canonically equivalent texts compare equal (normalization mode on).
//
// Threads: collators are fully set up before they are published in the cache
// and never changed afterwards; ICU's compare functions take a const collator
// and may run on one collator from several threads at once. The cache (mutex)
// is consulted only when a thread asks for another (locale, flags) pair than the
// one it used last; nothing is allocated per comparison.
#include "memtable/compare/vynCollation.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/uloc.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "memtable/compare/vynAsciiSortKey.h"
#include "memtable/vynMemResEng.h"
#include "memtable/vynMemTypes.h"
#include "memtable/vynString.h"
#include "rtl/CodePage.h"

namespace vyn {
namespace {

constexpr int32_t kLocaleUserDefault = 1024;
constexpr int32_t kLocaleSystemDefault = 2048;
constexpr int32_t kLocaleInvariant = 127;

[[noreturn]] void InvalidLocale() { throw EMemTableInvalidLocale(SInvalidLocale); }

bool IsPosixLocale(const char* name) {
  return name[0] == 0 || std::strcmp(name, "en_US_POSIX") == 0 || std::strcmp(name, "c") == 0 ||
         std::strcmp(name, "C") == 0 || std::strcmp(name, "posix") == 0;
}

// The ICU locale name for a locale identifier.
std::string LocaleName(int32_t localeID) {
  if (localeID == kLocaleUserDefault || localeID == kLocaleSystemDefault) {
    const char* name = uloc_getDefault();
    return IsPosixLocale(name) ? std::string("root") : std::string(name);
  }
  if (localeID == kLocaleInvariant) return "root";
  if (localeID < 0) InvalidLocale();
  char buffer[ULOC_FULLNAME_CAPACITY];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n =
      uloc_getLocaleForLCID(static_cast<uint32_t>(localeID), buffer, sizeof buffer, &err);
  if (U_FAILURE(err) || n <= 0 || err == U_STRING_NOT_TERMINATED_WARNING) InvalidLocale();
  return IsPosixLocale(buffer) ? std::string("root") : std::string(buffer, static_cast<size_t>(n));
}

UCollator* OpenCollator(int32_t localeID, uint8_t flags) {
  const std::string name = LocaleName(localeID);
  UErrorCode err = U_ZERO_ERROR;
  UCollator* c = ucol_open(name.c_str(), &err);
  if (U_FAILURE(err) || !c) {
    if (c) ucol_close(c);
    InvalidLocale();
  }
  const bool ignoreCase = flags & cfIgnoreCase;
  const bool ignoreNonSpace = flags & cfIgnoreNonSpace;
  const bool ignoreTertiary = ignoreCase || (flags & (cfIgnoreKanaType | cfIgnoreWidth));
  UCollationStrength strength =
      ignoreNonSpace ? UCOL_PRIMARY : ignoreTertiary ? UCOL_SECONDARY : UCOL_TERTIARY;
  // Japanese tailoring puts the hiragana/katakana difference on the quaternary
  // level; kana type counts unless ignored, so go one level further (harmless
  // elsewhere: without "shifted" the quaternary level adds nothing).
  const bool quaternary = strength == UCOL_TERTIARY && !(flags & cfIgnoreSymbols);
  ucol_setStrength(c, quaternary ? UCOL_QUATERNARY : strength);
  ucol_setAttribute(c, UCOL_CASE_LEVEL,
                    !ignoreCase && strength != UCOL_TERTIARY ? UCOL_ON : UCOL_OFF, &err);
  ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &err);
  if (flags & cfIgnoreSymbols) {
    ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &err);
    ucol_setMaxVariable(c, UCOL_REORDER_CODE_CURRENCY, &err);
  }
  if (U_FAILURE(err)) {
    ucol_close(c);
    InvalidLocale();
  }
  return c;
}

}  // namespace

// One cached collator and, made on first use, its ASCII sort key tables.
struct TvynCollatorEntry {
  UCollator* Collator = nullptr;
  std::once_flag AsciiOnce;
  std::unique_ptr<TvynAsciiSortKey> Ascii;  // null when unusable for this collator

  std::atomic<bool> AsciiKnown{false};  // AsciiOnce has run: Ascii is final

  const TvynAsciiSortKey* AsciiTables() {
    if (AsciiKnown.load(std::memory_order_acquire)) return Ascii.get();
    std::call_once(AsciiOnce, [this] {
      auto tables = std::make_unique<TvynAsciiSortKey>(Collator);
      if (tables->Usable()) Ascii = std::move(tables);
    });
    AsciiKnown.store(true, std::memory_order_release);
    return Ascii.get();
  }
};

namespace {

// Process-wide cache; entries live until the process ends.
class CollatorCache {
 public:
  ~CollatorCache() {
    for (auto& entry : FMap) ucol_close(entry.second->Collator);
  }
  TvynCollatorEntry* Get(int32_t localeID, uint8_t flags) {
    const uint64_t key = (uint64_t(uint32_t(localeID)) << 8) | flags;
    std::lock_guard<std::mutex> lock(FMutex);
    auto it = FMap.find(key);
    if (it != FMap.end()) return it->second.get();
    auto entry = std::make_unique<TvynCollatorEntry>();
    entry->Collator = OpenCollator(localeID, flags);  // raises before anything is stored
    TvynCollatorEntry* result = entry.get();
    FMap.emplace(key, std::move(entry));
    return result;
  }

 private:
  std::mutex FMutex;
  std::map<uint64_t, std::unique_ptr<TvynCollatorEntry>> FMap;
};

TvynCollatorEntry* CollatorEntry(int32_t localeID, uint8_t flags) {
  static CollatorCache cache;
  thread_local TvynCollatorEntry* last = nullptr;
  thread_local int32_t lastLocale = 0;
  thread_local uint8_t lastFlags = 0;
  if (last && lastLocale == localeID && lastFlags == flags) return last;
  TvynCollatorEntry* e = cache.Get(localeID, flags);
  last = e;
  lastLocale = localeID;
  lastFlags = flags;
  return e;
}

const UCollator* Collator(int32_t localeID, uint8_t flags) {
  return CollatorEntry(localeID, flags)->Collator;
}

int Sign(UCollationResult r) { return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0; }

// The first 16 sort key bytes of the text behind `iter` (zero padded).
void SortKeyStart(const UCollator* c, UCharIterator& iter, uint8_t (&bytes)[16]) {
  uint32_t state[2] = {0, 0};
  std::memset(bytes, 0, sizeof bytes);
  UErrorCode err = U_ZERO_ERROR;
  ucol_nextSortKeyPart(c, &iter, state, bytes, sizeof bytes, &err);
  // Only a lack of memory makes ICU fail here; no prefix could stand in then.
  if (U_FAILURE(err)) throw EMemTableFatalError("Out of memory");
}

uint64_t BigEndian8(const uint8_t* bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
  return value;
}

// A text's prefix is a function of the collator and the text alone (a
// published collator never changes), so the last prefixes made are kept per
// thread: the same key met again costs a lookup instead of a sort key. That
// is the common case when a record is stored, where the uniqueness check and
// the placing search ask for the same key, and for fields with few distinct
// values. Direct-mapped by a hash of the text; short texts only.
class PrefixMemo {
 public:
  static constexpr size_t kMaxBytes = 46;

  struct Entry {
    const UCollator* Collator = nullptr;
    uint8_t Kind = 0;  // 1 ANSI bytes, 2 UTF-16 units
    uint8_t Size = 0;  // bytes
    uint8_t Bytes[kMaxBytes];
    uint64_t Prefix = 0;
  };

  // The entry for (c, kind, text), null when the text is too long to be kept;
  // `hit` tells whether it holds the prefix already.
  Entry* Find(const UCollator* c, uint8_t kind, const void* text, size_t size, bool& hit) {
    hit = false;
    if (size > kMaxBytes) return nullptr;
    const auto* p = static_cast<const uint8_t*>(text);
    uint64_t h = 1469598103934665603ull ^ reinterpret_cast<uintptr_t>(c) ^ kind;
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    Entry& e = FEntries[(h ^ (h >> 29)) % kSlots];
    hit = e.Collator == c && e.Kind == kind && e.Size == size && std::memcmp(e.Bytes, p, size) == 0;
    return &e;
  }
  static void Keep(Entry* e, const UCollator* c, uint8_t kind, const void* text, size_t size,
                   uint64_t prefix) {
    if (e == nullptr) return;
    e->Collator = c;
    e->Kind = kind;
    e->Size = static_cast<uint8_t>(size);
    std::memcpy(e->Bytes, text, size);
    e->Prefix = prefix;
  }

 private:
  static constexpr size_t kSlots = 64;
  Entry FEntries[kSlots];
};

thread_local PrefixMemo tPrefixMemo;

}  // namespace

int CollateUtf16(int32_t localeID, uint8_t flags, const char16_t* a, size_t na, const char16_t* b,
                 size_t nb) {
  const UCollator* c = Collator(localeID, flags);  // raises for an unknown locale
  // The same text collates equal under any settings (an index with few
  // distinct values compares equal keys over and over).
  if (na == nb && (na == 0 || std::memcmp(a, b, na * sizeof(char16_t)) == 0)) return 0;
  return Sign(ucol_strcoll(c, reinterpret_cast<const UChar*>(a), static_cast<int32_t>(na),
                           reinterpret_cast<const UChar*>(b), static_cast<int32_t>(nb)));
}

int CollateAnsi(int32_t localeID, uint8_t flags, const char* a, size_t na, const char* b,
                size_t nb) {
  const UCollator* c = Collator(localeID, flags);
  if (na == nb && (na == 0 || std::memcmp(a, b, na) == 0)) return 0;  // as CollateUtf16
  if (rtl::AnsiCodePageIsUtf8()) {
    UErrorCode err = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(c, a, static_cast<int32_t>(na), b,
                                                static_cast<int32_t>(nb), &err);
    if (U_SUCCESS(err)) return Sign(r);
    // Fall through: convert (invalid bytes become U+FFFD) and compare as UTF-16.
  }
  const TvynUtf16Text ua(a, na);
  const TvynUtf16Text ub(b, nb);
  return Sign(ucol_strcoll(c, reinterpret_cast<const UChar*>(ua.Data()),
                           static_cast<int32_t>(ua.Length()),
                           reinterpret_cast<const UChar*>(ub.Data()),
                           static_cast<int32_t>(ub.Length())));
}

namespace {

// The prefix made by the collator itself; `tables` (may be null) learn the
// lower-level bytes of the text's class sequence from it.
template <class Unit>
uint64_t CollatorPrefix(const UCollator* c, const TvynAsciiSortKey* tables, const Unit* text,
                        size_t n, const char16_t* units, size_t unitCount) {
  UCharIterator iter;
  uiter_setString(&iter, reinterpret_cast<const UChar*>(units), static_cast<int32_t>(unitCount));
  uint8_t bytes[16];
  SortKeyStart(c, iter, bytes);
  if (tables != nullptr) tables->Remember(text, n, bytes);
  return BigEndian8(bytes);
}

}  // namespace

TvynCollatorEntry* FindCollator(int32_t localeID, uint8_t flags) {
  return CollatorEntry(localeID, flags);
}

uint64_t CollationPrefixUtf16(TvynCollatorEntry* entry, const char16_t* s, size_t n) {
  const TvynAsciiSortKey* tables = entry->AsciiTables();
  uint64_t prefix = 0;
  if (tables != nullptr && tables->Prefix(s, n, prefix)) return prefix;
  const UCollator* c = entry->Collator;
  bool hit = false;
  PrefixMemo::Entry* e = tPrefixMemo.Find(c, 2, s, n * sizeof(char16_t), hit);
  if (hit) return e->Prefix;
  prefix = CollatorPrefix(c, tables, s, n, s, n);
  PrefixMemo::Keep(e, c, 2, s, n * sizeof(char16_t), prefix);
  return prefix;
}

uint64_t CollationPrefixUtf16(int32_t localeID, uint8_t flags, const char16_t* s, size_t n) {
  return CollationPrefixUtf16(CollatorEntry(localeID, flags), s, n);
}

namespace {

// The ASCII tables that may stand for the collator on 8-bit text, or null:
// 7-bit bytes are the ASCII characters themselves only in pages that say so.
const TvynAsciiSortKey* AnsiTables(TvynCollatorEntry* entry) {
  const bool asciiIsItself = rtl::AnsiCodePageIsUtf8() || AnsiAsciiIsItself();
  return asciiIsItself ? entry->AsciiTables() : nullptr;
}

// CollationPrefixAnsi past the tables.
uint64_t CollationPrefixAnsiByCollator(TvynCollatorEntry* entry, const TvynAsciiSortKey* tables,
                                       const char* s, size_t n) {
  const UCollator* c = entry->Collator;
  bool hit = false;
  PrefixMemo::Entry* e = tPrefixMemo.Find(c, 1, s, n, hit);
  if (hit) return e->Prefix;
  // The same text CollateAnsi hands to the collator: UTF-16 converted from the
  // ANSI code page (invalid bytes become U+FFFD, as ICU reads them in UTF-8).
  const TvynUtf16Text u(s, n);
  const uint64_t prefix = CollatorPrefix(c, tables, s, n, u.Data(), u.Length());
  PrefixMemo::Keep(e, c, 1, s, n, prefix);
  return prefix;
}

}  // namespace

uint64_t CollationPrefixAnsi(TvynCollatorEntry* entry, const char* s, size_t n) {
  const TvynAsciiSortKey* tables = AnsiTables(entry);
  uint64_t prefix = 0;
  if (tables != nullptr && tables->Prefix(s, n, prefix)) return prefix;
  return CollationPrefixAnsiByCollator(entry, tables, s, n);
}

uint64_t CollationPrefixAnsiUpToZero(TvynCollatorEntry* entry, const char* s, size_t maxBytes) {
  const TvynAsciiSortKey* tables = AnsiTables(entry);
  uint64_t prefix = 0;
  if (tables != nullptr && tables->PrefixUpToZero(s, maxBytes, prefix)) return prefix;
  const void* zero = std::memchr(s, 0, maxBytes);
  const size_t n = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - s) : maxBytes;
  return CollationPrefixAnsiByCollator(entry, tables, s, n);
}

uint64_t CollationPrefixAnsi(int32_t localeID, uint8_t flags, const char* s, size_t n) {
  return CollationPrefixAnsi(CollatorEntry(localeID, flags), s, n);
}

uint64_t CollationPrefixByCollatorUtf16(int32_t localeID, uint8_t flags, const char16_t* s,
                                        size_t n) {
  UCharIterator iter;
  uiter_setString(&iter, reinterpret_cast<const UChar*>(s), static_cast<int32_t>(n));
  uint8_t bytes[16];
  SortKeyStart(Collator(localeID, flags), iter, bytes);
  return BigEndian8(bytes);
}

bool CollationHasAsciiTables(int32_t localeID, uint8_t flags) {
  return CollatorEntry(localeID, flags)->AsciiTables() != nullptr;
}

}  // namespace vyn
