// TvynExprProgram, fields: the names an expression uses, resolved to the
// table's field objects, and the values read through them.
//
// Resolution happens at the first evaluation and again whenever the table's
// field generation moves (its fields are bound anew each time it opens), so a
// record's test never looks a name up and yet always sees what a lookup by name
// would find. An unknown name raises the framework's "Field '%s' not found".
//
// Values are read through the field (and so through the table's active-record
// override); short text fields can be read into a stack buffer instead of a
// variant, which is what keeps "DTYPE = 'J'" free of heap allocation per record.
#include <cstring>

#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "memtable/filter/vynExprNodes.h"
#include "memtable/table/vynMemTableClass.h"

namespace vyn::expr {

void TvynExprProgram::ResolveFields() {
  const uint64_t generation = FTable->FieldGeneration();
  if (FResolved && generation == FFieldGeneration) return;
  FResolved = false;
  for (TFieldSlot& slot : FFields) {
    slot.Field = FTable->FieldByName(slot.Name);
    const db::TFieldType t = slot.Field->DataType();
    slot.Size = slot.Field->Size();
    slot.Wide = t == db::ftWideString || t == db::ftFixedWideChar;
    const bool narrow = t == db::ftString || t == db::ftFixedChar || t == db::ftGuid;
    slot.ShortText = false;
    slot.FixedChar = false;
    if (narrow) {
      if (auto* sf = dynamic_cast<db::TStringField*>(slot.Field)) {
        slot.ShortText = true;
        slot.FixedChar = sf->FixedChar();
      }
    } else if (slot.Wide) {
      if (auto* wf = dynamic_cast<db::TWideStringField*>(slot.Field)) {
        slot.ShortText = true;
        slot.FixedChar = wf->FixedChar();
      }
    }
    if (slot.Size < 0 || slot.Size > kShortTextMax) slot.ShortText = false;
  }
  FFieldGeneration = generation;
  FResolved = true;
}

db::TField* TvynExprProgram::SlotField(int slot) { return FFields[static_cast<size_t>(slot)].Field; }

rtl::Variant TvynExprProgram::FieldValue(int slot) { return SlotField(slot)->AsVariant(); }

bool TvynExprProgram::IsShortTextField(int index) {
  const TExprNode& node = FNodes[static_cast<size_t>(index)];
  return node.Class == db::nodeFIELD && node.Op == db::coFIELD2 &&
         FFields[static_cast<size_t>(node.FieldSlot)].ShortText;
}

bool TvynExprProgram::ReadShortText(int index, TShortText& out, bool& isNull) {
  const TFieldSlot& slot = FFields[static_cast<size_t>(index)];
  if (!slot.ShortText) return false;
  const size_t size = static_cast<size_t>(slot.Size);
  isNull = false;
  int n = 0;
  if (slot.Wide) {
    char16_t buf[kShortTextMax + 2];
    std::memset(buf, 0, (size + 2) * sizeof(char16_t));
    if (!slot.Field->GetData(buf)) {
      isNull = true;
      return true;
    }
    while (static_cast<size_t>(n) < size && buf[n] != u'\0') {
      out.Chars[n] = buf[n];
      ++n;
    }
  } else {
    char buf[kShortTextMax + 2];
    std::memset(buf, 0, size + 2);
    if (!slot.Field->GetData(buf)) {
      isNull = true;
      return true;
    }
    while (static_cast<size_t>(n) < size && buf[n] != '\0') {
      const auto byte = static_cast<unsigned char>(buf[n]);
      if (byte >= 0x80) return false;  // code-page text: the variant path converts it
      out.Chars[n] = byte;
      ++n;
    }
  }
  if (slot.FixedChar)
    while (n > 0 && out.Chars[n - 1] == u' ') --n;
  out.Length = n;
  return true;
}

}  // namespace vyn::expr
