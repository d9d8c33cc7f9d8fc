// Ordinal comparison of zero-terminated ANSI texts, through UTF-16: the texts are
// converted from the ANSI code page and compared by UTF-16 code units
// (CompareAnsiStr) or after folding a-z (CompareAnsiText). Any negative, zero or
// positive result. No heap allocation for texts that fit a small stack buffer.
#pragma once

#include <cstddef>
#include <string>

namespace vyn {

// ANSI text (in the process's ANSI code page) converted to UTF-16 for the
// comparison routines: short texts land in an inline buffer, longer ones in a
// heap string. Invalid bytes become U+FFFD (multi-byte pages); single-byte pages
// map every byte value to one code unit, as rtl::AnsiToString does.
class TvynUtf16Text {
 public:
  TvynUtf16Text(const char* s, size_t n);
  TvynUtf16Text(const TvynUtf16Text&) = delete;
  TvynUtf16Text& operator=(const TvynUtf16Text&) = delete;
  const char16_t* Data() const { return FData; }
  size_t Length() const { return FLength; }

 private:
  static constexpr size_t kInline = 128;
  char16_t FInline[kInline];
  std::u16string FHeap;
  const char16_t* FData = FInline;
  size_t FLength = 0;
};

// True when the ANSI code page in force reads every 7-bit byte as the ASCII
// character of that value wherever it stands (UTF-8, or a single-byte page that
// maps them so); false for other multi-byte pages, whose 7-bit bytes can be
// parts of characters.
bool AnsiAsciiIsItself();

int CompareAnsiStr(const char* s1, const char* s2);
int CompareAnsiText(const char* s1, const char* s2);
// The same over texts of known length (not necessarily zero-terminated).
int CompareAnsiStr(const char* s1, size_t n1, const char* s2, size_t n2);
int CompareAnsiText(const char* s1, size_t n1, const char* s2, size_t n2);

}  // namespace vyn
