// Values of the binary snapshot that travel as text: the mapping between a
// field's bytes and the text written for them, in both directions, so that the
// writer and the reader cannot disagree.
//
//   blob and memo types  one character per byte (rtl::BlobBytesToText), except
//                        ftWideMemo: the bytes are UTF-16LE code units
//   ftBytes, ftVarBytes  two bytes per UTF-16 code unit, low byte first; an odd
//                        last byte gets a zero high byte
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dataset/FieldType.h"
#include "rtl/StringTypes.h"

namespace vyn {

rtl::String BlobBytesToStreamText(db::TFieldType type, std::string_view bytes);
std::string StreamTextToBlobBytes(db::TFieldType type, rtl::StringView text);

rtl::String PackBytes(const std::vector<uint8_t>& bytes);
// size: the number of bytes wanted; -1 = two per unit.
std::vector<uint8_t> UnpackBytes(rtl::StringView text, int size);

}  // namespace vyn
