// TSet<E>: a small set of enumeration values, the shape of a platform set.
//
// Bit n stands for the element whose ordinal is n; ordinals must lie in 0..63.
// Value semantics, constexpr, no allocation.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace rtl {

template <typename E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> elements) {
    for (E e : elements) FBits |= Bit(e);
  }

  static constexpr TSet FromBits(uint64_t bits) { TSet s; s.FBits = bits; return s; }
  constexpr uint64_t Bits() const { return FBits; }

  constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
  constexpr TSet& Include(E e) { FBits |= Bit(e); return *this; }
  constexpr TSet& Exclude(E e) { FBits &= ~Bit(e); return *this; }
  constexpr bool Empty() const { return FBits == 0; }

  constexpr TSet operator|(TSet o) const { return FromBits(FBits | o.FBits); }
  constexpr TSet operator&(TSet o) const { return FromBits(FBits & o.FBits); }
  constexpr TSet operator-(TSet o) const { return FromBits(FBits & ~o.FBits); }
  constexpr TSet& operator|=(TSet o) { FBits |= o.FBits; return *this; }
  constexpr TSet& operator&=(TSet o) { FBits &= o.FBits; return *this; }
  constexpr TSet& operator-=(TSet o) { FBits &= ~o.FBits; return *this; }
  constexpr bool operator==(const TSet&) const = default;
  // True when every element of o is in this set.
  constexpr bool ContainsAll(TSet o) const { return (FBits & o.FBits) == o.FBits; }

 private:
  static constexpr uint64_t Bit(E e) {
    return uint64_t{1} << static_cast<std::underlying_type_t<E>>(e);
  }
  uint64_t FBits = 0;
};

}  // namespace rtl
