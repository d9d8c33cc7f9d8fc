// TvynAsciiSortKey: see vynAsciiSortKey.h for what the tables hold and when
// they are trusted.
//
// Sort key layout relied on (checked, not assumed, by Check): the primary
// level comes first; its bytes are all 0x02 or above; the key goes on with a
// byte below 0x02 (the level separator, or the terminator when nothing else
// follows). So the first eight bytes of a key are the first eight primary
// bytes, or all primary bytes followed by the start of the lower levels.
#include "memtable/compare/vynAsciiSortKey.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace vyn {
namespace {

constexpr uint8_t kLowTerminator = 0x03;
constexpr uint8_t kHighTerminator = 0xFF;
constexpr size_t kMaxClasses = 8;  // class sequences kept in the memo

std::string SortKey(const UCollator* c, const char16_t* s, size_t n) {
  uint8_t buffer[128];
  const int32_t length = ucol_getSortKey(c, reinterpret_cast<const UChar*>(s),
                                         static_cast<int32_t>(n), buffer, sizeof buffer);
  if (length <= 0 || length > static_cast<int32_t>(sizeof buffer)) return std::string("\xFF\xFF");
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

// The primary bytes of a key: everything before the first byte below 0x02.
size_t PrimaryLength(const std::string& key) {
  size_t i = 0;
  while (i < key.size() && static_cast<uint8_t>(key[i]) >= 0x02) ++i;
  return i;
}

// The lower-level part of a key: what follows the primary bytes, at most eight
// bytes (as much as a prefix can ever need).
std::string Lower(const std::string& key) {
  return key.substr(PrimaryLength(key), 8);
}

// Per-thread memo: (tables, class sequence) -> the eight key bytes that follow
// the primary bytes. Direct-mapped; an entry is replaced by the next sequence
// that maps to its slot.
struct TTailEntry {
  const void* Owner = nullptr;
  uint64_t Classes = 0;
  uint8_t Count = 0;
  uint64_t Tail = 0;
};
constexpr size_t kTailSlots = 256;
thread_local TTailEntry tTails[kTailSlots];

TTailEntry& TailSlot(const void* owner, uint64_t classes, size_t count) {
  uint64_t h = (classes ^ (reinterpret_cast<uintptr_t>(owner) >> 4)) * 0x9E3779B97F4A7C15ull;
  h ^= count;
  return tTails[(h >> 40) % kTailSlots];
}

// Writes one character's primary bytes after those of the characters before it
// (the last lead byte written and whether it compresses): a repeated
// compressible lead byte is left out; leaving a compressible lead byte writes a
// terminator, low when the new lead byte is lower, high when it is higher. The
// fast walk and the set-up check both write through here.
template <class Char, class Put>
void PutPrimary(const Char& ch, const bool (&compressible)[256], uint8_t& previousLead,
                bool& previousCompressible, Put&& put) {
  const uint8_t lead = ch.Bytes[0];
  if (previousCompressible && lead == previousLead) {
    for (uint8_t k = 1; k < ch.Length; ++k) put(ch.Bytes[k]);
  } else {
    if (previousCompressible) put(lead < previousLead ? kLowTerminator : kHighTerminator);
    for (uint8_t k = 0; k < ch.Length; ++k) put(ch.Bytes[k]);
  }
  previousLead = lead;
  previousCompressible = compressible[lead];
}

}  // namespace

TvynAsciiSortKey::TvynAsciiSortKey(const UCollator* collator) {
  FUsable = Learn(collator) && Check(collator);
}

// --- walking a text ------------------------------------------------------------------------------

template <class Unit>
bool TvynAsciiSortKey::Walk(const Unit* text, size_t n, TWalk& walk) const {
  uint8_t previousLead = 0;
  bool previousCompressible = false;
  auto put = [&walk](uint8_t b) {
    if (walk.PrimaryLength < 8) walk.Primary |= uint64_t(b) << (56 - 8 * walk.PrimaryLength);
    ++walk.PrimaryLength;
  };
  for (size_t i = 0; i < n; ++i) {
    const auto unit = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(text[i]));
    if (unit >= 0x80) return false;
    const TChar& ch = FChars[unit];
    if (!ch.Fast) return false;
    if (ch.Ignorable) continue;
    if (walk.ClassCount < kMaxClasses) walk.Classes |= uint64_t(ch.Class) << (8 * walk.ClassCount);
    ++walk.ClassCount;
    if (ch.Length == 0) continue;
    if (FCompresses) {
      PutPrimary(ch, FCompressible, previousLead, previousCompressible, put);
    } else {
      // No lead byte compresses: PutPrimary would write the character's bytes as
      // they are, which is what appending its Packed bytes does (bytes past the
      // eighth fall off the end; PrimaryLength < 8 whenever one is added).
      walk.Primary |= ch.Packed >> (8 * walk.PrimaryLength);
      walk.PrimaryLength += ch.Length;
    }
    if (walk.PrimaryLength >= 8) {
      // A non-ASCII character next could join this one in a contraction.
      if (i + 1 < n &&
          static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(text[i + 1])) >= 0x80)
        return false;
      walk.Complete = true;
      return true;
    }
  }
  return true;
}

bool TvynAsciiSortKey::Tail(uint64_t classes, size_t count, uint64_t& tail) const {
  if (count > kMaxClasses) return false;
  const TTailEntry& e = TailSlot(this, classes, count);
  if (e.Owner != this || e.Classes != classes || e.Count != count) return false;
  tail = e.Tail;
  return true;
}

template <bool ToZero, class Unit>
bool TvynAsciiSortKey::PrefixOf(const Unit* text, size_t n, uint64_t& prefix) const {
  using U = std::make_unsigned_t<Unit>;
  // Most texts are simple characters only: their bytes are appended one after
  // the other, which is what Walk does for them, with one table look-up each.
  // Anything else starts over with Walk.
  uint64_t primary = 0;
  uint64_t classes = 0;
  size_t length = 0;
  size_t i = 0;
  for (; i < n; ++i) {
    const auto unit = static_cast<uint32_t>(static_cast<U>(text[i]));
    if (sizeof(Unit) > 1 && unit >= 0x100) break;
    const TSimple& ch = FSimple[unit];
    if (ch.Length == 0) break;
    // Each simple character adds a primary byte or more, so i < 8 here.
    classes |= uint64_t(ch.Class) << (8 * i);
    primary |= ch.Packed >> (8 * length);  // length < 8 here
    length += ch.Length;
    if (length >= 8) {
      // A non-ASCII character next could join this one in a contraction.
      if (i + 1 < n && static_cast<U>(text[i + 1]) >= 0x80) return false;
      prefix = primary;
      return true;
    }
  }
  if (ToZero && i < n && text[i] == 0) n = i;
  if (i == n) {
    // Every character simple, fewer than eight primary bytes: the tail of the
    // class sequence fills the rest.
    uint64_t tail = 0;
    if (!Tail(classes, n, tail)) return false;
    prefix = primary | (tail >> (8 * length));
    return true;
  }
  if (ToZero) {
    for (size_t k = i; k < n; ++k)
      if (text[k] == 0) {
        n = k;
        break;
      }
  }
  TWalk walk;
  if (!Walk(text, n, walk)) return false;
  if (walk.Complete) {
    prefix = walk.Primary;
    return true;
  }
  uint64_t tail = 0;
  if (!Tail(walk.Classes, walk.ClassCount, tail)) return false;
  // PrimaryLength < 8 here: the tail fills the bytes after the primary ones.
  prefix = walk.Primary | (tail >> (8 * walk.PrimaryLength));
  return true;
}

template <class Unit>
void TvynAsciiSortKey::RememberOf(const Unit* text, size_t n, const uint8_t (&sortKey)[16]) const {
  TWalk walk;
  if (!Walk(text, n, walk) || walk.Complete || walk.ClassCount > kMaxClasses) return;
  uint64_t tail = 0;
  for (size_t k = 0; k < 8; ++k) tail = (tail << 8) | sortKey[walk.PrimaryLength + k];
  TTailEntry& e = TailSlot(this, walk.Classes, walk.ClassCount);
  e.Owner = this;
  e.Classes = walk.Classes;
  e.Count = static_cast<uint8_t>(walk.ClassCount);
  e.Tail = tail;
}

bool TvynAsciiSortKey::Prefix(const char16_t* text, size_t n, uint64_t& prefix) const {
  return PrefixOf<false>(text, n, prefix);
}
bool TvynAsciiSortKey::Prefix(const char* text, size_t n, uint64_t& prefix) const {
  return PrefixOf<false>(text, n, prefix);
}
bool TvynAsciiSortKey::PrefixUpToZero(const char* text, size_t maxBytes, uint64_t& prefix) const {
  return PrefixOf<true>(text, maxBytes, prefix);
}
void TvynAsciiSortKey::Remember(const char16_t* text, size_t n,
                                const uint8_t (&sortKey)[16]) const {
  RememberOf(text, n, sortKey);
}
void TvynAsciiSortKey::Remember(const char* text, size_t n, const uint8_t (&sortKey)[16]) const {
  RememberOf(text, n, sortKey);
}

bool TvynAsciiSortKey::ModelPrimary(const char16_t* text, size_t n, uint8_t* out,
                                    size_t& length) const {
  // Walk keeps eight bytes; the check wants all of them (the texts it checks
  // are at most three characters: 12 bytes with terminators).
  length = 0;
  uint8_t previousLead = 0;
  bool previousCompressible = false;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] >= 0x80 || !FChars[text[i]].Fast) return false;
    const TChar& ch = FChars[text[i]];
    if (ch.Ignorable || ch.Length == 0) continue;
    PutPrimary(ch, FCompressible, previousLead, previousCompressible,
               [&](uint8_t b) { out[length++] = b; });
  }
  return true;
}

// --- learning and checking ------------------------------------------------------------------------

bool TvynAsciiSortKey::Learn(const UCollator* c) {
  UErrorCode err = U_ZERO_ERROR;
  if (ucol_getAttribute(c, UCOL_NUMERIC_COLLATION, &err) == UCOL_ON || U_FAILURE(err)) return false;

  // The locale's tailoring: a contraction that begins with an ASCII character
  // and holds another one cannot be given character by character. (Those that
  // go on with non-ASCII characters, in the tailoring or in the root
  // collation, are met only when a non-ASCII character follows, and Walk leaves
  // such texts to the collator.) Tailored characters are remembered: they may
  // expand to several weights, which matters only where lead bytes compress.
  bool tailored[128] = {};
  USet* set = ucol_getTailoredSet(c, &err);
  bool ok = U_SUCCESS(err) && set != nullptr;
  const int32_t items = ok ? uset_getItemCount(set) : 0;
  for (int32_t i = 0; ok && i < items; ++i) {
    UChar buffer[64];
    UChar32 start = 0;
    UChar32 end = 0;
    UErrorCode itemErr = U_ZERO_ERROR;
    const int32_t length = uset_getItem(set, i, &start, &end, buffer, 64, &itemErr);
    if (U_FAILURE(itemErr)) {
      ok = false;
    } else if (length == 0) {
      for (UChar32 ch = start; ch <= end && ch < 0x80; ++ch) tailored[ch] = true;
    } else if (buffer[0] < 0x80) {
      tailored[buffer[0]] = true;
      for (int32_t k = 1; k < length; ++k)
        if (buffer[k] < 0x80) ok = false;
    }
  }
  if (set != nullptr) uset_close(set);
  if (!ok) return false;

  const std::string empty = SortKey(c, u"", 0);
  std::vector<std::string> classes;
  for (int ch = 1; ch < 128; ++ch) {  // 0 ends texts: never reaches the collator
    TChar& t = FChars[ch];
    const char16_t unit = static_cast<char16_t>(ch);
    const std::string key = SortKey(c, &unit, 1);
    const size_t primary = PrimaryLength(key);
    if (primary > 4) continue;
    t.Length = static_cast<uint8_t>(primary);
    std::memcpy(t.Bytes, key.data(), primary);
    t.Ignorable = key == empty;
    const std::string lower = Lower(key);
    size_t cls = 0;
    while (cls < classes.size() && classes[cls] != lower) ++cls;
    if (cls == classes.size()) classes.push_back(lower);
    if (cls > 0xFF) continue;
    t.Class = static_cast<uint8_t>(cls);
    t.Fast = true;
  }
  // A lead byte is compressible when a character's primary written twice keeps
  // the lead byte once; every character with that lead byte must agree.
  int8_t compressible[256];
  std::memset(compressible, -1, sizeof compressible);
  for (int ch = 1; ch < 128; ++ch) {
    const TChar& t = FChars[ch];
    if (!t.Fast || t.Ignorable || t.Length == 0) continue;
    const char16_t twice[2] = {char16_t(ch), char16_t(ch)};
    const std::string key = SortKey(c, twice, 2);
    const std::string once(reinterpret_cast<const char*>(t.Bytes), t.Length);
    const std::string primary = key.substr(0, PrimaryLength(key));
    int8_t answer = -1;
    if (primary == once + once) answer = 0;
    else if (t.Length >= 2 && primary == once + once.substr(1)) answer = 1;
    else return false;
    int8_t& known = compressible[t.Bytes[0]];
    if (known >= 0 && known != answer) return false;
    known = answer;
  }
  bool anyCompressible = false;
  for (int b = 0; b < 256; ++b) {
    FCompressible[b] = compressible[b] == 1;
    anyCompressible = anyCompressible || FCompressible[b];
  }
  if (anyCompressible)
    for (int ch = 1; ch < 128; ++ch)
      if (tailored[ch]) FChars[ch].Fast = false;
  FCompresses = false;
  for (TChar& t : FChars) {
    t.Packed = 0;
    for (uint8_t k = 0; k < t.Length; ++k) t.Packed |= uint64_t(t.Bytes[k]) << (56 - 8 * k);
    FCompresses = FCompresses || (t.Fast && t.Length > 0 && FCompressible[t.Bytes[0]]);
  }
  for (int ch = 0; ch < 128; ++ch) {
    const TChar& t = FChars[ch];
    if (FCompresses || !t.Fast || t.Ignorable || t.Length == 0) continue;
    FSimple[ch] = TSimple{t.Packed, t.Length, t.Class};
  }
  return true;
}

bool TvynAsciiSortKey::Check(const UCollator* c) const {
  // Characters alike in lead byte, primary length and class go through the same
  // rules of the tables; one of each stands for the others, which keeps the
  // set-up to a few thousand sort keys.
  std::vector<char16_t> representatives;
  std::vector<char16_t> ignorable;
  std::map<uint32_t, char16_t> kinds;
  bool anyCompressible = false;
  for (int ch = 1; ch < 128; ++ch) {
    const TChar& t = FChars[ch];
    if (!t.Fast) continue;
    if (t.Ignorable) {
      ignorable.push_back(static_cast<char16_t>(ch));
      continue;
    }
    const uint32_t kind = uint32_t(t.Length == 0 ? 0 : t.Bytes[0]) << 16 | uint32_t(t.Length) << 8 |
                          t.Class;
    if (kinds.emplace(kind, static_cast<char16_t>(ch)).second)
      representatives.push_back(static_cast<char16_t>(ch));
    anyCompressible = anyCompressible || (t.Length > 0 && FCompressible[t.Bytes[0]]);
  }
  auto primaryMatches = [&](const char16_t* text, size_t n, const std::string& key) {
    uint8_t model[64];
    size_t length = 0;
    if (!ModelPrimary(text, n, model, length)) return false;
    return PrimaryLength(key) == length && std::memcmp(key.data(), model, length) == 0;
  };
  // Every character alone (the tables were read from these keys; this checks the
  // walk that reads them back).
  for (int ch = 1; ch < 128; ++ch) {
    if (!FChars[ch].Fast) continue;
    const char16_t one[1] = {static_cast<char16_t>(ch)};
    if (!primaryMatches(one, 1, SortKey(c, one, 1))) return false;
  }
  // Pairs: primary bytes by the tables, and lower-level bytes a function of the
  // class pair.
  std::map<uint16_t, std::string> lowerOfPair;
  for (char16_t x : representatives) {
    for (char16_t y : representatives) {
      const char16_t pair[2] = {x, y};
      const std::string key = SortKey(c, pair, 2);
      if (!primaryMatches(pair, 2, key)) return false;
      const uint16_t classes = uint16_t(FChars[x].Class << 8 | FChars[y].Class);
      auto [it, fresh] = lowerOfPair.emplace(classes, Lower(key));
      if (!fresh && it->second != Lower(key)) return false;
    }
  }
  // Completely ignorable characters add nothing between others.
  if (!representatives.empty()) {
    const char16_t x = representatives.front();
    const char16_t without[2] = {x, x};
    const std::string expected = SortKey(c, without, 2);
    for (char16_t i : ignorable) {
      const char16_t with[3] = {x, i, x};
      if (SortKey(c, with, 3) != expected) return false;
    }
  }
  // Runs of three across lead bytes (one character per lead byte) where
  // compression keeps state from one character to the next.
  if (anyCompressible) {
    std::vector<char16_t> byLead;
    bool seen[256] = {};
    for (char16_t x : representatives) {
      const TChar& t = FChars[x];
      if (t.Length == 0 || seen[t.Bytes[0]]) continue;
      seen[t.Bytes[0]] = true;
      byLead.push_back(x);
    }
    for (char16_t x : byLead)
      for (char16_t y : byLead)
        for (char16_t z : byLead) {
          const char16_t run[3] = {x, y, z};
          if (!primaryMatches(run, 3, SortKey(c, run, 3))) return false;
        }
  }
  return true;
}

}  // namespace vyn
