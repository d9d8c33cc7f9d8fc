// TTextChanges: walks one field's text record by record and tells where it
// changes, the way the list's header rows need it (an exact comparison with
// the previous record's text; the walk starts from the empty text).
//
// Reading a text means decoding the field's stored bytes into a new UTF-16
// string for every record. For a plain 8-bit string field (the framework's
// own TStringField, not fixed-char, no OnGetText handler) the stored bytes
// decide the comparison instead wherever they can:
//   - equal bytes always make equal texts (decoding is a function);
//   - different bytes make different texts when the ANSI code page decodes
//     injectively: a single-byte page (its table is a bijection), both values
//     well-formed UTF-8 under a UTF-8 page, or both 7-bit under a page that
//     maps 7-bit bytes to themselves.
// Otherwise (ill-formed UTF-8, a double-byte page) both texts are decoded and
// compared, as for any other field. The answers are the texts' answers.
//
// Not thread-safe; the field must stay alive and its dataset open while the
// walk runs, and the code page must not change during it.
#pragma once

#include <string>
#include <string_view>

#include "rtl/StringTypes.h"

namespace db {
class TField;
}

namespace app {

class TTextChanges {
 public:
  // Field may be null: every text is then empty.
  explicit TTextChanges(const db::TField* Field);

  // The field's text on the dataset's current record (for a link: its active
  // record) differs from the text of the record the previous call saw.
  bool Next();

  // The text a list shows for a field: memo fields their whole text, others
  // their display text.
  static rtl::String TextOf(const db::TField* Field);

 private:
  // Whether the bytes of the previous value and Current, known to differ, make
  // different texts; notes what Current is for the next call.
  bool BytesDecide(std::string_view Current);

  const db::TField* FField;
  bool FRaw = false;          // compare stored bytes (see above)
  bool FSingleByte = false;   // the ANSI page has one byte per character
  bool FUtf8 = false;         // the ANSI page is UTF-8
  bool FAsciiPlain = false;   // 7-bit bytes are the same characters in the ANSI page
  std::string FBuffer;        // the field's stored value
  std::string FPrevious;      // raw: the previous record's bytes
  bool FPreviousAscii = true;        // ... are 7-bit (the empty start is)
  bool FPreviousWellFormed = true;   // ... are well-formed UTF-8 under a UTF-8 page
  rtl::String FPreviousText;  // not raw: the previous record's text
};

}  // namespace app
