// A store record's bytes as the load tests compare them: the fixed part byte
// for byte, then each out-of-line slot as its null byte and its value (block
// handles depend on allocation order, so they are left out).
#pragma once

#include <cstdint>
#include <string>

#include "memtable/vynMemTable.h"

namespace phrasetest {

inline std::string StoredRecordBytes(vyn::TvynCommon& c, const uint8_t* data) {
  std::string line(reinterpret_cast<const char*>(data), static_cast<size_t>(c.StartVarLength()));
  for (int s = 0; s < c.VarLengthCount(); ++s) {
    const uint8_t* slot = data + c.StartVarLength() + s * vyn::kVarLengthSlotSize;
    line += " slot " + std::to_string(slot[0]) + ":";
    if (const vyn::TvynBlockRef ref = vyn::TvynCommon::SlotBlock(slot)) {
      const uint8_t* block = c.Blocks().Get(ref);
      line.append(reinterpret_cast<const char*>(vyn::TvynBlocks::Bytes(block)),
                  vyn::TvynBlocks::Length(block));
    }
  }
  return line;
}

}  // namespace phrasetest
