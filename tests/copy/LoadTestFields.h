// The fields of the memory tables that the load tests fill from the phrase
// table: the window's DTYPE, DNO, PHRASE (8-bit strings of 20, 10 and 30
// bytes) and PICT1 (a graphic field), plus EXTRA (no source field of its
// name), WIDE (a wide string field of 12 units, for mappings onto it) and
// PICT2 (a plain blob field). The owner owns the fields.
#pragma once

#include "dataset/FieldClasses.h"
#include "memtable/vynMemTable.h"
#include "rtl/Component.h"

namespace phrasetest {

inline void AddLoadTestFields(vyn::TvynMemTable* m, rtl::TComponent& owner) {
  struct FieldCut {
    const char16_t* Name;
    int Size;
  };
  for (FieldCut s : {FieldCut{u"DTYPE", 20}, FieldCut{u"DNO", 10}, FieldCut{u"PHRASE", 30},
                     FieldCut{u"EXTRA", 8}}) {
    auto* f = new db::TStringField(&owner);
    f->SetFieldName(s.Name);
    f->SetSize(s.Size);
    f->SetDataSet(m);
  }
  auto* wide = new db::TWideStringField(&owner);
  wide->SetFieldName(u"WIDE");
  wide->SetSize(12);
  wide->SetDataSet(m);
  auto* pict = new db::TGraphicField(&owner);
  pict->SetFieldName(u"PICT1");
  pict->SetDataSet(m);
  auto* pict2 = new db::TBlobField(&owner);
  pict2->SetFieldName(u"PICT2");
  pict2->SetDataSet(m);
}

}  // namespace phrasetest
