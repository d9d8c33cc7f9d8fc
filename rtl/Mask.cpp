#include "rtl/Mask.h"

#include <algorithm>
#include <string>

#include "rtl/Exception.h"
#include "rtl/Utf.h"

namespace rtl {

namespace {

// Only a-z fold; every other character stays itself.
char16_t UpCase(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// position is 1-based.
[[noreturn]] void InvalidMask(StringView mask, size_t position) {
  String msg = u"'";
  msg += mask;
  msg += u"' is an invalid mask at (";
  msg += FromUtf8(std::to_string(position));
  msg += u")";
  throw EMaskException(std::move(msg));
}

}  // namespace

TMask::TMask(StringView mask) {
  const size_t n = mask.size();
  int cards = 0;
  size_t i = 0;
  while (i < n) {
    const char16_t c = mask[i];
    if (c == u'*') {
      if (++cards > MaxCards) InvalidMask(mask, i + 1);
      if (FStates.empty() || FStates.back().Step != TStep::Star)
        FStates.push_back({TStep::Star, false, 0, 0});
      ++i;
    } else if (c == u'?') {
      FStates.push_back({TStep::Any, false, 0, 0});
      ++i;
    } else if (c == u'[') {
      size_t j = i + 1;
      bool negate = false;
      if (j < n && mask[j] == u'!') {
        negate = true;
        ++j;
      }
      std::bitset<256> set;
      bool haveLast = false;
      char16_t last = 0;  // start of a range: the last single member seen
      while (j < n && mask[j] != u']') {
        if (mask[j] == u'-') {
          if (!haveLast) InvalidMask(mask, j + 1);
          ++j;  // whatever follows, "]" included, ends the range
          if (j >= n) InvalidMask(mask, n + 1);
          const unsigned hi = std::min<unsigned>(UpCase(mask[j]), 255);
          for (unsigned m = last; m <= hi; ++m) set.set(m);
        } else {
          last = UpCase(mask[j]);
          haveLast = true;
          if (last <= 255) set.set(last);
        }
        ++j;
      }
      if (j >= n) InvalidMask(mask, n + 1);
      if (set.none()) InvalidMask(mask, j + 1);
      FSets.push_back(set);
      FStates.push_back({TStep::Set, negate, 0, static_cast<uint32_t>(FSets.size() - 1)});
      i = j + 1;
    } else {
      FStates.push_back({TStep::Literal, false, UpCase(c), 0});
      ++i;
    }
  }
}

bool TMask::StepMatches(const TState& state, char16_t c) const {
  switch (state.Step) {
    case TStep::Any: return true;
    case TStep::Literal: return UpCase(c) == state.Literal;
    case TStep::Set: {
      const char16_t u = UpCase(c);
      const bool member = u <= 255 && FSets[state.SetIndex].test(u);
      return member != state.Negate;
    }
    case TStep::Star: return false;
  }
  return false;
}

bool TMask::Matches(StringView text) const {
  // Greedy scan; on a mismatch, the last star takes one more character and the
  // steps after it are tried again. Earlier stars never need to grow: anything
  // they could absorb the last star absorbs as well.
  const size_t m = FStates.size();
  size_t s = 0, t = 0;
  size_t starS = SIZE_MAX, starT = 0;
  while (t < text.size()) {
    if (s < m && FStates[s].Step == TStep::Star) {
      starS = s++;
      starT = t;
    } else if (s < m && StepMatches(FStates[s], text[t])) {
      ++s;
      ++t;
    } else if (starS != SIZE_MAX) {
      s = starS + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (s < m && FStates[s].Step == TStep::Star) ++s;
  return s == m;
}

bool MatchesMask(StringView text, StringView mask) { return TMask(mask).Matches(text); }

}  // namespace rtl
