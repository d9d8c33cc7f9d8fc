// TCell: one field value of the current record, in the form the dump writers
// print, independent of the output format.
//
//   Null     the field holds no value
//   Number   decimal text a JSON reader accepts: integers as they are, floats
//            in their shortest round-trip form, currency and BCD exactly
//   Boolean  "true" / "false"
//   Text     UTF-8 (strings, memos, GUIDs, dates and times in ISO 8601:
//            2026-12-16, 13:45:07.250, 2026-12-16T13:45:07.250); a float that is
//            not finite is the text "NaN", "Infinity" or "-Infinity"
//   Bytes    raw bytes (blobs, graphics, Bytes, VarBytes)
#pragma once

#include <string>

namespace db {
class TField;
}

namespace vyncli {

struct TCell {
  enum TKind { Null, Number, Boolean, Text, Bytes };
  TKind Kind = Null;
  std::string Value;
};

// The value of `field` on the dataset's current record.
TCell ReadCell(const db::TField& field);

// RFC 4648 base64 with padding.
std::string Base64(const std::string& bytes);

}  // namespace vyncli
