// Wildcard masks: the matcher behind file masks and the filter's LIKE.
//
// Rules (the whole text must match the whole mask):
//   *       any run of characters, including none
//   ?       exactly one character
//   [set]   one character of the set; "a-z" is a range, "!" right after "["
//           negates the set ("[!0-9]"); a "]" right after the range "-" is the
//           range's end, not the set's
//   other   that character itself
// The letters a-z and A-Z match regardless of case; every other character
// (accented letters included) matches only itself. Only characters with codes
// up to 255 can be members of a set: others in a set are ignored, a range is cut
// at 255, and a text character above 255 is never in a set (so it matches a
// negated one). "%" and "_" are ordinary characters.
//
// Refused masks raise EMaskException "'%s' is an invalid mask at (%d)" with the
// mask and the 1-based position of the fault:
//   - the 31st "*" (more than 30 are refused);
//   - a "-" with nothing before it in its set: the "-";
//   - a set that holds no character: its closing "]";
//   - a set that is not closed: one past the end of the mask.
//
// Matching is greedy with one saved star position: O(text x mask) at worst,
// never exponential. A TMask is immutable after construction and may be used
// from several threads at once.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "rtl/StringTypes.h"

namespace rtl {

class TMask {
 public:
  // Parses the mask once; raises EMaskException for a refused mask.
  explicit TMask(StringView mask);

  bool Matches(StringView text) const;

  // The most "*" a mask may hold.
  static constexpr int MaxCards = 30;

 private:
  // One step of the compiled mask. Every step but Star consumes exactly one
  // character; a run of "*" is one Star step.
  enum class TStep : uint8_t { Literal, Any, Set, Star };
  struct TState {
    TStep Step;
    bool Negate;        // Set: the set is negated
    char16_t Literal;   // Literal: the character, a-z already upper-cased
    uint32_t SetIndex;  // Set: index into FSets
  };

  bool StepMatches(const TState& state, char16_t c) const;

  std::vector<TState> FStates;
  std::vector<std::bitset<256>> FSets;  // members upper-cased (a-z)
};

// True when text matches mask; raises EMaskException for a refused mask.
bool MatchesMask(StringView text, StringView mask);

}  // namespace rtl
