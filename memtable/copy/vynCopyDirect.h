// Shortcuts of the record-copy loop for the values a load moves most: text
// into an 8-bit or a wide string field, the bytes of one binary blob into
// another, and a float into a float field.
//
// Each shortcut gives the destination field exactly what AssignCopiedValue
// gives it, through fewer steps: the source hands its value as bytes it holds
// (TDataSet::GetTextUtf8 / GetBlobBytes), and the value goes to the
// destination without intermediate field objects, variants or strings. When
// the source cannot hand the value that way (a null, a value waiting in an
// edit, text that is not well-formed UTF-8, a dataset without the shortcut),
// the shortcut answers false and the caller takes AssignCopiedValue.
//
// Which shortcut a field pair may take is decided once per copy
// (DirectCopyFor), from the two fields' classes and types, following the
// conversion rules' order so that no rule that comes first is passed over.
// Only a copy into the memory table that runs it (a load) takes shortcuts;
// every other copy takes the rules for every value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace db {
class TField;
}  // namespace db

namespace vyn {

enum class TvynDirectCopy : uint8_t {
  None,              // AssignCopiedValue for every record
  TextToAnsiString,  // CopyTextToAnsiString (rules 3.3 and 7 into a plain string field)
  TextToWideString,  // CopyTextToWideString (rules 3.4 and 7 into a plain wide string field)
  BlobBytes,         // the source's blob bytes straight into the destination's slot
  FloatValue,        // rule 6 between two plain float fields: the double itself
};

// One pair of fields a copy moves values between, resolved once per copy:
// the destination field's position, both fields, the shortcut the pair may
// take, a buffer kept between records for the shortcut's value, and whether
// the shortcut took the current record's value (the bulk load).
struct TvynCopyPair {
  int Index;
  db::TField* S;
  db::TField* D;
  TvynDirectCopy Direct;
  std::vector<char> Scratch;
  bool Taken = false;
};

// The shortcut the pair (s, d) may take when d is a field of the memory table
// that runs the copy (the table writes BlobBytes into its own record).
TvynDirectCopy DirectCopyFor(const db::TField* s, const db::TField* d, bool wideStringAsUtf8);

// The longest prefix of well-formed UTF-8 `bytes` of at most maxBytes that
// does not end inside a character (what rtl::CutToByteSize answers for UTF-8).
size_t Utf8CutLength(std::string_view bytes, size_t maxBytes);

// How many of well-formed UTF-8 `utf8`'s bytes d's text assignment keeps
// under a UTF-8 ANSI page: cut to d's Size on a character boundary, at most
// d's DataSize.
size_t AnsiUtf8KeptLength(std::string_view utf8, const db::TField* d);

// The value bytes d's text assignment would hand SetData for s's text (see
// CopyTextToAnsiString), in `scratch` (DataSize bytes, zero-padded). False
// when s's dataset does not hand the text as UTF-8: nothing was done.
bool AnsiStringValueFor(db::TField* s, const db::TField* d, std::vector<char>& scratch);
// The same for a plain wide string field (see CopyTextToWideString).
bool WideStringValueFor(db::TField* s, const db::TField* d, std::vector<char>& scratch);
// The units a wide string field of `size` units keeps of well-formed `utf8`
// (at most size, never half a pair), written at `out` (room for size units,
// no alignment needed); answers how many. Nothing is written after them.
size_t DecodeWideUnits(std::string_view utf8, size_t size, char* out);

// d (a plain string field) takes s's text as the rules' text assignment would:
// in the ANSI code page, cut to d's size on a character boundary. `scratch`
// is the caller's buffer, kept between records. False when s's dataset does
// not hand the text as UTF-8: nothing was done.
bool CopyTextToAnsiString(db::TField* s, db::TField* d, std::vector<char>& scratch);

// d (a plain wide string field) takes s's text as its text assignment would:
// cut to d's size in UTF-16 units, never keeping half of a surrogate pair.
// False when s's dataset does not hand the text as UTF-8: nothing was done.
bool CopyTextToWideString(db::TField* s, db::TField* d, std::vector<char>& scratch);

}  // namespace vyn
