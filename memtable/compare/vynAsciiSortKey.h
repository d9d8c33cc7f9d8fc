// TvynAsciiSortKey: the first eight sort key bytes of texts that begin with
// ASCII characters, made from per-character tables learned from one ICU
// collator instead of running the collator's sort key machinery.
//
// What the tables hold (learned once from the collator's own sort keys):
//  - each ASCII character's primary weight bytes (at most four) and whether its
//    lead byte is one the collator compresses (a run of primaries with the same
//    compressible lead byte writes the lead byte once; leaving such a run writes
//    a low or high terminator byte, as the next lead byte is lower or higher);
//  - each character's "class": the bytes it adds to the lower levels
//    (accents, case, quaternary), as the sort key of the character alone shows.
// The primary level of an ASCII text then follows from the tables alone. When
// the text's primary bytes are fewer than eight, the key goes on with the lower
// levels, which depend only on the sequence of classes: those bytes are taken
// from a per-thread memo keyed by (tables, class sequence), filled from the
// collator's real sort key of the first text met with that sequence.
//
// Exactness: the tables are used only for a collator on which they are exact.
// At set-up they are refused (Usable() false) when the collator orders digits
// numerically or its tailoring has a contraction (or prefix context) that
// begins with an ASCII character and holds another one (Danish "aa", Czech
// "ch"); a character whose primary takes more than four bytes is left to the
// collator, and so are tailored characters where lead bytes compress (they may
// expand to several weights). Then every character alone, every pair of
// characters that differ in lead byte, primary length or class, and each
// completely ignorable character between two others is checked against the
// collator's sort key: primary bytes, and lower-level bytes as a function of
// the class pair. Any difference refuses the tables. Contractions that go on
// with non-ASCII characters (root "L" + middle dot) are never met: a text whose
// eighth primary byte is followed by a non-ASCII character, or that reaches a
// non-ASCII character earlier, is left to the collator.
//
// Immutable after construction; any thread may read it. The class-sequence
// memo is per thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct UCollator;

namespace vyn {

class TvynAsciiSortKey {
 public:
  explicit TvynAsciiSortKey(const UCollator* collator);
  TvynAsciiSortKey(const TvynAsciiSortKey&) = delete;
  TvynAsciiSortKey& operator=(const TvynAsciiSortKey&) = delete;

  bool Usable() const { return FUsable; }

  // The first eight sort key bytes of text[0..n) (big-endian, zero padded as the
  // collator's own prefix is) into `prefix`. False when the text needs the
  // collator: a character outside the tables is reached before the prefix is
  // known, or the lower-level bytes of its class sequence are not yet in this
  // thread's memo (the caller then makes the prefix with the collator and hands
  // it to Remember). REQUIRES: Usable().
  bool Prefix(const char16_t* text, size_t n, uint64_t& prefix) const;
  bool Prefix(const char* text, size_t n, uint64_t& prefix) const;
  // Prefix(text, n) where n is the offset of the first zero byte in
  // text[0..maxBytes), or maxBytes when there is none (a stored 8-bit text); the
  // zero is found only when the prefix needs it.
  bool PrefixUpToZero(const char* text, size_t maxBytes, uint64_t& prefix) const;
  // After Prefix(text) answered false and the collator made `sortKey` (its
  // first 16 bytes, zero padded) for the same text: keeps the lower-level bytes
  // for the text's class sequence when that is what stopped the fast path.
  void Remember(const char16_t* text, size_t n, const uint8_t (&sortKey)[16]) const;
  void Remember(const char* text, size_t n, const uint8_t (&sortKey)[16]) const;

 private:
  struct TChar {
    uint8_t Bytes[4] = {};
    uint8_t Length = 0;   // primary bytes; 0 = no primary weight
    uint8_t Class = 0;    // lower-level class
    bool Fast = false;    // the tables describe it
    bool Ignorable = false;  // completely ignorable: adds nothing at any level
    uint64_t Packed = 0;  // Bytes[0..Length) big-endian from the top byte down
  };
  // What walking a text found.
  struct TWalk {
    uint64_t Primary = 0;  // first eight primary bytes, big-endian
    size_t PrimaryLength = 0;
    uint64_t Classes = 0;  // class sequence, eight bits each
    size_t ClassCount = 0;
    bool Complete = false;  // the primary bytes reach eight
  };
  template <class Unit>
  bool Walk(const Unit* text, size_t n, TWalk& walk) const;
  // ToZero: the text ends at its first zero unit within n as well.
  template <bool ToZero, class Unit>
  bool PrefixOf(const Unit* text, size_t n, uint64_t& prefix) const;
  // The lower-level bytes of a class sequence from this thread's memo.
  bool Tail(uint64_t classes, size_t count, uint64_t& tail) const;
  template <class Unit>
  void RememberOf(const Unit* text, size_t n, const uint8_t (&sortKey)[16]) const;
  // The full primary bytes the tables give for text (for the set-up check).
  bool ModelPrimary(const char16_t* text, size_t n, uint8_t* out, size_t& length) const;
  bool Learn(const UCollator* collator);
  bool Check(const UCollator* collator) const;

  bool FUsable = false;
  TChar FChars[128];
  bool FCompressible[256] = {};
  // Some character the tables describe has a compressible lead byte. When none
  // has, a text's primary bytes are its characters' bytes one after the other,
  // and Walk appends each character's Packed bytes at once.
  bool FCompresses = false;
  // A character whose bytes are simply appended (described, not ignorable, a
  // primary weight, and no lead byte of the tables compresses): its packed
  // bytes, their count and its class side by side, for the common walk.
  struct TSimple {
    uint64_t Packed = 0;
    uint8_t Length = 0;  // 0 = not simple
    uint8_t Class = 0;
  };
  TSimple FSimple[256];  // the upper half: none (no ASCII)
};

}  // namespace vyn
