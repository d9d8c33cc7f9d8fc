// The memory-table engine, as a user includes it: the table component, its
// record store, indexes, field lists and shared types.
//
//   #include "memtable/vynMemTable.h"
//   vyn::TvynMemTable table(nullptr);
//   table.FieldDefs().Add(u"NAME", db::ftString, 20);
//   table.Open();
//   table.Append(); table.FieldByName(u"NAME")->SetAsString(u"J"); table.Post();
#pragma once

#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"

#include "memtable/vynCommon.h"
#include "memtable/vynFieldList.h"
#include "memtable/vynIndex.h"
#include "memtable/vynIndexes.h"
#include "memtable/vynMemResEng.h"
#include "memtable/vynMemTableClass.h"
#include "memtable/vynMemTypes.h"
