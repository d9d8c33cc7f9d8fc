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
#include <algorithm>
#include <cstring>

#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "memtable/filter/vynExprNodes.h"
#include "memtable/store/vynCommon.h"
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
    // Straight reads from the layout: data fields of this table, uncompressed.
    TvynCommon& common = FTable->Common();
    const int flat = slot.Field->FieldNo() - 1;
    slot.Direct = slot.ShortText && slot.Field->DataSet() == FTable &&
                  slot.Field->FieldKind() == db::fkData && flat >= 0 &&
                  flat < common.FlatFieldCount() && !common.IsCompressedField(slot.Field);
    if (slot.Direct) {
      slot.VarLength = common.IsVarLengthField(slot.Field);
      slot.Offset = common.GetFieldDataOffset(slot.Field);
      slot.DataSize = std::max(slot.Field->DataSize(), 0);
      slot.InlineWidth = std::min(TvynCommon::GetFieldSize(t, slot.Size), slot.DataSize);
    }
  }
  FFieldGeneration = generation;
  FResolved = true;
  MarkFastNodes();
  PlanDirectTest();
}

bool TvynExprProgram::IsTextConstant(int index) const {
  const TExprNode& node = FNodes[static_cast<size_t>(index)];
  return node.Class == db::nodeCONST && node.Op == db::coCONST2 &&
         node.Value.VarType() == rtl::varUString;
}

void TvynExprProgram::PlanDirectTest() {
  FDirect = TDirectTest{};
  const TExprNode& root = FNodes[static_cast<size_t>(FRoot)];
  if (root.Class != db::nodeBINARY || root.Chain.size() != 1) return;
  const TChainStep& step = root.Chain[0];
  if (step.Op < db::coEQ || step.Op > db::coLE) return;
  if (!IsShortTextField(root.A) || !IsTextConstant(step.Right)) return;
  const int slot = FNodes[static_cast<size_t>(root.A)].FieldSlot;
  const TFieldSlot& field = FFields[static_cast<size_t>(slot)];
  if (!field.Direct || field.Wide) return;
  std::string constant;
  for (const char16_t c : FNodes[static_cast<size_t>(step.Right)].Value.RawString()) {
    if (c >= 0x80) return;
    constant.push_back(static_cast<char>(c));
  }
  FDirect.Slot = slot;
  FDirect.Op = step.Op;
  FDirect.Constant = std::move(constant);
  FDirect.Active = true;
}

bool TvynExprProgram::TryDirect(PvynRecord record, bool& result) {
  if (!FDirect.Active || FTable->FieldGeneration() != FFieldGeneration) return false;
  const TFieldSlot& slot = FFields[static_cast<size_t>(FDirect.Slot)];
  const uint8_t* bytes = nullptr;
  size_t available = 0;
  bool isNull = false;
  if (!DirectBytes(slot, record, bytes, available, isNull)) return false;
  if (isNull) {  // every comparison with null is False
    result = false;
    return true;
  }
  const size_t limit = std::min(available, static_cast<size_t>(slot.Size));
  size_t n = 0;
  for (; n < limit && bytes[n] != 0; ++n)
    if (bytes[n] >= 0x80) return false;  // code-page text: the general path converts it
  if (slot.FixedChar)
    while (n > 0 && bytes[n - 1] == ' ') --n;
  // Plain ASCII on both sides: byte order is code-unit order (values are a few
  // bytes long: a loop beats a call).
  const std::string& constant = FDirect.Constant;
  const size_t common = std::min(n, constant.size());
  int c = 0;
  for (size_t k = 0; k < common && c == 0; ++k)
    c = static_cast<int>(bytes[k]) - static_cast<int>(static_cast<unsigned char>(constant[k]));
  if (c == 0) c = n < constant.size() ? -1 : (n > constant.size() ? 1 : 0);
  switch (FDirect.Op) {
    case db::coEQ: result = c == 0; break;
    case db::coNE: result = c != 0; break;
    case db::coGT: result = c > 0; break;
    case db::coLT: result = c < 0; break;
    case db::coGE: result = c >= 0; break;
    default: result = c <= 0; break;
  }
  return true;
}

void TvynExprProgram::MarkFastNodes() {
  for (TExprNode& node : FNodes) {
    node.Fast = false;
    if (node.Class == db::nodeCOMPARE) {
      node.Fast = (node.Op == db::coEQ || node.Op == db::coNE || node.Op == db::coLIKE) &&
                  IsShortTextField(node.A) && IsTextConstant(node.B);
    } else if (node.Class == db::nodeBINARY && !node.Chain.empty()) {
      const uint32_t op = node.Chain[0].Op;
      if (node.Chain.size() == 1 && op != db::coAND && op != db::coOR) {
        node.Fast = ((op >= db::coEQ && op <= db::coLE) || op == db::coLIKE) &&
                    IsShortTextField(node.A) && IsTextConstant(node.Chain[0].Right);
      } else {
        bool fast = FNodes[static_cast<size_t>(node.A)].Fast;
        for (const TChainStep& step : node.Chain)
          fast = fast && (step.Op == db::coAND || step.Op == db::coOR) &&
                 FNodes[static_cast<size_t>(step.Right)].Fast;
        node.Fast = fast;
      }
    }
  }
}

db::TField* TvynExprProgram::SlotField(int slot) { return FFields[static_cast<size_t>(slot)].Field; }

rtl::Variant TvynExprProgram::FieldValue(int slot) { return SlotField(slot)->AsVariant(); }

bool TvynExprProgram::IsShortTextField(int index) {
  const TExprNode& node = FNodes[static_cast<size_t>(index)];
  return node.Class == db::nodeFIELD && node.Op == db::coFIELD2 &&
         FFields[static_cast<size_t>(node.FieldSlot)].ShortText;
}

bool TvynExprProgram::DirectBytes(const TFieldSlot& slot, PvynRecord record,
                                  const uint8_t*& bytes, size_t& available, bool& isNull) const {
  // As GetFieldData finds them: the null byte, then the inline bytes or the
  // block's, cut to DataSize. A closed table is left to the general path (its
  // fields read as null).
  if (record == nullptr || record->Data == nullptr || !FTable->CursorIsOpen()) return false;
  const uint8_t* p = record->Data + slot.Offset;
  isNull = p[0] == 0;
  if (isNull) return true;
  bytes = p + 1;
  available = static_cast<size_t>(slot.InlineWidth);
  if (slot.VarLength) {
    const TvynBlockRef ref = TvynCommon::SlotBlock(p);
    if (ref == 0) return false;  // the value lives in another record: the general path
    const uint8_t* block = FTable->Common().Blocks().Get(ref);
    bytes = TvynBlocks::Bytes(block);
    available = std::min<size_t>(TvynBlocks::Length(block), static_cast<size_t>(slot.DataSize));
  }
  return true;
}

bool TvynExprProgram::ReadDirect(const TFieldSlot& slot, TShortText& out, bool& isNull) {
  // What GetFieldData does for this record, without the lock and the calls: the
  // null byte, then the inline bytes or the block's, cut to DataSize, read up to
  // the first zero or Size characters.
  const uint8_t* bytes = nullptr;
  size_t available = 0;
  if (!DirectBytes(slot, FRecord, bytes, available, isNull)) return false;
  if (isNull) return true;
  const size_t size = static_cast<size_t>(slot.Size);
  size_t n = 0;
  if (slot.Wide) {
    // Units as a copy of `available` bytes into a zeroed buffer would give them
    // (an odd last byte is a unit of its own, high byte zero).
    while (n < size && 2 * n < available) {
      char16_t c = bytes[2 * n];
      if (2 * n + 1 < available) c = static_cast<char16_t>(c | bytes[2 * n + 1] << 8);
      if (c == u'\0') break;
      out.Chars[n++] = c;
    }
  } else {
    while (n < size && n < available && bytes[n] != 0) {
      if (bytes[n] >= 0x80) return false;  // code-page text: the variant path converts it
      out.Chars[n] = bytes[n];
      ++n;
    }
  }
  int length = static_cast<int>(n);
  if (slot.FixedChar)
    while (length > 0 && out.Chars[length - 1] == u' ') --length;
  out.Length = length;
  return true;
}

void TvynExprProgram::Prefetch(PvynRecord record) const {
  if (!FResolved || FTable->FieldGeneration() != FFieldGeneration || record == nullptr ||
      record->Data == nullptr)
    return;
  for (const TFieldSlot& slot : FFields) {
    if (!slot.Direct) continue;
    const uint8_t* p = record->Data + slot.Offset;
    if (!slot.VarLength) {
      __builtin_prefetch(p);
    } else if (p[0] != 0) {
      if (const TvynBlockRef ref = TvynCommon::SlotBlock(p))
        __builtin_prefetch(FTable->Common().Blocks().Get(ref));
    }
  }
}

bool TvynExprProgram::ReadShortText(int index, TShortText& out, bool& isNull) {
  const TFieldSlot& slot = FFields[static_cast<size_t>(index)];
  if (!slot.ShortText) return false;
  if (FRecord != nullptr && slot.Direct && ReadDirect(slot, out, isNull)) return true;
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
