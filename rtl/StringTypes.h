// The two text types of the system.
//
// String is UTF-16, like the platform string: lengths, positions and comparisons
// that count "characters" count UTF-16 code units.
// AnsiString holds bytes in the process-wide ANSI code page (see CodePage.h);
// it never carries its code page with it.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

using String = std::u16string;
using StringView = std::u16string_view;
using AnsiString = std::string;

}  // namespace rtl
