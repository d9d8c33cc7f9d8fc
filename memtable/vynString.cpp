// ANSI text to UTF-16 without heap allocation for short texts, and the ordinal
// comparisons built on it.
//
// Each thread keeps the state for the ANSI code page it last converted from: a
// 256-entry table for single-byte pages (filled from rtl::AnsiToString, so both
// agree on every byte value), an ICU converter for multi-byte pages, nothing for
// UTF-8. The state is rebuilt when the process's ANSI page changes.
#include "memtable/vynString.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>

#include "rtl/CodePage.h"

namespace vyn {
namespace {

enum class PageKind { Utf8, SingleByte, MultiByte };

struct AnsiState {
  std::string Name;
  PageKind Kind = PageKind::Utf8;
  bool AsciiIsItself = true;
  char16_t Table[256] = {};
  UConverter* Converter = nullptr;

  AnsiState() = default;
  AnsiState(const AnsiState&) = delete;
  AnsiState& operator=(const AnsiState&) = delete;
  ~AnsiState() { Close(); }

  void Close() {
    if (Converter) ucnv_close(Converter);
    Converter = nullptr;
  }

  void Refresh() {
    std::string current = rtl::AnsiCodePageName();
    if (current == Name && (Kind != PageKind::MultiByte || Converter)) return;
    Close();
    Name = std::move(current);
    AsciiIsItself = true;
    if (rtl::AnsiCodePageIsUtf8()) {
      Kind = PageKind::Utf8;
    } else if (rtl::AnsiCodePageMaxCharSize() == 1) {
      Kind = PageKind::SingleByte;
      for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const rtl::String unit = rtl::AnsiToString(std::string_view(&byte, 1));
        Table[b] = unit.size() == 1 ? unit[0] : u'?';
        if (b < 0x80 && Table[b] != char16_t(b)) AsciiIsItself = false;
      }
    } else {
      Kind = PageKind::MultiByte;
      AsciiIsItself = false;
      UErrorCode err = U_ZERO_ERROR;
      Converter = ucnv_open(Name.c_str(), &err);
      if (U_FAILURE(err)) Close();
    }
  }
};

AnsiState& State() {
  thread_local AnsiState state;
  state.Refresh();
  return state;
}

// Writes the UTF-16 form of s into dest (capacity cap); answers the number of
// units needed. A result above cap means dest was too small and holds nothing
// useful.
size_t Convert(AnsiState& st, const char* s, size_t n, char16_t* dest, size_t cap) {
  switch (st.Kind) {
    case PageKind::SingleByte: {
      if (n > cap) return n;
      for (size_t i = 0; i < n; ++i) dest[i] = st.Table[static_cast<uint8_t>(s[i])];
      return n;
    }
    case PageKind::Utf8: {
      UErrorCode err = U_ZERO_ERROR;
      int32_t len = 0;
      u_strFromUTF8WithSub(dest, static_cast<int32_t>(cap), &len, s, static_cast<int32_t>(n), 0xFFFD,
                           nullptr, &err);
      if (err == U_BUFFER_OVERFLOW_ERROR) return static_cast<size_t>(len);
      return U_FAILURE(err) ? 0 : static_cast<size_t>(len);
    }
    case PageKind::MultiByte: {
      if (!st.Converter) {
        // The page cannot be opened here: keep ASCII, mark the rest.
        if (n > cap) return n;
        for (size_t i = 0; i < n; ++i) {
          const auto b = static_cast<uint8_t>(s[i]);
          dest[i] = b < 0x80 ? char16_t(b) : u'\uFFFD';
        }
        return n;
      }
      UErrorCode err = U_ZERO_ERROR;
      const int32_t len = ucnv_toUChars(st.Converter, dest, static_cast<int32_t>(cap), s,
                                        static_cast<int32_t>(n), &err);
      if (err == U_BUFFER_OVERFLOW_ERROR) return static_cast<size_t>(len);
      return U_FAILURE(err) ? 0 : static_cast<size_t>(len);
    }
  }
  return 0;
}

// Ordinal comparison of UTF-16 code units; a-z folded to A-Z when foldCase.
int CompareUnits(const char16_t* a, size_t na, const char16_t* b, size_t nb, bool foldCase) {
  const size_t n = std::min(na, nb);
  for (size_t i = 0; i < n; ++i) {
    char16_t ca = a[i];
    char16_t cb = b[i];
    if (foldCase) {
      if (ca >= u'a' && ca <= u'z') ca = char16_t(ca - 32);
      if (cb >= u'a' && cb <= u'z') cb = char16_t(cb - 32);
    }
    if (ca != cb) return int(ca) - int(cb);
  }
  if (na == nb) return 0;
  return na < nb ? -1 : 1;
}

int CompareAnsi(const char* s1, size_t n1, const char* s2, size_t n2, bool foldCase) {
  const TvynUtf16Text a(s1, n1);
  const TvynUtf16Text b(s2, n2);
  return CompareUnits(a.Data(), a.Length(), b.Data(), b.Length(), foldCase);
}

}  // namespace

TvynUtf16Text::TvynUtf16Text(const char* s, size_t n) {
  if (n == 0) return;
  AnsiState& st = State();
  size_t needed = Convert(st, s, n, FInline, kInline);
  if (needed <= kInline) {
    FLength = needed;
    return;
  }
  FHeap.resize(needed);
  needed = Convert(st, s, n, FHeap.data(), FHeap.size());
  FLength = std::min(needed, FHeap.size());
  FData = FHeap.data();
}

bool AnsiAsciiIsItself() { return State().AsciiIsItself; }

int CompareAnsiStr(const char* s1, const char* s2) {
  return CompareAnsi(s1, std::strlen(s1), s2, std::strlen(s2), false);
}

int CompareAnsiText(const char* s1, const char* s2) {
  return CompareAnsi(s1, std::strlen(s1), s2, std::strlen(s2), true);
}

int CompareAnsiStr(const char* s1, size_t n1, const char* s2, size_t n2) {
  return CompareAnsi(s1, n1, s2, n2, false);
}

int CompareAnsiText(const char* s1, size_t n1, const char* s2, size_t n2) {
  return CompareAnsi(s1, n1, s2, n2, true);
}

}  // namespace vyn
