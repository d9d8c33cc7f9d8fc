// Facts about byte texts that let a caller compare or copy them without
// decoding them into UTF-16:
//   - IsAsciiBytes: every byte is 7-bit;
//   - IsWellFormedUtf8: the bytes are UTF-8 as the standard defines it (no
//     overlong form, no encoded surrogate, nothing past U+10FFFF, no cut
//     sequence); such bytes decode to exactly the characters they encode and
//     encode back to themselves;
//   - WellFormedUtf8Units: the same check in the same pass as counting the
//     UTF-16 units the text decodes to (-1 when it is not well-formed);
//   - AnsiMapsAsciiToItself: the current ANSI code page decodes every 7-bit
//     byte to the character of the same value (asked of the converter, so it
//     follows the page in force).
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace rtl {

bool IsAsciiBytes(std::string_view bytes);
bool IsWellFormedUtf8(std::string_view bytes);
int64_t WellFormedUtf8Units(std::string_view bytes);
bool AnsiMapsAsciiToItself();

}  // namespace rtl
