// Values of the binary snapshot that travel as text: the mapping between a
// field's bytes and the text written for them, in both directions, so that the
// writer and the reader cannot disagree.
//
//   blob and memo types  one character per byte (rtl::BlobBytesToText), except
//                        ftWideMemo: the bytes are UTF-16LE code units
//   ftBytes, ftVarBytes  the field's stored bytes, two per UTF-16 code unit, low
//                        byte first; an odd last byte gets a zero high byte.
//                        ftBytes stores exactly Size bytes. ftVarBytes stores a
//                        16-bit length before its bytes, and that length travels
//                        too: it is what tells a value of odd length from one
//                        with a trailing zero byte when the text comes back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dataset/FieldType.h"
#include "rtl/StringTypes.h"

namespace vyn {

rtl::String BlobBytesToStreamText(db::TFieldType type, std::string_view bytes);
std::string StreamTextToBlobBytes(db::TFieldType type, rtl::StringView text);

// type: ftBytes or ftVarBytes.
rtl::String PackBytes(db::TFieldType type, const uint8_t* bytes, size_t count);
// The value packed by PackBytes; ftBytes is cut to size. A ftVarBytes length
// beyond the bytes that follow it raises "Invalid property value".
std::vector<uint8_t> UnpackBytes(db::TFieldType type, rtl::StringView text, int size);

}  // namespace vyn
